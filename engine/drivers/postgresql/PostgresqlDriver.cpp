/*
 * Carries out whole-table requests on a PostgreSQL server: create, open, describe, copy, rename
 * and remove. A request turns the NAME into checked identifiers, takes the calling thread's
 * session for the OWNER, locks it and looks the table up in the server's catalog, which fills in
 * the oid that later steps rely on. Changes made of several statements go through Atomically, so
 * that they take effect together or not at all. The map of sessions has its own mutex, which is
 * released before a session's mutex is taken.
 */
#include "engine/drivers/postgresql/PostgresqlDriver.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/postgresql/PostgresqlKeyPlan.h"
#include "engine/drivers/postgresql/PostgresqlLocks.h"
#include "engine/drivers/postgresql/PostgresqlOptions.h"
#include "engine/drivers/postgresql/PostgresqlSchema.h"
#include "engine/drivers/postgresql/PostgresqlText.h"

namespace TavorenDrv {

namespace {

// In bytes, not characters. The server cuts longer identifiers down to this length, so two long
// names could otherwise end up meaning the same table.
constexpr size_t kMaxIdentifier = 63;

// The file's attributes travel with its identity; a driver that cannot
// encrypt must not store in the clear what was meant to be encrypted.
void RefuseEncryption(const TableIdentity& id) {
    if ((id.nAttr & TAV_FILE_ATTR_ENCRYPT) != 0) {
        throw EngineError(ErrorCode::NotSupported,
                          "ENCRYPT is not supported by this driver (POSTGRESQL)");
    }
}

// One part of a NAME: ASCII letters in lower case (as the server folds
// unquoted names, so that psql finds the table without quotes), UTF-8.
std::string Identifier(std::string_view part, std::string_view name) {
    std::string utf8;
    PostgresqlText::AppendNameUtf8(Text::Lower(Text::Trim(part)), utf8);
    // Checked after the conversion, since a letter outside ASCII takes two or more bytes in UTF-8.
    // A NUL has to be refused because libpq takes SQL as a C string, which would end there.
    if (utf8.empty() || utf8.size() > kMaxIdentifier || utf8.find('\0') != std::string::npos) {
        throw EngineError(ErrorCode::InvalidName,
                          "a POSTGRESQL file is named [schema.]table, each part 1 to 63 bytes: " +
                              std::string(name));
    }
    return utf8;
}

// Splits at the first dot: "Sales.Orders" gives schema "sales" and table "orders", while "Orders"
// leaves the schema empty, which Find reads as the current one. An empty part, as in ".orders", is
// refused by Identifier.
PostgresqlTableName NameOf(std::string_view name) {
    const std::string_view trimmed = Text::Trim(name);
    PostgresqlTableName n;
    const size_t dot = trimmed.find('.');
    if (dot == std::string_view::npos) {
        n.sTable = Identifier(trimmed, name);
    } else {
        n.sSchema = Identifier(trimmed.substr(0, dot), name);
        n.sTable = Identifier(trimmed.substr(dot + 1), name);
    }
    return n;
}

std::vector<StoredColumn> ReadStoredColumns(PostgresqlConnection& c, uint32_t oid) {
    PostgresqlParams params;
    params.Resize(1);
    params.SetInteger(0, oid);
    // System columns have an attnum below 1, and a dropped column keeps its row in pg_attribute,
    // so both are filtered out. Ordering by attnum gives the table's own column order; format_type
    // spells a type with its modifier, as in numeric(10,2).
    const PostgresqlResult r = c.Run(
        "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute"
        " WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
        params, "reading the columns of a table");
    std::vector<StoredColumn> columns;
    columns.reserve(static_cast<size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i) {
        columns.push_back({std::string(r.Text(i, 0)), std::string(r.Text(i, 1))});
    }
    return columns;
}

// Runs `work` in one transaction (a part of the open one, if any).
template <typename Work>
void Atomically(PostgresqlConnection& c, std::string_view what, Work work) {
    // Outside the try, because a transaction that was not joined must not be discharged.
    c.Enlist(what);
    try {
        work();
    } catch (...) {
        // Asks for a rollback of the whole session transaction, including what other enlisted
        // tables did in it.
        c.Discharge(false, what);
        throw;
    }
    // Also outside the try: a commit that throws must not lead to a second Discharge. When tables
    // of this session are still enlisted, the real commit waits for the last of them.
    c.Discharge(true, what);
}

}  // namespace

IDriver& PostgresqlDriver::Instance() {
    static PostgresqlDriver driver;
    return driver;
}

std::shared_ptr<PostgresqlConnection> PostgresqlDriver::Connect(const TableIdentity& id) {
    auto key = std::make_pair(std::this_thread::get_id(), std::string(Text::Trim(id.sOwner)));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops the entries of sessions that have closed. The entry for this key is spared even if
    // expired, as it is refilled below.
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        it = it->second.expired() && it->first != key ? m_connections.erase(it) : std::next(it);
    }
    std::weak_ptr<PostgresqlConnection>& slot = m_connections[key];
    // Empty both for a key just added and for a session that has closed, so either case connects
    // anew.
    if (auto connection = slot.lock()) {
        return connection;
    }
    // Connecting happens under m_mutex, so other threads asking for a session wait meanwhile. If
    // it throws, the slot stays empty and the next call tries again.
    auto connection = std::make_shared<PostgresqlConnection>(key.second);
    slot = connection;
    return connection;
}

