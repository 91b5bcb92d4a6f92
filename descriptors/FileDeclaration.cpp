/*
 * Builds a file declaration in memory through chained calls and serves it as the syntax tree from
 * which the descriptor bytes are made. Each declaring call appends a heap-allocated field, key or
 * memo and records its kind, and the modifiers read that record to find what they change. Fields
 * go into the innermost open group, kept on a stack whose bottom is the record itself. Order
 * therefore matters: a modifier must come before the next declaration, and a group's members
 * between Group and End. Lookups by label and the conversion to bytes read the tree as it stands
 * at the time of the call.
 */
#include "descriptors/FileDeclaration.h"

#include <functional>
#include <limits>
#include <stdexcept>

#include "descriptors/CFileInfo.h"
#include "platform/TextCodec.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenCompilerFile {

namespace {

// With this many digits a decimal takes 31 / 2 + 1 = 16 bytes.
constexpr int32_t kMaxDecimalDigits = 31;

// Turns an empty label into an absent one, so that later tests for a label need only ask whether
// one is present. The file's own label and the field labels pass through here; those of keys and
// memos do not.
Text OptionalLabel(std::string_view label) {
    return label.empty() ? Text() : Text(std::string(label));
}

// Accepts 0 up to, but not including, kPackedNumberLimit. AddField calls it before touching the
// tree, so a refused length leaves the declaration as it was.
void CheckPackable(int32_t value, const char* what, std::string_view label) {
    if (value < 0 || value >= Tavoren::Codecs::kPackedNumberLimit) {
        throw std::invalid_argument(std::string(what) + " " + std::to_string(value) + " of " +
                                    std::string(label) +
                                    " is negative or too large for the descriptor");
    }
}

// The sign of a component carries its direction and the magnitude its field, so 0 names no field.
// The smallest int32_t is refused as well, because its magnitude does not fit an int32_t and
// negating it would overflow. Whether a field of that number exists is not checked here.
void CheckFieldNumbers(const std::vector<int32_t>& numbers, std::string_view key) {
    for (const int32_t n : numbers) {
        if (n == 0 || n == std::numeric_limits<int32_t>::min()) {
            throw std::invalid_argument("key " + std::string(key) + ": " + std::to_string(n) +
                                        " is not a field number");
        }
    }
}

// Pre-order over the record's fields, groups before their members.
void Visit(const FieldDeclaration& group,
           const std::function<void(const FieldDeclaration&)>& visit) {
    // The group passed in is not itself visited, so a walk from the record skips the record. For
    // A, a group G holding B, and then C, the order is A, G, B, C, which is also the order of
    // their numbers 1 to 4.
    for (const auto& member : group.Members()) {
        visit(*member);
        Visit(*member, visit);
    }
}

}  // namespace

// The record is an unlabelled group with number 0, which leaves 1 for the first declared field.
// m_openGroups takes its pointer from m_record, so m_record must stay declared before it in the
// class: members are initialised in declaration order, not in the order of this list.
FileDeclaration::FileDeclaration(std::string_view label)
    : m_sLabel(OptionalLabel(label)),
      m_record(std::make_unique<FieldDeclaration>(FieldType::GROUP, Text(), 0, 0, 0)),
      m_openGroups{m_record.get()} {}

