// Expression texts: the pre-parser, evaluation by the engine, and the byte
// strings that carry callback answers.
#include <cstring>

#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"

namespace Tavoren {

std::string CLegacyEvaluate::ParseExpr(std::string_view e, ParsedSet* Parsed) const {
    ParsedSet topLevel;
    return ExpressionPreParser(ActiveTable()).Parse(e, Parsed != nullptr ? *Parsed : topLevel);
}

std::string CLegacyEvaluate::Evaluate(std::string_view e) {
    TavData block;
    InitParams(&block, TAV_OP_EVALUATE);
    SetStr(&block, 1, ParseExpr(e));
    TavCall(&block);
    // Slot 2 holds an answer of this request only after a success that says
    // so; otherwise it holds whatever an earlier request left there.
    if (ErrData::CurrentErrorCode() != 0 || block.nResultKind != TAV_KIND_TEXT_SLOT2) return {};
    const TavSlot answer = block.aSlot[1];
    const std::size_t room = answer.nLen > 0 ? static_cast<std::size_t>(answer.nLen) : 0;
    const void* zero = std::memchr(answer.pBuf, 0, room);
    const std::size_t n =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - answer.pBuf)
                        : room;
    return TextCodec::Widen(std::string_view(answer.pBuf, n));
}

NativeText CLegacyEvaluate::StrSet(std::string_view s) {
    const std::string bytes = TextCodec::Narrow(s);
    const std::size_t last = bytes.find_last_not_of(' ');
    const std::size_t n = last == std::string::npos ? 0 : last + 1;
    NativeText text(static_cast<char*>(NativeHeap::Alloc(n + 1)));
    std::memcpy(text.get(), bytes.data(), n);
    text[n] = '\0';
    return text;
}

}  // namespace Tavoren
