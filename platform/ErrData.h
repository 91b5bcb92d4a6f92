// The runtime error state, one per thread. Engine failures land here; the
// program reads it after each statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tavoren {

class ErrData {
public:
    static void ClearError();
    static void SetError(int32_t code, std::string_view message);
    // Texts as the engine gave them: text1 the message, text2 the file's
    // name, text3 the detail.
    static void SetFileError(int32_t code, std::string_view text1, std::string_view text2,
                             std::string_view text3);
    // 0 when the last statement succeeded.
    static int32_t CurrentErrorCode();
    // The message of SetError, or text1 of SetFileError.
    static const std::string& CurrentMessage();
    // i = 1..3: the file-error texts of the last SetFileError; empty otherwise.
    static const std::string& FileErrorText(int i);
};

}  // namespace Tavoren
