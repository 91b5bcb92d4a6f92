/*
 * Builds what() from file, line and message, and keeps the three apart as well, so a caller need
 * not split the text.
 */
#include "declarations/DeclarationError.h"

namespace TavorenDeclarations {

DeclarationError::DeclarationError(std::string_view file, std::int32_t line,
                                   std::string_view message)
    : std::runtime_error(std::string(file) + ":" + std::to_string(line) + ": " +
                         std::string(message)),
      m_file(file),
      m_line(line),
      m_message(message) {}

}  // namespace TavorenDeclarations
