/*
 * Picks a key of a described file, sets the file to that order and lists the fields behind the
 * key. The decisions rest on the native key structure: its flags tell uniqueness, its components
 * the field numbers. ChooseKey's result, null included, can go straight to SetOrder.
 */
#include "tools/tavoren/KeyOrder.h"

#include <cstdlib>

#include "platform/ErrData.h"
#include "tools/tavoren/Commands.h"
#include "tools/tavoren/EngineRun.h"

namespace TavorenTool {

using Tavoren::CDescribedFile;
using Tavoren::CKey;

namespace {

const TavKey* NativeKey(const CDescribedFile& file, const CKey& key) {
    return file.GetTavKey(&key);
}

}  // namespace

// PRIMARY counts as unique even if the DUP flag is set too; a key without a native structure does
// not.
bool IsUniqueKey(const CDescribedFile& file, const CKey& key) {
    const TavKey* native = NativeKey(file, key);
    return native != nullptr &&
           ((native->nFlags & TAV_KEY_PRIMARY) != 0 || (native->nFlags & TAV_KEY_DUP) == 0);
}

// A named key is returned without a look at its uniqueness. Otherwise a primary key wins wherever
// it stands, and the first other unique key is kept in case none turns up; keys without components
// are passed over.
CKey* ChooseKey(const CDescribedFile& file, std::string_view label) {
    if (!label.empty()) {
        CKey* key = file.FindKey(label);
        if (key == nullptr) throw CommandFailed(2, "the file has no key " + std::string(label));
        return key;
    }
    CKey* unique = nullptr;
    for (const auto& key : file.Keys()) {
        const TavKey* native = NativeKey(file, *key);
        if (native == nullptr || native->nComps == 0) continue;
        if ((native->nFlags & TAV_KEY_PRIMARY) != 0) return key.get();
        if (unique == nullptr && IsUniqueKey(file, *key)) unique = key.get();
    }
    return unique;
}

CKey* SetOrder(CDescribedFile& file, CKey* key, bool named) {
    if (key == nullptr) {
        file.Set();
        return nullptr;
    }
    file.Set(key);
    // For a named key the error stays in ErrData for the caller to find. Otherwise just
    // kNotSupported leads to record order; after another error the key is still returned.
    if (named || Tavoren::ErrData::CurrentErrorCode() != kNotSupported) return key;
    file.Set();
    return nullptr;
}

std::vector<const Tavoren::RecordField*> KeyFields(const CDescribedFile& file, const CKey& key) {
    std::vector<const Tavoren::RecordField*> fields;
    const TavKey* native = NativeKey(file, key);
    for (std::uint8_t i = 0; native != nullptr && i < native->nComps; ++i) {
        // A component may be negative, and its sign is not part of the field number: -3 and 3 both
        // name field 3.
        const std::int32_t number = std::abs(native->pComps[i]);
        for (const Tavoren::RecordField& field : file.Layout().Fields()) {
            if (field.nNumber == number) fields.push_back(&field);
        }
    }
    return fields;
}

}  // namespace TavorenTool
