/*
 * Builds a time of day from a date-time and fills one from a Value, trying exact kinds before the
 * general integer conversion.
 */
#include "platform/TavTime.h"

#include "platform/Value.h"
#include "platform/ValueConversions.h"

namespace Tavoren {

TavTime TavTime::FromDateTime(const DateTime& dt) {
    // 13:45:30.129 gives ((13 * 60 + 45) * 60 + 30) * 100 + 12 = 4953012.
    return TavTime(((dt.hour * 60 + dt.minute) * 60 + dt.second) * 100 + dt.millisecond / 10);
}

Value TavTime::GetValue() const { return Value(*this); }

void TavTime::SetValue(const Value& v) {
    if (const auto* t = v.Get<TavTime>()) {
        m_hundredths = t->m_hundredths;
    } else if (const auto* dt = v.Get<DateTime>()) {
        m_hundredths = FromDateTime(*dt).m_hundredths;
    } else if (const auto h = ValueConversions::ToInteger<std::int32_t>(v)) {
        m_hundredths = *h;
    }
}

}  // namespace Tavoren
