// Binding names on the active table and telling the engine about them.
#include "bridge/CLegacyEvaluate.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "platform/TavTime.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// The cast also accepts classes derived from the listed types.
template <typename... T>
bool IsOneOf(const ITavReference& o) {
    return ((dynamic_cast<const T*>(&o) != nullptr) || ...);
}

template <typename... T>
bool HoldsOneOf(const Value& v) {
    return (v.Is<T>() || ...);
}

// The engine can read these as a value of its own expression language; any
// other reference is not bound at all.
bool IsBindable(const ITavReference& o) {
    if (IsOneOf<TavString, TavDecimal, TavDate, TavTime, ITavFieldReference>(o)) return true;
    return HoldsOneOf<bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                      double>(o.GetValue());
}

// The program's own object, borrowed: the tables never delete it.
std::shared_ptr<ITavReference> Borrowed(ITavReference& o) {
    // Shares ownership with an empty pointer, so nothing is counted or deleted. The object must
    // outlive its binding.
    return {std::shared_ptr<ITavReference>(), &o};
}

}  // namespace

void CLegacyEvaluate::Bind(std::string_view s, ITavReference& o) {
    if (IsBindable(o)) BindAs(s, BoundVariable{Borrowed(o)}, TAV_OP_BIND_NAME);
}

void CLegacyEvaluate::Bind(std::string_view s, std::shared_ptr<ITavReference> o) {
    // A null pointer or an unbindable object is skipped silently: no table entry, no engine call.
    // Otherwise the table shares ownership.
    if (o && IsBindable(*o)) BindAs(s, BoundVariable{std::move(o)}, TAV_OP_BIND_NAME);
}

void CLegacyEvaluate::Bind(std::string_view s, const std::vector<Value>& array) {
    // Only the vector's address is stored, so the caller must keep the vector alive while it is
    // bound.
    BindAs(s, BoundArray{&array}, TAV_OP_BIND_NAME + 1);
}

void CLegacyEvaluate::Bind(std::string_view s, BoundFunction o) {
    // Read before the move below, which may leave the function empty.
    const std::int32_t nOp = o.Registration();
    BindAs(s, std::move(o), nOp);
}

void CLegacyEvaluate::BindAs(std::string_view s, Binding o, std::int32_t nOp) {
    // The table is filled first, so the name is already there should the engine ask for it during
    // the command.
    ActiveTable().Set(TextCodec::ToUpper(s), std::move(o));
    SendCommand(nOp, {s});
}

void CLegacyEvaluate::BindExpression(std::string_view s, std::string_view e) {
    ActiveTable().Set(s, BoundExpression{std::string(e)});
}

void CLegacyEvaluate::Unbind(std::string_view s) {
    ActiveTable().Remove(s);
    SendCommand(TAV_OP_UNBIND, {s});
}

void CLegacyEvaluate::Unbind() {
    ActiveTable().Clear();
    SendCommand(TAV_OP_UNBIND_ALL);
}

void CLegacyEvaluate::PushBind(std::int32_t nCopy) {
    // Zero starts the scope with no names; any other value starts it with a copy of the active
    // table, so later binds leave the outer scope alone. The engine gets the same nCopy.
    NameTable top = nCopy == 0 ? NameTable() : ActiveTable();
    m_arrBinds.push_back(std::move(top));
    TavData block;
    // The block is filled by hand because SendCommand passes texts only, not nParam1.
    InitParams(&block, TAV_OP_PUSH_SCOPE);
    block.nParam1 = nCopy;
    TavCall(&block);
}

void CLegacyEvaluate::PopBind() {
    // The last table is never popped.
    if (m_arrBinds.size() > 1) m_arrBinds.pop_back();
    SendCommand(TAV_OP_POP_SCOPE);
}

bool CLegacyEvaluate::IsFunction(const Binding& o) {
    return std::holds_alternative<BoundFunction>(o);
}

// A binding that holds no function gets the plain name request.
std::int32_t CLegacyEvaluate::BindFunc(const Binding& o) {
    const auto* function = std::get_if<BoundFunction>(&o);
    return function != nullptr ? function->Registration() : TAV_OP_BIND_NAME;
}

void CLegacyEvaluate::SendCommand(std::int32_t nOp, std::initializer_list<std::string_view> texts) {
    TavData block;
    InitParams(&block, nOp);
    // Texts fill the slots from 1 upwards in the order given; with none, the bare request is sent.
    std::int32_t pos = 1;
    for (std::string_view text : texts) SetStr(&block, pos++, text);
    TavCall(&block);
}

}  // namespace Tavoren
