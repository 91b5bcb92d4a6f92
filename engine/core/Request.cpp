/*
 * Reads the text slots of a command block and writes the answer or the failure back into the same
 * block. Slot numbers count from 1 and are not checked, so callers must pass 1 to 3. Both answer
 * and error texts are stored by PutText.
 */
#include "engine/core/Request.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

std::string Request::DriverName() const { return Text::FromC(m_p->pDriver, 256); }

std::string Request::Slot(int k) const {
    const TavSlot& s = m_p->aSlot[k - 1];
    if (s.pBuf == nullptr || s.nLen <= 0) {
        return {};
    }
    // With nLen 300 and nCap 255 this reads 255 bytes; a negative capacity counts as 0.
    const int32_t n = std::min(s.nLen, std::max(s.nCap, 0));
    return std::string(s.pBuf, static_cast<size_t>(n));
}

int32_t Request::SlotCapacity(int k) const {
    const TavSlot& s = m_p->aSlot[k - 1];
    return s.pBuf == nullptr ? 0 : std::max(s.nCap, 0);
}

void Request::PutText(int k, std::string_view bytes, bool setLength) {
    TavSlot& s = m_p->aSlot[k - 1];
    if (s.pBuf == nullptr || s.nCap < 0) {
        return;
    }
    const size_t n = std::min(bytes.size(), static_cast<size_t>(s.nCap));
    if (n > 0) {
        std::memcpy(s.pBuf, bytes.data(), n);
    }
    // n can equal nCap, so the buffer must have one byte beyond nCap for the terminator.
    s.pBuf[n] = '\0';
    if (setLength) {
        m_p->nResult = static_cast<int32_t>(n);
    }
}

void Request::AnswerText(int k, std::string_view bytes) {
    // A cut answer would pass for the whole one: the program is told instead.
    const int32_t room = SlotCapacity(k);
    // Checked before anything is written, because PutText would cut the text without a sign.
    if (bytes.size() > static_cast<size_t>(room)) {
        throw EngineError(ErrorCode::ResultTooLong,
                          "the answer has " + std::to_string(bytes.size()) + " bytes, slot " +
                              std::to_string(k) + " holds " + std::to_string(room));
    }
    PutText(k, bytes, true);
    m_p->nResultKind = k == 1 ? TAV_KIND_TEXT_SLOT1 : TAV_KIND_TEXT_SLOT2;
}

void Request::AnswerInt(int32_t v) { m_p->nResult = v; }

void Request::AnswerRecord() { m_p->nResultKind = TAV_KIND_RECORD; }

// The texts are stored without touching nResult; clearing it and the kind afterwards removes what
// an earlier answer left there.
int32_t Request::Fail(int32_t code, std::string_view t1, std::string_view t2, std::string_view t3) {
    PutText(1, t1, false);
    PutText(2, t2, false);
    PutText(3, t3, false);
    m_p->nParam1 = code;
    m_p->nResult = 0;
    m_p->nResultKind = 0;
    return code;
}

}  // namespace TavorenDrv
