// libpq's binary forms, as the hand-written POSTGRESQL side sends and reads
// them: integers and floats in network byte order, dates as days from
// 1 January 2000, times as microseconds, texts as their bytes. A parameter
// list is built in place with no allocation.
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "WorkloadRows.h"

namespace TavorenWorkload {

// The workload's day serial counts days from 1 January of year 1 (serial 1).
inline constexpr std::int32_t kSerialOf2000 = 730120;
inline constexpr std::int64_t kMicrosPerHundredth = 10000;

class BinaryParams {
public:
    template <typename T>
    void Add(T value) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        char* at = m_bytes + m_used;
        if constexpr (sizeof(T) == 2) {
            const auto v = htons(std::bit_cast<std::uint16_t>(value));
            std::memcpy(at, &v, 2);
        } else if constexpr (sizeof(T) == 4) {
            const auto v = htonl(std::bit_cast<std::uint32_t>(value));
            std::memcpy(at, &v, 4);
        } else {
            const auto u = std::bit_cast<std::uint64_t>(value);
            const std::uint32_t parts[2] = {htonl(static_cast<std::uint32_t>(u >> 32)),
                                            htonl(static_cast<std::uint32_t>(u))};
            std::memcpy(at, parts, 8);
        }
        Push(at, sizeof(T));
        m_used += sizeof(T);
    }
    // A value already in its binary form, copied.
    void AddBytes(const void* p, std::size_t n) {
        char* at = m_bytes + m_used;
        std::memcpy(at, p, n);
        Push(at, static_cast<int>(n));
        m_used += n;
    }
    // A text that outlives the statement's execution, not copied.
    void AddText(std::string_view s) { Push(s.data(), static_cast<int>(s.size())); }

    int Count() const { return m_count; }
    const char* const* Values() const { return m_values; }
    const int* Lengths() const { return m_lengths; }

private:
    void Push(const char* p, int n) {
        m_values[m_count] = p;
        m_lengths[m_count] = n;
        ++m_count;
    }

    char m_bytes[128] = {};
    std::size_t m_used = 0;
    const char* m_values[16] = {};
    int m_lengths[16] = {};
    int m_count = 0;
};

template <typename T>
T ReadBinary(const char* p) {
    if constexpr (sizeof(T) == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return std::bit_cast<T>(ntohs(v));
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return std::bit_cast<T>(ntohl(v));
    } else {
        std::uint32_t parts[2];
        std::memcpy(parts, p, 8);
        return std::bit_cast<T>((std::uint64_t{ntohl(parts[0])} << 32) | ntohl(parts[1]));
    }
}

template <typename T>
T ReadBinary(const PGresult* r, int row, int column) {
    return ReadBinary<T>(PQgetvalue(r, row, column));
}

template <std::size_t N>
void ReadText(const PGresult* r, int row, int column, FixedText<N>& out) {
    out.Assign({PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column))});
}

}  // namespace TavorenWorkload
