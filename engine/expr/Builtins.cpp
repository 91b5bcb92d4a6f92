#include "engine/expr/Builtins.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/core/Calendar.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

struct Builtin {
    std::string_view name;
    size_t minArgs;
    size_t maxArgs;
};

constexpr std::array<Builtin, 18> kBuiltins = {{{"UPPER", 1, 1},
                                                {"LOWER", 1, 1},
                                                {"CLIP", 1, 1},
                                                {"LEFT", 1, 2},
                                                {"SUB", 3, 3},
                                                {"LEN", 1, 1},
                                                {"INSTRING", 2, 4},
                                                {"ABS", 1, 1},
                                                {"INT", 1, 1},
                                                {"ROUND", 2, 2},
                                                {"NUMERIC", 1, 1},
                                                {"DATE", 3, 3},
                                                {"DAY", 1, 1},
                                                {"MONTH", 1, 1},
                                                {"YEAR", 1, 1},
                                                {"TODAY", 0, 0},
                                                {"CHOOSE", 2, 255},
                                                {"NULL", 1, 1}}};

int64_t Int(const Value& v) { return v.AsNumber().ToInt(); }

// LEFT(s[, n]): the text without its leading blanks, padded or cut to n
// characters (its own length when n is absent).
Value Left(const std::vector<Value>& a) {
    std::string s = a[0].AsText();
    size_t n = a.size() > 1 ? static_cast<size_t>(std::max<int64_t>(0, Int(a[1]))) : s.size();
    Value::CheckTextLength(n);
    size_t lead = s.find_first_not_of(' ');
    std::string r = lead == std::string::npos ? std::string() : s.substr(lead);
    r.resize(n, ' ');
    return Value::Text(r);
}

// SUB(s, start, length): from the 1-based start; a negative start counts
// from the end.
Value Sub(const std::vector<Value>& a) {
    std::string s = a[0].AsText();
    int64_t start = Int(a[1]);
    int64_t len = Int(a[2]);
    const auto size = static_cast<int64_t>(s.size());
    if (start < 0) {
        start = size + start + 1;
    }
    if (start < 1) {
        len += start - 1;
        start = 1;
    }
    if (len <= 0 || start > size) {
        return Value::Text({});
    }
    return Value::Text(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
}

// Calls `match` with each position (from 1) at which `sub` occurs in `s`,
// in increasing order, until it answers true; time linear in both texts (a
// prefix-table scan), whatever they hold.
template <typename Match>
void Occurrences(const std::string& sub, const std::string& s, Match match) {
    std::vector<size_t> border(sub.size(), 0);
    for (size_t i = 1, k = 0; i < sub.size(); ++i) {
        while (k > 0 && sub[i] != sub[k]) {
            k = border[k - 1];
        }
        k += sub[i] == sub[k] ? 1 : 0;
        border[i] = k;
    }
    for (size_t i = 0, k = 0; i < s.size(); ++i) {
        while (k > 0 && s[i] != sub[k]) {
            k = border[k - 1];
        }
        k += s[i] == sub[k] ? 1 : 0;
        if (k == sub.size()) {
            if (match(static_cast<int64_t>(i + 2 - sub.size()))) {
                return;
            }
            k = border[k - 1];
        }
    }
}

// INSTRING(sub, s[, step[, start]]): the step number at which sub occurs in
// s, looking at positions start, start + step, ...; 0 when it does not.
Value Instring(const std::vector<Value>& a) {
    const std::string sub = a[0].AsText();
    const std::string s = a[1].AsText();
    int64_t step = a.size() > 2 ? Int(a[2]) : 1;
    const int64_t start = a.size() > 3 ? Int(a[3]) : 1;
    if (step == 0) {
        step = 1;
    }
    const auto size = static_cast<int64_t>(s.size());
    const auto n = static_cast<int64_t>(sub.size());
    if (sub.empty() || start < 1 || start > size - n + 1) {
        return Value::Number(0);
    }
    // A stride longer than the text looks at start alone.
    step = std::clamp<int64_t>(step, -(size + 1), size + 1);
    int64_t found = 0;
    Occurrences(sub, s, [&](int64_t pos) {
        if (step > 0) {
            if (pos >= start && (pos - start) % step == 0) {
                found = (pos - start) / step + 1;
                return true;
            }
            return false;
        }
        // Stepping backward, the nearest one at or before start comes first.
        if (pos > start) {
            return true;
        }
        if ((start - pos) % -step == 0) {
            found = (start - pos) / -step + 1;
        }
        return false;
    });
    return Value::Number(found);
}

// ROUND(x, order): to the nearest multiple of order (0.01, 1, 100 ...).
Value Round(const std::vector<Value>& a) {
    Decimal x = a[0].AsNumber();
    Decimal order = a[1].AsNumber();
    if (order.IsZero()) {
        return Value::Number(x);
    }
    double o = std::abs(order.ToDouble());
    int places = 0;
    // The places of the order: 0.01 rounds to 2 places, 100 to -2.
    double t = o;
    if (o < 1) {
        while (t < 0.999999 && places < Decimal::kMaxScale) {
            t *= 10;
            ++places;
        }
    } else {
        while (t >= 10) {
            t /= 10;
            --places;
        }
    }
    return Value::Number(x.Round(places));
}

Value Choose(const std::vector<Value>& a) {
    // A condition's True and False answer 1 and 0 here as well; out of range
    // picks the last value, so CHOOSE(condition, yes, no) works.
    const std::optional<bool> condition = a[0].BooleanText();
    const int64_t n = condition ? (*condition ? 1 : 0) : Int(a[0]);
    if (n < 1 || n >= static_cast<int64_t>(a.size())) {
        return a.back();
    }
    return a[static_cast<size_t>(n)];
}

}  // namespace

