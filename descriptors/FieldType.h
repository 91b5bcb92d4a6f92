// The field type numbers that the syntax tree reports for a field. The
// writer maps each to the native type code it stores; values it does not
// describe are stored as code 0.
#pragma once

#include <cstdint>

namespace TavorenCompilerFile {

enum class FieldType : int32_t {
    DATE_TIME = -1,
    ENDGROUP = 0,
    BYTE = 1,
    SHORT = 2,
    USHORT = 3,
    DATE = 4,
    TIME = 5,
    LONG = 6,
    ULONG = 7,
    SREAL = 8,
    REAL = 9,
    DECIMAL = 10,
    PDECIMAL = 11,
    SBYTE = 12,
    BFLOAT4 = 13,
    BFLOAT8 = 14,
    ANY = 15,
    SIGNED = 16,
    UNSIGNED = 17,
    STRING = 18,
    CSTRING = 19,
    PSTRING = 20,
    MEMO = 21,
    GROUP = 22,
    CLASS = 23,
    LIKE = 24,
    QUEUE = 26,
    BLOB = 27,
    PICTURE = 29,
    TYPE = 31,
    FILE = 32,
    KEY = 33,
    WINDOW = 36,
    VIEW = 37,
    BSTRING = 42,
    ASTRING = 43,
    REPORT = 47
};

}  // namespace TavorenCompilerFile
