// The field type names a declaration file uses, which are the language's
// own (LONG, STRING, DECIMAL ...), and the builder types they stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "descriptors/FieldType.h"

namespace TavorenDeclarations {

// Case-insensitive; nothing for a name that is no storable field type.
std::optional<TavorenCompilerFile::FieldType> FieldTypeByName(std::string_view name);
// The canonical name of a type FieldTypeByName gives.
std::string_view FieldTypeName(TavorenCompilerFile::FieldType type);
// Every name, for messages: "BYTE, SBYTE, ...".
std::string FieldTypeNameList();

}  // namespace TavorenDeclarations
