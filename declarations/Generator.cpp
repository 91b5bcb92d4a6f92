/*
 * Turns the declarations of a set into C++ text: a record class and a file class for a file, a
 * view class for a view, each pair as a header and a source. Generate checks the namespace, places
 * a file's fields with RecordLayout and hands the placements to FileHeader and FileSource, which
 * both use a RecordWriter over the same layout, so the declared offsets and the code using them
 * agree. The text is built in memory through Code, which keeps the indentation. The disk is not
 * touched until the finished texts reach WriteGenerated.
 */
#include "declarations/Generator.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "declarations/Identifiers.h"
#include "declarations/RecordLayout.h"

namespace TavorenDeclarations {

using TavorenCompilerFile::FieldDeclaration;
using TavorenCompilerFile::FieldType;
using TavorenCompilerFile::FileDeclaration;
using TavorenCompilerFile::IASTViewJoin;
using TavorenCompilerFile::ViewDeclaration;

namespace {

// ---- texts -----------------------------------------------------------------

// A C++ string literal holding `text` byte for byte.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Taken as unsigned so that a byte above 0x7F does not turn negative in the range test and
        // the shifts below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // An octal escape never swallows a following digit the way a
            // hexadecimal one does.
            out += '\\';
            // Three digits are written even for small values: byte 0xE9 is 233, which gives 3, 5
            // and 1, so the literal holds \351, and a line feed becomes \012. A quoted text
            // therefore stays on one line of generated code, which ViewFilesOf relies on.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Number(std::int64_t n) { return std::to_string(n); }

// Dereferences without a check, so the field must have a label.
std::string LabelOf(const FieldDeclaration& field) { return *field.GetLabel(); }

// ---- field kinds -------------------------------------------------------------

// How a field of each type is held in the record class and moved through
// the record buffer.
struct FieldKind {
    std::string type;         // the member's C++ type
    std::string initializer;  // "= 0", "= Tavoren::TavString::String(20)", "{}"
    std::string accessor;     // CGroupBuffer's Set/Get suffix
    bool needsFill = false;   // arrays of it are filled from one element
};

// Gives the texts from which the member declarations and buffer calls are put together. The
// initializer comes in three shapes, " = value", "{arguments}" or nothing, and Filled tells the
// first two apart by their start. GROUP has no entry: the callers deal with groups before they
// ask.
FieldKind KindOf(FieldType type, const FieldDeclaration& field) {
    const std::string length = Number(field.GetLength());
    switch (type) {
        case FieldType::BYTE:
            return {"std::uint8_t", " = 0", "System_Byte"};
        case FieldType::SBYTE:
            return {"std::int8_t", " = 0", "SByte"};
        case FieldType::SHORT:
            return {"std::int16_t", " = 0", "System_Int16"};
        case FieldType::USHORT:
            return {"std::uint16_t", " = 0", "System_UInt16"};
        case FieldType::LONG:
            return {"std::int32_t", " = 0", "System_Int32"};
        case FieldType::ULONG:
            return {"std::uint32_t", " = 0", "System_UInt32"};
        case FieldType::SREAL:
            return {"float", " = 0", "System_Single"};
        case FieldType::REAL:
            return {"double", " = 0", "System_Double"};
        // Both BFLOAT types are held as double; the accessor alone keeps their stored forms apart.
        case FieldType::BFLOAT4:
            return {"double", " = 0", "Tavoren_BFloat4"};
        case FieldType::BFLOAT8:
            return {"double", " = 0", "Tavoren_BFloat8"};
        case FieldType::DECIMAL:
        case FieldType::PDECIMAL:
            // The two decimal types share one member type and differ in the accessor. With 7
            // digits and a precision of 2 the initializer is "{7, 2, std::int64_t{0}}", which
            // follows the member name directly.
            return {"Tavoren::TavDecimal",
                    "{" + Number(field.Digits()) + ", " + Number(field.GetPrecision()) +
                        ", std::int64_t{0}}",
                    type == FieldType::DECIMAL ? "Tavoren_TavDecimal" : "Tavoren_PDecimal", true};
        case FieldType::STRING:
            return {"Tavoren::TavString", " = Tavoren::TavString::String(" + length + ")",
                    "Tavoren_TavString", true};
        case FieldType::CSTRING:
            return {"Tavoren::TavString", " = Tavoren::TavString::CString(" + length + ")",
                    "Tavoren_CString", true};
        case FieldType::PSTRING:
            return {"Tavoren::TavString", " = Tavoren::TavString::PString(" + length + ")",
                    "Tavoren_PString", true};
        case FieldType::DATE:
            return {"Tavoren::TavDate", "", "Tavoren_TavDate"};
        case FieldType::TIME:
            return {"Tavoren::TavTime", "", "Tavoren_TavTime"};
        case FieldType::DATE_TIME:
            return {"Tavoren::DateTime", "", "System_DateTime"};
        default:
            throw std::logic_error("field " + LabelOf(field) + " has a type no class can hold");
    }
}

// The struct needs a name of its own because the member keeps the label: a group Address becomes
// struct AddressGroup with a member Address.
std::string StructName(const FieldDeclaration& group) { return LabelOf(group) + "Group"; }

// The element type with one std::array per dimension, outermost first.
std::string ArrayType(const std::string& element, const std::vector<std::int32_t>& dims) {
    std::string type = element;
    // Wrapping starts at the last dimension so that the first ends up outermost. For LONG with
    // dimensions 2 and 3 the type grows from std::array<std::int32_t, 3> to
    // std::array<std::array<std::int32_t, 3>, 2>, and the member is indexed in the declared order.
    for (auto dim = dims.rbegin(); dim != dims.rend(); ++dim) {
        type = "std::array<" + type + ", " + Number(*dim) + ">";
    }
    return type;
}

// A field without dimensions gives an empty list, which callers read as a single value.
std::vector<std::int32_t> Dims(const FieldDeclaration& field) {
    return field.GetDim().value_or(std::vector<std::int32_t>());
}

// ---- code writer -------------------------------------------------------------

class Code {
public:
    Code& Line(const std::string& text = {}) {
        // An empty line gets no indentation, so the output has no trailing blanks.
        if (!text.empty())
            m_text += std::string(static_cast<std::size_t>(m_indent) * 4, ' ') + text;
        m_text += '\n';
        return *this;
    }
    // "public:" and "private:" stand at the class's own indentation.
    Code& Access(const std::string& text) {
        // Needs at least one open block, since it steps back one level from the current
        // indentation.
        m_text += std::string(static_cast<std::size_t>(m_indent - 1) * 4, ' ') + text + '\n';
        return *this;
    }
    // Each Open needs a matching Close, or the lines after it stand at the wrong depth. The text
    // passed in must leave out the brace, which is added here.
    Code& Open(const std::string& text) {
        Line(text + " {");
        ++m_indent;
        return *this;
    }
    Code& Close(const std::string& tail = "}") {
        // The level drops before the tail is written, so the closing brace lines up with the line
        // that opened the block.
        --m_indent;
        return Line(tail);
    }
    std::string Text() const { return m_text; }

private:
    std::string m_text;
    int m_indent = 0;
};

// The loops over a field's elements and the element's offset expression.
class ElementLoop {
public:
    // Opens one generated for loop per dimension when constructed and closes them when destroyed,
    // so the caller keeps a named object alive while it writes the statement that belongs inside.
    // With dimensions 2 and 3, label Qty and an element of 4 bytes, the access is "Qty[i0][i1]"
    // and the offset "kQtyOffset + static_cast<std::int32_t>(i0 * 3 + i1) * 4". A field without
    // dimensions gets no loop and its plain constant as offset.
    ElementLoop(Code& code, const FieldPlacement& placed, const std::string& base) : m_code(code) {
        const std::vector<std::int32_t> dims = Dims(*placed.field);
        std::string index;
        m_access = LabelOf(*placed.field);
        for (std::size_t i = 0; i < dims.size(); ++i) {
            const std::string v = "i" + Number(static_cast<std::int64_t>(i));
            m_code.Open("for (std::size_t " + v + " = 0; " + v + " < " + Number(dims[i]) + "; ++" +
                        v + ")");
            m_access += "[" + v + "]";
            if (index.empty()) {
                index = v;
            } else {
                // A space shows that the index is already a sum, which needs parentheses before it
                // is multiplied. A third dimension of 4 turns "i0 * 3 + i1" into "(i0 * 3 + i1) *
                // 4 + i2"; without them only i1 would be scaled.
                const bool compound = index.find(' ') != std::string::npos;
                index =
                    (compound ? "(" + index + ")" : index) + " * " + Number(dims[i]) + " + " + v;
            }
        }
        m_depth = dims.size();
        // `base` is empty in a record and "at + " in a group struct, whose constants count from
        // the start of one element.
        const std::string offset = base + "k" + LabelOf(*placed.field) + "Offset";
        m_offset = index.empty() ? offset
                                 : offset + " + static_cast<std::int32_t>(" + index + ") * " +
                                       Number(placed.elementSize);
    }
    ~ElementLoop() {
        // Writes to the Code object it refers to, which must therefore outlive the loop.
        for (std::size_t i = 0; i < m_depth; ++i) m_code.Close();
    }
    const std::string& Access() const { return m_access; }
    const std::string& Offset() const { return m_offset; }

private:
    Code& m_code;
    std::string m_access;
    std::string m_offset;
    std::size_t m_depth = 0;
};

// ---- record and group classes ------------------------------------------------

class RecordWriter {
public:
    // Keeps references only, so the file, the layout and the overlays must outlive the writer.
    RecordWriter(const FileDeclaration& file, const RecordLayout& layout,
                 const std::vector<Overlay>& overlays)
        : m_file(file), m_layout(layout), m_overlays(overlays) {}