// The fields live on the heap and only their owner changes, so the raw pointers in m_openGroups
// and m_pLastField stay valid after the move. The source is left without a record or open groups;
// do not declare fields on it or read its record afterwards.
FileDeclaration::FileDeclaration(FileDeclaration&& other) noexcept
    : m_sLabel(std::move(other.m_sLabel)),
      m_sPrefix(std::move(other.m_sPrefix)),
      m_sDriver(std::move(other.m_sDriver)),
      m_sDriverString(std::move(other.m_sDriverString)),
      m_sName(std::move(other.m_sName)),
      m_sOwner(std::move(other.m_sOwner)),
      m_bCreate(other.m_bCreate),
      m_bReclaim(other.m_bReclaim),
      m_bEncrypt(other.m_bEncrypt),
      m_bBindable(other.m_bBindable),
      m_bThread(other.m_bThread),
      m_bOem(other.m_bOem),
      m_bKeyCollection(other.m_bKeyCollection),
      m_bMemoCollection(other.m_bMemoCollection),
      m_record(std::move(other.m_record)),
      m_openGroups(std::move(other.m_openGroups)),
      m_nFields(other.m_nFields),
      m_keys(std::move(other.m_keys)),
      m_memos(std::move(other.m_memos)),
      m_lastItem(other.m_lastItem),
      m_pLastField(other.m_pLastField) {
    // Each key was built with a reference to the declaration that made it, so it must be pointed
    // at the new one or it would go on referring to the source.
    for (const auto& key : m_keys) {
        key->Rebind(*this);
    }
}

FileDeclaration::~FileDeclaration() = default;

// A second call replaces the first. Unlike an empty label, an empty text here counts as present;
// Matches tests for an empty prefix itself. The prefix is read at lookup time, so it may be set
// after the fields it applies to.
FileDeclaration& FileDeclaration::Prefix(std::string_view prefix) {
    m_sPrefix = std::string(prefix);
    return *this;
}

FileDeclaration& FileDeclaration::Driver(std::string_view driver) {
    m_sDriver = std::string(driver);
    return *this;
}

FileDeclaration& FileDeclaration::DriverString(std::string_view options) {
    m_sDriverString = std::string(options);
    return *this;
}

FileDeclaration& FileDeclaration::Name(std::string_view name) {
    m_sName = std::string(name);
    return *this;
}

FileDeclaration& FileDeclaration::Owner(std::string_view owner) {
    m_sOwner = std::string(owner);
    return *this;
}

// This flag and the ones below can only be switched on; no method clears them. They may be set at
// any point in the chain, since they leave the last declared item unchanged.
FileDeclaration& FileDeclaration::Create() {
    m_bCreate = true;
    return *this;
}

FileDeclaration& FileDeclaration::Reclaim() {
    m_bReclaim = true;
    return *this;
}

FileDeclaration& FileDeclaration::Encrypt() {
    m_bEncrypt = true;
    return *this;
}

FileDeclaration& FileDeclaration::Bindable() {
    m_bBindable = true;
    return *this;
}

FileDeclaration& FileDeclaration::Thread() {
    m_bThread = true;
    return *this;
}

FileDeclaration& FileDeclaration::Oem() {
    m_bOem = true;
    return *this;
}

// Passes length on as given, without the digit checks or the SetDigits call that Decimal and
// PDecimal add. With FieldType::GROUP it adds a group but does not open it, so the fields that
// follow become its siblings.
FileDeclaration& FileDeclaration::Field(FieldType type, std::string_view label, int32_t length,
                                        int32_t precision) {
    return AddField(type, label, length, precision);
}

// For the fixed-size types from here to DateTime, the third argument is the storage size in bytes.
FileDeclaration& FileDeclaration::Byte(std::string_view label) {
    return AddField(FieldType::BYTE, label, 1, 0);
}
FileDeclaration& FileDeclaration::SByte(std::string_view label) {
    return AddField(FieldType::SBYTE, label, 1, 0);
}
FileDeclaration& FileDeclaration::Short(std::string_view label) {
    return AddField(FieldType::SHORT, label, 2, 0);
}
FileDeclaration& FileDeclaration::UShort(std::string_view label) {
    return AddField(FieldType::USHORT, label, 2, 0);
}
FileDeclaration& FileDeclaration::Long(std::string_view label) {
    return AddField(FieldType::LONG, label, 4, 0);
}
FileDeclaration& FileDeclaration::ULong(std::string_view label) {
    return AddField(FieldType::ULONG, label, 4, 0);
}
FileDeclaration& FileDeclaration::SReal(std::string_view label) {
    return AddField(FieldType::SREAL, label, 4, 0);
}
FileDeclaration& FileDeclaration::Real(std::string_view label) {
    return AddField(FieldType::REAL, label, 8, 0);
}
FileDeclaration& FileDeclaration::BFloat4(std::string_view label) {
    return AddField(FieldType::BFLOAT4, label, 4, 0);
}
FileDeclaration& FileDeclaration::BFloat8(std::string_view label) {
    return AddField(FieldType::BFLOAT8, label, 8, 0);
}
FileDeclaration& FileDeclaration::Date(std::string_view label) {
    return AddField(FieldType::DATE, label, 4, 0);
}
FileDeclaration& FileDeclaration::Time(std::string_view label) {
    return AddField(FieldType::TIME, label, 4, 0);
}

