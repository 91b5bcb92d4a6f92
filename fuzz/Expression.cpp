// The engine's expression parser, binder and evaluator on arbitrary texts,
// in a scope with a number, a text, an array and a null field and two bound
// names. A rejected text is an EngineError; anything else that escapes, or
// a sanitizer report, is a fault.
//
// Texts are capped at 4 KiB: the limits that bound what one expression may
// build are the evaluator's business, and a longer text only slows the run.
#include "engine/expr/Expression.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/expr/EvalScope.h"

namespace {

using TavorenDrv::Value;

constexpr size_t kMaxText = 4096;

class Scope : public TavorenDrv::IEvalScope {
public:
    int32_t ResolveField(std::string_view label) override {
        for (size_t i = 0; i < kLabels.size(); ++i) {
            if (Same(label, kLabels[i])) return static_cast<int32_t>(i);
        }
        return -1;
    }
    Value ReadField(int32_t handle, int32_t element) override {
        switch (handle) {
            case 0:
                return Value::Number(42);
            case 1:
                return Value::Text("Zurich  ");
            case 2:
                return Value::Number(element);
            default:
                return Value::Text({});
        }
    }
    int32_t FieldElements(int32_t handle) override { return handle == 2 ? 3 : 1; }
    bool IsNull(int32_t handle) override { return handle == 3; }
    bool IsBound(std::string_view name) override { return name == "F" || name == "N"; }
    Value CallBound(std::string_view name, const std::vector<std::string>& args) override {
        if (name == "N") return Value::Number(static_cast<int64_t>(args.size()));
        std::string joined;
        for (const std::string& a : args) joined += a.substr(0, 64);
        return Value::Text(joined);
    }

private:
    static bool Same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
            if (up(a[i]) != up(b[i])) return false;
        }
        return true;
    }
    static constexpr std::array<std::string_view, 4> kLabels = {"A:NUM", "A:TEXT", "A:ARR",
                                                                "A:NULL"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxText) return -1;  // not added to the corpus
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Scope scope;
    try {
        auto e = TavorenDrv::Expression::Parse(text);
        e.Bind(scope);
        e.Evaluate(scope);
    } catch (const TavorenDrv::EngineError&) {
    }
    return 0;
}
