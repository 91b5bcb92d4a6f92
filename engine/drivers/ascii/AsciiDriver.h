// ASCII: a text file with one record a line in a fixed layout
// (AsciiLayout.h); NAME is the file's path. Record order only.
#pragma once

#include "engine/drivers/text/TextDriver.h"

namespace TavorenDrv {

class AsciiDriver : public TextDriver {
public:
    static IDriver& Instance();
    std::string_view Name() const override { return "ASCII"; }

protected:
    std::unique_ptr<TextFormat> MakeFormat(const TableIdentity& id,
                                           const Catalog& catalog) const override;
};

}  // namespace TavorenDrv
