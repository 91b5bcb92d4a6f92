// Finding the driver engine's entry point. The engine module is looked for in
// the application's base directory; when that load fails, the entry is
// looked up in the process itself (a program may link an engine in) and then
// by the bare module name through the system's library search path (a bare
// name never searches the working directory). Nothing else chooses where the
// engine comes from.
#pragma once

#include <string>

#include "bridge/TavorenDrv.h"
#include "platform/ModuleLoader.h"

namespace Tavoren {

struct EngineModule {
    // Empty when the entry was found in the process itself.
    LoadedModule module;
    TavRtlCall entry = nullptr;

    // Where to look; the defaults are the only ones the library uses, the
    // others exist so the fallbacks can be exercised.
    struct Lookup {
        std::string directory;  // ends with a path separator
        std::string moduleName = TAVOREN_ENGINE_MODULE;
        std::string symbol = TAVOREN_ENGINE_SYMBOL;
    };
    static Lookup DefaultLookup();
    // ApplicationBaseDirectory() + the module's file name.
    static std::string DefaultPath();

    // Throws std::runtime_error naming the path tried when no place has the
    // entry.
    static EngineModule Resolve();
    static EngineModule Resolve(const Lookup& lookup);

    // The process's own resolution, made on first use and kept until exit,
    // for the requests that have no engine context (engine start and stop).
    // A failed resolution throws and is tried again on the next call.
    static TavRtlCall ProcessEntry();
};

}  // namespace Tavoren
