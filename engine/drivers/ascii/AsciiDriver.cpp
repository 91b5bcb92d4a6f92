/*
 * Provides the one shared ASCII driver and gives the text driver an AsciiLayout per request, with
 * options parsed from the table's driver string.
 */
#include "engine/drivers/ascii/AsciiDriver.h"

#include "engine/drivers/ascii/AsciiLayout.h"

namespace TavorenDrv {

IDriver& AsciiDriver::Instance() {
    static AsciiDriver driver;
    return driver;
}

std::unique_ptr<TextFormat> AsciiDriver::MakeFormat(const TableIdentity& id,
                                                    const Catalog& catalog) const {
    return std::make_unique<AsciiLayout>(catalog, TextOptions::Parse(id.sDriverString, false));
}

}  // namespace TavorenDrv
