#include "engine/expr/Value.h"

#include "engine/core/Text.h"
#include "engine/expr/Limits.h"

namespace TavorenDrv {

Value Value::Number(Decimal d) {
    Value v;
    v.m_number = std::move(d);
    return v;
}

Value Value::Text(std::string s) {
    CheckTextLength(s.size());
    Value v;
    v.m_bText = true;
    v.m_sText = std::move(s);
    return v;
}

Decimal Value::AsNumber() const {
    if (!m_bText) {
        return m_number;
    }
    return Decimal::Parse(m_sText).value_or(Decimal{});
}

std::string Value::AsText() const { return m_bText ? m_sText : m_number.ToText(); }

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

bool Value::IsTrue() const {
    if (m_bText) {
        if (const std::optional<bool> b = BooleanText()) {
            return *b;
        }
        return !TavorenDrv::Text::TrimRight(m_sText).empty();
    }
    return !m_number.IsZero();
}

void Value::CheckTextLength(size_t bytes) {
    if (bytes > ExprLimits::kMaxTextBytes) {
        throw ExprLimits::LimitError(ErrorCode::ExpressionLimit,
                                     "a text of " + std::to_string(bytes) + " bytes is longer than " +
                                         std::to_string(ExprLimits::kMaxTextBytes));
    }
}

bool Value::IsNumericText(const std::string& s) { return Decimal::Parse(s).has_value(); }

int Value::Compare(const Value& a, const Value& b) {
    if (!a.m_bText && !b.m_bText) {
        return a.m_number.Compare(b.m_number);
    }
    if (a.m_bText != b.m_bText) {
        const Value& text = a.m_bText ? a : b;
        if (auto n = Decimal::Parse(text.m_sText)) {
            return a.m_bText ? n->Compare(b.m_number) : a.m_number.Compare(*n);
        }
    }
    const std::string sa = a.AsText();
    const std::string sb = b.AsText();
    std::string_view x = TavorenDrv::Text::TrimRight(sa);
    std::string_view y = TavorenDrv::Text::TrimRight(sb);
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace TavorenDrv
