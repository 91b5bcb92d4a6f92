/*
 * Hands out the one BASIC driver of the process and gives a table its BasicLayout, built from the
 * catalog and the parsed driver string.
 */
#include "engine/drivers/basic/BasicDriver.h"

#include "engine/drivers/basic/BasicLayout.h"

namespace TavorenDrv {

IDriver& BasicDriver::Instance() {
    static BasicDriver driver;
    return driver;
}

std::unique_ptr<TextFormat> BasicDriver::MakeFormat(const TableIdentity& id,
                                                    const Catalog& catalog) const {
    return std::make_unique<BasicLayout>(catalog, TextOptions::Parse(id.sDriverString, true));
}

}  // namespace TavorenDrv
