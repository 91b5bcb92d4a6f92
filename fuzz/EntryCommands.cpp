// The engine entry fed whole sequences of command blocks on the MEMORY
// driver: two tables (customers with keys, a MEMO and a BLOB; orders keyed by
// customer), the customers through two file objects, a view over them, bound names answered by a
// callback, scopes, transactions and saved states. Each input is a list of commands; each command
// picks an operation and fills the block's file, keys, integers, slots and record bytes from the
// input.
//
// Every input starts from empty tables and ends with everything closed,
// unbound and freed, so inputs do not depend on each other and nothing grows
// from one run to the next. Operations that act on the file system by name
// (copy, rename and remove of files, 1018..1020) are never sent, and Copy and
// Rename of a table only ever name the two tables themselves.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CustomerFile.h"

namespace {

using namespace EngineTest;

enum OrderField { kNo = 1, kCust = 2, kNote = 3 };

class Orders : public TestFile {
public:
    Orders()
        : TestFile("FZORD", Stream(), 18,
                   {{"ORD:BYCUST", {kCust, kNo}, TAV_KEY_DUP}, {"ORD:BYNO", {kNo}, 0}}) {}

private:
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "ORD:NO")
            .Field(TAV_TYPE_LONG, "ORD:CUST")
            .Field(TAV_TYPE_STRING, "ORD:NOTE", 10);
        return b.Finish();
    }
};

constexpr int32_t kOperations[] = {
    TAV_OP_ADD,
    TAV_OP_BOF,
    TAV_OP_BUILD,
    TAV_OP_APPEND,
    TAV_OP_BUILD_KEY_COMPONENTS,
    TAV_OP_BUILD_KEY,
    TAV_OP_CLOSE,
    TAV_OP_COMMIT,
    TAV_OP_COPY,
    TAV_OP_CREATE,
    TAV_OP_DELETE,
    TAV_OP_DUPLICATE,
    TAV_OP_EMPTY,
    TAV_OP_EOF,
    TAV_OP_GET_KEY,
    TAV_OP_GET_POINTER,
    TAV_OP_GET_KEY_POINTER,
    TAV_OP_HOLD,
    TAV_OP_HOLD_SECONDS,
    TAV_OP_LOCK,
    TAV_OP_LOGOUT,
    TAV_OP_NAME,
    TAV_OP_NEXT,
    TAV_OP_OPEN,
    TAV_OP_PACK,
    TAV_OP_POINTER,
    TAV_OP_POINTER_KEY,
    TAV_OP_FLUSH,
    TAV_OP_PUT,
    TAV_OP_PREVIOUS,
    TAV_OP_RECORDS,
    TAV_OP_RECORDS_KEY,
    TAV_OP_BUILD_KEY_COMPONENTS_FILTER,
    TAV_OP_RELEASE,
    TAV_OP_REMOVE,
    TAV_OP_RENAME,
    TAV_OP_ROLLBACK,
    TAV_OP_SET,
    TAV_OP_SET_KEY,
    TAV_OP_SET_POINTER,
    TAV_OP_SETKEY,
    TAV_OP_SET_KEY_KEY,
    TAV_OP_SET_KEY_POINTER,
    TAV_OP_SET_KEY_KEY_POINTER,
    TAV_OP_SHARE,
    TAV_OP_SKIP,
    TAV_OP_UNLOCK,
    TAV_OP_ADD_LENGTH,
    TAV_OP_BYTES,
    TAV_OP_GET_POINTER_LENGTH,
    TAV_OP_PUT_POINTER,
    TAV_OP_PUT_POINTER_LENGTH,
    TAV_OP_STREAM,
    TAV_OP_DUPLICATE_KEY,
    TAV_OP_WATCH,
    TAV_OP_APPEND_LENGTH,
    TAV_OP_SEND,
    TAV_OP_POSITION,
    TAV_OP_POSITION_KEY,
    TAV_OP_RESET,
    TAV_OP_RESET_KEY,
    TAV_OP_NOMEMO,
    TAV_OP_REGET,
    TAV_OP_REGET_KEY,
    TAV_OP_NULL,
    TAV_OP_SETNULL,
    TAV_OP_SETNONULL,
    TAV_OP_SET_FILE_PROPERTY,
    TAV_OP_GET_FILE_PROPERTY,
    TAV_OP_BLOB_READ,
    TAV_OP_BLOB_WRITE,
    TAV_OP_BLOB_SIZE,
    TAV_OP_SET_BLOB_PROPERTY,
    TAV_OP_GET_BLOB_PROPERTY,
    TAV_OP_BUFFER,
    TAV_OP_CLEAR,
    TAV_OP_SET_KEY_PROPERTY,
    TAV_OP_GET_KEY_PROPERTY,
    TAV_OP_GETNULLS,
    TAV_OP_SETNULLS,
    TAV_OP_GETSTATE,
    TAV_OP_RESTORESTATE,
    TAV_OP_FREESTATE,
    TAV_OP_BIND_NAME,
    TAV_OP_BIND_NAME + 2,
    TAV_OP_BIND_FILE,
    TAV_OP_EVALUATE,
    TAV_OP_POP_SCOPE,
    TAV_OP_PUSH_SCOPE,
    TAV_OP_UNBIND,
    TAV_OP_CLEAR_RECORD,
    TAV_OP_LOCALE,
    TAV_OP_REGISTER_CALLBACK,
    TAV_OP_VIEW_OPEN,
    TAV_OP_VIEW_SET_PROPERTY,
    TAV_OP_VIEW_SET,
    TAV_OP_VIEW_NEXT,
    TAV_OP_VIEW_PREVIOUS,
};

