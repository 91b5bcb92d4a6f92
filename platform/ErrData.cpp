#include "platform/ErrData.h"

#include <array>

namespace Tavoren {

namespace {

struct ErrorState {
    std::int32_t code = 0;
    std::string message;
    std::array<std::string, 3> fileTexts;
};

ErrorState& State() {
    thread_local ErrorState state;
    return state;
}

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

void ErrData::ClearError() {
    State() = ErrorState{};
}

void ErrData::SetError(int32_t code, std::string_view message) {
    ErrorState& s = State();
    s.code = code;
    s.message.assign(message);
    for (auto& t : s.fileTexts) t.clear();
}

void ErrData::SetFileError(int32_t code, std::string_view text1, std::string_view text2,
                           std::string_view text3) {
    ErrorState& s = State();
    s.code = code;
    s.message.assign(text1);
    s.fileTexts[0].assign(text1);
    s.fileTexts[1].assign(text2);
    s.fileTexts[2].assign(text3);
}

int32_t ErrData::CurrentErrorCode() {
    return State().code;
}

const std::string& ErrData::CurrentMessage() {
    return State().message;
}

const std::string& ErrData::FileErrorText(int i) {
    if (i < 1 || i > 3) return EmptyText();
    return State().fileTexts[static_cast<std::size_t>(i - 1)];
}

}  // namespace Tavoren