// One field of 4 + 4 bytes: it takes a single field number, not one for each half.
FileDeclaration& FileDeclaration::DateTime(std::string_view label) {
    return AddField(FieldType::DATE_TIME, label, 8, 0);
}

FileDeclaration& FileDeclaration::Decimal(std::string_view label, int32_t digits, int32_t places) {
    return AddDecimal(FieldType::DECIMAL, label, digits, places);
}

FileDeclaration& FileDeclaration::PDecimal(std::string_view label, int32_t digits, int32_t places) {
    return AddDecimal(FieldType::PDECIMAL, label, digits, places);
}

FileDeclaration& FileDeclaration::String(std::string_view label, int32_t length) {
    return AddField(FieldType::STRING, label, length, 0);
}

FileDeclaration& FileDeclaration::CString(std::string_view label, int32_t length) {
    return AddField(FieldType::CSTRING, label, length, 0);
}

FileDeclaration& FileDeclaration::PString(std::string_view label, int32_t length) {
    return AddField(FieldType::PSTRING, label, length, 0);
}

FileDeclaration& FileDeclaration::AString(std::string_view label, int32_t length) {
    return AddField(FieldType::ASTRING, label, length, 0);
}

// AddField runs first, so the group joins the group around it and is numbered before its members.
// Only then does it go on the stack to receive the following fields. Until the first of those is
// declared, Dim and ExternalName still apply to the group.
FileDeclaration& FileDeclaration::Group(std::string_view label) {
    AddField(FieldType::GROUP, label, 0, 0);
    m_openGroups.push_back(m_pLastField);
    return *this;
}

FileDeclaration& FileDeclaration::End() {
    // The bottom entry is the record, which must stay for later fields to have a parent, so
    // closing needs at least two entries.
    if (m_openGroups.size() < 2) {
        throw std::logic_error(Describe() + ": End() closes no group");
    }
    // The last declared item does not change here. After End, Dim applies to the last field
    // declared inside the group, not to the group, so a group's own dimensions must be given
    // before its first member.
    m_openGroups.pop_back();
    return *this;
}

FileDeclaration& FileDeclaration::Dim(std::initializer_list<int32_t> dims) {
    // The explicit vector selects the other overload; passing dims straight on would call this one
    // again without end.
    return Dim(std::vector<int32_t>(dims));
}

FileDeclaration& FileDeclaration::Dim(const std::vector<int32_t>& dims) {
    FieldDeclaration& field = LastField("Dim()");
    // All dimensions are checked before any is stored, so {12, 0} throws at the 0 and leaves the
    // field's earlier dimensions in place.
    for (const int32_t dim : dims) {
        if (dim < 1 || dim >= Tavoren::Codecs::kPackedNumberLimit) {
            throw std::invalid_argument(Describe() + ": dimension " + std::to_string(dim) + " of " +
                                        field.GetLabel().value_or("a field") + " is out of range");
        }
    }
    field.SetDims(dims);
    return *this;
}

FileDeclaration& FileDeclaration::Picture(std::string_view picture) {
    LastField("Picture()").SetPicture(std::string(picture));
    return *this;
}

