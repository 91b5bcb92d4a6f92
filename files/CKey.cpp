/*
 * Answers questions about one key by passing them, with the key itself, to the owning file, which
 * asks the engine. Replies come back as texts, and the private helpers turn them into labels,
 * flags and counts. The description is put together from many such requests, so its cost grows
 * with the number of components.
 */
#include "files/CKey.h"

#include <charconv>

#include "files/CFile.h"

namespace Tavoren {

namespace {

// The engine answers counts and field numbers with digits; anything else
// counts as 0, so a garbled answer yields a short description, not a throw.
std::int32_t DecimalOrZero(const std::string& text) {
    std::int32_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc() && end == last ? value : 0;
}

}  // namespace

CKey::CKey(std::int32_t iNum, CFile& oFile) : m_iNum(iNum), m_oFile(oFile) { m_oFile.RegKey(this); }

Value CKey::GetProp(std::int32_t nProp, std::int32_t nIndex) {
    return Value(m_oFile.GetKeyProperty(this, nProp, nIndex));
}

void CKey::SetProp(std::int32_t nProp, std::int32_t nIndex, const Value& sVal) {
    m_oFile.SetKeyProperty(this, nProp, nIndex, sVal);
}

// Asks about the file, not this key: neither the key nor its number is sent along.
Value CKey::GetFileProp(std::int32_t nProp, std::int32_t nIndex) {
    return m_oFile.GetProperty(nProp, nIndex);
}

std::string CKey::KeyText(std::int32_t nProp, std::int32_t nIndex) {
    return m_oFile.GetKeyProperty(this, nProp, nIndex);
}

bool CKey::KeyFlag(std::int32_t nProp, std::int32_t nIndex) {
    // Only the first character counts, so an empty answer reads as false.
    return KeyText(nProp, nIndex).starts_with('1');
}

std::string CKey::GetDescr() {
    std::string descr = KeyText(TAV_PROP_KEY_LABEL, 0) + "(";
    const std::int32_t count = DecimalOrZero(KeyText(TAV_PROP_KEY_COMPONENTS, 0));
    // Components are numbered from 1; a count of 0 leaves empty parentheses.
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i > 1) descr += ',';
        descr += KeyFlag(TAV_PROP_KEY_COMPONENT_ASCENDING, i) ? '+' : '-';
        // The component names its field by number, and the label comes from the file: a descending
        // second component on CUS:FIRST adds ",-CUS:FIRST".
        const std::int32_t field = DecimalOrZero(KeyText(TAV_PROP_KEY_COMPONENT_FIELD, i));
        const Value label = m_oFile.GetProperty(TAV_PROP_FIELD_LABEL, field);
        if (label.IsText()) descr += label.Text();
    }
    descr += ')';
    static constexpr struct {
        std::int32_t nProp;
        const char* text;
    } kFlags[] = {{TAV_PROP_KEY_DUP, ",DUP"},
                  {TAV_PROP_KEY_NOCASE, ",NOCASE"},
                  {TAV_PROP_KEY_OPT, ",OPT"},
                  {TAV_PROP_KEY_PRIMARY, ",PRIMARY"}};
    for (const auto& flag : kFlags) {
        if (KeyFlag(flag.nProp, 0)) descr += flag.text;
    }
    return descr;
}

}  // namespace Tavoren
