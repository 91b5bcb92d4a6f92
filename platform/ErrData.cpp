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
// that clearing touches no string and no lazily built thread-local object;
// they share one object, so that reaching both costs one lookup. While the
// mark is down, every text is empty. Initial-exec for the reason
// CLegacyEvaluate::m_TavEval gives.
struct ErrorMark {
    std::int32_t code = 0;
    bool hasTexts = false;
};
[[gnu::tls_model("initial-exec")]] thread_local ErrorMark t_mark;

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
    ErrorMark& mark = t_mark;
    mark.code = 0;
    if (!mark.hasTexts) return;
    ErrorTexts& t = Texts();
    t.message.clear();
    for (auto& text : t.fileTexts) text.clear();
    mark.hasTexts = false;
}

void ErrData::SetError(int32_t code, std::string_view message) {
    ErrorTexts& t = Texts();
    t_mark = ErrorMark{.code = code, .hasTexts = true};
    t.message.assign(message);
    for (auto& text : t.fileTexts) text.clear();
}

void ErrData::SetFileError(int32_t code, std::string_view text1, std::string_view text2,
                           std::string_view text3) {
    ErrorTexts& t = Texts();
    t_mark = ErrorMark{.code = code, .hasTexts = true};
    t.message.assign(text1);
    t.fileTexts[0].assign(text1);
    t.fileTexts[1].assign(text2);
    t.fileTexts[2].assign(text3);
}

int32_t ErrData::CurrentErrorCode() { return t_mark.code; }

const std::string& ErrData::CurrentMessage() { return Texts().message; }

const std::string& ErrData::FileErrorText(int i) {
    if (i < 1 || i > 3) return EmptyText();
    return Texts().fileTexts[static_cast<std::size_t>(i - 1)];
}

}  // namespace Tavoren
