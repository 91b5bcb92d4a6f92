// The parts of a view's filter that SQL gives exactly as the engine's
// evaluator gives them, over the view query's tables; the engine still
// applies the whole filter to the rows, so a part left out only costs rows.
//
// What translates: comparisons (= <> < > <= >=) of an integer or decimal
// field with another or with a number (or a text that reads as one), and of
// a string field with a text (byte order, trailing blanks ignored, as the
// evaluator compares); AND, OR and NOT of those. A field reads as its blank
// or zero value where it is null or its join found no record. Every value
// is a bound parameter.
#pragma once

#include <string>
#include <vector>

#include "engine/driver/ViewQuery.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"
#include "engine/drivers/postgresql/PostgresqlSchema.h"

namespace TavorenDrv {

class PostgresqlViewTerms {
public:
    // The schema of each component; its alias is t<index>.
    explicit PostgresqlViewTerms(std::vector<const PostgresqlSchema*> schemas)
        : m_aSchemas(std::move(schemas)) {}

    // The conjuncts of `filter` that translate, joined by AND ("" when none
    // does); `complete` says whether all did.
    std::string Filter(const ViewTerm& filter, bool& complete);
    // The parameters the translations use, from $1.
    void Bind(PostgresqlParams& params) const;

private:
    enum class Kind : uint8_t { Number, Text };
    struct Operand {
        std::string sSql;
        Kind eKind = Kind::Number;
    };

    // `positive`: no NOT lies above `t`, so a NULL there rejects the row as
    // false does.
    bool Condition(const ViewTerm& t, bool positive, std::string& sql);
    // `bare`: a field as its plain column, NULL where it is null.
    bool Operand(const ViewTerm& t, Kind wanted, bool bare, struct Operand& out);
    std::string Add(std::string value, const char* cast);

    std::vector<const PostgresqlSchema*> m_aSchemas;
    std::vector<std::string> m_aValues;
};

}  // namespace TavorenDrv
