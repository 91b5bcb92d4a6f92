/*
 * Carries out the engine's file operations as SQL against a database file. Each public operation
 * first turns the identity into a table name and a connection, which Connect shares between all
 * users of one database path, and then works under that connection's mutex. Operations that write
 * do their refusals first, then wait for the writer, and only then change anything. Changes of
 * several statements run inside a savepoint whose Commit is the last step, so an exception on the
 * way leaves them uncommitted. After that, most writers call Changed on the table's share, which
 * other file objects on the table go through.
 */
#include "engine/drivers/sqlite/SqliteDriver.h"

#include <filesystem>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteKeyPlan.h"
#include "engine/drivers/sqlite/SqliteSavepoint.h"
#include "engine/drivers/sqlite/SqliteSchema.h"
#include "engine/drivers/sqlite/SqliteSql.h"
#include "engine/drivers/sqlite/SqliteTable.h"

namespace TavorenDrv {

namespace {

// Compared with the trimmed owner text before any path work. Resolving it like a path would turn
// it into a file of that name in the working directory.
constexpr std::string_view kMemoryDatabase = ":memory:";

// The file's attributes travel with its identity; a driver that cannot
// encrypt must not store in the clear what was meant to be encrypted.
template <typename Identity>
void RefuseEncryption(const Identity& id) {
    // Tests the one bit, so other attributes pass. Create and Open call this before they connect,
    // so a refused file leaves no database file behind.
    if ((id.nAttr & TAV_FILE_ATTR_ENCRYPT) != 0) {
        throw EngineError(ErrorCode::NotSupported,
                          "ENCRYPT is not supported by this driver (SQLITE)");
    }
}

// The name is taken as ISO 8859-1 and becomes UTF-8, the form used in SQL: byte E9 becomes the two
// bytes C3 A9. Blanks around it are dropped, and a name of blanks only is refused.
std::string TableName(std::string_view name) {
    const std::string_view trimmed = Text::Trim(name);
    if (trimmed.empty()) {
        throw EngineError(ErrorCode::InvalidName, "an SQLITE file needs a table name");
    }
    // SQLite's texts end there, so the name would stand for another one (and
    // an error text holding it would be cut at it).
    if (trimmed.find('\0') != std::string_view::npos) {
        throw EngineError(ErrorCode::InvalidName, "a table name cannot hold a zero byte");
    }
    std::string utf8;
    RecordText::AppendUtf8(trimmed, RecordText::CodePage::Iso8859_1, utf8);
    // SQLite reserves this prefix for its own tables and would refuse to create one. A name
    // shorter than seven bytes simply yields a shorter piece, which cannot match.
    if (SqliteSql::SameName(std::string_view(utf8).substr(0, 7), "sqlite_")) {
        throw EngineError(ErrorCode::InvalidName,
                          "table names starting with sqlite_ belong to SQLite");
    }
    return utf8;
}

// Paths compare after resolving, so two spellings of one file share its
// connection.
std::string DatabasePath(std::string_view owner) {
    std::string_view path = Text::Trim(owner);
    if (path.find('\0') != std::string_view::npos) {
        throw EngineError(ErrorCode::InvalidName, "a database path cannot hold a zero byte");
    }
    // A blank owner is no error: it means the default database, relative to the working directory.
    if (path.empty()) {
        path = SqliteDriver::kDefaultDatabase;
    }
    std::string utf8;
    RecordText::AppendUtf8(path, RecordText::CodePage::Iso8859_1, utf8);
    if (utf8 == kMemoryDatabase) {
        return utf8;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8, ec);
    // A failure to resolve does not stop the operation. The unresolved text is used, and opening
    // the database reports what is wrong with it.
    if (ec) {
        return utf8;
    }
    // weakly_canonical accepts a path whose last parts do not exist yet, which a database about to
    // be created needs. If even that fails, the absolute path still serves as the key.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.string() : resolved.string();
}

int32_t BusyMs(const SqliteOptions& options) {
    return options.nBusyMs.value_or(SqliteOptions::kDefaultBusyMs);
}

// Any text without the UNIQUE start gets the plain prefix, even if it begins in some other way.
// Callers therefore compare the whole head with the stored text before they cut anything off it.
std::string IndexPrefix(std::string_view sql) {
    return sql.rfind("CREATE UNIQUE INDEX ", 0) == 0 ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
}

// The name a copied or renamed table gives an index of the old one:
// "<table>#<signature>" follows its table, any other name gets the new
// table's as a prefix (index names are unique in the whole file).
std::string IndexNameFor(const std::string& index, const std::string& from, const std::string& to) {
    // From ORD to NEW, the index "ORD#K1" starts with "ORD#" and becomes "NEW#K1", while "byDate"
    // becomes "NEW#byDate". The '#' in the comparison keeps an index of a table ORDERS from
    // counting as one of ORD.
    const std::string own = from + "#";
    return SqliteSql::SameName(std::string_view(index).substr(0, own.size()), own)
               ? to + "#" + index.substr(own.size())
               : to + "#" + index;
}

}  // namespace

// The local static is built on the first call, and the language makes that safe when several
// threads call at once.
IDriver& SqliteDriver::Instance() {
    static SqliteDriver driver;
    return driver;
}

// The map holds weak pointers only, so the caller's shared pointer is what keeps a connection
// open. bCreate matters only when a new connection is made; an existing one is returned as it is.
// The mutex stays held while the connection is constructed, so two threads cannot open the same
// path twice.
std::shared_ptr<SqliteConnection> SqliteDriver::Connect(const TableIdentity& id, bool bCreate) {
    const std::string path = DatabasePath(id.sOwner);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops entries whose connection is gone, so the map does not grow with each path ever used.
    // The entry for this path stays, since its slot is filled again below.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        it = it->second.expired() && it->first != path ? m_connections.erase(it) : std::next(it);
    }
    std::weak_ptr<SqliteConnection>& slot = m_connections[path];
    if (auto connection = slot.lock()) {
        return connection;
    }
    // If the constructor throws, the slot stays empty and the next call for this path tries again.
    auto connection = std::make_shared<SqliteConnection>(path, bCreate);
    slot = connection;
    return connection;
}

