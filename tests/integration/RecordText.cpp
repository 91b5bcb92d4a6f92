/*
 * Builds one comparable line from the customer record a file object currently holds: its fields,
 * null map and trimmed memo, then the blob byte by byte.
 */
#include "RecordText.h"

#include <sstream>

#include "CustomerData.h"
#include "platform/Value.h"

namespace TavorenSuite {

namespace {

// The whole contents of a BLOB as one property.
constexpr std::int32_t kBlobContents = 31894;

}  // namespace

std::string RecordText(CustomerFile& file) {
    std::ostringstream out;
    out << Read(file) << " nulls " << file.GetNulls() << " notes '" << Trimmed(file.Notes)
        << "' photo";
    const Tavoren::Value v = file.Photo.GetProp(kBlobContents, 0);
    // Bytes print as decimal numbers, 0xFF as 255. Without a string value, nothing follows
    // "photo".
    if (const Tavoren::TavString* s = v.Get<Tavoren::TavString>()) {
        const auto b = s->Buffer();
        for (std::int32_t i = 0; i < s->Length(); ++i) out << ' ' << static_cast<int>(b[i]);
    }
    return out.str();
}

}  // namespace TavorenSuite
