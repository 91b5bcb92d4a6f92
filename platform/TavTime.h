// A time of day in hundredths of a second since midnight.
#pragma once

#include <compare>
#include <cstdint>

#include "DateTime.h"
#include "ITavReference.h"

namespace Tavoren {

class TavTime : public ITavReference {
public:
    TavTime() = default;
    explicit TavTime(std::int32_t hundredths) : m_hundredths(hundredths) {}
    // The time of day of a calendar date-time (milliseconds cut to hundredths).
    static TavTime FromDateTime(const DateTime& dt);

    std::int32_t Hundredths() const { return m_hundredths; }

    auto operator<=>(const TavTime& o) const { return m_hundredths <=> o.m_hundredths; }
    bool operator==(const TavTime& o) const { return m_hundredths == o.m_hundredths; }

    Value GetValue() const override;
    // Takes its own kind, a DateTime, or a whole number (or its text); other
    // values leave it unchanged.
    void SetValue(const Value& v) override;
    const std::type_info& RefType() const override { return typeid(TavTime); }

private:
    std::int32_t m_hundredths = 0;
};

}  // namespace Tavoren
