// A value of any kind: what properties answer, what Bind and the callback
// see. "Not a text" can be told apart from a text: only a Value holding a
// std::string is a plain text (a TavString is not one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "DateTime.h"
#include "TavDate.h"
#include "TavDecimal.h"
#include "TavString.h"
#include "TavTime.h"

namespace Tavoren {

class CGroup;
class CKey;
class CBlob;
class CFile;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::uint16_t,
                                 std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float,
                                 double, std::string, TavString, TavDecimal, TavDate, TavTime,
                                 DateTime, CGroup*, CKey*, CBlob*, CFile*>;

    Value() = default;
    Value(bool v) : m_v(v) {}
    Value(std::uint8_t v) : m_v(v) {}
    Value(std::int16_t v) : m_v(v) {}
    Value(std::uint16_t v) : m_v(v) {}
    Value(std::int32_t v) : m_v(v) {}
    Value(std::uint32_t v) : m_v(v) {}
    Value(std::int64_t v) : m_v(v) {}
    Value(std::uint64_t v) : m_v(v) {}
    Value(float v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(TavString v) : m_v(std::move(v)) {}
    Value(TavDecimal v) : m_v(std::move(v)) {}
    Value(TavDate v) : m_v(v) {}
    Value(TavTime v) : m_v(v) {}
    Value(DateTime v) : m_v(v) {}
    Value(CGroup* v) : m_v(v) {}
    Value(CKey* v) : m_v(v) {}
    Value(CBlob* v) : m_v(v) {}
    Value(CFile* v) : m_v(v) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(m_v); }
    // A plain text (std::string); a TavString is not a plain text.
    bool IsText() const { return std::holds_alternative<std::string>(m_v); }
    template <typename T>
    bool Is() const {
        return std::holds_alternative<T>(m_v);
    }
    template <typename T>
    const T* Get() const {
        return std::get_if<T>(&m_v);
    }
    const std::string& Text() const { return std::get<std::string>(m_v); }
    const Storage& Raw() const { return m_v; }

    // The value's text form: "True"/"False" for bool, decimal digits for
    // integers, %.15G-style for floating point (locale's decimal separator),
    // the runtime texts of strings, decimals, dates (serial number) and times
    // (hundredths); the empty text for none and for objects.
    std::string ToText() const;

private:
    Storage m_v;
};

}  // namespace Tavoren
