/*
 * Keeps each thread's provider as a non-owning thread-local pointer, with one stateless fallback
 * shared by the threads that have none.
 */
#include "engine/expr/BoundNames.h"

namespace TavorenDrv {

namespace {

class NoBoundNames final : public IBoundNames {
public:
    bool IsBound(std::string_view) const override { return false; }
    Value CallBound(const std::string&, const std::vector<std::string>&) override {
        return Value::Text({});
    }
};

NoBoundNames g_none;
thread_local IBoundNames* t_pNames = nullptr;

}  // namespace

IBoundNames& IBoundNames::Current() { return t_pNames != nullptr ? *t_pNames : g_none; }

void IBoundNames::Provide(IBoundNames& names) { t_pNames = &names; }

// Clears the pointer only for the current provider, so a late withdrawal leaves its successor
// serving.
void IBoundNames::Withdraw(const IBoundNames& names) {
    if (t_pNames == &names) {
        t_pNames = nullptr;
    }
}

}  // namespace TavorenDrv
