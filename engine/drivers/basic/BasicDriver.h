// BASIC: a comma-separated text file with a header row (BasicLayout.h); NAME
// is the file's path. Record order only.
#pragma once

#include "engine/drivers/text/TextDriver.h"

namespace TavorenDrv {

class BasicDriver : public TextDriver {
public:
    static IDriver& Instance();
    std::string_view Name() const override { return "BASIC"; }

protected:
    std::unique_ptr<TextFormat> MakeFormat(const TableIdentity& id,
                                           const Catalog& catalog) const override;
};

}  // namespace TavorenDrv
