// Result types of the syntax-tree interfaces through which the compiler
// describes FILE and VIEW declarations. A result that may be absent is an
// optional: an absent text is not the same as an empty one, and an absent
// collection is not the same as an empty one (the blob tells them apart).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TavorenCompilerFile {

// UTF-8 text.
using Text = std::optional<std::string>;
using IntArray = std::optional<std::vector<int32_t>>;
using BoolArray = std::optional<std::vector<bool>>;

// Elements are borrowed from the syntax tree and live as long as it does.
template <typename T>
using Collection = std::optional<std::vector<const T*>>;

// Whatever stands for a file in the compiler; the writers only pass it back.
using FileHandle = const void*;

}  // namespace TavorenCompilerFile
