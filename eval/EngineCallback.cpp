// The engine's callback: the current value of a bound name, as bytes on the
// native heap linked to the request's expression list.
#include <charconv>
#include <cstring>
#include <optional>

#include "bridge/CLegacyEvaluate.h"
#include "eval/ValueText.h"
#include "files/CFile.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"
#include "record/CGroup.h"

namespace Tavoren {

namespace {

struct Answer {
    NativeText bytes;
    // 0 for a zero-terminated text, whose length the engine counts with its
    // terminator; otherwise the exact byte count of raw bytes.
    std::int32_t rawLength = 0;
};

Answer TextAnswer(std::string_view text) { return {CLegacyEvaluate::StrSet(text), 0}; }

Answer StringAnswer(const TavString& s) {
    const std::int32_t length = s.Length();
    // Record text goes to the engine as the bytes it is stored in.
    if (!s.IsBytesDeposit() || length <= 0) return TextAnswer(s.WireText());
    NativeText bytes(static_cast<char*>(NativeHeap::Alloc(static_cast<std::size_t>(length))));
    std::memcpy(bytes.get(), s.Data(), static_cast<std::size_t>(length));
    return {std::move(bytes), length};
}

Answer ValueAnswer(const Value& v) {
    if (const TavString* s = v.Get<TavString>()) return StringAnswer(*s);
    if (v.IsNone()) return {};
    return TextAnswer(TextForm(v));
}

// A record field is read from the record the engine is working on, which
// may have moved on since the program last looked.
void RefreshFileOf(const ITavReference& o) {
    const auto* field = dynamic_cast<const ITavFieldReference*>(&o);
    if (field == nullptr) return;
    const auto* group = dynamic_cast<const CGroup*>(field->__GetTarget());
    if (group == nullptr) return;
    if (CFile* file = group->__TAV____GetFile()) file->RetrieveRec();
}

Answer VariableAnswer(const BoundVariable& o) {
    const ITavReference& reference = *o.reference;
    RefreshFileOf(reference);
    if (const auto* s = dynamic_cast<const TavString*>(&reference)) return StringAnswer(*s);
    return ValueAnswer(reference.GetValue());
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal integer with optional blanks around it and an optional sign;
// nothing for any other text and for numbers outside 1 .. count.
std::optional<std::size_t> ElementIndex(const char* text, std::size_t count) {
    if (text == nullptr) return std::nullopt;
    std::string_view t(text);
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    if (negative || n < 1 || n > count) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

Answer ArrayAnswer(const BoundArray& o, const TavData* p) {
    const std::vector<Value>& values = *o.values;
    const std::optional<std::size_t> index = ElementIndex(p->pArg[0], values.size());
    if (!index) return {};
    const Value& element = values[*index];
    if (element.IsNone()) return {};
    return TextAnswer(TextForm(element));
}

Answer AnswerFor(const Binding& o, const TavData* p) {
    if (const auto* variable = std::get_if<BoundVariable>(&o)) return VariableAnswer(*variable);
    if (const auto* array = std::get_if<BoundArray>(&o)) return ArrayAnswer(*array, p);
    if (const auto* function = std::get_if<BoundFunction>(&o))
        return {CLegacyEvaluate::InvokeFunction(*function, p), 0};
    // The engine never hears of bound expressions, so it has no business
    // asking for one.
    return {};
}

// The node goes in front of the list; from here on the request path owns
// both it and the answer.
void Attach(TavData* p, Answer answer) {
    if (!answer.bytes) return;
    auto* node = NativeHeap::AllocRecord<ExprDesc>();
    const std::int32_t length =
        answer.rawLength > 0 ? answer.rawLength
                             : static_cast<std::int32_t>(std::strlen(answer.bytes.get()) + 1);
    node->pValue = answer.bytes.release();
    node->pNext = p->pExprList;
    p->pExprList = node;
    p->pValue = node->pValue;
    p->nResult = length;
}

}  // namespace

void CLegacyEvaluate::GetValue(TavData* p) {
    if (p == nullptr) return;
    try {
        const NameTable* table = ThreadTable();
        if (table == nullptr || p->pName == nullptr) return;
        const Binding* o = table->Find(TextCodec::Widen(std::string_view(p->pName)));
        if (o == nullptr) return;
        p->nResult = 0;
        // A copy shares the bound objects and keeps them alive should a bound
        // function rebind or unbind its own name while it runs.
        const Binding entry = *o;
        Attach(p, AnswerFor(entry, p));
    } catch (...) {
        // Nothing may unwind into the engine: a value that could not be
        // produced is simply not answered.
    }
}

NativeText CLegacyEvaluate::InvokeFunction(const BoundFunction& o, const TavData* p) {
    const std::int32_t nOp = p->nOp;
    if (o.Registration() != nOp) return {};
    std::vector<TavString> args;
    for (std::int32_t k = 0; k < nOp - TAV_OP_BIND_NAME; ++k) {
        // The engine's bytes are the string's bytes, which the function
        // reads as record text.
        const std::string_view arg = p->pArg[k] != nullptr ? p->pArg[k] : "";
        args.emplace_back();
        args.back().AssignString(
            std::span(reinterpret_cast<const std::uint8_t*>(arg.data()), arg.size()));
    }
    const std::optional<std::string> result = o.Invoke(args);
    if (!result) return {};
    return StrSet(*result);
}

}  // namespace Tavoren
