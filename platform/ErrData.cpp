#include "platform/ErrData.h"

#include <array>

namespace Tavoren {

namespace {

struct ErrorTexts {
    std::string message;
    std::array<std::string, 3> fileTexts;
};

// Every request clears the state, nearly always when it is already clear.
// The code and a mark of whether any text is set need no construction, so
// that clear touches no string and no lazily built thread-local object.
thread_local std::int32_t t_code = 0;
thread_local bool t_hasTexts = false;

ErrorTexts& Texts() {
    thread_local ErrorTexts texts;
    return texts;
}

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

void ErrData::ClearError() {
    t_code = 0;
    if (!t_hasTexts) return;
    ErrorTexts& t = Texts();
    t.message.clear();
    for (auto& text : t.fileTexts) text.clear();
    t_hasTexts = false;
}

void ErrData::SetError(int32_t code, std::string_view message) {
    ErrorTexts& t = Texts();
    t_code = code;
    t_hasTexts = true;
    t.message.assign(message);
    for (auto& text : t.fileTexts) text.clear();
}

void ErrData::SetFileError(int32_t code, std::string_view text1, std::string_view text2,
                           std::string_view text3) {
    ErrorTexts& t = Texts();
    t_code = code;
    t_hasTexts = true;
    t.message.assign(text1);
    t.fileTexts[0].assign(text1);
    t.fileTexts[1].assign(text2);
    t.fileTexts[2].assign(text3);
}

int32_t ErrData::CurrentErrorCode() {
    return t_code;
}

const std::string& ErrData::CurrentMessage() {
    return Texts().message;
}

const std::string& ErrData::FileErrorText(int i) {
    if (i < 1 || i > 3) return EmptyText();
    return Texts().fileTexts[static_cast<std::size_t>(i - 1)];
}

}  // namespace Tavoren
