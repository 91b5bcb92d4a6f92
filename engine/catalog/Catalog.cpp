/*
 * Turns a TavFile's descriptors into checked lists of fields, keys and memos, and answers lookups
 * on them. Catalog::FromTavFile drives the work: StreamParser walks the nested type entries and
 * numbers the fields, then ReadKey checks key components against the field count, so fields must
 * be parsed before keys. Numbers are vector positions plus one, which the lookups rely on.
 * Inconsistent input ends in an EngineError from Invalid, so no half-built catalog is returned.
 * The signatures condense keys and layouts into text that can be compared.
 */
#include "engine/catalog/Catalog.h"

#include <cstring>
#include <limits>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv {

namespace {

// Streams larger than this are taken for garbage: a record of at most 64 KiB
// cannot need more description than that.
constexpr int32_t kMaxStreamBytes = 16 * 1024 * 1024;
// Bounds the recursion of ParseMembers, which goes one call deeper per group level. The members of
// the record group are at depth 1.
constexpr int kMaxDepth = 64;
constexpr int32_t kMaxRecordBytes = 65536;
// Entries may take no bytes (undescribed types), so the record length alone
// does not bound their number.
constexpr int32_t kMaxEntries = 65536;

[[noreturn]] void Invalid(const std::string& what) {
    throw EngineError(ErrorCode::InvalidDeclaration, what);
}

// One entry of the stream as read, before it becomes a field.
struct Entry {
    // Offset in the stream. A group's nNext is counted from here, not from the end of its header.
    size_t nStart = 0;
    uint8_t nType = 0;
    uint8_t nFlags = 0;
    GroupDesc group{};
    int32_t nLength = 0;  // DECIMAL/PDECIMAL/STRING length
    int32_t nScale = 0;
    std::string sPicture;
    std::string sLabel;
    std::string sName;
    // Zero or negative in a valid entry: the distance from the group's cursor back to where the
    // overlay starts.
    int32_t nOverlay = 0;
    std::vector<int32_t> aDims;
    int32_t nElements = 1;
    size_t nHeadEnd = 0;  // first byte after the entry's own bytes
};

// A code without a case becomes Undescribed instead of failing; such an entry still counts but
// takes no bytes. DateTime has no code here, as ParseMembers sets it later.
FieldKind KindOf(uint8_t type) {
    switch (type) {
        case TAV_TYPE_BYTE:
            return FieldKind::Byte;
        case TAV_TYPE_SHORT:
            return FieldKind::Short;
        case TAV_TYPE_USHORT:
            return FieldKind::UShort;
        case TAV_TYPE_DATE:
            return FieldKind::Date;
        case TAV_TYPE_TIME:
            return FieldKind::Time;
        case TAV_TYPE_LONG:
            return FieldKind::Long;
        case TAV_TYPE_ULONG:
            return FieldKind::ULong;
        case TAV_TYPE_SREAL:
            return FieldKind::SReal;
        case TAV_TYPE_REAL:
            return FieldKind::Real;
        case TAV_TYPE_DECIMAL:
            return FieldKind::Decimal;
        case TAV_TYPE_PDECIMAL:
            return FieldKind::PDecimal;
        case TAV_TYPE_BFLOAT4:
            return FieldKind::BFloat4;
        case TAV_TYPE_BFLOAT8:
            return FieldKind::BFloat8;
        case TAV_TYPE_STRING:
            return FieldKind::String;
        case TAV_TYPE_CSTRING:
            return FieldKind::CString;
        case TAV_TYPE_PSTRING:
            return FieldKind::PString;
        case TAV_TYPE_GROUP:
            return FieldKind::Group;
        default:
            return FieldKind::Undescribed;
    }
}

// Zero means that the kind does not imply a size: strings, decimals and groups carry theirs in the
// entry, and Undescribed takes no bytes.
int32_t FixedSize(FieldKind k) {
    switch (k) {
        case FieldKind::Byte:
            return 1;
        case FieldKind::Short:
        case FieldKind::UShort:
            return 2;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::Long:
        case FieldKind::ULong:
        case FieldKind::SReal:
        case FieldKind::BFloat4:
            return 4;
        case FieldKind::Real:
        case FieldKind::BFloat8:
        case FieldKind::DateTime:
            return 8;
        default:
            return 0;
    }
}

// Recursive reader over one stream. The bytes are not copied, so they must stay readable until
// Parse returns. Parse moves the fields out and the counters are not reset, so one parser serves
// one call.
class StreamParser {
public:
    StreamParser(const uint8_t* p, size_t n, int32_t recLen) : m_p(p), m_n(n), m_nRecLen(recLen) {}

