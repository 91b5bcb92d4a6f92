#include "bridge/EngineModule.h"

#include <stdexcept>
#include <utility>

namespace Tavoren {

namespace {

TavRtlCall EntryOf(void* symbol) { return reinterpret_cast<TavRtlCall>(symbol); }

// Keeps `module` only when it has the entry.
bool TakeEntry(LoadedModule&& module, const std::string& symbol, EngineModule& found) {
    if (!module.IsLoaded()) return false;
    void* entry = module.Symbol(symbol.c_str());
    if (entry == nullptr) return false;
    found.module = std::move(module);
    found.entry = EntryOf(entry);
    return true;
}

}  // namespace

EngineModule::Lookup EngineModule::DefaultLookup() {
    Lookup lookup;
    lookup.directory = ApplicationBaseDirectory();
    return lookup;
}

std::string EngineModule::DefaultPath() {
    return ApplicationBaseDirectory() + TAVOREN_ENGINE_MODULE;
}

EngineModule EngineModule::Resolve() { return Resolve(DefaultLookup()); }

EngineModule EngineModule::Resolve(const Lookup& lookup) {
    EngineModule found;
    const std::string path = lookup.directory + lookup.moduleName;
    // Why the base directory's module gave no entry, for the message.
    std::string why;
    if (lookup.directory.empty()) {
        // The path would be a bare name, which is the last fallback's business.
        why = "the application's base directory is not known";
    } else if (LoadedModule module = LoadedModule::Open(path, &why); module.IsLoaded()) {
        if (TakeEntry(std::move(module), lookup.symbol, found)) return found;
        why = "it has no entry " + lookup.symbol;
    }

    if (void* own = ProcessSymbol(lookup.symbol.c_str()); own != nullptr) {
        found.entry = EntryOf(own);
        return found;
    }
    if (TakeEntry(LoadedModule::OpenByName(lookup.moduleName), lookup.symbol, found)) return found;

    std::string message = "The driver engine could not be found: tried " + path;
    if (!why.empty()) message += " (" + why + ")";
    message += ", the running program and " + lookup.moduleName +
               " on the system library path; none has the entry " + lookup.symbol;
    throw std::runtime_error(message);
}

TavRtlCall EngineModule::ProcessEntry() {
    // A throwing initialiser leaves the static uninitialised, so the next
    // call tries again.
    static const EngineModule process = Resolve();
    return process.entry;
}

}  // namespace Tavoren
