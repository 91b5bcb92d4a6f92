/*
 * Compares the engine's current error code with what the caller expected and throws RunFailure on
 * a mismatch. The code is read from shared state, so a check belongs directly after its statement,
 * before another one replaces that state. The statement text serves only to label the message.
 */
#include "Statement.h"

#include "platform/ErrData.h"

namespace OrderEntry {

namespace {

using Tavoren::ErrData;

// The engine's three texts: the message, the file, the detail.
std::string DescribeError() {
    std::string text =
        "error " + std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage();
    const std::string& file = ErrData::FileErrorText(2);
    const std::string& detail = ErrData::FileErrorText(3);
    if (!file.empty()) text += " (file " + file + ")";
    if (!detail.empty()) text += ": " + detail;
    return text;
}

}  // namespace

void Check(std::string_view statement) {
    if (ErrData::CurrentErrorCode() != 0) {
        throw RunFailure(std::string(statement) + " failed: " + DescribeError());
    }
}

bool Read(std::string_view statement) {
    // Tested before Check, which would throw on this code as on any other non-zero one.
    if (ErrData::CurrentErrorCode() == kRecordNotAvailable) return false;
    Check(statement);
    return true;
}

void ExpectFailure(std::string_view statement, std::int32_t code) {
    const std::int32_t actual = ErrData::CurrentErrorCode();
    if (actual == code) return;
    // Success gets its own message, since DescribeError would otherwise report an error 0.
    if (actual == 0) {
        throw RunFailure(std::string(statement) + " succeeded; it should have failed with error " +
                         std::to_string(code));
    }
    throw RunFailure(std::string(statement) + " should have failed with error " +
                     std::to_string(code) + ", not " + DescribeError());
}

void Fail(const std::string& what) { throw RunFailure("check failed: " + what); }

void Verify(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

}  // namespace OrderEntry