// Makes two indexes for each key, the plan's own and a plain one. A key without components, or one
// whose plan has no columns, gets neither. The table must already exist under the name given.
void SqliteDriver::CreateIndexes(SqliteConnection& c, const std::string& table,
                                 const SqliteSchema& schema, const Catalog& catalog) {
    for (const KeyDef& key : catalog.Keys()) {
        const SqliteKeyPlan plan(schema, table, key);
        if (!key.aComps.empty() && plan.HasColumns()) {
            c.Exec(plan.CreateIndexSql(), "creating the index of key " + key.sLabel);
            c.Exec(plan.CreatePlainIndexSql(), "creating the plain index of key " + key.sLabel);
        }
    }
}

// Replaces a table of the same name, records included; callers decide beforehand whether that is
// allowed. The savepoint covers the drop as well, so a failure while creating the new table or its
// indexes does not commit the loss of the old one.
void SqliteDriver::CreateTable(SqliteConnection& c, const std::string& table,
                               const Catalog& catalog) {
    const SqliteSchema schema(catalog);
    SqliteSavepoint savepoint(c);
    std::string stored;
    // The drop uses the spelling found in the file, while the new table takes the caller's.
    if (c.FindTable(table, &stored)) {
        c.Exec("DROP TABLE " + SqliteSql::QuoteIdentifier(stored), "replacing the table " + table);
    }
    c.Exec(schema.CreateTableSql(table), "creating the table " + table);
    CreateIndexes(c, table, schema, catalog);
    c.StampSchema();
    savepoint.Commit();
}

