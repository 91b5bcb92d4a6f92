// Gives every library target at least one translation unit, so a module
// folder can be built before its first source file exists.
namespace {
[[maybe_unused]] constexpr int kModuleAnchor = 0;
}
