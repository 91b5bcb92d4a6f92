// What an ordinary read costs the heap once its buffers are warm: nothing.
// The SQL drivers' tests share the check; each brings its driver and OWNER
// (MEMORY's own walks are checked in the engine tests).
#pragma once

#include <string>

namespace TavorenDrv::ReadAllocations {

// Fills a customer file of `table` with 2,000 records, then walks it by key
// both ways and in record order and gets records by an integer key and by a
// case-insensitive key longer than a short string, expecting no allocation.
void ExpectOrdinaryReadsAllocateNothing(const std::string& driver, std::string owner,
                                        const std::string& table);

}  // namespace TavorenDrv::ReadAllocations
