/*
 * Keeps one session per thread, made on first use, and answers the evaluator's questions about
 * bound names. Names and files are bound into the top scope, and lookups read only that scope.
 * CallBound reaches the library only while ServedRequest points at a request, since it borrows
 * that request's expression list.
 */
#include "engine/session/Session.h"

#include <cstring>

#include "engine/core/Text.h"

namespace TavorenDrv {

Session& Session::Current() {
    static thread_local Session session;
    return session;
}

Session::Served& Session::ServedRequest() {
    static thread_local constinit Served served;
    return served;
}

// One scope exists from the start and PopScope never removes the last one, so back() is always
// valid.
Session::Session() : m_aScopes(1) { IBoundNames::Provide(*this); }

Session::~Session() { IBoundNames::Withdraw(*this); }

void Session::BindName(const std::string& name, int32_t arity) {
    m_aScopes.back().names[Text::Upper(Text::Trim(name))] = arity;
}

void Session::Unbind(const std::string& name) {
    m_aScopes.back().names.erase(Text::Upper(Text::Trim(name)));
}

void Session::UnbindAll() {
    m_aScopes.back().names.clear();
    m_aScopes.back().aFiles.clear();
}

void Session::PushScope(bool copy) {
    Scope next = copy ? m_aScopes.back() : Scope{};
    m_aScopes.push_back(std::move(next));
}

void Session::PopScope() {
    if (m_aScopes.size() > 1) {
        m_aScopes.pop_back();
    }
}

bool Session::IsBound(std::string_view upperName) const {
    const auto& names = m_aScopes.back().names;
    return names.find(std::string(upperName)) != names.end();
}

void Session::BindFile(BoundFile f) {
    auto& files = m_aScopes.back().aFiles;
    // Binding a file again moves it to the front instead of listing it twice.
    std::erase_if(files, [&f](const BoundFile& existing) {
        return existing.nEntry == f.nEntry && existing.nCookie == f.nCookie;
    });
    files.insert(files.begin(), std::move(f));
}

Value Session::CallBound(const std::string& name, const std::vector<std::string>& args) {
    const Served& served = ServedRequest();
    // The callback of the request being served wins over the registered one.
    TavCB cb = served.cb ? served.cb : m_cb;
    if (cb == nullptr || served.pRequest == nullptr) {
        return Value::Text({});
    }
    TavData scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // Two arguments give 1002. Beyond nine, the number stays 1009 and the extra arguments are not
    // sent.
    scratch.nOp = TAV_OP_BIND_NAME + static_cast<int32_t>(std::min<size_t>(args.size(), 9));
    scratch.pName = name.c_str();
    for (size_t i = 0; i < args.size() && i < 9; ++i) {
        scratch.pArg[i] = args[i].c_str();
    }
    scratch.pExprList = served.pRequest->pExprList;
    cb(&scratch);
    served.pRequest->pExprList = scratch.pExprList;
    if (scratch.pValue == nullptr || scratch.nResult <= 0) {
        return Value::Text({});
    }
    const char* bytes = static_cast<const char*>(scratch.pValue);
    // The size is at least 1 here, so the last byte can be read. An answer of 4 for abc and its
    // zero becomes 3 bytes.
    size_t n = static_cast<size_t>(scratch.nResult);
    // A text answer counts its terminating zero; raw bytes do not.
    if (bytes[n - 1] == '\0') {
        --n;
    }
    return Value::Text(std::string(bytes, n));
}

}  // namespace TavorenDrv