constexpr int32_t kViewOperations[] = {
    TAV_OP_VIEW_CLOSE,    TAV_OP_VIEW_DELETE,  TAV_OP_VIEW_HOLD,       TAV_OP_VIEW_HOLD_SECONDS,
    TAV_OP_VIEW_RECORDS,  TAV_OP_VIEW_RELEASE, TAV_OP_VIEW_SKIP,       TAV_OP_VIEW_WATCH,
    TAV_OP_VIEW_POSITION, TAV_OP_VIEW_RESET,   TAV_OP_VIEW_REGET,      TAV_OP_VIEW_GET_PROPERTY,
    TAV_OP_VIEW_BUFFER,   TAV_OP_VIEW_PUT,     TAV_OP_VIEW_RESET_FILE,
};

// The property numbers the engine knows, for the property requests' slot 1.
constexpr int32_t kProperties[] = {
    TAV_PROP_DRIVER_STRING,
    TAV_PROP_OWNER,
    TAV_PROP_NAME,
    TAV_PROP_FIELD_LABEL,
    TAV_PROP_KEY_COMPONENTS,
    TAV_PROP_KEY_DUP,
    TAV_PROP_KEY_OPT,
    TAV_PROP_KEY_NOCASE,
    TAV_PROP_KEY_PRIMARY,
    TAV_PROP_KEY_COMPONENT_FIELD,
    TAV_PROP_KEY_COMPONENT_ASCENDING,
    TAV_PROP_VIEW_FILE,
    29480,
    29481,
    29482,
    29483,
    29484,
    29485,
    29486,
    29487,
    29488,
    29489,
    29490,
    29491,
    29492,
    TAV_PROP_VIEW_FILE2,
    TAV_PROP_RECORD,
    TAV_PROP_KEY_LABEL,
    TAV_PROP_KEY_OBJECT,
    TAV_PROP_BLOB_CONTENTS,
    TAV_PROP_VIEW_FILTER,
    TAV_PROP_MEMO_CONTENTS,
    TAV_PROP_MEMO_OBJECT,
    TAV_PROP_VIEW_ORDER,
};

// Answers every bound name with its first argument (or "1"), the way the
// library's callback does: a zero-terminated text on the request's list.
void AnswerBoundName(TavData* p) {
    const std::string text = p->nOp > 1000 && p->pArg[0] != nullptr ? p->pArg[0] : "1";
    char* value = static_cast<char*>(std::malloc(text.size() + 1));
    auto* node = static_cast<ExprDesc*>(std::malloc(sizeof(ExprDesc)));
    if (value == nullptr || node == nullptr) {
        std::abort();
    }
    std::memcpy(value, text.c_str(), text.size() + 1);
    *node = {value, p->pExprList};
    p->pExprList = node;
    p->pValue = value;
    p->nResult = static_cast<int32_t>(text.size()) + 1;
}

