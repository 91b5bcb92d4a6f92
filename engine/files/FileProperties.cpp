/*
 * Answers what a program asks about a file, its keys and its blobs, and keeps the texts it sets
 * for a file. Handle reads the property number, looks for an open file, and sends the request to
 * one getter per kind or to SetFileProperty. The getters work on closed files too, through Layout,
 * which takes the catalog of the open file or parses one from the TavFile. Set texts go to
 * PendingTexts, where FileRequests::Identity later prefers them to the declared ones.
 */
#include "engine/files/FileProperties.h"

#include <limits>
#include <optional>

#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/drivers/DriverRegistry.h"
#include "engine/files/FileRegistry.h"
#include "engine/files/FileRequests.h"
#include "engine/files/PendingTexts.h"
#include "engine/files/PropertyNumbers.h"

namespace TavorenDrv {

namespace {

// Each column becomes one line of name, tab and type, and the last line ends with a newline too.
std::string ColumnLines(const std::vector<StoredColumn>& columns) {
    std::string s;
    for (const StoredColumn& c : columns) {
        s += c.sName + "\t" + c.sType + "\n";
    }
    return s;
}

// Index 0 asks for the declared columns and 1 for the stored ones. The driver describes the table
// from its identity, so the file need not be open, but it must have a name because Identity throws
// without one.
std::string ColumnsProperty(Request& r, TavFile& f, const Catalog& layout, int32_t index) {
    if (index != 0 && index != 1) {
        throw EngineError(ErrorCode::InvalidArgument, "columns " + std::to_string(index));
    }
    IDriver& driver = DriverRegistry::Find(r.DriverName());
    const StoredColumns columns = driver.DescribeColumns(FileRequests::Identity(f), layout);
    return ColumnLines(index == 0 ? columns.aDeclared : columns.aStored);
}

const char* Flag(bool b) { return b ? "1" : "0"; }

int32_t PropertyNumber(const Request& r) {
    auto n = Text::ParseInteger(r.Slot(1));
    if (!n) {
        throw EngineError(ErrorCode::InvalidArgument, "the property number is not a number");
    }
    return static_cast<int32_t>(*n);
}

// The layout of the file, open or not.
class Layout {
public:
    Layout(TavFile& f, OpenFile* open) : m_f(f), m_pOpen(open) {}
    // The parse happens at the first call and is kept, so a property that needs no layout, such as
    // the name, never causes one. For a closed file the reference points into this object, so
    // field, key and memo pointers taken from it last only as long as the Layout does.
    const Catalog& Get() {
        if (m_pOpen) {
            return m_pOpen->Layout();
        }
        if (!m_parsed) {
            m_parsed = Catalog::FromTavFile(m_f);
        }
        return *m_parsed;
    }

private:
    TavFile& m_f;
    OpenFile* m_pOpen;
    std::optional<Catalog> m_parsed;
};

std::string FieldProperty(int32_t prop, const FieldDef& fd) {
    switch (prop) {
        case TAV_PROP_FIELD_LABEL:
            return fd.sLabel;
        case kPropFieldName:
            return fd.sName;
        case kPropFieldType:
            return FieldKindName(fd.eKind);
        case kPropFieldSize:
            return std::to_string(fd.nSize);
        case kPropFieldPicture:
            return fd.sPicture;
        case kPropFieldPlaces:
            return std::to_string(fd.nScale);
        // The dimensions are joined by commas, so 3 and 4 give "3,4"; a field without dimensions
        // gives an empty text.
        case kPropFieldDims: {
            std::string s;
            for (int32_t d : fd.aDims) {
                s += (s.empty() ? "" : ",") + std::to_string(d);
            }
            return s;
        }
        default:
            return {};
    }
}

// This list must match the cases of FieldProperty. A number missing here would go to the file's
// own switch, and one missing there would answer an empty text.
bool IsFieldProperty(int32_t prop) {
    return prop == TAV_PROP_FIELD_LABEL || prop == kPropFieldName || prop == kPropFieldType ||
           prop == kPropFieldSize || prop == kPropFieldPicture || prop == kPropFieldPlaces ||
           prop == kPropFieldDims;
}

// The meaning of index depends on the property: a field number for field properties, the column
// set for kPropColumns, a memo number for TAV_PROP_MEMO_OBJECT. The other properties ignore it.
std::string GetFileProperty(Request& r, TavFile& f, OpenFile* open, int32_t prop, int32_t index) {
    Layout layout(f, open);
    if (IsFieldProperty(prop)) {
        const FieldDef* fd = layout.Get().Field(index);
        if (fd == nullptr) {
            throw EngineError(ErrorCode::InvalidField, "field " + std::to_string(index));
        }
        return FieldProperty(prop, *fd);
    }
    switch (prop) {
        case TAV_PROP_NAME:
            return FileRequests::NameOf(&f);
        case TAV_PROP_DRIVER_STRING:
            // An open file is asked for its own driver string; a closed one goes through Identity,
            // where a pending text wins over the declared one.
            return open ? open->DriverString() : FileRequests::Identity(f).sDriverString;
        case kPropDriver:
            return Text::Upper(r.DriverName());
        case kPropRecords:
            // The count comes from the open table, so unlike the layout counts it cannot be
            // answered for a closed file.
            if (open == nullptr) {
                throw EngineError(ErrorCode::FileNotOpen);
            }
            return std::to_string(open->Records(nullptr));
        case kPropFieldCount:
            return std::to_string(layout.Get().FieldCount());
        case kPropKeyCount:
            return std::to_string(layout.Get().Keys().size());
        case kPropMemoCount:
            return std::to_string(layout.Get().Memos().size());
        case kPropRecordLength:
            return std::to_string(layout.Get().RecordLength());
        case kPropColumns:
            return ColumnsProperty(r, f, layout.Get(), index);
        case TAV_PROP_MEMO_OBJECT: {
            // A negative index names the memo of the same number; the
            // smallest one has no positive twin and names none.
            const int32_t number = index == std::numeric_limits<int32_t>::min() ? 0
                                   : index < 0                                  ? -index
                                                                                : index;
            const MemoDef* m = layout.Get().Memo(number);
            // The answer is label, colon and number; an unknown memo gives an empty text, not an
            // error.
            return m ? std::string(m->BareLabel()) + ":" + std::to_string(m->nNumber)
                     : std::string();
        }
        default:
            return {};  // the owner among them: it is never answered
    }
}

std::string GetKeyProperty(TavFile& f, OpenFile* open, int32_t prop, int32_t index,
                           const TavKey* k) {
    Layout layout(f, open);
    // KeyNumber throws when the request has no key or one that is not the file's, so the null test
    // below is for a key the layout does not have.
    const KeyDef* key = layout.Get().Key(FileRequests::KeyNumber(f, k));
    if (key == nullptr) {
        throw EngineError(ErrorCode::InvalidKey);
    }
    // The index is checked only when a component property calls this, so the other key properties
    // accept any index. Components count from 1: index 2 reads aComps[1].
    auto component = [&]() -> const KeyComponent& {
        if (index < 1 || static_cast<size_t>(index) > key->aComps.size()) {
            throw EngineError(ErrorCode::InvalidArgument, "component " + std::to_string(index));
        }
        return key->aComps[static_cast<size_t>(index) - 1];
    };
    switch (prop) {
        case TAV_PROP_KEY_LABEL:
            return key->sLabel;
        case TAV_PROP_NAME:
            return key->sName;
        case TAV_PROP_KEY_COMPONENTS:
            return std::to_string(key->aComps.size());
        case TAV_PROP_KEY_DUP:
            return Flag(key->IsDup());
        case TAV_PROP_KEY_OPT:
            return Flag(key->IsOpt());
        case TAV_PROP_KEY_NOCASE:
            return Flag(key->IsNoCase());
        case TAV_PROP_KEY_PRIMARY:
            return Flag(key->IsPrimary());
        case TAV_PROP_KEY_COMPONENT_FIELD:
            return std::to_string(component().nField);
        // The layout stores descending, the property asks for ascending, hence the negation.
        case TAV_PROP_KEY_COMPONENT_ASCENDING:
            return Flag(!component().bDescending);
        default:
            return {};
    }
}

std::string GetBlobProperty(TavFile& f, OpenFile* open, int32_t prop, int32_t blob) {
    Layout layout(f, open);
    // Here an unknown memo number is an error, while the file's memo property answers it with an
    // empty text.
    const MemoDef* m = layout.Get().Memo(blob);
    if (m == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "no memo " + std::to_string(blob));
    }
    switch (prop) {
        case TAV_PROP_NAME:
            return m->sName;
        case TAV_PROP_KEY_LABEL:
            return m->sLabel;
        case TAV_PROP_MEMO_OBJECT:
            return std::string(m->BareLabel()) + ":" + std::to_string(m->nNumber);
        case kPropBlobSize:
            // Contents exist only for the current record of an open file, so a closed file or a
            // memo that is not a blob has size 0.
            if (open == nullptr || !m->IsBlob()) {
                return "0";
            }
            return std::to_string(open->Blob(blob).size());
        default:
            return {};
    }
}

// Each text has its own flag, so setting an empty text still counts as set and hides the declared
// one. Other property numbers are accepted without effect.
void SetFileProperty(Request& r, TavFile& f, int32_t prop) {
    PendingTexts& p = PendingTexts::For(&f);
    switch (prop) {
        case TAV_PROP_NAME:
            p.bName = true;
            p.sName = r.Slot(2);
            break;
        case TAV_PROP_OWNER:
            p.bOwner = true;
            p.sOwner = r.Slot(2);
            break;
        case TAV_PROP_DRIVER_STRING:
            p.bDriverString = true;
            p.sDriverString = r.Slot(2);
            break;
        default:
            break;
    }
}

}  // namespace