// SQLite cannot change a column's type in place, so the records move to a second table that then
// takes over the name. `table` must be the stored spelling, because the old sequence row is looked
// up by it.
void SqliteDriver::RebuildTable(SqliteConnection& c, const std::string& table,
                                const Catalog& catalog) {
    const SqliteSchema schema(catalog);
    const std::string what = "migrating the table " + table;
    const std::string building = table + "#rebuilding";
    const std::string quoted = SqliteSql::QuoteIdentifier(table);
    const std::string columns = schema.ColumnList();
    // Built from the columns as they are stored now, so it has to be read before the old table is
    // dropped. Its values must stand in the order of ColumnList, as the INSERT pairs the two by
    // position.
    const std::string values = schema.ConvertedColumnList(c.StoredColumns(table));
    SqliteSavepoint savepoint(c);
    // The working name has to be free before the CREATE; a table left under it would make that
    // fail.
    c.Exec("DROP TABLE IF EXISTS " + SqliteSql::QuoteIdentifier(building), what);
    c.Exec(schema.CreateTableSql(building), what);
    // The columns' affinity turns the decimal texts of the old form into
    // numbers; the record pointers keep their values and their sequence.
    c.Exec("INSERT INTO " + SqliteSql::QuoteIdentifier(building) + " (" + columns + ") SELECT " +
               values + " FROM " + quoted,
           what);
    // The INSERT set the new table's sequence to the highest pointer copied, which may be too low.
    // If pointer 10 was handed out and deleted and 8 is the last record, the copy says 8 but the
    // old row says 10, and taking that over keeps 9 and 10 from being given out again. This must
    // precede the drop, which removes the old row.
    c.Exec("DELETE FROM sqlite_sequence WHERE name = " + SqliteSql::QuoteLiteral(building) +
               "; INSERT INTO sqlite_sequence (name, seq) SELECT " +
               SqliteSql::QuoteLiteral(building) +
               ", seq FROM sqlite_sequence WHERE name = " + SqliteSql::QuoteLiteral(table),
           what);
    // Dropping the old table frees its name for the rename and its index names for CreateIndexes.
    // The rename also carries the sequence row over to the final name.
    c.Exec("DROP TABLE " + quoted, what);
    c.Exec("ALTER TABLE " + SqliteSql::QuoteIdentifier(building) + " RENAME TO " + quoted, what);
    CreateIndexes(c, table, schema, catalog);
    c.StampSchema();
    savepoint.Commit();
}

// Makes the table anew even if one exists, which is why it refuses while a file object has it
// open. The database file itself is created when needed.
void SqliteDriver::Create(const TableIdentity& id, const Catalog& catalog) {
    RefuseEncryption(id);
    const std::string table = TableName(id.sName);
    const SqliteOptions options = SqliteOptions::Parse(id.sDriverString);
    auto connection = Connect(id, true);
    Lock lock(connection->Mutex());
    connection->Apply(options);
    if (connection->IsReadOnly()) {
        throw EngineError(ErrorCode::AccessDenied, "the database file is read-only");
    }
    connection->CheckSchemaVersion();
    TableShare& share = connection->Share(table);
    if (share.InUse()) {
        throw EngineError(ErrorCode::FileInUse, table);
    }
    // Everything that can refuse the call without writing stands above, so a hopeless call does
    // not first wait out the busy time.
    connection->AwaitWriter(lock, Wait(BusyMs(options)));
    CreateTable(*connection, table, catalog);
    // Reached only when CreateTable has committed, so a failed creation reports no change.
    share.Changed();
}

// Ends in one of three ways: the table is there in the current form and is used, it is there in
// another form and is rebuilt, or it is missing and is created if bCreate allows. `stored` then
// holds the name as the file spells it, and the table object works with that name.
std::unique_ptr<ITable> SqliteDriver::Open(const TableIdentity& id, const Catalog& catalog,
                                           OpenMode mode, bool bCreate) {
    RefuseEncryption(id);
    const std::string table = TableName(id.sName);
    const SqliteOptions options = SqliteOptions::Parse(id.sDriverString);
    auto connection = Connect(id, bCreate);
    Lock lock(connection->Mutex());
    connection->Apply(options);
    connection->CheckSchemaVersion();
    std::string stored;
    if (connection->FindTable(table, &stored)) {
        if (SqliteSchema(catalog).CheckStored(connection->StoredColumns(stored)) !=
            SqliteStoredForm::Current) {
            // The table is made again in the declaration's form: an earlier
            // release's layout, or columns that a declaration with longer
            // fields widens (a later, shorter one is then refused).
            if (!mode.CanWrite() || connection->IsReadOnly()) {
                throw EngineError(ErrorCode::DeclarationMismatch,
                                  "the table " + table +
                                      " is stored in an older form or with smaller fields; open it "
                                      "once for writing to bring it to the declaration's form");
            }
            // The rebuild drops the table and puts another in its place, which must not happen
            // under an open file object.
            if (connection->Share(stored).InUse()) {
                throw EngineError(ErrorCode::FileInUse,
                                  "the table " + table +
                                      " must be made again in the "
                                      "declaration's form, and another file object has it open");
            }
            connection->AwaitWriter(lock, Wait(BusyMs(options)));
            RebuildTable(*connection, stored, catalog);
        }
    } else {
        if (!bCreate) {
            throw EngineError(ErrorCode::FileNotFound, "the database file has no table " + table);
        }
        // Asked whatever the open mode is, since creating the table writes even when the caller
        // only wants to read.
        if (connection->IsReadOnly()) {
            throw EngineError(ErrorCode::AccessDenied, "the database file is read-only");
        }
        connection->AwaitWriter(lock, Wait(BusyMs(options)));
        CreateTable(*connection, table, catalog);
        stored = table;
    }
    // Catches the remaining case: a table already in the current form, opened for writing in a
    // read-only file.
    if (mode.CanWrite() && connection->IsReadOnly()) {
        throw EngineError(ErrorCode::AccessDenied, "the database file is read-only");
    }
    // The table object receives the shared connection, which has to outlive this call because the
    // driver keeps only a weak pointer.
    return std::make_unique<SqliteTable>(
        connection, stored, catalog, mode, BusyMs(options),
        options.eCodePage.value_or(Tavoren::Codecs::kRecordCodePage));
}