bool PostgresqlDriver::Find(PostgresqlConnection& c, PostgresqlTableName& name) {
    PostgresqlParams params;
    params.Resize(2);
    params.SetText(0, name.sSchema);
    params.SetText(1, name.sTable);
    // Only ordinary ('r') and partitioned ('p') tables count; a view or an index of that name is
    // not found.
    const PostgresqlResult r = c.Run(
        "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE c.relname = $2 AND c.relkind IN ('r', 'p')"
        " AND n.nspname = CASE WHEN $1 = '' THEN current_schema() ELSE $1 END",
        params, "looking up a table");
    // A miss resets the oid to 0, which PostgreSQL never gives to a table, so CreateTable can read
    // 0 as "nothing to replace".
    name.nOid = r.Rows() > 0 ? static_cast<uint32_t>(r.Integer(0, 0)) : 0;
    return name.nOid != 0;
}

void PostgresqlDriver::CheckUnused(PostgresqlConnection& c, const PostgresqlTableName& name) {
    // Needs the oid that Find filled in. The server is asked only when this session's own tables
    // leave the file free.
    if (c.Share(name.nOid).InUse() || !PostgresqlLocks::Unused(c, name.nOid)) {
        throw EngineError(ErrorCode::FileInUse, name.Display());
    }
}

void PostgresqlDriver::CreateTable(PostgresqlConnection& c, PostgresqlTableName& name,
                                   const Catalog& catalog) {
    const PostgresqlSchema schema(catalog);
    const std::string what = "creating " + name.Display();
    Atomically(c, what, [&] {
        // A table that Find met is replaced. The drop shares the transaction with what follows,
        // and DDL is transactional in PostgreSQL, so a failed create brings the old table back
        // with its records.
        if (name.nOid != 0) {
            c.Exec("DROP TABLE " + name.Qualified(), what);
        }
        c.Exec(schema.CreateTableSql(name.Qualified()), what);
        for (const KeyDef& key : catalog.Keys()) {
            const PostgresqlKeyPlan plan(schema, name.SchemaPrefix(), name.sTable, key);
            if (!key.aComps.empty() && plan.HasColumns()) {
                c.Exec(plan.CreateIndexSql(), what);
            }
        }
    });
    // The new table has an oid of its own; the one in `name` is still 0 or that of the dropped
    // table.
    Find(c, name);
}

