// Sets the global C++ locale for one test and restores the previous one.
#pragma once

#include <locale>
#include <optional>
#include <string>

namespace Tavoren::Testing {

class LocaleGuard {
public:
    explicit LocaleGuard(const std::locale& loc) : m_saved(std::locale::global(loc)) {}
    ~LocaleGuard() { std::locale::global(m_saved); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

    // A UTF-8 locale of the machine, when it has one.
    static std::optional<std::locale> Utf8() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
            }
        }
        return std::nullopt;
    }

private:
    std::locale m_saved;
};

}  // namespace Tavoren::Testing