// Copies from the SQL text kept in the database, as no catalog is at hand to build a schema from.
// `from` must be the stored spelling, and the caller has checked that `to` is free.
void SqliteDriver::CopyTable(SqliteConnection& c, const std::string& from, const std::string& to) {
    std::string sql;
    c.FindTable(from, nullptr, &sql);
    const std::string prefix = "CREATE TABLE " + SqliteSql::QuoteIdentifier(from);
    // Only the name at the front of the text is exchanged, so the text must begin exactly as this
    // driver writes it. An empty text, left when no table is found, is refused here too.
    if (sql.rfind(prefix, 0) != 0) {
        throw EngineError(ErrorCode::NotSupported,
                          "the table " + from + " was not made by this driver");
    }
    SqliteSavepoint savepoint(c);
    c.Exec("CREATE TABLE " + SqliteSql::QuoteIdentifier(to) + sql.substr(prefix.size()),
           "copying " + from);
    // The stored columns by name: generated NOCASE helpers take no values.
    std::string columns;
    for (const SqliteStoredColumn& column : c.StoredColumns(from)) {
        columns += (columns.empty() ? "" : ",") + SqliteSql::QuoteIdentifier(column.sName);
    }
    c.Exec("INSERT INTO " + SqliteSql::QuoteIdentifier(to) + " (" + columns + ") SELECT " +
               columns + " FROM " + SqliteSql::QuoteIdentifier(from),
           "copying " + from);
    // Indexes follow the records. Each keeps its UNIQUE or plain form and all that stands after
    // the table name; only the index name and the table name change.
    for (const SqliteConnection::StoredIndex& index : c.StoredIndexes(from)) {
        const std::string head = IndexPrefix(index.sSql) + SqliteSql::QuoteIdentifier(index.sName) +
                                 " ON " + SqliteSql::QuoteIdentifier(from);
        // An index that some other program wrote its own way stays behind.
        if (index.sSql.rfind(head, 0) == 0) {
            c.Exec(IndexPrefix(index.sSql) +
                       SqliteSql::QuoteIdentifier(IndexNameFor(index.sName, from, to)) + " ON " +
                       SqliteSql::QuoteIdentifier(to) + index.sSql.substr(head.size()),
                   "copying the indexes of " + from);
        }
    }
    savepoint.Commit();
}

// Gives the declared columns first and the stored ones second, for comparison. It changes nothing,
// so it neither waits for the writer nor asks whether the table is in use.
StoredColumns SqliteDriver::DescribeColumns(const TableIdentity& id, const Catalog& catalog) {
    const std::string table = TableName(id.sName);
    auto connection = Connect(id, false);
    Lock lock(connection->Mutex());
    std::string stored;
    if (!connection->FindTable(table, &stored)) {
        throw EngineError(ErrorCode::FileNotFound, "the database file has no table " + table);
    }
    return {SqliteSchema(catalog).DeclaredColumns(), connection->StoredColumns(stored)};
}

