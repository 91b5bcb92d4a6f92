/*
 * Sets up and clears one test's directory: the engine comes first, then a uniquely named
 * directory.
 */
#include "TextDirectory.h"

#include <unistd.h>

#include <system_error>

#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"

namespace TavorenText {

void TextDirectory::Make() {
    ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
    Tavoren::ErrData::ClearError();
    std::string pattern = (std::filesystem::temp_directory_path() / "tavoren-text-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so pattern then holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no temporary directory";
    m_dir = pattern;
}

void TextDirectory::Remove() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

}  // namespace TavorenText
