/*
 * Keeps a map from upper-cased table names to shared stores and creates, opens, copies, renames
 * and removes tables through it. m_mutex guards the map, a store's own mutex guards its list of
 * openers. Where both are held the driver's is taken first, and new code must keep that order to
 * avoid a deadlock. Open records the table and its mode in the store; Create, Rename and Remove
 * refuse a store that has openers.
 */
#include "engine/drivers/memory/MemoryDriver.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/memory/MemoryTable.h"

namespace TavorenDrv {

namespace {

// Size 7, scale 2 and 12 elements give the kind's name followed by (7,2)[12]; a scale of 0 and a
// count of 1 are left out.
std::vector<StoredColumn> ColumnsOf(const Catalog& catalog) {
    std::vector<StoredColumn> columns;
    for (const FieldDef& f : catalog.Fields()) {
        if (f.IsGroup()) {
            continue;
        }
        std::string type = std::string(FieldKindName(f.eKind)) + "(" + std::to_string(f.nSize);
        if (f.nScale != 0) {
            type += "," + std::to_string(f.nScale);
        }
        type += ")";
        if (f.nElements != 1) {
            type += "[" + std::to_string(f.nElements) + "]";
        }
        columns.push_back({std::string(f.BareLabel()), type});
    }
    for (const MemoDef& m : catalog.Memos()) {
        columns.push_back({std::string(m.BareLabel()), m.IsBlob() ? "BLOB" : "MEMO"});
    }
    return columns;
}

}  // namespace

IDriver& MemoryDriver::Instance() {
    static MemoryDriver driver;
    return driver;
}

// Callers build the key before they take m_mutex, so a blank name throws without touching the map.
std::string MemoryDriver::Key(std::string_view name) {
    std::string key = Text::Upper(Text::Trim(name));
    if (key.empty()) {
        throw EngineError(ErrorCode::InvalidName, "a MEMORY table needs a name");
    }
    return key;
}

// The caller must hold m_mutex. The returned pointer shares ownership, so the store outlives its
// map entry while the caller keeps it.
std::shared_ptr<MemoryStore> MemoryDriver::Existing(const std::string& key) const {
    auto it = m_tables.find(key);
    if (it == m_tables.end()) {
        throw EngineError(ErrorCode::FileNotFound, key);
    }
    return it->second;
}

// Locks the store's mutex itself, so it must not be called with that mutex already held.
bool MemoryDriver::InUse(MemoryStore& store) {
    std::lock_guard<std::mutex> lock(store.m_mutex);
    return !store.m_aOpeners.empty();
}

std::shared_ptr<MemoryStore> MemoryDriver::NewStore(const Catalog& catalog) {
    auto store = std::make_shared<MemoryStore>(catalog);
    for (const KeyDef& key : catalog.Keys()) {
        if (!key.aComps.empty()) {
            store->IndexFor(key);
        }
    }
    return store;
}

void MemoryDriver::Create(const TableIdentity& id, const Catalog& catalog) {
    const std::string key = Key(id.sName);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tables.find(key);
    if (it != m_tables.end() && InUse(*it->second)) {
        throw EngineError(ErrorCode::FileInUse, key);
    }
    // An existing store without openers is replaced by an empty one under the same name.
    m_tables[key] = NewStore(catalog);
}

std::unique_ptr<ITable> MemoryDriver::Open(const TableIdentity& id, const Catalog& catalog,
                                           OpenMode mode, bool bCreate) {
    const std::string key = Key(id.sName);
    std::shared_ptr<MemoryStore> store;
    {
        // Lookup and insertion share one lock, so two threads opening a missing table with bCreate
        // get the same store.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_tables.find(key);
        if (it == m_tables.end()) {
            if (!bCreate) {
                throw EngineError(ErrorCode::FileNotFound, key);
            }
            it = m_tables.emplace(key, NewStore(catalog)).first;
        }
        store = it->second;
    }
    // An existing store may come from another catalog, so the layouts are compared before the
    // table joins the openers.
    if (store->LayoutSignature() != catalog.LayoutSignature()) {
        throw EngineError(ErrorCode::DeclarationMismatch, key);
    }
    // Held from the conflict check through the registration, so two openers with conflicting modes
    // cannot both pass.
    std::lock_guard<std::mutex> lock(store->m_mutex);
    for (const MemoryStore::Opener& o : store->m_aOpeners) {
        if (mode.ConflictsWith(o.mode)) {
            throw EngineError(ErrorCode::FileInUse, key);
        }
    }
    auto table = std::make_unique<MemoryTable>(store, mode);
    store->m_aOpeners.push_back({table.get(), mode});
    // The store may have been created with other keys, so indexes are requested for those this
    // catalog declares.
    for (const KeyDef& k : catalog.Keys()) {
        if (!k.aComps.empty()) {
            store->IndexFor(k);
        }
    }
    return table;
}

StoredColumns MemoryDriver::DescribeColumns(const TableIdentity& id, const Catalog& catalog) {
    const std::string key = Key(id.sName);
    std::lock_guard<std::mutex> lock(m_mutex);
    return {ColumnsOf(catalog), ColumnsOf(Existing(key)->Layout())};
}

void MemoryDriver::Copy(const TableIdentity& id, std::string_view sNewName) {
    const std::string from = Key(id.sName);
    const std::string to = Key(sNewName);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto source = Existing(from);
    if (from == to) {
        throw EngineError(ErrorCode::InvalidName, "a table cannot be copied onto itself");
    }
    if (m_tables.count(to) != 0) {
        throw EngineError(ErrorCode::InvalidName, "a table named " + to + " exists");
    }
    // Openers do not prevent a copy; the source's mutex is held while Clone runs.
    std::lock_guard<std::mutex> sourceLock(source->m_mutex);
    m_tables[to] = source->Clone();
}

void MemoryDriver::Rename(const TableIdentity& id, std::string_view sNewName) {
    const std::string from = Key(id.sName);
    const std::string to = Key(sNewName);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto source = Existing(from);
    if (InUse(*source)) {
        throw EngineError(ErrorCode::FileInUse, from);
    }
    // Tested after InUse, so even renaming a table to its own name fails while it is open.
    if (from == to) {
        return;
    }
    if (m_tables.count(to) != 0) {
        throw EngineError(ErrorCode::InvalidName, "a table named " + to + " exists");
    }
    // `source` holds its own reference, so erasing the entry does not free the store, and its
    // records reach the new name without being copied.
    m_tables.erase(from);
    m_tables.emplace(to, std::move(source));
}

void MemoryDriver::Remove(const TableIdentity& id) {
    const std::string key = Key(id.sName);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto source = Existing(key);
    if (InUse(*source)) {
        throw EngineError(ErrorCode::FileInUse, key);
    }
    m_tables.erase(key);
}

void MemoryDriver::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tables.clear();
}

}  // namespace TavorenDrv
