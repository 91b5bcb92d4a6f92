// SQLITE: one table per file in an SQLite database file, the embedded
// default. NAME is the table; OWNER the path of the database file (relative
// to the working directory), or kDefaultDatabase in the working directory
// when it is empty. docs/sqlite.md describes the stored form.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/driver/Driver.h"
#include "engine/drivers/sqlite/SqliteConnection.h"
#include "engine/drivers/sqlite/SqliteOptions.h"

namespace TavorenDrv {

class SqliteDriver : public IDriver {
public:
    static constexpr std::string_view kDefaultDatabase = "tavoren.db";

    static IDriver& Instance();

    std::string_view Name() const override { return "SQLITE"; }
    void Create(const TableIdentity& id, const Catalog& catalog) override;
    std::unique_ptr<ITable> Open(const TableIdentity& id, const Catalog& catalog, OpenMode mode,
                                 bool bCreate) override;
    StoredColumns DescribeColumns(const TableIdentity& id, const Catalog& catalog) override;
    void Copy(const TableIdentity& id, std::string_view sNewName) override;
    void Rename(const TableIdentity& id, std::string_view sNewName) override;
    void Remove(const TableIdentity& id) override;
    void Shutdown() override;

private:
    using Lock = SqliteConnection::Lock;

    // The process's connection to the database file OWNER names, opened on
    // first use and closed with the last table that uses it.
    std::shared_ptr<SqliteConnection> Connect(const TableIdentity& id, bool bCreate);
    static void CreateIndexes(SqliteConnection& c, const std::string& table,
                              const SqliteSchema& schema, const Catalog& catalog);
    static void CreateTable(SqliteConnection& c, const std::string& table, const Catalog& catalog);
    // Makes the stored table again in the declaration's form, with its
    // records, their pointers and the declared keys' indexes, in one
    // transaction.
    static void RebuildTable(SqliteConnection& c, const std::string& table, const Catalog& catalog);
    static void CopyTable(SqliteConnection& c, const std::string& from, const std::string& to);
    static void RenameIndexes(SqliteConnection& c, const std::string& from, const std::string& to);

    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<SqliteConnection>> m_connections;  // by database path
};

}  // namespace TavorenDrv
