// The engine context of a thread and the program's evaluator.
//
// One object per thread, reached through Evaluator(): it finds the engine's
// entry, registers the library's callback with the engine, and holds the
// stack of name tables that bind program variables, arrays, functions and
// named sub-expressions to names. It also carries the requests that belong
// to no file or view: evaluation, transactions and file-system commands.
// Engine failures never throw; they end in ErrData.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EngineModule.h"
#include "bridge/LegacySystem.h"
#include "bridge/TavorenDrv.h"
#include "eval/BoundFunction.h"
#include "eval/ExpressionPreParser.h"
#include "eval/NameTable.h"
#include "eval/NativeText.h"
#include "platform/ITavReference.h"
#include "platform/Value.h"

namespace Tavoren {

class CFile;

class CLegacyEvaluate : public LegacySystem {
public:
    // The calling thread's context, made on its first use. When making it
    // fails (no engine anywhere: the message names the path tried) the
    // exception propagates, the thread still has none and the next call tries
    // again.
    static CLegacyEvaluate& Evaluator();

    ~CLegacyEvaluate() override;
    CLegacyEvaluate(const CLegacyEvaluate&) = delete;
    CLegacyEvaluate& operator=(const CLegacyEvaluate&) = delete;

    // The callback registered with the engine (GetValue).
    TavCB GetCB() const { return m_pEval; }
    // The engine's entry, for the request paths of files and views.
    TavRtlCall Entry() const { return m_hModule.entry; }

    // The request path of evaluator requests, sent with the calling thread's
    // context whatever object built the block.
    void TavCall(TavData* p);

    // ---- binding (on the active name table) ------------------------------
    // A variable, borrowed: it must stay alive while it is bound. Supported
    // are the value types themselves (TavString, TavDecimal, TavDate,
    // TavTime), field references, and references whose current value is a
    // bool, 8-bit unsigned, 16- or 32-bit integer or a double; anything else
    // is ignored without a request.
    void Bind(std::string_view s, ITavReference& o);
    void Bind(std::string_view s, ITavReference&& o) = delete;
    // A variable the tables keep alive (a CVariableReference made for the
    // binding, say). A null pointer binds nothing.
    void Bind(std::string_view s, std::shared_ptr<ITavReference> o);
    // An array, borrowed; the engine reads element n (from 1) of its contents
    // at the time it asks.
    void Bind(std::string_view s, const std::vector<Value>& array);
    void Bind(std::string_view s, const std::vector<Value>&& array) = delete;
    // A function: one of B0 .. S9, a lambda of such a shape, or any other
    // callable (registered by its parameter count, never answered).
    void Bind(std::string_view s, BoundFunction o);
    // Known to the pre-parser only, under `s` in the caller's letter case (so
    // only an upper-case name is ever expanded).
    void BindExpression(std::string_view s, std::string_view e);
    // Removes `s` in the caller's letter case; the engine is told in every
    // case.
    void Unbind(std::string_view s);
    // Empties the active table.
    void Unbind();
    // nCopy 0: a new empty table; otherwise a copy of the active one whose
    // entries share the bound objects.
    void PushBind(std::int32_t nCopy);
    // The bottom table is never dropped; the engine is told to pop anyway.
    void PopBind();

    static bool IsFunction(const Binding& o);
    // 1000 + the parameter count for 1 to 9 parameters; 1000 otherwise.
    static std::int32_t BindFunc(const Binding& o);

    // ---- evaluation -------------------------------------------------------
    // The engine's answer; the empty text when the request failed (the
    // failure is in ErrData) or brought no text.
    std::string Evaluate(std::string_view e);
    // The text as the engine gets it (see ExpressionPreParser). A top-level
    // call passes no set.
    std::string ParseExpr(std::string_view e, ParsedSet* Parsed = nullptr) const;
    // One byte per character, trailing blanks dropped, a zero byte added; on
    // the native heap.
    static NativeText StrSet(std::string_view s);

    // ---- engine callback -------------------------------------------------
    // Answers a bound name's current value into the block (nResult, pValue,
    // a new node on pExprList). Never throws and never touches ErrData; a
    // name it cannot answer leaves the block as it was (nResult 0 once the
    // name is known).
    static void GetValue(TavData* p);
    // Calls `o` with the block's argument texts when nOp matches its
    // registration; the answer's text, or nothing.
    static NativeText InvokeFunction(const BoundFunction& o, const TavData* p);

    // ---- transactions and file-system commands ---------------------------
    // At most TAV_MAX_BLOCK_FILES files fit a block; a longer list sends
    // nothing and records LibraryErrors::kTooManyTransactionFiles.
    void Logout(std::int32_t nTimeout, std::span<CFile* const> Files);
    void Logout(std::int32_t nTimeout, std::initializer_list<CFile*> Files);
    void Logout(std::int32_t nTimeout);
    void Commit();
    void Rollback();
    void Copy(std::string_view s1, std::string_view s2);
    void Rename(std::string_view s1, std::string_view s2);
    void Remove(std::string_view s);
    void Locale(std::string_view parameter, std::string_view value);

protected:
    // Finds the engine, makes the bottom name table and registers the
    // callback (request 1022, its answer not looked at).
    CLegacyEvaluate();

private:
    NameTable& ActiveTable() { return m_arrBinds.back(); }
    const NameTable& ActiveTable() const { return m_arrBinds.back(); }
    // Binds under the upper-cased name and registers it with operation nOp.
    void BindAs(std::string_view s, Binding o, std::int32_t nOp);
    // A request carrying only the operation and texts for slots 1, 2 ...
    void SendCommand(std::int32_t nOp, std::initializer_list<std::string_view> texts = {});
    // The active table of the calling thread's context; null when the thread
    // has none (the callback makes no context of its own).
    static const NameTable* ThreadTable();

    static CLegacyEvaluate& MakeEvaluator();

    // The thread's context, destroyed at thread exit.
    static thread_local std::unique_ptr<CLegacyEvaluate> m_TavEval;
    // The same object as every request reads it: a plain pointer needs no
    // guard on each use, and initial-exec makes it one thread-pointer load
    // instead of a call to __tls_get_addr (the library is loaded with the
    // program; loaded later with dlopen, its few bytes come from the static
    // TLS reserve the C library keeps for that). The context clears it when
    // it goes.
    [[gnu::tls_model("initial-exec")]] static thread_local CLegacyEvaluate* m_pThreadContext;

    EngineModule m_hModule;
    TavCB m_pEval = nullptr;
    // Never empty: the last table is the active one.
    std::vector<NameTable> m_arrBinds;
};

}  // namespace Tavoren
