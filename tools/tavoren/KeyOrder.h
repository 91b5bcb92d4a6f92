// The keys of a described file as the data commands choose and use them:
// the order to list or copy in, and the fields a key's components name.
#pragma once

#include <string_view>
#include <vector>

#include "files/CDescribedFile.h"

namespace TavorenTool {

// The key of the file with that label (CommandFailed when there is none), or
// the first unique key (PRIMARY first) when the label is empty; null when the
// file has none.
Tavoren::CKey* ChooseKey(const Tavoren::CDescribedFile& file, std::string_view label);
// Positions `file` before its first record in the order of `key` (null:
// record order) and answers the key in use: a driver that keeps no keys (a
// text file) falls back to record order when the key was not asked for by
// name (`named`).
Tavoren::CKey* SetOrder(Tavoren::CDescribedFile& file, Tavoren::CKey* key, bool named);
// The record fields a key's components name, in component order.
std::vector<const Tavoren::RecordField*> KeyFields(const Tavoren::CDescribedFile& file,
                                                   const Tavoren::CKey& key);
bool IsUniqueKey(const Tavoren::CDescribedFile& file, const Tavoren::CKey& key);

}  // namespace TavorenTool