    // The root is not a field itself, so its members get parent 0 and offsets from 0. Its size
    // must match the record length and its extent the stream length before the walk; its entry
    // count can only be compared afterwards.
    std::vector<FieldDef> Parse() {
        Entry root = ReadEntry(0, m_n);
        if (root.nType != TAV_TYPE_GROUP) {
            Invalid("the type-descriptor stream does not start with a group entry");
        }
        if (root.group.nSize != m_nRecLen) {
            Invalid("the record group's size " + std::to_string(root.group.nSize) +
                    " differs from the record length " + std::to_string(m_nRecLen));
        }
        if (static_cast<size_t>(root.group.nNext) != m_n) {
            Invalid("the record group's extent disagrees with the stream length");
        }
        int32_t entries = ParseMembers(root, 0, 0, true, 1);
        if (entries != root.group.nCount) {
            Invalid("the record group counts " + std::to_string(root.group.nCount) +
                    " entries but holds " + std::to_string(entries));
        }
        return std::move(m_aFields);
    }

private:
    // Reads the members of `group` (whose bytes start at group.nStart and
    // whose element starts at record offset `base`) up to the group's end.
    // Returns the number of entries below it at every depth.
    int32_t ParseMembers(const Entry& group, int32_t base, int32_t parent, bool numbered,
                         int depth) {
        if (depth > kMaxDepth) {
            Invalid("groups nest deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        // A group has two separate bounds: `end` in stream bytes and `limit` in record bytes. Both
        // must be met exactly once the loop is done.
        const size_t end = group.nStart + static_cast<size_t>(group.group.nNext);
        const int32_t limit = base + group.group.nSize;
        // Record offset of the next plain member. Overlays are placed relative to it but do not
        // move it.
        int32_t cursor = base;
        int32_t count = 0;
        // If the group's own texts run past its extent, pos starts beyond `end`, the loop is
        // skipped and the check after it fails.
        size_t pos = group.nHeadEnd;
        size_t previousField = 0;  // index+1 in m_aFields of the previous numbered entry
        while (pos < end) {
            Entry e = ReadEntry(pos, end);
            ++count;
            // m_nEntries runs over the whole stream, while `count` covers this group and what is
            // nested in it. Overlay entries count in both.
            if (++m_nEntries > kMaxEntries) {
                Invalid("more than " + std::to_string(kMaxEntries) + " entries");
            }
            const FieldKind kind = KindOf(e.nType);
            const int32_t elemSize = kind == FieldKind::Group ? e.group.nSize
                                     : (kind == FieldKind::Decimal || kind == FieldKind::PDecimal ||
                                        kind == FieldKind::String || kind == FieldKind::CString ||
                                        kind == FieldKind::PString)
                                         ? e.nLength
                                         : FixedSize(kind);
            // Needs 64 bits, because a nested group's size has had no upper check yet: 2147483647
            // bytes times 65536 elements would overflow int32_t.
            const int64_t total = static_cast<int64_t>(elemSize) * e.nElements;
            const bool overlay = (e.nFlags & TAV_ENTRY_OVERLAY) != 0;
            int32_t offset = cursor;
            // A STRING(8) at offset 10 moves the cursor to 18; an overlay with nOverlay -8 then
            // starts at 10 again. An overlay may be longer than the field it covers, as long as it
            // stays inside the group.
            if (overlay) {
                int64_t at = static_cast<int64_t>(cursor) + e.nOverlay;
                if (e.nOverlay > 0 || at < base) {
                    Invalid("overlay entry at byte " + std::to_string(e.nStart) +
                            " lies outside its group");
                }
                offset = static_cast<int32_t>(at);
            }
            if (offset + total > limit) {
                Invalid("entry at byte " + std::to_string(e.nStart) +
                        " runs past the end of its group");
            }
            if (!overlay) {
                cursor = static_cast<int32_t>(offset + total);
            }
            // This is passed down as `numbered`, so members of an overlay group get no number at
            // any depth. Their sizes and counts are still checked.
            const bool fieldHere = numbered && !overlay;
            int32_t number = 0;
            if (fieldHere) {
                FieldDef f;
                // The field is appended before its members are read. That gives the pre-order
                // numbering and makes nNumber - 1 its index in m_aFields.
                f.nNumber = static_cast<int32_t>(m_aFields.size()) + 1;
                f.nType = e.nType;
                f.eKind = kind;
                f.sLabel = std::move(e.sLabel);
                f.sName = std::move(e.sName);
                f.sPicture = std::move(e.sPicture);
                f.nOffset = offset;
                f.nSize = elemSize;
                f.nScale = e.nScale;
                f.aDims = e.aDims;
                f.nElements = e.nElements;
                f.nParent = parent;
                number = f.nNumber;
                m_aFields.push_back(std::move(f));
                if (parent > 0) {
                    ++m_aFields[static_cast<size_t>(parent) - 1].nMembers;
                }
                // Taken before the recursion below, so after a group it means the group itself and
                // not its last member.
                previousField = m_aFields.size();
            }
            if (kind == FieldKind::Group) {
                // Members of a group with dimensions are read once, so their offsets are those in
                // the first element. With offset 20, size 6 and 3 elements, a member 2 bytes in
                // gets offset 22, while a plain group has already moved the cursor to 38.
                int32_t inner = ParseMembers(e, offset, number, fieldHere, depth + 1);
                if (inner != e.group.nCount) {
                    Invalid("group at byte " + std::to_string(e.nStart) + " counts " +
                            std::to_string(e.group.nCount) + " entries but holds " +
                            std::to_string(inner));
                }
                count += inner;
                // The pair shows only once its overlay group has been read, when the STRING(8)
                // already is a field. Changing its kind in place keeps its number, offset and
                // size, so later fields and key components are not shifted.
                if (overlay && previousField > 0 && IsDateTimeOverlay(e)) {
                    FieldDef& pair = m_aFields[previousField - 1];
                    if (pair.eKind == FieldKind::String && pair.nSize == 8 &&
                        pair.nOffset == offset) {
                        pair.eKind = FieldKind::DateTime;
                    }
                }
                // Skips the members just read. nNext is at least 14, so pos moves forward and the
                // loop ends.
                pos = e.nStart + static_cast<size_t>(e.group.nNext);
            } else {
                pos = e.nHeadEnd;
            }
        }
        if (pos != end) {
            Invalid("group at byte " + std::to_string(group.nStart) + " ends inside an entry");
        }
        // Gaps are refused as well: plain members of 4 and 2 bytes in a group declared as 8 bytes
        // fail here.
        if (cursor != limit) {
            Invalid("group at byte " + std::to_string(group.nStart) + " declares " +
                    std::to_string(group.group.nSize) + " bytes but its members take " +
                    std::to_string(cursor - base));
        }
        return count;
    }

    // The overlay group of a date-time pair holds a DATE and then a TIME.
    bool IsDateTimeOverlay(const Entry& g) const {
        // nCount covers all depths and ParseMembers has already confirmed it, so two entries can
        // be read below. A DATE has no members, so the entry at its nHeadEnd is its sibling.
        if (g.group.nSize != 8 || g.group.nCount != 2) {
            return false;
        }
        size_t pos = g.nHeadEnd;
        const size_t end = g.nStart + static_cast<size_t>(g.group.nNext);
        Entry d = ReadEntry(pos, end);
        Entry t = ReadEntry(d.nHeadEnd, end);
        return d.nType == TAV_TYPE_DATE && t.nType == TAV_TYPE_TIME;
    }

    // Reads the parts in their stored order: type and flags, what the type calls for, label, name,
    // overlay distance, dimensions. Each read moves pos, so these blocks cannot be reordered. For
    // a group, reading stops before the first member.
    Entry ReadEntry(size_t pos, size_t end) const {
        Entry e;
        e.nStart = pos;
        Need(pos, 2, end);
        e.nType = m_p[pos];
        e.nFlags = m_p[pos + 1];
        pos += 2;
        const FieldKind kind = KindOf(e.nType);
        if (kind == FieldKind::Group) {
            // With the two bytes already read the header makes 14, hence the smallest nNext
            // accepted below. The copy goes back to nStart because GroupDesc begins with the type.
            Need(pos, 12, end);
            std::memcpy(&e.group, m_p + e.nStart, sizeof(GroupDesc));
            pos += 12;
            if (e.group.nSize < 0 || e.group.nCount < 0 || e.group.nNext < 14 ||
                e.nStart + static_cast<size_t>(e.group.nNext) > end) {
                Invalid("group entry at byte " + std::to_string(e.nStart) +
                        " has impossible sizes");
            }
        } else if (kind == FieldKind::Decimal || kind == FieldKind::PDecimal) {
            e.nLength = Packed(pos, end);
            e.nScale = Packed(pos, end);
            // The scale may not exceed the digits that fit, two per byte less one for the sign: 4
            // bytes hold 7 digits, 16 bytes hold 31.
            if (e.nLength < 1 || e.nLength > 16 || e.nScale < 0 || e.nScale > 2 * e.nLength - 1) {
                Invalid("decimal entry at byte " + std::to_string(e.nStart) +
                        " has an impossible size");
            }
        } else if (kind == FieldKind::String || kind == FieldKind::CString ||
                   kind == FieldKind::PString) {
            e.nLength = Packed(pos, end);
            if (e.nLength < 1 || e.nLength > kMaxRecordBytes) {
                Invalid("string entry at byte " + std::to_string(e.nStart) +
                        " has an impossible length");
            }
            if (e.nFlags & TAV_ENTRY_PICTURE) {
                e.sPicture = Text(pos, end);
            }
        }
        if (e.nFlags & TAV_ENTRY_LABEL) {
            e.sLabel = Text(pos, end);
        }
        if (e.nFlags & TAV_ENTRY_NAME) {
            e.sName = Text(pos, end);
        }
        if (e.nFlags & TAV_ENTRY_OVERLAY) {
            e.nOverlay = Packed(pos, end);
        }
        if (e.nFlags & TAV_ENTRY_DIMS) {
            int32_t n = Packed(pos, end);
            if (n < 1 || n > 16) {
                Invalid("entry at byte " + std::to_string(e.nStart) +
                        " has an impossible dimension count");
            }
            // Checked after each factor, so the product is at most 65536 before the next
            // multiplication and cannot overflow 64 bits. Dimensions of 300 by 300 give 90000 and
            // are refused.
            int64_t product = 1;
            for (int32_t i = 0; i < n; ++i) {
                int32_t d = Packed(pos, end);
                product *= d;
                if (d < 1 || product > kMaxRecordBytes) {
                    Invalid("entry at byte " + std::to_string(e.nStart) +
                            " has an impossible dimension");
                }
                e.aDims.push_back(d);
            }
            e.nElements = static_cast<int32_t>(product);
        }
        e.nHeadEnd = pos;
        return e;
    }

    // pos > end is tested first because end - pos is unsigned and would wrap to a huge count.
    void Need(size_t pos, size_t n, size_t end) const {
        if (pos > end || end - pos < n) {
            Invalid("the type-descriptor stream ends inside the entry at byte " +
                    std::to_string(pos));
        }
    }

    // Moves pos past the number. Zero bytes used means failure; a pos already at the end gives the
    // same result without calling the decoder.
    int32_t Packed(size_t& pos, size_t end) const {
        int32_t v = 0;
        size_t used = pos < end ? Tavoren::Codecs::DecodePackedNumber(m_p + pos, end - pos, v) : 0;
        if (used == 0) {
            Invalid("a packed number runs out of the stream at byte " + std::to_string(pos));
        }
        pos += used;
        return v;
    }

    // The search for the closing zero byte stops at `end`, so a text cannot run into the bytes
    // after the enclosing group. "ID" returns two characters and moves pos by three; an empty text
    // moves it by one.
    std::string Text(size_t& pos, size_t end) const {
        const void* z = pos < end ? std::memchr(m_p + pos, 0, end - pos) : nullptr;
        if (z == nullptr) {
            Invalid("a text runs out of the stream at byte " + std::to_string(pos));
        }
        size_t n = static_cast<size_t>(static_cast<const uint8_t*>(z) - (m_p + pos));
        std::string s(reinterpret_cast<const char*>(m_p + pos), n);
        pos += n + 1;
        return s;
    }

    const uint8_t* m_p;
    size_t m_n;
    int32_t m_nRecLen;
    int32_t m_nEntries = 0;
    std::vector<FieldDef> m_aFields;
};

// A null pointer or a length of zero or less counts as no text.
std::string RecordText(const char* p, int32_t len) {
    if (p == nullptr || len <= 0) {
        return {};
    }
    return Text::FromC(p, static_cast<size_t>(len));
}

KeyDef ReadKey(const TavKey& k, int32_t number, int32_t fieldCount) {
    KeyDef key;
    key.nNumber = number;
    key.sName = RecordText(k.szName, k.nNameLen);
    key.sLabel = RecordText(k.szLabel, k.nLabelLen);
    key.nFlags = k.nFlags;
    key.bDynamic = k.nComps == 0;
    if (k.nComps > 0 && k.pComps == nullptr) {
        Invalid("key " + std::to_string(number) + " has components but no component list");
    }
    for (uint8_t i = 0; i < k.nComps; ++i) {
        int32_t c = 0;
        // Copied byte by byte, so the component list need not be aligned for int32_t.
        std::memcpy(&c, reinterpret_cast<const uint8_t*>(k.pComps) + sizeof(int32_t) * i, sizeof c);
        // A component is a signed field number: 3 is field 3 ascending, -3 is field 3 descending.
        // The smallest int32_t is refused before the sign is dropped, because negating it would
        // overflow.
        if (c == 0 || c == std::numeric_limits<int32_t>::min() || (c < 0 ? -c : c) > fieldCount) {
            Invalid("component " + std::to_string(i + 1) + " of key " + std::to_string(number) +
                    " names no field (" + std::to_string(c) + ")");
        }
        key.aComps.push_back({c < 0 ? -c : c, c < 0});
    }
    return key;
}

}  // namespace

bool FieldDef::IsString() const {
    return eKind == FieldKind::String || eKind == FieldKind::CString || eKind == FieldKind::PString;
}

// DateTime gives false although DATE and TIME alone give true, so callers must handle the pair
// separately.
bool FieldDef::IsNumeric() const {
    switch (eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong:
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
        case FieldKind::Date:
        case FieldKind::Time:
            return true;
        default:
            return false;
    }
}

const char* FieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Byte:
            return "BYTE";
        case FieldKind::Short:
            return "SHORT";
        case FieldKind::UShort:
            return "USHORT";
        case FieldKind::Date:
            return "DATE";
        case FieldKind::Time:
            return "TIME";
        case FieldKind::Long:
            return "LONG";
        case FieldKind::ULong:
            return "ULONG";
        case FieldKind::SReal:
            return "SREAL";
        case FieldKind::Real:
            return "REAL";
        case FieldKind::Decimal:
            return "DECIMAL";
        case FieldKind::PDecimal:
            return "PDECIMAL";
        case FieldKind::BFloat4:
            return "BFLOAT4";
        case FieldKind::BFloat8:
            return "BFLOAT8";
        case FieldKind::String:
            return "STRING";
        case FieldKind::CString:
            return "CSTRING";
        case FieldKind::PString:
            return "PSTRING";
        case FieldKind::Group:
            return "GROUP";
        case FieldKind::DateTime:
            return "DATETIME";
        case FieldKind::Undescribed:
            return "";
    }
    // Reached only for a value outside the enumerators. Without a default case, compilers can warn
    // when a new kind has no name.
    return "";
}

