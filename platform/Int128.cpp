#include "platform/Int128.h"

#include "platform/WideUnsigned.h"

namespace Tavoren {

std::string Int128::ToString() const {
    const Int128 magnitude = IsNegative() ? -*this : *this;
    // The minimum's negation wraps to itself; read as unsigned it is still
    // the right magnitude.
    const std::string digits =
        WideUnsigned::FromWords(static_cast<std::uint64_t>(magnitude.High()), magnitude.Low())
            .ToString();
    return IsNegative() ? "-" + digits : digits;
}

}  // namespace Tavoren
