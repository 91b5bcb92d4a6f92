// An evaluation scope over record images: the labels of one or more files
// (a view's files, the files bound for Evaluate, one file for a key filter),
// their values read from record images the owner points it at, and the bound
// names of the thread's session.
#pragma once

#include <string_view>
#include <vector>

#include "engine/catalog/Catalog.h"
#include "engine/expr/EvalScope.h"

namespace TavorenDrv {

class RecordScope : public IEvalScope {
public:
    // Returns the source's number.
    size_t AddSource(const Catalog& catalog, const uint8_t* record,
                     const std::vector<uint8_t>* nulls);
    void SetRecord(size_t source, const uint8_t* record, const std::vector<uint8_t>* nulls);

    int32_t ResolveField(std::string_view label) override;
    Value ReadField(int32_t handle, int32_t element) override;
    int32_t FieldElements(int32_t handle) override;
    bool IsNull(int32_t handle) override;
    bool IsBound(std::string_view name) override;
    Value CallBound(std::string_view name, const std::vector<std::string>& args) override;

    static Value FieldValue(const FieldDef& f, const uint8_t* record, int32_t element);

private:
    struct Source {
        const Catalog* pCatalog;
        const uint8_t* pRecord;
        const std::vector<uint8_t>* pNulls;
    };
    struct Resolved {
        size_t nSource;
        const FieldDef* pField;
    };

    std::vector<Source> m_aSources;
    std::vector<Resolved> m_aResolved;
};

}  // namespace TavorenDrv