    // The declarations inside a record or group class: offsets, nested
    // group structs, members.
    void Members(Code& h, const std::vector<FieldPlacement>& fields, std::int32_t size,
                 bool record) const {
        h.Line(record ? "// Offsets from the start of the record."
                      : "// Offsets from the start of one element of the group.");
        for (const FieldPlacement& p : fields) {
            h.Line("static constexpr std::int32_t k" + LabelOf(*p.field) +
                   "Offset = " + Number(p.offset) + ";");
        }
        // An OVER field has no placement of its own. Its constant is defined by the constant of
        // the field it covers, so it must come after the loop above, and it follows that field
        // when the layout changes.
        if (record) {
            for (const Overlay& o : m_overlays) {
                h.Line("static constexpr std::int32_t k" + o.label + "Offset = k" + TargetLabel(o) +
                       "Offset;  // OVER " + TargetLabel(o));
            }
        }
        h.Line("static constexpr std::int32_t kSize = " + Number(size) + ";");
        // Nested structs are written before the members below, because a member declaration names
        // the struct as its type.
        for (const FieldPlacement& p : fields) {
            if (p.field->GetType() != FieldType::GROUP) continue;
            h.Line();
            h.Open("struct " + StructName(*p.field));
            // Recurses for the struct's own constants, inner groups and members. The size passed
            // is that of one element, so kSize of a group struct does not include the group's
            // dimensions.
            Members(h, p.members, p.elementSize, false);
            h.Line();
            // A group struct takes the position of its element as `at`, since one struct type
            // serves all elements of a dimensioned group.
            h.Line("void Store(Tavoren::CGroupBuffer& buf, std::int32_t at) const;");
            h.Line("void Retrieve(Tavoren::CGroupBuffer& buf, std::int32_t at);");
            h.Close("};");
        }
        h.Line();
        if (record) {
            h.Line("explicit " + RecordClassName(Label()) + "(Tavoren::CFile* file = nullptr);");
            h.Line(RecordClassName(Label()) + "(const " + RecordClassName(Label()) +
                   "& other) = default;");
            h.Line();
        }
        for (const FieldPlacement& p : fields) h.Line(MemberDeclaration(p));
        // OVER fields become real members with storage of their own; the sharing of bytes exists
        // in the record buffer alone.
        if (record) {
            for (const Overlay& o : m_overlays) h.Line(OverlayDeclaration(o));
        }
    }

