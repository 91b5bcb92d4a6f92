// The library's expression pre-parser on arbitrary texts, over a name table
// with every kind of binding: variables, an array, a function and bound
// expressions, one of which names itself. It reports nothing, so the only
// faults are crashes, sanitizer reports and endless expansion.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "eval/ExpressionPreParser.h"
#include "eval/NameTable.h"
#include "platform/TavString.h"

namespace {

const Tavoren::NameTable& Table() {
    static const std::vector<Tavoren::Value> array{Tavoren::Value(std::int32_t{10})};
    static const Tavoren::NameTable table = [] {
        Tavoren::NameTable t;
        t.Set("X", Tavoren::BoundVariable{});
        t.Set("PRE:CODE", Tavoren::BoundVariable{});
        t.Set("A", Tavoren::BoundArray{&array});
        t.Set("F", Tavoren::BoundFunction(
                       [](const Tavoren::TavString&, const Tavoren::TavString&) { return true; }));
        t.Set("TOTAL", Tavoren::BoundExpression{"X+A[1]*F(X,'y')"});
        t.Set("TWICE", Tavoren::BoundExpression{"TOTAL+TOTAL"});
        t.Set("LOOP", Tavoren::BoundExpression{"LOOP+1"});
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tavoren::ExpressionPreParser parser(Table());
    Tavoren::ParsedSet parsed;
    parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size), parsed);
    // Every expansion it entered it must also have left.
    if (!parsed.empty()) {
        __builtin_trap();
    }
    return 0;
}
