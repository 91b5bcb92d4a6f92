// Moves records between their byte images and the text parameters and
// binary result columns of the server, in the column forms PostgresqlSchema
// describes. Texts travel as UTF-8: the record's single-byte text goes
// through PostgresqlText. One codec per open table; it binds from the
// parameter set's own storage, so a warm codec allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"
#include "engine/drivers/postgresql/PostgresqlSchema.h"

namespace TavorenDrv {

class PostgresqlRowCodec {
public:
    PostgresqlRowCodec(const Catalog& catalog, const PostgresqlSchema& schema);

    // Sets the parameters from `first` on to the field columns of `row`,
    // then (bMemos) its memos, then its null map; returns the next index.
    // Blobs are bound in place: the row must outlive the statement.
    size_t BindRow(PostgresqlParams& params, size_t first, const Row& row, bool bMemos);
    // Sets parameter `i` to the value key indexes hold for column `column`
    // of `record`: its stored text, case-folded when `folded`.
    void BindKeyTerm(PostgresqlParams& params, size_t i, size_t column, bool folded,
                     const uint8_t* record);
    // The same for `row`, whose null fields key indexes read as blank.
    void BindKeyTermOfRow(PostgresqlParams& params, size_t i, size_t column, bool folded,
                          const Row& row);
    // Reads result row `row` (SelectList order from column `first` on) of a
    // result in binary form (PostgresqlConnection::RunForRows).
    void ReadRow(const PostgresqlResult& result, int row, int first, bool bMemos, Row& out);

private:
    bool IsNull(const PostgresqlColumn& c, const Row& row) const;
    // The column's stored text for `record` (never NULL).
    void ColumnText(size_t column, const uint8_t* record, std::string& out) const;
    void ReadColumn(std::string_view bytes, size_t column, uint8_t* record);
    void ReadMemo(std::string_view bytes, size_t memo, std::vector<uint8_t>& out) const;

    const PostgresqlSchema& m_schema;
    std::vector<uint8_t> m_aBlank;  // the cleared record
    std::string m_sRead;            // a text on its way into the record
    std::string m_sFolded;          // a key's string in upper case
};

}  // namespace TavorenDrv
