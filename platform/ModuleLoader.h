// Operating-system module loading and the application's base directory.
#pragma once

#include <string>

namespace Tavoren {

// The directory that holds the running executable, ending with a path
// separator (from /proc/self/exe on Linux); empty when the system does not
// tell.
std::string ApplicationBaseDirectory();

// A loaded shared module. Move-only; the destructor frees it.
class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Loads by full path; returns an empty module (and fills `error`) when the
    // load fails.
    static LoadedModule Open(const std::string& path, std::string* error = nullptr);
    // Loads by bare name through the system's library search path; a name
    // with a directory part is refused.
    static LoadedModule OpenByName(const std::string& name, std::string* error = nullptr);

    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    void Close();

private:
    explicit LoadedModule(void* handle) : m_handle(handle) {}
    void* m_handle = nullptr;
};

// A symbol of the running process itself (a program may link an engine in).
void* ProcessSymbol(const char* name);

}  // namespace Tavoren