FileDeclaration& FileDeclaration::ExternalName(std::string_view name) {
    // The kind decides which pointer to follow. m_pLastField keeps its value when a key or memo is
    // declared after a field, so it alone does not show what came last.
    switch (m_lastItem) {
        case Item::Field:
            m_pLastField->SetName(std::string(name));
            break;
        case Item::Key:
            m_keys.back()->SetName(std::string(name));
            break;
        case Item::Memo:
            m_memos.back()->SetName(std::string(name));
            break;
        case Item::None:
            throw std::logic_error(Describe() +
                                   ": ExternalName() follows no field, key, MEMO or BLOB");
    }
    return *this;
}

FileDeclaration& FileDeclaration::Key(std::string_view label,
                                      std::initializer_list<std::string_view> components) {
    // Copies the components into owned strings, so the caller's texts need not outlive the call.
    // Signs stay part of the text, and this function looks no label up.
    return AddKey(label, std::vector<std::string>(components.begin(), components.end()), false);
}

FileDeclaration& FileDeclaration::Key(std::string_view label,
                                      const std::vector<int32_t>& components) {
    // Checked before AddKey, so a bad number throws with no key added and the numbering intact.
    CheckFieldNumbers(components, label);
    return AddKey(label, components, false);
}

FileDeclaration& FileDeclaration::KeyLabels(std::string_view label,
                                            std::vector<std::string> components) {
    return AddKey(label, std::move(components), false);
}

FileDeclaration& FileDeclaration::Key(std::string_view label) {
    // Passes nullopt rather than an empty list, which keeps a key declared without components
    // distinct from one whose list has no entries.
    return AddKey(label, std::nullopt, false);
}

FileDeclaration& FileDeclaration::Index(std::string_view label,
                                        std::initializer_list<std::string_view> components) {
    return AddKey(label, std::vector<std::string>(components.begin(), components.end()), true);
}

FileDeclaration& FileDeclaration::Index(std::string_view label,
                                        const std::vector<int32_t>& components) {
    CheckFieldNumbers(components, label);
    return AddKey(label, components, true);
}

FileDeclaration& FileDeclaration::IndexLabels(std::string_view label,
                                              std::vector<std::string> components) {
    return AddKey(label, std::move(components), true);
}

FileDeclaration& FileDeclaration::Index(std::string_view label) {
    return AddKey(label, std::nullopt, true);
}

// Like the three modifiers below, this works on an INDEX as well as a KEY, since both are kept as
// keys. A field or memo declared in between makes it throw.
FileDeclaration& FileDeclaration::Primary() {
    LastKey("Primary()").SetPrimary();
    return *this;
}

FileDeclaration& FileDeclaration::Dup() {
    LastKey("Dup()").SetDup();
    return *this;
}

FileDeclaration& FileDeclaration::Opt() {
    LastKey("Opt()").SetOpt();
    return *this;
}

FileDeclaration& FileDeclaration::NoCase() {
    LastKey("NoCase()").SetNoCase();
    return *this;
}

FileDeclaration& FileDeclaration::WithKeyCollection() {
    m_bKeyCollection = true;
    return *this;
}

FileDeclaration& FileDeclaration::WithMemoCollection() {
    m_bMemoCollection = true;
    return *this;
}

// MEMOs and BLOBs share one list and one run of numbers: a MEMO followed by a BLOB gives them 1
// and 2.
FileDeclaration& FileDeclaration::Memo(std::string_view label, int32_t size) {
    return AddMemo(true, label, size);
}

FileDeclaration& FileDeclaration::Blob(std::string_view label, int32_t size) {
    return AddMemo(false, label, size);
}

FileDeclaration& FileDeclaration::Binary() {
    LastMemo("Binary()").SetBinary();
    return *this;
}

// Builds the descriptor anew on each call, so declarations added later show up in the next result.
// A group joins the tree when it is declared, so one still open is included with the members it
// has so far.
std::vector<uint8_t> FileDeclaration::Blob() const { return CFileInfo(*this).m_arrFileInfo; }