    // Store and Retrieve of the record (`prefix` "") or of a group struct
    // (`prefix` its qualified name), and those of its nested groups.
    void Bodies(Code& c, const std::vector<FieldPlacement>& fields, const std::string& prefix,
                bool record) const {
        const std::string cls = RecordClassName(Label());
        const std::string base = record ? "" : "at + ";
        c.Open(record ? "void " + cls + "::__TAV___Store(Tavoren::CGroupBuffer& buf) const"
                      : "void " + prefix +
                            "::Store(Tavoren::CGroupBuffer& buf, std::int32_t at) const");
        // The OVER members are left out of Store. The bytes they share are written from the
        // declared field, so a value assigned to an OVER member does not reach the buffer.
        for (const FieldPlacement& p : fields) StoreField(c, p, base);
        c.Close();
        c.Line();
        c.Open(record
                   ? "void " + cls + "::__TAV___Retrieve(Tavoren::CGroupBuffer& buf)"
                   : "void " + prefix + "::Retrieve(Tavoren::CGroupBuffer& buf, std::int32_t at)");
        for (const FieldPlacement& p : fields) RetrieveField(c, p, base);
        if (record && !m_overlays.empty()) {
            c.Line("// The OVER fields last: they read bytes the fields above own.");
            // Each overlay is decoded from the buffer again, not converted from the member that
            // covers the same bytes.
            for (const Overlay& o : m_overlays) RetrieveOverlay(c, o);
        }
        c.Close();
        c.Line();
        // Bodies of nested groups follow their parent's, each under its fully qualified name. A
        // group Phones inside a group Address of file Customer gives
        // CustomerRecord::AddressGroup::PhonesGroup, which is the nesting that Members declared.
        for (const FieldPlacement& p : fields) {
            if (p.field->GetType() != FieldType::GROUP) continue;
            Bodies(c, p.members, (prefix.empty() ? cls : prefix) + "::" + StructName(*p.field),
                   false);
        }
    }

    bool NeedsSByte() const { return Uses(m_layout.Fields(), FieldType::SBYTE); }
    // Tells FileHeader whether the record class has to carry the Filled template that the member
    // initializers call.
    bool NeedsFill() const { return NeedsFill(m_layout.Fields()); }

private:
    std::string Label() const { return *m_file.GetLabel(); }

    // The label comes from the declared field and not from `o.over`, so its spelling is the one
    // used in that field's constant.
    std::string TargetLabel(const Overlay& o) const { return LabelOf(m_file.FieldByLabel(o.over)); }

    std::string MemberDeclaration(const FieldPlacement& p) const {
        const FieldDeclaration& f = *p.field;
        const std::vector<std::int32_t> dims = Dims(f);
        // Groups are handled before KindOf, which throws for them. The braces value-initialize the
        // struct or the array of structs, and the members' own initializers then apply: a group
        // Lines with dimension 10 becomes "std::array<LinesGroup, 10> Lines{};".
        if (f.GetType() == FieldType::GROUP) {
            return ArrayType(StructName(f), dims) + " " + LabelOf(f) + "{};";
        }
        const FieldKind kind = KindOf(f.GetType(), f);
        if (dims.empty()) return kind.type + " " + LabelOf(f) + kind.initializer + ";";
        return ArrayType(kind.type, dims) + " " + LabelOf(f) + Filled(kind, dims) + ";";
    }

    std::string OverlayDeclaration(const Overlay& o) const {
        // A temporary field carries the overlay's length, digits and precision to KindOf, so an
        // OVER member is declared by the same rules as an ordinary one. The digits have to be set
        // separately because the constructor call does not pass them.
        FieldDeclaration f(o.type, o.label, o.length, o.precision, 0);
        f.SetDigits(o.digits);
        const FieldKind kind = KindOf(o.type, f);
        if (o.dims.empty()) return kind.type + " " + o.label + kind.initializer + ";";
        return ArrayType(kind.type, o.dims) + " " + o.label + Filled(kind, o.dims) + ";";
    }

    // An array whose element needs its declared size is filled from one.
    static std::string Filled(const FieldKind& kind, const std::vector<std::int32_t>& dims) {
        if (!kind.needsFill) return "{}";
        // The value must be an expression: " = value" loses its first three characters, and "{7,
        // 2, ...}" gets the type name in front. Wrapping from the last dimension outwards, a
        // STRING of 20 with dimensions 2 and 3 becomes
        // "Filled<2>(Filled<3>(Tavoren::TavString::String(20)))". Plain "{}" would leave the
        // elements without their declared size.
        std::string value = kind.initializer.rfind(" = ", 0) == 0 ? kind.initializer.substr(3)
                                                                  : kind.type + kind.initializer;
        for (auto dim = dims.rbegin(); dim != dims.rend(); ++dim) {
            value = "Filled<" + Number(*dim) + ">(" + value + ")";
        }
        return " = " + value;
    }

    void StoreField(Code& c, const FieldPlacement& p, const std::string& base) const {
        // The name matters: an unnamed object would be destroyed at once and close the generated
        // loops before the statement is written.
        const ElementLoop loop(c, p, base);
        if (p.field->GetType() == FieldType::GROUP) {
            // The offset expression becomes the `at` of the nested Store, to which the struct adds
            // its own constants.
            c.Line(loop.Access() + ".Store(buf, " + loop.Offset() + ");");
        } else if (p.field->GetType() == FieldType::SBYTE) {
            // The value goes through the unsigned byte accessor, so -1 is stored as 255.
            c.Line("buf.SetSystem_Byte(static_cast<std::uint8_t>(" + loop.Access() + "), " +
                   loop.Offset() + ");");
        } else {
            c.Line("buf.Set" + KindOf(p.field->GetType(), *p.field).accessor + "(" + loop.Access() +
                   ", " + loop.Offset() + ");");
        }
    }

    void RetrieveField(Code& c, const FieldPlacement& p, const std::string& base) const {
        // Builds the same loops and offset as StoreField, which keeps reading and writing of a
        // field on the same bytes.
        const ElementLoop loop(c, p, base);
        if (p.field->GetType() == FieldType::GROUP) {
            c.Line(loop.Access() + ".Retrieve(buf, " + loop.Offset() + ");");
        } else if (p.field->GetType() == FieldType::SBYTE) {
            c.Line(loop.Access() + " = GetSByte(buf, " + loop.Offset() + ");");
        } else {
            c.Line("buf.Get" + KindOf(p.field->GetType(), *p.field).accessor + "(" + loop.Access() +
                   ", " + loop.Offset() + ");");
        }
    }

    void RetrieveOverlay(Code& c, const Overlay& o) const {
        // Builds a stand-alone placement so that RetrieveField can treat the overlay like a
        // declared field. The dimensions must be set first, because ElementLoop reads them from
        // the field. The offset in the placement is not filled in, as the generated code goes by
        // the constant's name, and the digits are not needed to choose an accessor.
        FieldDeclaration f(o.type, o.label, o.length, o.precision, 0);
        f.SetDims(o.dims);
        FieldPlacement p;
        // The placement holds a pointer to the local field, so it must not be kept beyond this
        // call.
        p.field = &f;
        p.elementSize = ElementSize(o.type, o.length);
        RetrieveField(c, p, "");
    }