bool Builtins::Find(std::string_view name, size_t& minArgs, size_t& maxArgs) {
    for (const Builtin& s : kBuiltins) {
        if (s.name == name) {
            minArgs = s.minArgs;
            maxArgs = s.maxArgs;
            return true;
        }
    }
    return false;
}

Value Builtins::Call(std::string_view name, const std::vector<Value>& a) {
    if (name == "UPPER") {
        return Value::Text(Text::Upper(a[0].AsText()));
    }
    if (name == "LOWER") {
        return Value::Text(Text::Lower(a[0].AsText()));
    }
    if (name == "CLIP") {
        return Value::Text(std::string(Text::TrimRight(a[0].AsText())));
    }
    if (name == "LEFT") {
        return Left(a);
    }
    if (name == "SUB") {
        return Sub(a);
    }
    if (name == "LEN") {
        return Value::Number(static_cast<int64_t>(a[0].AsText().size()));
    }
    if (name == "INSTRING") {
        return Instring(a);
    }
    if (name == "ABS") {
        Decimal d = a[0].AsNumber();
        return Value::Number(d.IsNegative() ? -d : d);
    }
    if (name == "INT") {
        return Value::Number(a[0].AsNumber().Truncate());
    }
    if (name == "ROUND") {
        return Round(a);
    }
    if (name == "NUMERIC") {
        return Value::Bool(!a[0].IsText() || Value::IsNumericText(a[0].AsText()));
    }
    if (name == "DATE") {
        return Value::Number(Calendar::Serial(
            static_cast<int>(Int(a[2])), static_cast<int>(Int(a[0])), static_cast<int>(Int(a[1]))));
    }
    if (name == "DAY" || name == "MONTH" || name == "YEAR") {
        Calendar::Ymd d = Calendar::FromSerial(static_cast<int32_t>(Int(a[0])));
        return Value::Number(name == "DAY" ? d.day : (name == "MONTH" ? d.month : d.year));
    }
    if (name == "TODAY") {
        return Value::Number(Calendar::Today());
    }
    if (name == "CHOOSE") {
        return Choose(a);
    }
    return Value::Text({});
}

}  // namespace TavorenDrv
