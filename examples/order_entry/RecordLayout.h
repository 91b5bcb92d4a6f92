// The record offsets of the file classes are written by hand here, where a
// compiler would compute them; a file whose record buffer does not have the
// length its class was written for would store fields in the wrong places,
// so construction stops at once.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "files/CFile.h"

namespace OrderEntry {

inline void RequireRecordLength(const Tavoren::CFile& file, std::int32_t length,
                                const char* className) {
    const TavFile* tavFile = file.GetTavFile();
    const std::int32_t actual = tavFile == nullptr ? -1 : tavFile->nRecLen;
    if (actual != length) {
        throw std::logic_error(std::string(className) + " is written for a " +
                               std::to_string(length) + "-byte record; its declaration has " +
                               std::to_string(actual));
    }
}

}  // namespace OrderEntry