    static bool Uses(const std::vector<FieldPlacement>& fields, FieldType type) {
        // Looks inside groups as well, since a type used only by a nested member still counts.
        for (const FieldPlacement& p : fields) {
            if (p.field->GetType() == type || Uses(p.members, type)) return true;
        }
        return false;
    }
    bool NeedsFill(const std::vector<FieldPlacement>& fields) const {
        for (const FieldPlacement& p : fields) {
            // Members of a group come first, because the next line skips the group itself. A group
            // is initialized with braces and a field without dimensions by its own initializer, so
            // neither calls Filled.
            if (NeedsFill(p.members)) return true;
            if (p.field->GetType() == FieldType::GROUP || Dims(*p.field).empty()) continue;
            if (KindOf(p.field->GetType(), *p.field).needsFill) return true;
        }
        for (const Overlay& o : m_overlays) {
            // These are the types KindOf marks with needsFill. A further type marked there has to
            // be added here too, or an OVER array of it would call Filled in a class that lacks
            // it.
            if (!o.dims.empty() && (o.type == FieldType::STRING || o.type == FieldType::CSTRING ||
                                    o.type == FieldType::PSTRING || o.type == FieldType::DECIMAL ||
                                    o.type == FieldType::PDECIMAL)) {
                return true;
            }
        }
        return false;
    }

    const FileDeclaration& m_file;
    const RecordLayout& m_layout;
    const std::vector<Overlay>& m_overlays;
};

// ---- the builder calls that declare a file again at run time -----------------

const FieldDeclaration* FieldByNumber(const FieldDeclaration& group, std::int32_t number) {
    // Searches depth first, a member before its own members, and gives nullptr when the number
    // does not occur.
    for (const auto& member : group.Members()) {
        if (member->Number() == number) return member.get();
        if (const FieldDeclaration* inner = FieldByNumber(*member, number)) return inner;
    }
    return nullptr;
}

// Turns field numbers into a braced list of quoted labels. With `descending` a label gets its
// direction in front, so a second entry of true yields {"+Name", "-Date"}; without it the labels
// stand alone. `descending` must be at least as long as `numbers`, and an empty list gives "{}".
std::string LabelList(const FileDeclaration& file, const std::vector<std::int32_t>& numbers,
                      const std::vector<bool>* descending) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string sign = descending ? ((*descending)[i] ? "-" : "+") : "";
        // The result is dereferenced unchecked, so the numbers must belong to this file's record.
        // Fields inside groups are found as well.
        list += (i == 0 ? "" : ", ") +
                Quoted(sign + LabelOf(*FieldByNumber(file.Record(), numbers[i])));
    }
    return "{" + list + "}";
}

// The FileDeclaration member that declares a field of the type.
std::string BuilderName(FieldType type) {
    switch (type) {
        case FieldType::BYTE:
            return "Byte";
        case FieldType::SBYTE:
            return "SByte";
        case FieldType::SHORT:
            return "Short";
        case FieldType::USHORT:
            return "UShort";
        case FieldType::LONG:
            return "Long";
        case FieldType::ULONG:
            return "ULong";
        case FieldType::SREAL:
            return "SReal";
        case FieldType::REAL:
            return "Real";
        case FieldType::BFLOAT4:
            return "BFloat4";
        case FieldType::BFLOAT8:
            return "BFloat8";
        case FieldType::DATE:
            return "Date";
        case FieldType::TIME:
            return "Time";
        case FieldType::DATE_TIME:
            return "DateTime";
        case FieldType::STRING:
            return "String";
        case FieldType::CSTRING:
            return "CString";
        case FieldType::PSTRING:
            return "PString";
        default:
            // Reached by GROUP and the two decimal types, whose calls DeclareFields writes itself,
            // and by types outside the list.
            throw std::logic_error("no builder declares a field of type " +
                                   Number(static_cast<std::int32_t>(type)));
    }
}

// Writes one statement per field, in declaration order, so the run-time declaration lists the same
// fields in the same sequence. A decimal with 7 digits, precision 2 and dimension 12 gives
// d.Decimal("Price", 7, 2).Dim({12}); and the other attributes are chained on in the same way when
// they are present.
void DeclareFields(Code& c, const FieldDeclaration& group) {
    for (const auto& member : group.Members()) {
        const FieldDeclaration& f = *member;
        std::string call;
        switch (f.GetType()) {
            case FieldType::GROUP:
                call = "d.Group(" + Quoted(LabelOf(f)) + ")";
                break;
            case FieldType::DECIMAL:
            case FieldType::PDECIMAL:
                call =
                    std::string(f.GetType() == FieldType::DECIMAL ? "d.Decimal(" : "d.PDecimal(") +
                    Quoted(LabelOf(f)) + ", " + Number(f.Digits()) + ", " +
                    Number(f.GetPrecision()) + ")";
                break;
            case FieldType::STRING:
            case FieldType::CSTRING:
            case FieldType::PSTRING:
                call = "d." + BuilderName(f.GetType()) + "(" + Quoted(LabelOf(f)) + ", " +
                       Number(f.GetLength()) + ")";
                break;
            default:
                call = "d." + BuilderName(f.GetType()) + "(" + Quoted(LabelOf(f)) + ")";
                break;
        }
        if (const auto dims = f.GetDim()) {
            std::string list;
            for (const std::int32_t dim : *dims) list += (list.empty() ? "" : ", ") + Number(dim);
            call += ".Dim({" + list + "})";
        }
        if (const auto picture = f.GetPict()) call += ".Picture(" + Quoted(*picture) + ")";
        if (const auto name = f.GetName()) call += ".ExternalName(" + Quoted(*name) + ")";
        c.Line(call + ";");
        if (f.GetType() == FieldType::GROUP) {
            // Members are declared between the Group call and its End. Without the End the fields
            // that follow would still be declared inside the group.
            DeclareFields(c, f);
            c.Line("d.End();");
        }
    }
}