void SqliteDriver::Copy(const TableIdentity& id, std::string_view sNewName) {
    const std::string table = TableName(id.sName);
    const std::string target = TableName(sNewName);
    const SqliteOptions options = SqliteOptions::Parse(id.sDriverString);
    auto connection = Connect(id, false);
    Lock lock(connection->Mutex());
    std::string stored;
    if (!connection->FindTable(table, &stored)) {
        throw EngineError(ErrorCode::FileNotFound, "the database file has no table " + table);
    }
    // Asked before the search for the target, which would find the source itself and report only
    // that the name exists.
    if (SqliteSql::SameName(stored, target)) {
        throw EngineError(ErrorCode::InvalidName, "a table cannot be copied onto itself");
    }
    if (connection->FindTable(target)) {
        throw EngineError(ErrorCode::InvalidName, "a table named " + target + " exists");
    }
    // The target's share is the one to notify. The source is only read, so it may be open
    // elsewhere meanwhile.
    TableShare& share = connection->Share(target);
    connection->AwaitWriter(lock, Wait(BusyMs(options)));
    CopyTable(*connection, stored, target);
    share.Changed();
}

// SQLite has no statement to rename an index, so each is dropped and created under its new name.
// This runs after ALTER TABLE, hence the search under `to`.
void SqliteDriver::RenameIndexes(SqliteConnection& c, const std::string& from,
                                 const std::string& to) {
    const std::string own = from + "#";
    for (const SqliteConnection::StoredIndex& index : c.StoredIndexes(to)) {
        // The head stops before the table name, unlike in CopyTable: ALTER TABLE has already put
        // the new name into the index's text, and the rest is reused with it.
        const std::string head =
            IndexPrefix(index.sSql) + SqliteSql::QuoteIdentifier(index.sName) + " ON ";
        // Indexes not named after the old table, or whose text has another shape, stay as they
        // are; they went along with the table and still work.
        if (!SqliteSql::SameName(std::string_view(index.sName).substr(0, own.size()), own) ||
            index.sSql.rfind(head, 0) != 0) {
            continue;
        }
        c.Exec("DROP INDEX " + SqliteSql::QuoteIdentifier(index.sName),
               "renaming the indexes of " + from);
        c.Exec(IndexPrefix(index.sSql) +
                   SqliteSql::QuoteIdentifier(IndexNameFor(index.sName, from, to)) + " ON " +
                   index.sSql.substr(head.size()),
               "renaming the indexes of " + from);
    }
}

void SqliteDriver::Rename(const TableIdentity& id, std::string_view sNewName) {
    const std::string table = TableName(id.sName);
    const std::string target = TableName(sNewName);
    const SqliteOptions options = SqliteOptions::Parse(id.sDriverString);
    auto connection = Connect(id, false);
    Lock lock(connection->Mutex());
    std::string stored;
    if (!connection->FindTable(table, &stored)) {
        throw EngineError(ErrorCode::FileNotFound, "the database file has no table " + table);
    }
    // Comes before the test for an unchanged name, so an open table is refused even when nothing
    // would change.
    if (connection->Share(stored).InUse()) {
        throw EngineError(ErrorCode::FileInUse, stored);
    }
    if (SqliteSql::SameName(stored, target)) {
        return;
    }
    if (connection->FindTable(target)) {
        throw EngineError(ErrorCode::InvalidName, "a table named " + target + " exists");
    }
    connection->AwaitWriter(lock, Wait(BusyMs(options)));
    SqliteSavepoint savepoint(*connection);
    connection->Exec("ALTER TABLE " + SqliteSql::QuoteIdentifier(stored) + " RENAME TO " +
                         SqliteSql::QuoteIdentifier(target),
                     "renaming " + stored);
    // Inside the same savepoint as the ALTER, so the table and its index names change together or
    // not at all.
    RenameIndexes(*connection, stored, target);
    savepoint.Commit();
    connection->Share(target).Changed();
}

void SqliteDriver::Remove(const TableIdentity& id) {
    const std::string table = TableName(id.sName);
    const SqliteOptions options = SqliteOptions::Parse(id.sDriverString);
    auto connection = Connect(id, false);
    Lock lock(connection->Mutex());
    std::string stored;
    if (!connection->FindTable(table, &stored)) {
        throw EngineError(ErrorCode::FileNotFound, "the database file has no table " + table);
    }
    TableShare& share = connection->Share(stored);
    if (share.InUse()) {
        throw EngineError(ErrorCode::FileInUse, stored);
    }
    connection->AwaitWriter(lock, Wait(BusyMs(options)));
    // One statement is enough and needs no savepoint: SQLite drops the table's indexes with it.
    connection->Exec("DROP TABLE " + SqliteSql::QuoteIdentifier(stored), "removing " + stored);
    share.Changed();
}

// Forgets the connections without closing any that are in use; those last until their holders
// release them.
void SqliteDriver::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.clear();
}

}  // namespace TavorenDrv
