#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace Tavoren {

namespace {

std::string ExecutablePath() {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        // The link may have been cut to the buffer: try again with more room.
        buf.resize(buf.size() * 2);
    }
}

void* OpenHandle(const std::string& file, std::string* error) {
    // A module stays mapped once loaded: closing the last handle must not
    // unmap code and thread-local storage that other threads (and their
    // exit-time destructors) may still reach.
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (h == nullptr && error != nullptr) {
        // glibc keeps dlerror's text per thread.
        const char* why = ::dlerror();  // NOLINT(concurrency-mt-unsafe)
        *error = why != nullptr ? why : "cannot load " + file;
    }
    return h;
}

}  // namespace

std::string ApplicationBaseDirectory() {
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash + 1);
}

LoadedModule::~LoadedModule() { Close(); }

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

LoadedModule LoadedModule::Open(const std::string& path, std::string* error) {
    return LoadedModule(OpenHandle(path, error));
}

LoadedModule LoadedModule::OpenByName(const std::string& name, std::string* error) {
    // Only a name without a slash makes the loader search the system's
    // library path alone; with one it would resolve against the working
    // directory.
    if (name.find('/') != std::string::npos) {
        if (error != nullptr) *error = "not a bare module name: " + name;
        return {};
    }
    return LoadedModule(OpenHandle(name, error));
}

void* LoadedModule::Symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

void LoadedModule::Close() {
    if (m_handle != nullptr) ::dlclose(std::exchange(m_handle, nullptr));
}

void* ProcessSymbol(const char* name) { return ::dlsym(RTLD_DEFAULT, name); }

}  // namespace Tavoren