// Writes the keys, then the memos and blobs, in their declared order. A key on two fields that
// allows duplicates becomes d.Key("ByName", {"+Name", "-Date"}).Dup();
void DeclareKeys(Code& c, const FileDeclaration& file) {
    for (const auto& key : file.Keys()) {
        std::string call =
            std::string(key->IsIndex() ? "d.Index(" : "d.Key(") + Quoted(*key->GetLabel());
        // An index without a field list is declared by its label alone.
        if (const auto fields = key->GetFields()) {
            // Dereferenced unchecked: a key that has fields must also have a direction for each.
            const std::vector<bool> descending = *key->GetSortOrderDesc();
            call += ", " + LabelList(file, *fields, &descending);
        }
        call += ")";
        if (key->IsPrimary()) call += ".Primary()";
        if (key->IsDup()) call += ".Dup()";
        if (key->IsOpt()) call += ".Opt()";
        if (key->IsSortNoCase()) call += ".NoCase()";
        if (const auto name = key->GetName()) call += ".ExternalName(" + Quoted(*name) + ")";
        c.Line(call + ";");
    }
    for (const auto& memo : file.Memos()) {
        std::string call =
            std::string(memo->IsMemo() ? "d.Memo(" : "d.Blob(") + Quoted(*memo->GetLabel());
        // A negative length means there is none to pass, while zero is written out.
        if (memo->GetLength() >= 0) call += ", " + Number(memo->GetLength());
        call += ")";
        if (memo->IsBinary()) call += ".Binary()";
        if (const auto name = memo->GetName()) call += ".ExternalName(" + Quoted(*name) + ")";
        c.Line(call + ";");
    }
}

// ---- file classes ------------------------------------------------------------

std::string Banner(const GeneratorOptions& options, const std::string& what) {
    // The text ends in a line feed and Line adds another, so a caller that passes it on unchanged
    // gets an empty line after the banner.
    return "// Generated by `tavoren gen` from " + options.sourceName + ": " + what +
           ".\n// Edit the declaration, not this file.\n";
}

std::string Attributes(const FileDeclaration& file) {
    // The driver name is dereferenced, so the file must have one. The other parts appear only when
    // declared, for example "prefix CUS, driver MEMORY, CREATE"; the prefix goes in front, the
    // rest is appended.
    std::string text = "driver " + *file.GetDriverName();
    if (const auto prefix = file.GetPre()) text = "prefix " + *prefix + ", " + text;
    if (const auto name = file.GetName()) text += ", NAME " + *name;
    if (file.IsCreate()) text += ", CREATE";
    if (file.IsReclaim()) text += ", RECLAIM";
    if (file.IsEncrypt()) text += ", ENCRYPT";
    if (file.IsThread()) text += ", THREAD";
    if (file.IsOem()) text += ", OEM";
    return text;
}

bool HasArrays(const std::vector<FieldPlacement>& fields) {
    // A group without dimensions may still hold members that have them.
    for (const FieldPlacement& p : fields) {
        if (p.field->GetDim() || HasArrays(p.members)) return true;
    }
    return false;
}

// Writes the header with the record class first, then the file class, which holds the record by
// value and so needs its full definition. The signatures here and the bodies in FileSource are
// separate texts: a change to one needs the same change in the other.
GeneratedFile FileHeader(const FileDeclaration& file, const RecordLayout& layout,
                         const std::vector<Overlay>& overlays, const GeneratorOptions& options) {
    const std::string label = *file.GetLabel();
    const std::string record = RecordClassName(label);
    const std::string cls = FileClassName(label);
    const RecordWriter writer(file, layout, overlays);
    bool arrays = HasArrays(layout.Fields());
    // An OVER field may be an array where no declared field is, and its member needs std::array as
    // well.
    for (const Overlay& o : overlays) arrays = arrays || !o.dims.empty();

    Code h;
    // Cuts the banner's last line feed so that the lines below continue the same comment block.
    h.Line(Banner(options, "file " + label).substr(0, Banner(options, "file " + label).size() - 1));
    h.Line("//");
    h.Line("//   " + Attributes(file) + "; a " + Number(layout.Size()) + "-byte record");
    h.Line("#pragma once");
    h.Line();
    if (arrays) h.Line("#include <array>");
    h.Line("#include <cstddef>");
    h.Line("#include <cstdint>");
    h.Line("#include <memory>");
    h.Line("#include <span>");
    h.Line("#include <string_view>");
    h.Line("#include <vector>");
    h.Line();
    for (const char* header :
         {"descriptors/FileDeclaration.h", "files/CBlob.h", "files/CFile.h", "files/CKey.h",
          "files/CMemo.h", "platform/DateTime.h", "platform/TavDate.h", "platform/TavDecimal.h",
          "platform/TavString.h", "platform/TavTime.h", "record/CGroup.h",
          "record/CGroupBuffer.h"}) {
        h.Line(std::string("#include \"") + header + "\"");
    }
    h.Line();
    h.Line("namespace " + options.nameSpace + " {");
    h.Line();
    h.Open("class " + record + " : public Tavoren::CGroup");
    h.Access("public:");
    // The offsets, nested structs and members are public, so the file's source and a program can
    // reach them directly.
    writer.Members(h, layout.Fields(), layout.Size(), true);
    h.Line();
    h.Line("void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;");
    h.Line("void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;");
    h.Line("std::int32_t __TAV___GetSize() const override { return kSize; }");
    h.Open("std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override");
    h.Line("return CloneAs<" + record + ">();");
    h.Close();
    h.Line("void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;");
    h.Line("Tavoren::CFile* __TAV____GetFile() const override { return m_file; }");
    h.Line();
    h.Access("private:");
    // The template can stand after the members that call it, because default member initializers
    // are compiled as if the class were complete, including those of the nested structs. It is
    // static since it runs while the object is still being built.
    if (writer.NeedsFill()) {
        h.Line("// Arrays of sized texts and decimals start as copies of one element.");
        h.Line("template <std::size_t N, typename T>");
        h.Open("static std::array<T, N> Filled(const T& element)");
        h.Line("std::array<T, N> elements;");
        h.Line("elements.fill(element);");
        h.Line("return elements;");
        h.Close();
        h.Line();
    }
    // A plain pointer to the file the record belongs to; the generated class does not delete it.
    // It is null for a record constructed without a file.
    h.Line("Tavoren::CFile* m_file;");
    h.Close("};");
    h.Line();
    h.Open("class " + cls + " : public Tavoren::CFile");
    h.Access("public:");
    h.Line("// The declaration, with another driver when `driver` is not empty (the");
    h.Line("// record, keys and memos stay the same).");
    h.Line("static TavorenCompilerFile::FileDeclaration Declare(std::string_view driver = {});");
    h.Line("// The descriptor of the declaration as it stands, written once.");
    h.Line("static const std::vector<std::uint8_t>& Descriptor();");
    h.Line();
    h.Line("// The declared descriptor, NAME and OWNER.");
    h.Line(cls + "();");
    h.Line("// The declared descriptor with texts of the program's own, borrowed; any");
    h.Line("// may be null.");
    h.Line(cls + "(const Tavoren::TavString* name, const Tavoren::TavString* owner,");
    h.Line("    const Tavoren::TavString* driverString = nullptr);");
    h.Line("// Another descriptor of this record, such as Declare(\"MEMORY\").Blob(); the");
    h.Line("// texts are borrowed and any may be null. Throws std::logic_error when the");
    h.Line("// descriptor's record length is not the one this class stores.");
    h.Line(cls + "(std::span<const std::uint8_t> descriptor, const Tavoren::TavString* name,");
    h.Line(
        "    const Tavoren::TavString* owner, const Tavoren::TavString* driverString = nullptr);");
    h.Line();
    // The record gets the address of its file object while that object is still under
    // construction, and its constructor just stores the pointer.
    h.Line(record + " Record{this};");
    for (const auto& key : file.Keys()) {
        // A dynamic index gets its components at run time and no key object.
        if (!key->GetFields()) continue;
        // The key object is tied to the declaration by its id, and its member name is the label,
        // which is also how a generated view refers to it.
        h.Line("Tavoren::CKey " + *key->GetLabel() + "{" + Number(key->GetId()) + ", *this};");
    }
    for (const auto& memo : file.Memos()) {
        h.Line(std::string(memo->IsMemo() ? "Tavoren::CMemo " : "Tavoren::CBlob ") +
               *memo->GetLabel() + "{" + Number(memo->Id()) + ", *this};");
    }
    h.Line();
    h.Line(
        "void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); "
        "}");
    h.Open("void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override");
    h.Line("Record.__TAV___Retrieve(buffer);");
    h.Close();
    h.Line("Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }");
    h.Close("};");
    h.Line();
    h.Line("}  // namespace " + options.nameSpace);
    return {cls + ".h", h.Text()};
}