// Sound structures the view may open with: the customers alone, a key join
// on the orders by customer, an expression join on the orders.
struct ViewShape {
    std::vector<uint8_t> structure;
    bool keyJoin;
};

const std::vector<ViewShape>& Shapes() {
    static const std::vector<ViewShape> shapes = {
        {{0, 0, 0xFF, 0xFF, 0, 0}, false},
        {{0, 0, 0xFF, 0xFF, 1, 1, kId, 0, 1, 0xFF, 0xFF, 0, 0}, true},
        {{0,   0,   2,   0,   kId, 0,   kName, 0,   1,   0xFF, 'O', 'R',  'D',  ':', 'C', 'U',
          'S', 'T', '=', 'C', 'U', 'S', ':',   'I', 'D', 0,    0,   0xFF, 0xFF, 0,   0},
         false},
    };
    return shapes;
}

class World {
public:
    void Run(FuzzedDataProvider& in) {
        Start();
        for (int n = 0; n < 64 && in.remaining_bytes() > 0; ++n) {
            Command(in);
        }
        Stop();
    }

private:
    // The customers, the orders, or a second file object on the customers'
    // table, which sees the first one's holds, locks and changes.
    TestFile& FileOf(uint8_t pick) {
        switch (pick % 3) {
            case 0:
                return m_customers;
            case 1:
                return m_orders;
            default:
                return m_sharer;
        }
    }

    void Start() {
        m_lastResult = 0;
        m_lastText.clear();
        for (TestFile* f :
             {static_cast<TestFile*>(&m_customers), static_cast<TestFile*>(&m_orders)}) {
            m_block.Init(TAV_OP_CREATE).File(*f).Call();
            m_block.Init(TAV_OP_OPEN).File(*f).P1(0x42).Call();
        }
        m_block.Init(TAV_OP_OPEN).File(m_sharer).P1(0x42).Call();
        m_block.Init(TAV_OP_REGISTER_CALLBACK).Call(AnswerBoundName);
    }

    void Stop() {
        Send(TAV_OP_VIEW_CLOSE);
        for (int32_t state : m_states) {
            for (TestFile* f :
                 {static_cast<TestFile*>(&m_customers), static_cast<TestFile*>(&m_orders),
                  static_cast<TestFile*>(&m_sharer)}) {
                m_block.Init(TAV_OP_FREESTATE).File(*f).P1(state).Call();
            }
        }
        m_states.clear();
        m_block.Init(TAV_OP_ROLLBACK).Call();
        for (; m_scopes > 0; --m_scopes) {
            m_block.Init(TAV_OP_POP_SCOPE).Call();
        }
        m_block.Init(TAV_OP_UNBIND_ALL).Call();
        m_block.Init(TAV_OP_REGISTER_CALLBACK).Call(nullptr);
        m_block.Init(TAV_OP_CLOSE).File(m_sharer).Call();
        for (TestFile* f :
             {static_cast<TestFile*>(&m_customers), static_cast<TestFile*>(&m_orders)}) {
            m_block.Init(TAV_OP_CLOSE).File(*f).Call();
            m_block.Init(TAV_OP_REMOVE).File(*f).Call();
        }
    }

    int32_t Send(int32_t op) {
        m_block.Init(op);
        m_block.d.pView = &m_view;
        return m_block.Call(AnswerBoundName);
    }