const FieldDeclaration& FileDeclaration::FieldByLabel(std::string_view label) const {
    const FieldDeclaration* found = nullptr;
    bool ambiguous = false;
    // Goes through groups too and does not stop at the first match, because a second one must be
    // noticed. A label Id used both at the top level and inside a group is thus refused instead of
    // resolving to either.
    Visit(*m_record, [&](const FieldDeclaration& field) {
        if (!Matches(field.GetLabel(), label)) return;
        ambiguous = ambiguous || found != nullptr;
        found = &field;
    });
    if (found == nullptr) {
        throw std::invalid_argument(Describe() + " declares no field labelled " +
                                    std::string(label));
    }
    if (ambiguous) {
        throw std::invalid_argument(Describe() + " declares more than one field labelled " +
                                    std::string(label));
    }
    return *found;
}

int32_t FileDeclaration::FieldNumber(std::string_view label) const {
    return FieldByLabel(label).Number();
}

const KeyDeclaration& FileDeclaration::KeyByLabel(std::string_view label) const {
    // Returns the first match in declaration order. Unlike the field lookup, it does not look for
    // a second key with the same label.
    for (const auto& key : m_keys) {
        if (Matches(key->GetLabel(), label)) return *key;
    }
    throw std::invalid_argument(Describe() + " declares no key labelled " + std::string(label));
}

int32_t FileDeclaration::KeyNumber(std::string_view label) const {
    return KeyByLabel(label).GetId();
}

int32_t FileDeclaration::MemoNumber(std::string_view label) const {
    for (const auto& memo : m_memos) {
        if (Matches(memo->GetLabel(), label)) return memo->Id();
    }
    throw std::invalid_argument(Describe() + " declares no MEMO or BLOB labelled " +
                                std::string(label));
}

Collection<IASTFileKey> FileDeclaration::GetKeys() const {
    // Absent and empty are different answers: nullopt without keys, but an empty list once
    // WithKeyCollection was called. GetBlobs follows the same rule for memos.
    if (m_keys.empty() && !m_bKeyCollection) return std::nullopt;
    std::vector<const IASTFileKey*> keys;
    // The pointers are borrowed from m_keys, so the returned list must not outlive the keys'
    // owner. Keys declared later do not appear in it, but they do not move the ones it points to.
    for (const auto& key : m_keys) {
        keys.push_back(key.get());
    }
    return keys;
}

Collection<IASTFileBlob> FileDeclaration::GetBlobs() const {
    if (m_memos.empty() && !m_bMemoCollection) return std::nullopt;
    std::vector<const IASTFileBlob*> memos;
    for (const auto& memo : m_memos) {
        memos.push_back(memo.get());
    }
    return memos;
}

FileDeclaration& FileDeclaration::AddField(FieldType type, std::string_view label, int32_t length,
                                           int32_t precision) {
    // Every field declaration comes through here, so this is the one place where lengths are
    // checked.
    CheckPackable(length, "length", label);
    // The counter runs across all groups, so numbers follow declaration order whatever the
    // nesting. It is raised only after the member is added; if that throws, the number remains
    // free for the next field.
    m_pLastField = &m_openGroups.back()->AddMember(std::make_unique<FieldDeclaration>(
        type, OptionalLabel(label), length, precision, m_nFields + 1));
    ++m_nFields;
    m_lastItem = Item::Field;
    return *this;
}