// The view points into sLabel and is valid only while that string is unchanged. The first colon
// splits, so "A:B:C" gives "B:C", and a label without a colon is returned whole.
std::string_view FieldDef::BareLabel() const {
    std::string_view l = sLabel;
    size_t colon = l.find(':');
    return colon == std::string_view::npos ? l : l.substr(colon + 1);
}

std::string_view MemoDef::BareLabel() const {
    std::string_view l = sLabel;
    size_t colon = l.find(':');
    return colon == std::string_view::npos ? l : l.substr(colon + 1);
}

// The sign also separates the numbers: field 3 ascending and field 5 descending give "+3-5" after
// the flags. Flag bits outside the mask are left out, and a key still without components gives its
// flags alone.
std::string KeyDef::Signature() const {
    std::string s = "F" + std::to_string(nFlags & (TAV_KEY_DUP | TAV_KEY_OPT | TAV_KEY_NOCASE |
                                                   TAV_KEY_PRIMARY));
    for (const KeyComponent& c : aComps) {
        s += c.bDescending ? '-' : '+';
        s += std::to_string(c.nField);
    }
    return s;
}

Catalog Catalog::FromTavFile(const TavFile& file) {
    Catalog c;
    if (file.nRecLen < 1 || file.nRecLen > kMaxRecordBytes) {
        Invalid("record length " + std::to_string(file.nRecLen) + " is out of range");
    }
    // The record buffer is only tested for null; its contents play no part in the layout.
    if (file.pTypeDesc == nullptr || file.pRecord == nullptr) {
        Invalid("the file has no record buffer or no type-descriptor stream");
    }
    c.m_nRecLen = file.nRecLen;
    // The root's nNext tells the stream's length; read it before trusting it.
    GroupDesc root{};
    std::memcpy(&root, file.pTypeDesc, sizeof root);
    // The bounds come before nNext is turned into a size_t, where a negative value would become
    // huge.
    if (root.nType != TAV_TYPE_GROUP || root.nNext < 14 || root.nNext > kMaxStreamBytes) {
        Invalid("the type-descriptor stream does not start with a sound record group");
    }
    c.m_aFields =
        StreamParser(file.pTypeDesc, static_cast<size_t>(root.nNext), file.nRecLen).Parse();

    if (file.nKeys > 0 && file.ppKeys == nullptr) {
        Invalid("the file declares keys but has no key list");
    }
    for (uint8_t i = 0; i < file.nKeys; ++i) {
        const TavKey* k = file.ppKeys[i];
        if (k == nullptr) {
            Invalid("key " + std::to_string(i + 1) + " is missing");
        }
        c.m_aKeys.push_back(ReadKey(*k, i + 1, c.FieldCount()));
    }
    if (file.nMemos > 0 && file.ppMemos == nullptr) {
        Invalid("the file declares memos but has no memo list");
    }
    for (uint8_t i = 0; i < file.nMemos; ++i) {
        const TavMemo* m = file.ppMemos[i];
        if (m == nullptr) {
            Invalid("memo " + std::to_string(i + 1) + " is missing");
        }
        MemoDef d;
        d.nNumber = i + 1;
        d.sName = RecordText(m->szName, m->nNameLen);
        d.sLabel = RecordText(m->szLabel, m->nLabelLen);
        d.nFlags = m->nFlags;
        // A negative length is stored as 0, the value for no declared size.
        d.nLength = m->nLength < 0 ? 0 : m->nLength;
        c.m_aMemos.push_back(std::move(d));
    }
    return c;
}

