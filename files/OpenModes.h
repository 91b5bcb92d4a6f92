// Names for the mode of CFile::Open and Share: the low nibble is the
// access, the high nibble what other users of the file may do meanwhile.
// A mode is one of each, joined with |: kReadWrite | kDenyNone is 0x42.
#pragma once

#include <cstdint>

namespace Tavoren::OpenModes {

inline constexpr std::int32_t kReadOnly = 0x0;
inline constexpr std::int32_t kWriteOnly = 0x1;
inline constexpr std::int32_t kReadWrite = 0x2;

// 0x00 and 0x10 both keep the file to oneself.
inline constexpr std::int32_t kDenyAll = 0x10;
inline constexpr std::int32_t kDenyWrite = 0x20;
inline constexpr std::int32_t kDenyRead = 0x30;
inline constexpr std::int32_t kDenyNone = 0x40;

}  // namespace Tavoren::OpenModes
