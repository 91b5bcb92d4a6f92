// MEMORY: tables in process memory, one per NAME (case-insensitive), shared
// by every file object of the process that opens that NAME.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/driver/Driver.h"
#include "engine/drivers/memory/MemoryStore.h"

namespace TavorenDrv {

class MemoryDriver : public IDriver {
public:
    static IDriver& Instance();

    std::string_view Name() const override { return "MEMORY"; }
    void Create(const TableIdentity& id, const Catalog& catalog) override;
    std::unique_ptr<ITable> Open(const TableIdentity& id, const Catalog& catalog, OpenMode mode,
                                 bool bCreate) override;
    // A MEMORY table's columns are its layout's fields (groups left out),
    // each typed with its kind, size and element count, then its memos.
    StoredColumns DescribeColumns(const TableIdentity& id, const Catalog& catalog) override;
    void Copy(const TableIdentity& id, std::string_view sNewName) override;
    void Rename(const TableIdentity& id, std::string_view sNewName) override;
    void Remove(const TableIdentity& id) override;
    void Shutdown() override;

private:
    static std::string Key(std::string_view name);
    std::shared_ptr<MemoryStore> Existing(const std::string& key) const;
    static bool InUse(MemoryStore& store);
    static std::shared_ptr<MemoryStore> NewStore(const Catalog& catalog);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<MemoryStore>> m_tables;
};

}  // namespace TavorenDrv