// Checks the digits before their count is lost in a byte length, so that AddField and the tree see
// no impossible decimal.
FileDeclaration& FileDeclaration::AddDecimal(FieldType type, std::string_view label, int32_t digits,
                                             int32_t places) {
    if (digits < 1 || digits > kMaxDecimalDigits || places < 0 || places > digits) {
        throw std::invalid_argument(Describe() + ": decimal " + std::string(label) + " declares " +
                                    std::to_string(digits) + " digits and " +
                                    std::to_string(places) +
                                    " places; 1 to 31 digits and at most as many places fit");
    }
    // 2n - 1 digit nibbles and a sign nibble in n bytes.
    AddField(type, label, digits / 2 + 1, places);
    // The length alone cannot give the digits back: 10 and 11 digits both take 6 bytes. The
    // declared count is therefore stored separately, after AddField has set m_pLastField to the
    // new field.
    m_pLastField->SetDigits(digits);
    return *this;
}

FileDeclaration& FileDeclaration::AddKey(std::string_view label,
                                         std::optional<KeyDeclaration::Components> components,
                                         bool index) {
    // The number is worked out before the new key is in the list, hence the + 1. KEYs and INDEXes
    // count together. The key keeps a link to this declaration, which the move constructor has to
    // renew.
    m_keys.push_back(std::make_unique<KeyDeclaration>(*this, std::string(label),
                                                      std::move(components), index,
                                                      static_cast<int32_t>(m_keys.size()) + 1));
    m_lastItem = Item::Key;
    return *this;
}

FileDeclaration& FileDeclaration::AddMemo(bool memo, std::string_view label, int32_t size) {
    // -1 stands for no declared size and 0 is accepted; anything lower is refused before the list
    // changes.
    if (size < -1) {
        throw std::invalid_argument(Describe() + ": size " + std::to_string(size) + " of " +
                                    std::string(label) + " is negative");
    }
    m_memos.push_back(std::make_unique<BlobDeclaration>(memo, std::string(label), size,
                                                        static_cast<int32_t>(m_memos.size()) + 1));
    m_lastItem = Item::Memo;
    return *this;
}

// Guards the field modifiers; the modifier's name is used only in the message. AddField sets
// m_pLastField and Item::Field together, so the pointer is never null once the test passes.
FieldDeclaration& FileDeclaration::LastField(const char* modifier) const {
    if (m_lastItem != Item::Field) {
        throw std::logic_error(Describe() + ": " + modifier + " follows no field declaration");
    }
    return *m_pLastField;
}

KeyDeclaration& FileDeclaration::LastKey(const char* modifier) const {
    if (m_lastItem != Item::Key) {
        throw std::logic_error(Describe() + ": " + modifier +
                               " follows no KEY or INDEX declaration");
    }
    // Item::Key is set only after a key was appended and keys are never removed, so the list
    // cannot be empty here. The same holds for memos in LastMemo.
    return *m_keys.back();
}

BlobDeclaration& FileDeclaration::LastMemo(const char* modifier) const {
    if (m_lastItem != Item::Memo) {
        throw std::logic_error(Describe() + ": " + modifier +
                               " follows no MEMO or BLOB declaration");
    }
    return *m_memos.back();
}

// A label matches with or without the file's prefix, in any case.
bool FileDeclaration::Matches(const Text& declared, std::string_view label) const {
    // An item without a label matches nothing, not even an empty search text.
    if (!declared) return false;
    namespace TextCodec = Tavoren::TextCodec;
    // A leading + or - is not stripped, so callers must pass the bare label.
    const std::string wanted = TextCodec::ToUpper(label);
    const std::string plain = TextCodec::ToUpper(*declared);
    if (wanted == plain) return true;
    // With prefix CUS and declared label Id, a search for cus:id becomes CUS:ID and equals CUS + :
    // + ID. An empty prefix is skipped, so :ID does not match Id.
    return m_sPrefix && !m_sPrefix->empty() &&
           wanted == TextCodec::ToUpper(*m_sPrefix) + ":" + plain;
}

// Names the file in error messages by its label, or failing that by its NAME attribute, so the
// text depends on what had been set when the error arose.
std::string FileDeclaration::Describe() const {
    if (m_sLabel) return "file " + *m_sLabel;
    if (m_sName) return "file " + *m_sName;
    return "unlabelled file";
}

}  // namespace TavorenCompilerFile
