// NAME, OWNER and driver string sent as property requests while a file is
// closed. They hold until the next request on that file that is not one of
// these property sets, and belong to the thread that sent them.
#pragma once

#include <string>

#include "bridge/TavWire.h"

namespace TavorenDrv {

struct PendingTexts {
    bool bName = false;
    bool bOwner = false;
    bool bDriverString = false;
    std::string sName;
    std::string sOwner;  // may carry a password
    std::string sDriverString;

    // The calling thread's texts for `f`, made empty when it has none.
    static PendingTexts& For(const TavFile* f);
    static const PendingTexts* Find(const TavFile* f);

    // Drops the thread's texts for its file when it ends: the texts sent
    // ahead of a request serve that request only.
    class Use {
    public:
        explicit Use(const TavFile* f) : m_pFile(f) {}
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        const TavFile* m_pFile;
    };
};

}  // namespace TavorenDrv
