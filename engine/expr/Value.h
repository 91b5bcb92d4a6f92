// A value of the expression language: an exact decimal number or a text.
#pragma once

#include <optional>
#include <string>

#include "engine/expr/Decimal.h"

namespace TavorenDrv {

class Value {
public:
    Value() = default;
    static Value Number(Decimal d);
    static Value Number(int64_t v) { return Number(Decimal::FromInt(v)); }
    static Value Text(std::string s);
    static Value Bool(bool b) { return Number(b ? 1 : 0); }

    bool IsText() const { return m_bText; }
    // The length of a text; 0 for a number.
    size_t TextBytes() const { return m_bText ? m_sText.size() : 0; }
    // A text reads as its number when it is one, else as 0.
    Decimal AsNumber() const;
    std::string AsText() const;
    // A nonzero number, or a text that is not blank, where the texts True and
    // False (BooleanText) are the booleans they name.
    bool IsTrue() const;
    // The library answers a bound function's boolean result as the text
    // "True" or "False": those two words in any letter case, trailing blanks
    // ignored, give 1 and 0; any other value gives nothing.
    std::optional<bool> BooleanText() const;
    // A text and a number compare as numbers when the text is a number, else
    // as texts; texts compare without trailing blanks.
    static int Compare(const Value& a, const Value& b);
    // Throws ExprLimits::LimitError(ExpressionLimit) for a text longer than
    // any value may be; builders call it before they make the text.
    static void CheckTextLength(size_t bytes);
    // Whether a text holds a number ("12", " -3.5 ").
    static bool IsNumericText(const std::string& s);

private:
    bool m_bText = false;
    Decimal m_number;
    std::string m_sText;
};

}  // namespace TavorenDrv
