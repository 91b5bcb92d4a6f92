// Stands for every driver name the engine knows but does not implement:
// each request fails with DriverNotAvailable.
#pragma once

#include <string>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

class UnavailableDriver : public IDriver {
public:
    explicit UnavailableDriver(std::string_view name) : m_sName(name) {}

    std::string_view Name() const override { return m_sName; }
    void Create(const TableIdentity&, const Catalog&) override { Fail(); }
    std::unique_ptr<ITable> Open(const TableIdentity&, const Catalog&, OpenMode, bool) override {
        Fail();
    }
    void Copy(const TableIdentity&, std::string_view) override { Fail(); }
    void Rename(const TableIdentity&, std::string_view) override { Fail(); }
    void Remove(const TableIdentity&) override { Fail(); }
    void Shutdown() override {}

    [[noreturn]] void Fail() const;

private:
    std::string m_sName;
};

}  // namespace TavorenDrv