void PostgresqlDriver::Create(const TableIdentity& id, const Catalog& catalog) {
    RefuseEncryption(id);
    // A driver string the driver cannot honour fails before anything is made.
    PostgresqlOptions::Parse(id.sDriverString);
    PostgresqlTableName name = NameOf(id.sName);
    auto connection = Connect(id);
    // Declared after `connection`, so it is destroyed first: the mutex lives in the connection and
    // must be unlocked before the last reference can go. The other methods keep the same order.
    Lock lock(connection->Mutex());
    if (Find(*connection, name)) {
        CheckUnused(*connection, name);
    }
    CreateTable(*connection, name, catalog);
}

std::unique_ptr<ITable> PostgresqlDriver::Open(const TableIdentity& id, const Catalog& catalog,
                                               OpenMode mode, bool bCreate) {
    RefuseEncryption(id);
    const PostgresqlOptions options = PostgresqlOptions::Parse(id.sDriverString);
    PostgresqlTableName name = NameOf(id.sName);
    auto connection = Connect(id);
    Lock lock(connection->Mutex());
    if (Find(*connection, name)) {
        // A table that exists is checked against the catalog and never replaced here, even with
        // bCreate, which matters only when the lookup misses.
        PostgresqlSchema(catalog).CheckStored(ReadStoredColumns(*connection, name.nOid));
    } else if (!bCreate) {
        throw EngineError(ErrorCode::FileNotFound, "the database has no table " + name.Display());
    } else {
        CreateTable(*connection, name, catalog);
    }
    return std::make_unique<PostgresqlTable>(connection, name, catalog, mode, options);
}

StoredColumns PostgresqlDriver::DescribeColumns(const TableIdentity& id, const Catalog& catalog) {
    PostgresqlTableName name = NameOf(id.sName);
    auto connection = Connect(id);
    Lock lock(connection->Mutex());
    if (!Find(*connection, name)) {
        throw EngineError(ErrorCode::FileNotFound, "the database has no table " + name.Display());
    }
    // Unlike Open, this does not refuse a mismatch: it hands back both lists for the caller to
    // compare.
    return {PostgresqlSchema(catalog).ExpectedColumns(), ReadStoredColumns(*connection, name.nOid)};
}

void PostgresqlDriver::Copy(const TableIdentity& id, std::string_view sNewName) {
    PostgresqlTableName from = NameOf(id.sName);
    PostgresqlTableName to = NameOf(sNewName);
    auto connection = Connect(id);
    PostgresqlConnection& c = *connection;
    Lock lock(c.Mutex());
    if (!Find(c, from)) {
        throw EngineError(ErrorCode::FileNotFound, "the database has no table " + from.Display());
    }
    // Comparing oids recognises one table under two spellings: "orders" and "public.orders" are
    // the same when public is the current schema.
    if (Find(c, to)) {
        // A copy never replaces a table: that would lose its records.
        throw EngineError(ErrorCode::InvalidName,
                          to.nOid == from.nOid ? "a table cannot be copied onto itself"
                                               : "a table named " + to.Display() + " exists");
    }
    const std::string what = "copying " + from.Display();
    const std::string pointer = PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn);
    // The copy gets its indexes when it is opened.
    Atomically(c, what, [&] {
        c.Exec("CREATE TABLE " + to.Qualified() + " (LIKE " + from.Qualified() +
                   " INCLUDING DEFAULTS INCLUDING IDENTITY)",
               what);
        // Record pointers are copied as they are; without OVERRIDING SYSTEM VALUE the server
        // refuses explicit values for an identity column declared GENERATED ALWAYS.
        c.Exec("INSERT INTO " + to.Qualified() + " OVERRIDING SYSTEM VALUE SELECT * FROM " +
                   from.Qualified(),
               what);
        // The copy's sequence knows nothing of the copied pointers and would hand them out again.
        // With false as the last argument, the next value is exactly the one given: a highest
        // pointer of 41 makes it 42, and an empty table gives 0 + 1 = 1.
        c.Exec("SELECT setval(pg_get_serial_sequence(" + PostgresqlSchema::Literal(to.Qualified()) +
                   "," + PostgresqlSchema::Literal(PostgresqlSchema::kPointerColumn) +
                   "), coalesce((SELECT max(" + pointer + ") FROM " + to.Qualified() +
                   "), 0) + 1, false)",
               what);
    });
}