void CopyMembers(Code& c, const std::vector<FieldPlacement>& fields,
                 const std::vector<Overlay>& overlays) {
    // Groups and arrays are copied by a single assignment. The file pointer is not copied, so the
    // target record stays with its own file.
    for (const FieldPlacement& p : fields) {
        const std::string label = LabelOf(*p.field);
        c.Line(label + " = other." + label + ";");
    }
    // OVER members need copying too, as they have their own storage and would otherwise keep old
    // values.
    for (const Overlay& o : overlays) c.Line(o.label + " = other." + o.label + ";");
}

// Writes the bodies for what FileHeader declares, and Declare, which repeats the declaration as
// builder calls. At run time the descriptor comes from those calls, while the record's offsets
// were fixed at generation; the last constructor compares the record lengths of the two.
GeneratedFile FileSource(const FileDeclaration& file, const RecordLayout& layout,
                         const std::vector<Overlay>& overlays, const GeneratorOptions& options) {
    const std::string label = *file.GetLabel();
    const std::string record = RecordClassName(label);
    const std::string cls = FileClassName(label);
    const RecordWriter writer(file, layout, overlays);

    Code c;
    c.Line(Banner(options, "file " + label));
    c.Line("#include \"" + cls + ".h\"");
    c.Line();
    c.Line("#include <stdexcept>");
    c.Line("#include <string>");
    c.Line();
    c.Line("namespace " + options.nameSpace + " {");
    c.Line();
    c.Line("namespace {");
    c.Line();
    if (writer.NeedsSByte()) {
        c.Line("// An SBYTE is stored as the byte of its two's complement.");
        c.Open("std::int8_t GetSByte(const Tavoren::CGroupBuffer& buf, std::int32_t at)");
        c.Line("std::uint8_t byte = 0;");
        c.Line("buf.GetSystem_Byte(byte, at);");
        c.Line("return static_cast<std::int8_t>(byte);");
        c.Close();
        c.Line();
    }
    // The text is a static inside the function, so the returned pointer stays valid after the call
    // and the text is built on first use. A file without NAME gives a null pointer, which the
    // constructor passes on.
    c.Open("const Tavoren::TavString* DeclaredName()");
    if (const auto name = file.GetName()) {
        c.Line("static const Tavoren::TavString name(" + Quoted(*name) + ");");
        c.Line("return &name;");
    } else {
        c.Line("return nullptr;");
    }
    c.Close();
    c.Line();
    c.Open("const Tavoren::TavString* DeclaredOwner()");
    if (const auto owner = file.GetOwner()) {
        c.Line("static const Tavoren::TavString owner(" + Quoted(*owner) + ");");
        c.Line("return &owner;");
    } else {
        c.Line("return nullptr;");
    }
    c.Close();
    c.Line();
    c.Line("}  // namespace");
    c.Line();
    const auto prefix = file.GetPre();
    // With a prefix the base class is constructed from it; without one its default constructor
    // runs.
    c.Line(record + "::" + record + "(Tavoren::CFile* file)" +
           (prefix ? " : Tavoren::CGroup(" + Quoted(*prefix) + "), m_file(file) {}"
                   : " : m_file(file) {}"));
    c.Line();
    writer.Bodies(c, layout.Fields(), "", true);
    c.Open("void " + record + "::___TAV_CopyFrom(const Tavoren::CGroup& grp)");
    // The cast is unchecked, so the generated method requires `grp` to be a record of this same
    // class.
    c.Line("const auto& other = static_cast<const " + record + "&>(grp);");
    CopyMembers(c, layout.Fields(), overlays);
    c.Close();
    c.Line();
    c.Open("TavorenCompilerFile::FileDeclaration " + cls + "::Declare(std::string_view driver)");
    c.Line("TavorenCompilerFile::FileDeclaration d(" + Quoted(label) + ");");
    // An empty argument stands for the declared driver, so Declare() and Declare("MEMORY") differ
    // in this one call.
    c.Line("d.Driver(driver.empty() ? std::string_view(" + Quoted(*file.GetDriverName()) +
           ") : driver);");
    if (prefix) c.Line("d.Prefix(" + Quoted(*prefix) + ");");
    if (const auto name = file.GetName()) c.Line("d.Name(" + Quoted(*name) + ");");
    if (const auto owner = file.GetOwner()) c.Line("d.Owner(" + Quoted(*owner) + ");");
    // Inside this block `options` is the driver string and hides the GeneratorOptions parameter of
    // the function.
    if (const auto options = file.GetDriverString()) {
        c.Line("d.DriverString(" + Quoted(*options) + ");");
    }
    if (file.IsCreate()) c.Line("d.Create();");
    if (file.IsReclaim()) c.Line("d.Reclaim();");
    if (file.IsEncrypt()) c.Line("d.Encrypt();");
    if (file.IsBindable()) c.Line("d.Bindable();");
    if (file.IsThread()) c.Line("d.Thread();");
    if (file.IsOem()) c.Line("d.Oem();");
    // Fields come before keys because the key calls name their components by label.
    DeclareFields(c, file.Record());
    DeclareKeys(c, file);
    c.Line("return d;");
    c.Close();
    c.Line();
    c.Open("const std::vector<std::uint8_t>& " + cls + "::Descriptor()");
    // Built on the first call and shared afterwards; initialization of a local static happens once
    // even when several threads arrive together.
    c.Line("static const std::vector<std::uint8_t> blob = Declare().Blob();");
    c.Line("return blob;");
    c.Close();
    c.Line();
    // The constructors without a descriptor delegate to the one that takes it, so the length check
    // is written in one place and applies to them too.
    c.Line(cls + "::" + cls + "() : " + cls + "(Descriptor(), DeclaredName(), DeclaredOwner()) {}");
    c.Line();
    c.Line(cls + "::" + cls + "(const Tavoren::TavString* name, const Tavoren::TavString* owner,");
    c.Line("    const Tavoren::TavString* driverString)");
    c.Line("    : " + cls + "(Descriptor(), name, owner, driverString) {}");
    c.Line();
    c.Line(cls + "::" + cls +
           "(std::span<const std::uint8_t> descriptor, const Tavoren::TavString* name,");
    c.Line("    const Tavoren::TavString* owner, const Tavoren::TavString* driverString)");
    c.Open("    : Tavoren::CFile(descriptor, name, owner, driverString)");
    c.Line("const TavFile* native = GetTavFile();");
    // Catches a descriptor whose records differ in length from what Store and Retrieve handle. If
    // the class stores 120 bytes and the descriptor says 118, construction throws; a missing
    // native structure counts as a mismatch and is reported as 0. Equal lengths pass even if the
    // fields differ.
    c.Open("if (native == nullptr || native->nRecLen != " + record + "::kSize)");
    c.Line("throw std::logic_error(\"" + cls + " stores a " + Number(layout.Size()) +
           "-byte record; the descriptor it was given has \" +");
    c.Line("    std::to_string(native == nullptr ? 0 : native->nRecLen));");
    c.Close();
    c.Close();
    c.Line();
    c.Line("}  // namespace " + options.nameSpace);
    return {cls + ".cpp", c.Text()};
}

