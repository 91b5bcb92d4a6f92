#include "engine/drivers/postgresql/PostgresqlText.h"

#include "engine/drivers/sqlite/SqliteText.h"

namespace TavorenDrv::PostgresqlText {

void AppendUtf8(std::string_view record, std::string& out) { SqliteText::AppendUtf8(record, out); }

void AppendRecordText(std::string_view utf8, std::string& out) {
    SqliteText::AppendLatin1(utf8, out);
}

}  // namespace TavorenDrv::PostgresqlText
