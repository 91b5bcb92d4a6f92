// View expressions (ViewTerm) as SQL over the view query's tables, for the
// parts whose SQL gives exactly what the engine's evaluator gives for every
// row; anything else is refused, and the engine evaluates it on the rows.
//
// What translates, with the evaluator's rules kept:
//   - fields of the integer kinds and of DECIMAL/PDECIMAL, and strings (as
//     the record buffer holds them: cut to the field's size, trailing blanks
//     ignored); a null field as its blank or zero value;
//   - constants: numbers, texts; bound names and calls on constants, which
//     the engine evaluated when the view was Set; all become parameters;
//   - comparisons of two numbers (exact: decimals compare through the
//     decimal key form, SqliteKeyForms), of two texts (byte order, as the
//     evaluator compares), and of a number with a text constant that reads
//     as a number;
//   - AND, OR, XOR, NOT and the truth of a value (a nonzero number; a text
//     that is not blank and not the word False);
//   - + - * and unary minus of integers whose result surely fits 62 bits.
// Not translated: reals, dates and times (their values are serial numbers
// the evaluator derives), groups, arrays with subscripts, & / % ^, calls on
// fields, NULL(), a text field against a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver/RecordText.h"
#include "engine/driver/ViewQuery.h"
#include "engine/drivers/sqlite/SqliteSchema.h"

struct sqlite3_stmt;

namespace TavorenDrv {

class SqliteViewTerms {
public:
    struct Source {
        const SqliteSchema* pSchema = nullptr;
        std::string sAlias;  // unquoted
    };

    // Text constants are bound in `page`, the primary file's: a filter
    // compares record bytes, whatever characters they stand for.
    SqliteViewTerms(std::vector<Source> sources, RecordText::CodePage page)
        : m_aSources(std::move(sources)), m_ePage(page) {}

    // The term as an SQL condition (0 or 1, never NULL); false when it does
    // not translate. A failed translation may leave unused parameters.
    bool Condition(const ViewTerm& t, std::string& sql);
    // The term as an ORDER BY value that sorts as the evaluator compares the
    // term's values.
    bool OrderValue(const ViewTerm& t, std::string& sql);

    // Binds the parameters the translations use, from 1.
    void Bind(sqlite3_stmt* stmt) const;

private:
    enum class Kind : uint8_t {
        Bool,         // 0 or 1
        Integer,      // an exact integer
        DecimalText,  // a decimal text column ("-12.50")
        DecimalForm,  // a decimal in its key form (SqliteKeyForms), a parameter
        Text          // a text as the evaluator compares it
    };
    struct Sql {
        std::string sText;
        Kind eKind = Kind::Integer;
        uint64_t nBound = 0;               // Integer: no value's magnitude is above it
        const Value* pConstant = nullptr;  // a parameter of this constant
        // Bool: the text is "(x AND y AND ...)" (or OR), which a term of the
        // same operator takes in without the parentheses, so that a long
        // generated filter stays one flat list: SQLite's parser has a
        // bounded stack for nested parentheses.
        bool bChain = false;
        Op eChain = Op::And;
    };
    struct Parameter {
        bool bText = false;
        int64_t nInteger = 0;
        std::string sText;  // UTF-8
    };

    bool Translate(const ViewTerm& t, Sql& out);
    bool Field(const ViewTerm& t, Sql& out);
    bool Number(const Value& v, const Decimal& d, Sql& out);
    bool Constant(const Value& v, Sql& out);
    bool Truth(const Sql& s, std::string& out);
    // The text of a condition to join into an AND or OR list of `op`.
    bool ChainPart(const Sql& s, Op op, std::string& out);
    bool Compare(Op op, Sql a, Sql b, Sql& out);
    std::string DecimalOrder(const Sql& s);
    std::string AddInteger(int64_t v);
    std::string AddText(std::string utf8);

    std::vector<Source> m_aSources;
    RecordText::CodePage m_ePage;
    std::vector<Parameter> m_aParameters;
};

}  // namespace TavorenDrv