// Number 1 is index 0. Zero, negative and too large numbers give null, so callers must test the
// result.
const FieldDef* Catalog::Field(int32_t number) const {
    if (number < 1 || number > FieldCount()) {
        return nullptr;
    }
    return &m_aFields[static_cast<size_t>(number) - 1];
}

// Fields without a label are skipped, so an empty search text finds nothing. When labels repeat,
// the lowest field number wins.
const FieldDef* Catalog::FindLabel(std::string_view label) const {
    for (const FieldDef& f : m_aFields) {
        if (!f.sLabel.empty() && Text::EqualsNoCase(f.sLabel, label)) {
            return &f;
        }
    }
    return nullptr;
}

const KeyDef* Catalog::Key(int32_t number) const {
    if (number < 1 || number > static_cast<int32_t>(m_aKeys.size())) {
        return nullptr;
    }
    return &m_aKeys[static_cast<size_t>(number) - 1];
}

// Reuses the range check of Key, null result included. Casting const away is allowed because this
// object is not const here.
KeyDef* Catalog::MutableKey(int32_t number) {
    return const_cast<KeyDef*>(static_cast<const Catalog*>(this)->Key(number));
}

const MemoDef* Catalog::Memo(int32_t number) const {
    if (number < 1 || number > static_cast<int32_t>(m_aMemos.size())) {
        return nullptr;
    }
    return &m_aMemos[static_cast<size_t>(number) - 1];
}

std::string Catalog::LayoutSignature() const {
    std::string s = "R" + std::to_string(m_nRecLen);
    for (const FieldDef& f : m_aFields) {
        s += ';';
        s += std::to_string(static_cast<int>(f.eKind));
        s += '@' + std::to_string(f.nOffset) + 'x' + std::to_string(f.nSize);
        if (f.nScale) {
            s += '.' + std::to_string(f.nScale);
        }
        if (f.nElements != 1) {
            s += '*' + std::to_string(f.nElements);
        }
    }
    s += ";M";
    for (const MemoDef& m : m_aMemos) {
        s += m.IsBlob() ? 'B' : 'M';
    }
    return s;
}

}  // namespace TavorenDrv