bool FileProperties::Handles(int32_t op) {
    return op == TAV_OP_GET_FILE_PROPERTY || op == TAV_OP_SET_FILE_PROPERTY ||
           op == TAV_OP_GET_KEY_PROPERTY || op == TAV_OP_SET_KEY_PROPERTY ||
           op == TAV_OP_GET_BLOB_PROPERTY || op == TAV_OP_SET_BLOB_PROPERTY;
}

void FileProperties::Handle(Request& r) {
    if (r.File() == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "the request carries no file");
    }
    TavFile& f = *r.File();
    // The number is parsed before the request kind is looked at, so even the key and blob sets
    // that change nothing fail when slot 1 is not a number.
    const int32_t prop = PropertyNumber(r);
    OpenFile* open = FileRegistry::Instance().Find(f);
    if (r.Op() == TAV_OP_SET_FILE_PROPERTY) {
        SetFileProperty(r, f, prop);
        return;
    }
    const PendingTexts::Use pending(&f);
    std::string answer;
    switch (r.Op()) {
        case TAV_OP_GET_FILE_PROPERTY:
            // File and key properties take their index from nParam1, blob properties take the blob
            // number from nParam2.
            answer = GetFileProperty(r, f, open, prop, r.Param1());
            break;
        case TAV_OP_GET_KEY_PROPERTY:
            answer = GetKeyProperty(f, open, prop, r.Param1(), r.Key());
            break;
        case TAV_OP_GET_BLOB_PROPERTY:
            answer = GetBlobProperty(f, open, prop, r.Param2());
            break;
        default:
            break;  // key and blob property sets change nothing the engine keeps
    }
    // Slot 2 is left untouched for the sets; every get answers there, with an empty text for an
    // unknown property.
    if (r.Op() != TAV_OP_SET_KEY_PROPERTY && r.Op() != TAV_OP_SET_BLOB_PROPERTY) {
        r.AnswerText(2, answer);
    }
}

}  // namespace TavorenDrv
