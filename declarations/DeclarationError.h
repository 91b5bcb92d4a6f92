// The one error a declaration file can cause: it cannot be read, or it
// declares something that cannot be stored or generated. The message names
// the file and the line of the offending item so an editor can jump there.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TavorenDeclarations {

class DeclarationError : public std::runtime_error {
public:
    // what() is "FILE:LINE: message".
    DeclarationError(std::string_view file, std::int32_t line, std::string_view message);

    const std::string& file() const { return m_file; }
    std::int32_t line() const { return m_line; }
    // The message without its place.
    const std::string& message() const { return m_message; }

private:
    std::string m_file;
    std::int32_t m_line;
    std::string m_message;
};

}  // namespace TavorenDeclarations