// ---- view classes --------------------------------------------------------------

// The files a view reads, each declared once in its descriptor function.
struct ViewFiles {
    std::vector<const FileDeclaration*> files;

    // Gives the variable name of a file and numbers it on first request. A new file is appended
    // and the repeated call then finds it, so the recursion ends after one step. Comparison is by
    // address: a file that is joined twice keeps one name, such as file2, and one declaration.
    std::string Variable(const FileDeclaration& file) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i] == &file) return "file" + Number(static_cast<std::int64_t>(i + 1));
        }
        files.push_back(&file);
        return Variable(file);
    }
};

std::string ProjectCall(const TavorenCompilerFile::IASTViewProject* proj,
                        const FileDeclaration& file) {
    // Without a projection, or without a field list in it, nothing is appended and the caller can
    // chain the result unconditionally.
    if (proj == nullptr) return {};
    const auto fields = proj->GetFields();
    if (!fields) return {};
    return ".Project(" + LabelList(file, *fields, nullptr) + ")";
}

// Writes the joins below one file and recurses for those nested in them. `outer` is the file the
// joins hang from, and `files` collects the files met on the way, which ViewFilesOf declares
// afterwards.
void DeclareJoins(Code& c, const std::vector<const IASTViewJoin*>& joins,
                  const FileDeclaration& outer, ViewFiles& files) {
    for (const IASTViewJoin* join : joins) {
        // The cast is unchecked and relies on the view having been put together from
        // JoinDeclaration objects.
        const auto& declared = static_cast<const TavorenCompilerFile::JoinDeclaration&>(*join);
        const FileDeclaration& file = declared.File();
        std::string call;
        if (const auto* key = join->GetKey()) {
            // The key belongs to the joined file, but the fields that supply its values belong to
            // the outer one, so their numbers are looked up there. The projection further down
            // uses the joined file.
            call = "v.JoinKey(" + files.Variable(file) + ", " + Quoted(*key->GetLabel()) + ", " +
                   LabelList(outer, *join->GetFields(), nullptr) + ")";
        } else {
            // A join without a key must have an expression, which is dereferenced here.
            call = "v.JoinFile(" + files.Variable(file) + ", " + Quoted(*join->GetExpr()) + ")";
        }
        if (join->IsInner()) call += ".Inner()";
        call += ProjectCall(join->GetProj(), file);
        c.Line(call + ";");
        // The joined file becomes the outer file of its nested joins. They are written before End,
        // which places them inside this join.
        if (const auto nested = join->GetJoins()) DeclareJoins(c, *nested, file, files);
        c.Line("v.End();");
    }
}