    void Command(FuzzedDataProvider& in) {
        const uint8_t pick = in.ConsumeIntegral<uint8_t>();
        const int32_t op =
            pick & 0x80 ? kViewOperations[pick % std::size(kViewOperations)]
                        : kOperations[in.ConsumeIntegral<uint8_t>() % std::size(kOperations)];
        const uint8_t target = in.ConsumeIntegral<uint8_t>();
        // Whether the integer and slot 1 take an earlier answer (a record
        // pointer, a position, a saved state) or a property number.
        const uint8_t form = in.ConsumeIntegral<uint8_t>();
        const size_t property = in.ConsumeIntegral<uint8_t>() % std::size(kProperties);
        TestFile& file = FileOf(target);
        // No timeouts: the two objects on one table would make a run wait on
        // itself.
        const bool waits = op == TAV_OP_LOGOUT || op == TAV_OP_LOCK || op == TAV_OP_HOLD_SECONDS ||
                           op == TAV_OP_VIEW_HOLD_SECONDS;
        const int32_t given = Integer(in);
        int32_t p1 = waits ? 0 : given;
        const int32_t p2 = Integer(in);
        std::array<std::string, 3> slots;
        for (std::string& s : slots) {
            s = in.ConsumeRandomLengthString(256);
        }
        Poke(in, file);
        if ((form & 1) && !waits) {
            p1 = m_lastResult;
        }
        if (form & 2) {
            slots[0] = m_lastText;
        } else if (form & 4) {
            slots[0] = std::to_string(kProperties[property]);
        }

        if (op == TAV_OP_VIEW_OPEN) {
            OpenView(p1);
            return;
        }
        if (op == TAV_OP_COPY || op == TAV_OP_RENAME) {
            slots[0] = FileOf(target >> 1).tav.szName;
        }
        if (op == TAV_OP_LOCALE) {
            slots[0].resize(std::min<size_t>(slots[0].size(), 2));
        }
        m_block.Init(op).File(file).P1(p1).P2(p2);
        const int keys = file.tav.nKeys;
        if (const int k = (target >> 2) & 7; k != 0 && keys > 0)
            m_block.Key(file.Key(1 + k % keys));
        if (const int k = target >> 5; k != 0 && keys > 0) m_block.Key2(file.Key(1 + k % keys));
        for (int k = 1; k <= 3; ++k) {
            m_block.Slot(k, slots[static_cast<size_t>(k - 1)]);
        }
        if (op & TAV_OP_VIEW) {
            m_block.d.pView = &m_view;
            m_block.d.pFile = op == TAV_OP_VIEW_RESET_FILE ? &file.tav : nullptr;
        }
        m_block.d.pFiles[0] = &m_customers.tav;
        m_block.d.pFiles[1] = &m_orders.tav;
        m_block.d.pFiles[2] = &m_sharer.tav;
        const int32_t rc = m_block.Call(AnswerBoundName);
        Remember(op, rc);
    }

    // Mostly small numbers (counts, field and key numbers, properties),
    // sometimes any.
    static int32_t Integer(FuzzedDataProvider& in) {
        const uint8_t form = in.ConsumeIntegral<uint8_t>();
        if (form < 0xC0) {
            return static_cast<int32_t>(form & 0x3F) - 8;
        }
        return in.ConsumeIntegral<int32_t>();
    }

    // A few bytes of the record buffer, so Add and Put store varied records.
    static void Poke(FuzzedDataProvider& in, TestFile& file) {
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
            const size_t at = in.ConsumeIntegralInRange<size_t>(0, file.record.size() - 1);
            file.record[at] = in.ConsumeIntegral<uint8_t>();
        }
    }

    void OpenView(int32_t pick) {
        const ViewShape& shape = Shapes()[static_cast<size_t>(pick & 0x7FFF) % Shapes().size()];
        m_structure = shape.structure;
        m_comps = {&m_customers.tav};
        if (shape.structure.size() > 6) {
            m_comps.push_back(shape.keyJoin ? static_cast<void*>(m_orders.Key(1))
                                            : static_cast<void*>(&m_orders.tav));
        }
        m_block.OpenView(m_view, m_structure, m_comps).Call(AnswerBoundName);
    }

    void Remember(int32_t op, int32_t rc) {
        if (rc != 0) return;
        m_lastResult = m_block.d.nResult;
        if (m_block.d.nResultKind == TAV_KIND_TEXT_SLOT1) m_lastText = m_block.Result(1);
        if (m_block.d.nResultKind == TAV_KIND_TEXT_SLOT2) m_lastText = m_block.Result(2);
        if (op == TAV_OP_PUSH_SCOPE) ++m_scopes;
        if (op == TAV_OP_POP_SCOPE && m_scopes > 0) --m_scopes;
        if (op == TAV_OP_GETSTATE) m_states.push_back(m_block.d.nResult);
    }

    Customers m_customers{"FZCUS"};
    Orders m_orders;
    Customers m_sharer{"FZCUS"};
    Block m_block;
    TavView m_view{};
    std::vector<uint8_t> m_structure;
    std::vector<void*> m_comps;
    std::vector<int32_t> m_states;
    int m_scopes = 0;
    int32_t m_lastResult = 0;
    std::string m_lastText;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    FuzzedDataProvider in(data, size);
    world.Run(in);
    return 0;
}
