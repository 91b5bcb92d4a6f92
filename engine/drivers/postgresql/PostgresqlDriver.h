// POSTGRESQL: one table per file in a PostgreSQL database, for data shared by
// many machines. NAME is [schema.]table (folded to lower case); OWNER a libpq
// connection string or URI, which may carry a password and so is never put
// into a text. docs/postgresql.md describes the stored form.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/driver/Driver.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"
#include "engine/drivers/postgresql/PostgresqlTable.h"

namespace TavorenDrv {

class PostgresqlDriver : public IDriver {
public:
    static IDriver& Instance();

    std::string_view Name() const override { return "POSTGRESQL"; }
    void Create(const TableIdentity& id, const Catalog& catalog) override;
    std::unique_ptr<ITable> Open(const TableIdentity& id, const Catalog& catalog, OpenMode mode,
                                 bool bCreate) override;
    StoredColumns DescribeColumns(const TableIdentity& id, const Catalog& catalog) override;
    void Copy(const TableIdentity& id, std::string_view sNewName) override;
    void Rename(const TableIdentity& id, std::string_view sNewName) override;
    void Remove(const TableIdentity& id) override;
    void Shutdown() override;

private:
    using Lock = PostgresqlConnection::Lock;

    // This thread's session to the server OWNER names, opened on first use
    // and closed with the last table that uses it.
    std::shared_ptr<PostgresqlConnection> Connect(const TableIdentity& id);
    // Fills in the oid; false when there is no such table.
    static bool Find(PostgresqlConnection& c, PostgresqlTableName& name);
    static void CreateTable(PostgresqlConnection& c, PostgresqlTableName& name,
                            const Catalog& catalog);
    // Throws FileInUse when any table of this process or another session
    // has the table open.
    static void CheckUnused(PostgresqlConnection& c, const PostgresqlTableName& name);

    std::mutex m_mutex;
    std::map<std::pair<std::thread::id, std::string>, std::weak_ptr<PostgresqlConnection>>
        m_connections;
};

}  // namespace TavorenDrv
