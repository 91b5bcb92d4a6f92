// What the text-file drivers (ASCII, BASIC) share: NAME is the file's path
// (relative to the working directory), the file is the table. A driver
// supplies the format of its files; the stores are shared by every file
// object of the process that opens the same path with the same layout.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/driver/Driver.h"
#include "engine/drivers/text/TextFormat.h"
#include "engine/drivers/text/TextStore.h"

namespace TavorenDrv {

class TextDriver : public IDriver {
public:
    void Create(const TableIdentity& id, const Catalog& catalog) override;
    std::unique_ptr<ITable> Open(const TableIdentity& id, const Catalog& catalog, OpenMode mode,
                                 bool bCreate) override;
    void Copy(const TableIdentity& id, std::string_view sNewName) override;
    void Rename(const TableIdentity& id, std::string_view sNewName) override;
    void Remove(const TableIdentity& id) override;
    void Shutdown() override;

protected:
    // Throws EngineError (InvalidOption, NotSupported, DeclarationMismatch)
    // for a driver string or a declaration the format cannot serve.
    virtual std::unique_ptr<TextFormat> MakeFormat(const TableIdentity& id,
                                                   const Catalog& catalog) const = 0;

private:
    static std::string PathOf(const TableIdentity& id);
    void CheckClosed(const std::string& path);
    static void MoveOrCopy(const std::string& from, std::string_view to, bool move);

    std::mutex m_mutex;
    // By path and layout; a store stays while a file object uses it.
    std::map<std::string, std::weak_ptr<TextStore>> m_stores;
};

}  // namespace TavorenDrv
