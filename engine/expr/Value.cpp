/*
 * Converts values between number and text and decides their truth and order. A Value keeps both
 * members, and m_bText says which one counts. Program text is read through ParseText and numbers
 * are written by AsText, both using the current decimal separator, so the two directions agree.
 * Truth and comparison ignore trailing blanks.
 */
#include "engine/expr/Value.h"

#include <algorithm>

#include "engine/core/Text.h"
#include "engine/expr/DecimalSeparator.h"
#include "engine/expr/Limits.h"

namespace TavorenDrv {

Value Value::Number(Decimal d) {
    Value v;
    v.m_number = std::move(d);
    return v;
}

Value Value::Text(std::string s) {
    // The length is checked before the value is built, so an overlong text throws and no Value
    // holds it.
    CheckTextLength(s.size());
    Value v;
    v.m_bText = true;
    v.m_sText = std::move(s);
    return v;
}

namespace {

// A program's text as a number: with ',' as the separator, "2,5" is a number
// as well as "2.5".
std::optional<Decimal> ParseText(const std::string& text) {
    const char separator = DecimalSeparator::Get();
    if (separator == '.' || text.find(separator) == std::string::npos) {
        return Decimal::Parse(text);
    }
    std::string dotted = text;
    std::replace(dotted.begin(), dotted.end(), separator, '.');
    return Decimal::Parse(dotted);
}

}  // namespace

Decimal Value::AsNumber() const {
    if (!m_bText) {
        return m_number;
    }
    return ParseText(m_sText).value_or(Decimal{});
}

std::string Value::AsText() const {
    if (m_bText) {
        return m_sText;
    }
    std::string text = m_number.ToText();
    if (const char separator = DecimalSeparator::Get(); separator != '.') {
        std::replace(text.begin(), text.end(), '.', separator);
    }
    return text;
}

std::optional<bool> Value::BooleanText() const {
    if (!m_bText) {
        return std::nullopt;
    }
    const std::string_view word = TavorenDrv::Text::TrimRight(m_sText);
    if (TavorenDrv::Text::EqualsNoCase(word, "true")) {
        return true;
    }
    if (TavorenDrv::Text::EqualsNoCase(word, "false")) {
        return false;
    }
    return std::nullopt;
}

// Any text that is not blank counts as true unless it is the word False, so the text "0" is true
// while the number 0 is false.
bool Value::IsTrue() const {
    if (m_bText) {
        if (const std::optional<bool> b = BooleanText()) {
            return *b;
        }
        return !TavorenDrv::Text::TrimRight(m_sText).empty();
    }
    return !m_number.IsZero();
}

// A text of exactly kMaxTextBytes still passes.
void Value::CheckTextLength(size_t bytes) {
    if (bytes > ExprLimits::kMaxTextBytes) {
        throw ExprLimits::LimitError(ErrorCode::ExpressionLimit,
                                     "a text of " + std::to_string(bytes) +
                                         " bytes is longer than " +
                                         std::to_string(ExprLimits::kMaxTextBytes));
    }
}

bool Value::IsNumericText(const std::string& s) { return ParseText(s).has_value(); }

// The text "10" against the number 9 compares as numbers and gives 1, but two texts "10" and "9"
// compare by characters and give -1. A text that is no number, such as "abc" against 5, falls
// through to the text comparison.
int Value::Compare(const Value& a, const Value& b) {
    if (!a.m_bText && !b.m_bText) {
        return a.m_number.Compare(b.m_number);
    }
    if (a.m_bText != b.m_bText) {
        const Value& text = a.m_bText ? a : b;
        if (auto n = ParseText(text.m_sText)) {
            return a.m_bText ? n->Compare(b.m_number) : a.m_number.Compare(*n);
        }
    }
    const std::string sa = a.AsText();
    const std::string sb = b.AsText();
    // The views point into sa and sb, so both strings must live until the comparison is done.
    std::string_view x = TavorenDrv::Text::TrimRight(sa);
    std::string_view y = TavorenDrv::Text::TrimRight(sb);
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace TavorenDrv
