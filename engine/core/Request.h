// One request as it arrived at the entry: typed access to the command block,
// with every length the library sent clamped to what its buffer holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/TavWire.h"

namespace TavorenDrv {

class Request {
public:
    Request(TavData* p, TavCB cb) : m_p(p), m_cb(cb) {}

    TavData& Block() const { return *m_p; }
    TavCB Callback() const { return m_cb; }
    int32_t Op() const { return m_p->nOp; }
    int32_t Param1() const { return m_p->nParam1; }
    int32_t Param2() const { return m_p->nParam2; }
    TavFile* File() const { return m_p->pFile; }
    TavKey* Key() const { return m_p->pTavKey; }
    TavKey* Key2() const { return m_p->pTavKey2; }
    std::string DriverName() const;

    // The first `length` bytes of slot k (1..3); empty for a slot without a
    // buffer.
    std::string Slot(int k) const;
    int32_t SlotCapacity(int k) const;

    // Results. A text goes into slot 1 (kind 17) or slot 2 (kind 18) and
    // nResult becomes its length; a text longer than the slot's capacity
    // throws EngineError(ResultTooLong) and leaves the block alone. Error
    // texts (Fail) are cut to the slot instead.
    void AnswerText(int k, std::string_view bytes);
    void AnswerInt(int32_t v);
    void AnswerRecord();
    // The failure convention: the code at nParam1, the three texts
    // zero-terminated in the slots, the code as the result.
    int32_t Fail(int32_t code, std::string_view t1, std::string_view t2, std::string_view t3);

private:
    void PutText(int k, std::string_view bytes, bool setLength);

    TavData* m_p;
    TavCB m_cb;
};

}  // namespace TavorenDrv
