// An open view: its structure, its filter and order, and the rows it yields.
// A row is one record pointer per component (0 for an outer join without a
// match). The rows are gathered when the view is first read after Open, Set
// or a new filter or order, by a nested loop over the join tree in the
// primary file's current order, then filtered and sorted; Next and Previous
// walk them and fill the record buffers of every file of the view.
//
// A driver that can run the whole view itself (ITable::PrepareView, one SQL
// query for the SQL drivers) gathers the rows instead, with their records;
// the engine applies what of the filter and order the driver left to it, and
// delivers each row from the records read with it while the driver says they
// still stand (IViewRows::Current), else reads the row again by pointer as
// the engine's own walk does.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/driver/Driver.h"
#include "engine/driver/ViewQuery.h"
#include "engine/expr/Expression.h"
#include "engine/views/ViewStructure.h"

namespace TavorenDrv {

class OpenFile;
class RecordScope;
class Request;

class OpenView {
public:
    // One component as this request's descriptors give it.
    struct Component {
        TavFile* pFile = nullptr;
        OpenFile* pOpen = nullptr;
        const KeyDef* pKey = nullptr;  // key joins
        const std::vector<int32_t>* pProject = nullptr;
        const ViewJoin* pJoin = nullptr;  // null for the primary file
    };
    using Components = std::vector<Component>;

    // Throws InvalidExpression for a join expression that does not parse.
    explicit OpenView(ViewStructure s);
    OpenView(const OpenView&) = delete;
    OpenView& operator=(const OpenView&) = delete;

    // Reads the view's component list: every file must be open and every key
    // one of its file's keys. The answer stays valid until the next Resolve;
    // it reuses one list, so that a step allocates nothing.
    const Components& Resolve(const TavView& v);
    int32_t ComponentCount() const { return m_structure.nComponents; }

    // A text that does not parse or bind is rejected with its error, and
    // the view then delivers no rows (every request that reads them fails
    // with that error) until a valid text replaces it or the view is opened
    // again.
    void SetFilter(const std::string& text, const Components& comps);
    void SetOrder(const std::string& text, const Components& comps);
    const std::string& FilterText() const { return m_sFilter; }
    const std::string& OrderText() const { return m_sOrder; }

    void Set(const Components& comps, int32_t n);
    void Step(const Components& comps, Direction dir, Request& r);
    int32_t Records(const Components& comps);
    void Skip(const Components& comps, int32_t n);
    std::string Position() const;
    void Reset(const Components& comps, const std::string& position);
    void ResetToFile(const Components& comps, const TavFile* f);
    void Reget(const Components& comps, const std::string& position, Request& r);
    void Put(const Components& comps);
    void Delete(const Components& comps);

private:
    struct OrderTerm {
        Expression expr;
        bool bDescending = false;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kNoMemos = kNone - 1;  // read with memos, and it has none
    struct ViewRow {
        size_t nPtrs = 0;  // its first pointer in m_aRowPtrs, one per component
        std::vector<Value> aKeys;
        size_t nImages = kNone;  // the row's first Image, when the driver gathered it
    };
    // One component's record of a row the driver gathered.
    struct Image {
        uint64_t nVersion = 0;
        size_t nRecord = 0;  // in m_aArena
        size_t nRecordLength = 0;
        size_t nNulls = 0;       // in m_aArena
        size_t nNullLength = 0;  // 0: no field null
        size_t nMemos = kNone;   // in m_aMemoSets; kNone: read without memos; or kNoMemos
    };

    void Build(const Components& comps);
    bool BuildInDriver(const Components& comps, RecordScope& scope);
    // Keeps the records of a row the driver gathered and appends their
    // pointers to m_aRowPtrs; answers the row.
    ViewRow Store(const Components& comps, const std::vector<const Row*>& rows);
    RecordPointer PtrOf(const ViewRow& row, size_t k) const { return m_aRowPtrs[row.nPtrs + k]; }
    std::span<const RecordPointer> PtrsOf(const ViewRow& row) const {
        return {m_aRowPtrs.data() + row.nPtrs, m_nRowWidth};
    }
    // The record of component k of a gathered row, in m_aImageRows[k]; null
    // when the row has none.
    Row* ImageOf(const ViewRow& row, size_t k);
    Row& ImageRow(size_t k, size_t components);
    // Whether component k of the row is delivered from what the driver read.
    bool FromImage(const ViewRow& row, size_t k) const;
    void KeysOfGathered(const Components& comps);
    void ClearImages();
    void Join(const Components& comps, size_t k, std::vector<Row>& images, RecordScope& scope,
              std::vector<RecordPointer>& ptrs);
    void Emit(const Components& comps, std::vector<Row>& images, RecordScope& scope,
              const std::vector<RecordPointer>& ptrs);
    void Deliver(const Components& comps, const ViewRow& row, Request& r);
    size_t Find(const std::vector<RecordPointer>& ptrs) const;
    void Ensure(const Components& comps);
    static void BindTo(Expression& e, const Components& comps);

    ViewStructure m_structure;
    std::vector<const ViewJoin*> m_aJoinOrder;            // the joins in component order
    std::vector<std::optional<Expression>> m_aJoinExprs;  // per join; file joins only
    std::string m_sFilter;
    std::string m_sOrder;
    std::optional<Expression> m_filter;
    std::vector<OrderTerm> m_order;
    std::optional<EngineError> m_filterRejected;
    std::optional<EngineError> m_orderRejected;

    bool m_bBuilt = false;
    std::vector<ViewRow> m_rows;
    // The pointers of every row gathered, in one array: a row allocates none
    // of its own.
    std::vector<RecordPointer> m_aRowPtrs;
    size_t m_nRowWidth = 0;  // the components, when the rows were gathered
    int64_t m_nCursor = -1;  // the current row; -1 before the first
    std::vector<std::vector<uint8_t>> m_aCleared;

    std::shared_ptr<IViewRows> m_pDriverRows;  // the driver gathered m_rows
    std::vector<Image> m_aImages;              // per gathered row, one per component
    std::vector<uint8_t> m_aArena;             // their records and null maps
    std::vector<std::vector<std::vector<uint8_t>>> m_aMemoSets;
    // Per component: the image being delivered, or the record read again;
    // delivery exchanges it with the file's current record.
    std::vector<Row> m_aImageRows;
    Components m_aResolved;  // what the current request's descriptors give
    Row m_readAgain;         // a record read again by pointer, kept for its buffers
    size_t m_nGathered = 0;  // rows and arena bytes of the last gathering
    size_t m_nArena = 0;
};

}  // namespace TavorenDrv