void PostgresqlDriver::Rename(const TableIdentity& id, std::string_view sNewName) {
    PostgresqlTableName from = NameOf(id.sName);
    PostgresqlTableName to = NameOf(sNewName);
    auto connection = Connect(id);
    PostgresqlConnection& c = *connection;
    Lock lock(c.Mutex());
    if (!Find(c, from)) {
        throw EngineError(ErrorCode::FileNotFound, "the database has no table " + from.Display());
    }
    CheckUnused(c, from);
    // A new name without a schema stays in the old one: "a.x" renamed to "y" becomes a.y, while
    // "b.y" is refused.
    if (to.sSchema != from.sSchema && !to.sSchema.empty()) {
        throw EngineError(ErrorCode::NotSupported, "a table is renamed within its schema");
    }
    to.sSchema = from.sSchema;
    // Has to come before the lookup below, which would find the table itself and report the name
    // as taken. It also covers names that differ only in the case of ASCII letters.
    if (from.sTable == to.sTable) {
        return;
    }
    if (Find(c, to)) {
        throw EngineError(ErrorCode::InvalidName, "a table named " + to.Display() + " exists");
    }
    const std::string what = "renaming " + from.Display();
    Atomically(c, what, [&] {
        c.Exec(
            "ALTER TABLE " + from.Qualified() + " RENAME TO " + PostgresqlSchema::Quote(to.sTable),
            what);
        // The key indexes follow the table's name.
        PostgresqlParams params;
        params.Resize(1);
        params.SetInteger(0, from.nOid);
        // Looked up by oid, which the rename above leaves unchanged.
        const PostgresqlResult indexes = c.Run(
            "SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
            " WHERE i.indrelid = $1::oid",
            params, what);
        const std::string oldStem = PostgresqlKeyPlan::IndexStem(from.sTable);
        const std::string newStem = PostgresqlKeyPlan::IndexStem(to.sTable);
        for (int i = 0; i < indexes.Rows(); ++i) {
            const std::string index(indexes.Text(i, 0));
            // Indexes whose names do not begin with the table's stem, such as ones added by hand,
            // keep their names.
            if (index.rfind(oldStem, 0) == 0) {
                // Only the stem is exchanged: if the stems were "orders_" and "sales_",
                // "orders_k1" would become "sales_k1". The new name carries no schema, as RENAME
                // TO accepts none.
                c.Exec("ALTER INDEX " + from.SchemaPrefix() + PostgresqlSchema::Quote(index) +
                           " RENAME TO " +
                           PostgresqlSchema::Quote(newStem + index.substr(oldStem.size())),
                       what);
            }
        }
    });
}

void PostgresqlDriver::Remove(const TableIdentity& id) {
    PostgresqlTableName name = NameOf(id.sName);
    auto connection = Connect(id);
    Lock lock(connection->Mutex());
    if (!Find(*connection, name)) {
        throw EngineError(ErrorCode::FileNotFound, "the database has no table " + name.Display());
    }
    CheckUnused(*connection, name);
    // One statement is atomic by itself, so Atomically is not needed.
    connection->Exec("DROP TABLE " + name.Qualified(), "removing " + name.Display());
}

void PostgresqlDriver::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops only weak references: a session that a table still holds stays open until that table
    // lets go, but a later Connect no longer finds it and opens another.
    m_connections.clear();
}

}  // namespace TavorenDrv