// Produces header and source of one view class. The constructor takes a file object per component
// and passes on the key or file each component needs; the descriptor function rebuilds the view
// from the Declare functions of the files.
std::vector<GeneratedFile> ViewFilesOf(const ViewDeclaration& view,
                                       const GeneratorOptions& options) {
    const std::string cls = ViewClassName(view.Label());
    // Unchecked cast: the primary file of the view must be a FileDeclaration.
    const auto& primary = *static_cast<const FileDeclaration*>(view.GetPrimary());

    // The constructor takes one file object per component.
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    std::vector<std::string> includes;
    for (std::size_t i = 0; i < view.Components().size(); ++i) {
        const auto& component = view.Components()[i];
        const std::string label = *component.file->GetLabel();
        std::string name = FileClassName(label);
        // The parameter name is the class name with a small first letter and the component's
        // position. Two components on the Customer file, first and third, become customerFile1 and
        // customerFile3, so the names stay distinct.
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        name += Number(static_cast<std::int64_t>(i + 1));
        parameters.push_back(FileClassName(label) + "& " + name);
        // A component read through a key hands over the address of the file object's key member,
        // and one without a key the file object itself.
        arguments.push_back(component.key ? "&" + name + "." + *component.key->GetLabel()
                                          : "&" + name);
        const std::string include = "#include \"" + FileClassName(label) + ".h\"";
        // A file that occurs in several components is included once.
        if (std::find(includes.begin(), includes.end(), include) == includes.end()) {
            includes.push_back(include);
        }
    }
    std::string parameterList;
    std::string argumentList;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        parameterList += (i == 0 ? "" : ", ") + parameters[i];
        argumentList += (i == 0 ? "" : ", ") + arguments[i];
    }

    Code h;
    h.Line(Banner(options, "view " + view.Label()));
    h.Line("#pragma once");
    h.Line();
    h.Line("#include <cstdint>");
    h.Line("#include <vector>");
    h.Line();
    for (const std::string& include : includes) h.Line(include);
    h.Line("#include \"views/CView.h\"");
    h.Line();
    h.Line("namespace " + options.nameSpace + " {");
    h.Line();
    h.Open("class " + cls + " : public Tavoren::CView");
    h.Access("public:");
    h.Line("static const std::vector<std::uint8_t>& Descriptor();");
    h.Line();
    h.Line("// The file objects of the view's components, in the descriptor's order.");
    // A constructor with one parameter is made explicit so that a file object does not convert to
    // a view by itself.
    h.Line((parameters.size() == 1 ? "explicit " : "") + cls + "(" + parameterList + ");");
    h.Close("};");
    h.Line();
    h.Line("}  // namespace " + options.nameSpace);

    Code c;
    ViewFiles files;
    c.Line(Banner(options, "view " + view.Label()));
    c.Line("#include \"" + cls + ".h\"");
    c.Line();
    c.Line("#include \"descriptors/ViewDeclaration.h\"");
    c.Line();
    c.Line("namespace " + options.nameSpace + " {");
    c.Line();
    c.Open("const std::vector<std::uint8_t>& " + cls + "::Descriptor()");
    c.Open("static const std::vector<std::uint8_t> blob = []");
    // The view's calls are written to a separate buffer first, because writing them is what finds
    // the files. Their declarations must stand ahead of the calls in the output, so the buffer is
    // added after them.
    Code body;
    // Asked for before the joins are walked, which makes the primary file file1.
    const std::string primaryVariable = files.Variable(primary);
    std::string head = "v";
    if (const auto filter = view.GetFilter()) head += ".Filter(" + Quoted(*filter) + ")";
    if (const auto order = view.GetOrder()) head += ".Order(" + Quoted(*order) + ")";
    head += ProjectCall(view.GetProj(), primary);
    // A bare "v" means there is no filter, order or projection, and then no statement is written.
    if (head != "v") body.Line(head + ";");
    if (const auto joins = view.GetJoins()) DeclareJoins(body, *joins, primary, files);
    // The files are declared before `v` and are therefore destroyed after it, so they last as long
    // as the view built on them.
    for (std::size_t i = 0; i < files.files.size(); ++i) {
        c.Line("const TavorenCompilerFile::FileDeclaration file" +
               Number(static_cast<std::int64_t>(i + 1)) + " = " +
               FileClassName(*files.files[i]->GetLabel()) + "::Declare();");
    }
    c.Line("TavorenCompilerFile::ViewDeclaration v(" + primaryVariable + ");");
    // The buffer is copied line by line so that its lines get the indentation of the function
    // body. This works because Quoted turns line breaks in filters and expressions into escapes,
    // so splitting does not cut through a literal.
    std::istringstream lines(body.Text());
    for (std::string line; std::getline(lines, line);) c.Line(line);
    c.Line("return v.Blob();");
    // Closes the lambda and calls it at once, so the view is built a single time, when the static
    // is initialized.
    c.Close("}();");
    c.Line("return blob;");
    c.Close();
    c.Line();
    c.Line(cls + "::" + cls + "(" + parameterList + ")");
    c.Line("    : CView(Descriptor(), {" + argumentList + "}) {}");
    c.Line();
    c.Line("}  // namespace " + options.nameSpace);
    return {{cls + ".h", h.Text()}, {cls + ".cpp", c.Text()}};
}

// "A" or "A::B::C", each part an identifier.
void CheckNamespace(const std::string& nameSpace) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = nameSpace.find("::", start);
        // Without a further "::" the count is so large that substr takes the rest. For "A::B" the
        // parts are "A" from 0 and "B" from 3; "A::" ends in an empty part, which is checked like
        // the others.
        const std::string part = nameSpace.substr(start, end - start);
        if (const auto fault = IdentifierFault(part)) {
            throw std::invalid_argument("namespace '" + nameSpace + "': '" + part + "' " + *fault);
        }
        if (end == std::string::npos) return;
        start = end + 2;
    }
}

}  // namespace

// These names serve for the classes, the names of the generated files and the includes between
// them, so a changed suffix shows in all three places.
std::string FileClassName(const std::string& label) { return label + "File"; }
std::string RecordClassName(const std::string& label) { return label + "Record"; }
std::string ViewClassName(const std::string& label) { return label + "View"; }

// The namespace is checked before the first text is produced. A file gives its header, then its
// source, and the views follow in declaration order. An exception leaves the caller with no
// partial result.
std::vector<GeneratedFile> Generate(const DeclarationSet& set, const GeneratorOptions& options) {
    CheckNamespace(options.nameSpace);
    std::vector<GeneratedFile> generated;
    for (const auto& file : set.Files()) {
        const RecordLayout layout(*file);
        // Compares the layout with the file's own descriptor before offsets from it are written
        // into a class.
        layout.CheckAgainstDescriptor(*file);
        const auto& overlays = set.Overlays(*file);
        generated.push_back(FileHeader(*file, layout, overlays, options));
        generated.push_back(FileSource(*file, layout, overlays, options));
    }
    for (const auto& view : set.Views()) {
        // The temporary vector lives until the loop ends, so its texts can be moved out of it.
        for (GeneratedFile& f : ViewFilesOf(*view, options)) generated.push_back(std::move(f));
    }
    return generated;
}

void WriteGenerated(const std::vector<GeneratedFile>& files,
                    const std::filesystem::path& directory) {
    // Creates missing parent directories too; a directory that already exists is no error.
    std::filesystem::create_directories(directory);
    for (const GeneratedFile& file : files) {
        const std::filesystem::path path = directory / file.name;
        {
            // A file that already holds the same text is not rewritten, so its modification time
            // stays and a build that goes by times does not compile it again. If it cannot be
            // opened the stream has failed and the text is written. The block closes the reading
            // stream before the same path is opened for writing, and binary mode on both sides
            // makes the comparison exact.
            std::ifstream existing(path, std::ios::binary);
            std::ostringstream text;
            text << existing.rdbuf();
            if (existing && text.str() == file.text) continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.text;
        // Closed before the test, because buffered text may fail to reach the disk only at this
        // point. The exception stops the loop, and files written before it stay in place.
        out.close();
        if (!out) throw std::runtime_error(path.string() + " cannot be written");
    }
}

}  // namespace TavorenDeclarations
