// Per-thread engine state: the library's callback, the bound names with their
// argument counts in a stack of scopes, the files bound for Evaluate, the
// transaction, and the request being served (so an expression can call back
// into the library). The session is the thread's provider of bound names for
// the evaluator.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/TavWire.h"
#include "engine/catalog/Catalog.h"
#include "engine/expr/BoundNames.h"
#include "engine/expr/Value.h"

namespace TavorenDrv {

// A file whose labels Evaluate knows (request 1011). It refers to the open
// file by its entry number and cookie, which a Close retires: the binding
// goes with the open file it was made for.
struct BoundFile {
    int32_t nEntry = 0;
    int32_t nCookie = 0;
    std::shared_ptr<const Catalog> pCatalog;
};

struct FileRef {
    int32_t nEntry = 0;
    int32_t nCookie = 0;
};

class Session final : public IBoundNames {
public:
    static Session& Current();
    ~Session() override;

    void RegisterCallback(TavCB cb) { m_cb = cb; }

    // ---- bound names and scopes ------------------------------------------
    void BindName(const std::string& name, int32_t arity);
    void Unbind(const std::string& name);
    void UnbindAll();
    void PushScope(bool copy);
    void PopScope();
    bool IsBound(std::string_view upperName) const override;
    // The latest binding comes first, so a label resolves to the file bound
    // last (one whose program let it go without closing it never shadows a
    // newer one).
    void BindFile(BoundFile f);
    const std::vector<BoundFile>& BoundFiles() const { return m_aScopes.back().aFiles; }
    // Forgets, in every scope, the bindings whose open file is gone.
    template <typename Gone>
    void DropBoundFiles(Gone gone) {
        for (Scope& scope : m_aScopes) {
            std::erase_if(scope.aFiles, gone);
        }
    }

    // ---- transaction ----------------------------------------------------
    bool InTransaction() const { return m_bTransaction; }
    std::vector<FileRef>& TransactionFiles() { return m_aTxFiles; }
    void SetTransaction(bool active) { m_bTransaction = active; }

    // ---- the request being served -----------------------------------------
    // Kept apart from the session, in plain thread-local words, so that
    // entering and leaving a request costs one thread-local access and no
    // check that the session was made.
    struct Served {
        TavData* pRequest = nullptr;
        TavCB cb = nullptr;
    };
    static Served& ServedRequest();
    // Asks the library for a bound name's value: pName = name, nOp = 1000 +
    // the number of arguments, pArg1.. = args, on a scratch block whose
    // answers are chained onto the request's expression list. An unanswered
    // name is an empty text.
    Value CallBound(const std::string& name, const std::vector<std::string>& args) override;

private:
    struct Scope {
        std::unordered_map<std::string, int32_t> names;  // upper case -> arity
        std::vector<BoundFile> aFiles;
    };

    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TavCB m_cb = nullptr;
    std::vector<Scope> m_aScopes;
    bool m_bTransaction = false;
    std::vector<FileRef> m_aTxFiles;
};

}  // namespace TavorenDrv
