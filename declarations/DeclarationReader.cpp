/*
 * Turns the TOML text of a declaration file into a DeclarationSet, or throws a DeclarationError at
 * the line of the first fault it meets. The text is parsed into a tree, then a Reader walks it,
 * files before views, wrapping tables in an Item that does typed reads and words the errors.
 * Labels pass through LabelScope to catch clashes, and look-ups and sizes are checked before the
 * declaration builders are called. Builder calls such as Dim or Primary carry no label, so their
 * order decides what they modify. A finished file or view is moved into the set's lists, where
 * later views find the files.
 */
#include "declarations/DeclarationReader.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/LibraryErrors.h"
#include "declarations/FieldTypeNames.h"
#include "declarations/Identifiers.h"
#include "declarations/RecordLayout.h"
#include "platform/TavDecimal.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDeclarations {

using TavorenCompilerFile::FieldDeclaration;
using TavorenCompilerFile::FieldType;
using TavorenCompilerFile::FileDeclaration;
using TavorenCompilerFile::ViewDeclaration;

namespace {

using Tavoren::LibraryErrors::kMaxRecordLength;

// The line where the node's text begins, as the parser recorded it. It is narrowed to the signed
// type DeclarationError takes.
std::int32_t LineOf(const toml::node& node) {
    return static_cast<std::int32_t>(node.source().begin.line);
}

std::string TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "true or false";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::table:
            return "a table";
        // Dates, times and date-times are separate node types in toml++ and share this one
        // wording.
        default:
            return "a date or time";
    }
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Compares upper-cased copies, so 'IdKey' and 'IDKEY' count as the same label.
bool SameLabel(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// One TOML table of the declaration and what it describes ("file Customer,
// key IdKey"), with typed reads that fail at the right line.
class Item {
public:
    // Source and table are kept by reference and must outlive the item; the description is the
    // item's own copy.
    Item(const std::string& source, const toml::table& table, std::string what)
        : m_source(source), m_table(table), m_what(std::move(what)) {}

    // Being noreturn lets the typed reads below end in a Fail call without a return value after
    // it.
    [[noreturn]] void Fail(const toml::node& at, std::string_view message) const {
        throw DeclarationError(m_source, LineOf(at), m_what + ": " + std::string(message));
    }
    // Points at the start of the item's own table. It serves faults such as a missing key, where
    // there is no node to point at.
    [[noreturn]] void Fail(std::string_view message) const { Fail(m_table, message); }

    const std::string& What() const { return m_what; }
    std::int32_t Line() const { return LineOf(m_table); }

    // Refuses keys the item does not know, so a misspelt one is not lost.
    void Allow(std::initializer_list<std::string_view> keys) const {
        // Stops at the first unknown key and reports the line of its value, with the list of
        // accepted keys in the message.
        for (const auto& [key, value] : m_table) {
            if (std::find(keys.begin(), keys.end(), key.str()) != keys.end()) continue;
            std::string expected;
            for (const std::string_view k : keys) {
                expected += (expected.empty() ? "" : ", ") + std::string(k);
            }
            Fail(value,
                 "unknown key '" + std::string(key.str()) + "'; expected one of " + expected);
        }
    }

    // An absent key gives nullopt, while a key holding another type is an error. An empty string
    // counts as present.
    std::optional<std::string> Text(std::string_view key) const {
        const toml::node* node = m_table.get(key);
        if (node == nullptr) return std::nullopt;
        if (const auto* s = node->as_string()) return s->get();
        Fail(*node, Expected("a string", key, *node));
    }
    std::string RequiredText(std::string_view key) const {
        if (auto text = Text(key)) return *text;
        Fail("expected the key '" + std::string(key) + "'");
    }
    std::string Label(std::string_view key = "label") const {
        std::string label = RequiredText(key);
        // IdentifierFault gives the reason a label is refused, or nothing if it is fine. Getting
        // the node again cannot give null here, because RequiredText has already found the key.
        if (const auto fault = IdentifierFault(label)) {
            Fail(*m_table.get(key), "'" + label + "' " + *fault);
        }
        return label;
    }
    std::optional<std::int32_t> Integer(std::string_view key, std::int64_t low,
                                        std::int64_t high) const {
        const toml::node* node = m_table.get(key);
        if (node == nullptr) return std::nullopt;
        const auto* n = node->as_integer();
        if (n == nullptr) Fail(*node, Expected("an integer", key, *node));
        // The range is tested on the 64-bit value, before the cast below narrows it. The bounds a
        // caller passes must therefore fit in 32 bits themselves.
        if (n->get() < low || n->get() > high) {
            Fail(*node, "'" + std::string(key) + "' is " + std::to_string(n->get()) +
                            "; expected " + std::to_string(low) + " to " + std::to_string(high));
        }
        return static_cast<std::int32_t>(n->get());
    }
    bool Flag(std::string_view key) const {
        const toml::node* node = m_table.get(key);
        // An absent flag reads as false, so leaving a key out and setting it to false mean the
        // same.
        if (node == nullptr) return false;
        if (const auto* b = node->as_boolean()) return b->get();
        Fail(*node, Expected("true or false", key, *node));
    }
    // Absent, or an array whose every element is a string.
    std::optional<std::vector<std::string>> Texts(std::string_view key) const {
        const toml::array* array = Array(key);
        if (array == nullptr) return std::nullopt;
        std::vector<std::string> texts;
        // The result has the same order and length as the TOML array. CheckComponents and
        // CheckFields depend on that to find the line of a bad element by its index.
        for (const toml::node& element : *array) {
            const auto* s = element.as_string();
            if (s == nullptr) Fail(element, "expected strings in '" + std::string(key) + "'");
            texts.push_back(s->get());
        }
        return texts;
    }
    // Null means the key is absent; a value that is not an array fails instead. An empty array is
    // returned as it is, so callers that need elements test for that themselves.
    const toml::array* Array(std::string_view key) const {
        const toml::node* node = m_table.get(key);
        if (node == nullptr) return nullptr;
        if (const auto* array = node->as_array()) return array;
        Fail(*node, Expected("an array", key, *node));
    }
    // Each element of an array of tables, as an item of its own.
    template <typename Visit>
    void Tables(std::string_view key, const char* kind, Visit visit) const {
        const toml::array* array = Array(key);
        if (array == nullptr) return;
        // Elements are visited in the order they are written, and a failure in the visitor ends
        // the loop by exception. An absent key simply visits nothing.
        for (const toml::node& element : *array) {
            const auto* table = element.as_table();
            if (table == nullptr) {
                Fail(element, "expected a table for each of '" + std::string(key) + "'");
            }
            visit(*table, kind);
        }
    }
    // Null if the key is absent. Callers that dereference the result do so after a read or test
    // has shown that the key is there.
    const toml::node* Node(std::string_view key) const { return m_table.get(key); }
    const toml::table& Table() const { return m_table; }

private:
    static std::string Expected(const char* what, std::string_view key, const toml::node& found) {
        return "expected " + std::string(what) + " for '" + std::string(key) + "', found " +
               TypeName(found);
    }

    const std::string& m_source;
    const toml::table& m_table;
    std::string m_what;
};

// Labels that name members of one generated class must differ in more
// than case.
class LabelScope {
public:
    // Compares the label with those claimed earlier, ignoring case, and fails at the given node on
    // a match. With 'Total' taken, 'TOTAL' is refused and the message names 'Total' with its kind.
    // The label is recorded once it has passed.
    void Claim(const Item& item, const toml::node& at, const std::string& label, const char* kind) {
        for (const auto& [taken, takenKind] : m_labels) {
            if (SameLabel(taken, label)) {
                item.Fail(at, std::string(kind) + " label '" + label + "' is already taken by " +
                                  takenKind + " '" + taken + "'");
            }
        }
        m_labels.emplace_back(label, kind);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_labels;
};

// References to the lists inside the set being built. Files and overlays run in parallel: the
// overlays at an index belong to the file at the same index.
struct SetContents {
    std::vector<std::unique_ptr<FileDeclaration>>& files;
    std::vector<std::vector<Overlay>>& overlays;
    std::vector<std::unique_ptr<ViewDeclaration>>& views;
};

// Does one read of one file. It throws at the first fault, so the set may be half filled at that
// point and is dropped with the exception.
class Reader {
public:
    // The set's lists are filled through `contents`; `set` answers look-ups.
    Reader(const std::string& source, const DeclarationSet& set, SetContents contents)
        : m_source(source), m_set(set), m_contents(contents) {}

    void Read(const toml::table& root) {
        Item item(m_source, root, "declaration file");
        item.Allow({"file", "view"});
        if (root.get("file") == nullptr) item.Fail("expected at least one [[file]] table");
        // Files are read before views wherever they stand in the text, because a view looks up its
        // files by label in the set. A view may thus be written above the file it uses.
        item.Tables("file", "file", [&](const toml::table& t, const char*) { ReadFile(t); });
        item.Tables("view", "view", [&](const toml::table& t, const char*) { ReadView(t); });
    }

private:
    // ---- files -----------------------------------------------------------

    void ReadFile(const toml::table& table) {
        // The label is not known yet, so this item describes itself as just 'file'. The second
        // item below covers the same table with the label added, which makes later messages more
        // precise.
        const Item item(m_source, table, "file");
        item.Allow({"label", "prefix", "name", "owner", "driver", "driver_string", "create",
                    "reclaim", "encrypt", "bindable", "thread", "oem", "fields", "keys", "memos"});
        const std::string label = item.Label();
        const Item file(m_source, table, "file " + label);
        ClaimClassName(file, label);

        // The declaration stays in this local pointer until the checks are done, so a file that
        // fails does not reach the set. The reference d remains valid after the move at the end,
        // since the object itself stays in place.
        auto declaration = std::make_unique<FileDeclaration>(label);
        FileDeclaration& d = *declaration;
        if (auto prefix = file.Text("prefix")) {
            if (const auto fault = IdentifierFault(*prefix)) {
                file.Fail(*file.Node("prefix"), "prefix '" + *prefix + "' " + *fault);
            }
            d.Prefix(*prefix);
        }
        d.Driver(file.RequiredText("driver"));
        if (auto name = file.Text("name")) d.Name(*name);
        if (auto owner = file.Text("owner")) d.Owner(*owner);
        if (auto options = file.Text("driver_string")) d.DriverString(*options);
        if (file.Flag("create")) d.Create();
        if (file.Flag("reclaim")) d.Reclaim();
        if (file.Flag("encrypt")) d.Encrypt();
        if (file.Flag("bindable")) d.Bindable();
        if (file.Flag("thread")) d.Thread();
        if (file.Flag("oem")) d.Oem();

        const toml::array* fields = file.Array("fields");
        if (fields == nullptr || fields->empty()) file.Fail("expected at least one field");
        FileContext context{d, file, {}, {}};
        // Names the generated classes use themselves.
        context.members.Claim(file, table, "Record", "generated");
        // These are claimed ahead of the declared labels, so a clash is reported at the declared
        // field. Case is ignored, so a field called 'store' is refused too.
        for (const char* name : {"Store", "Retrieve", "Filled", "m_file"}) {
            context.fields.Claim(file, table, name, "generated");
        }
        // Fields must come first: key components are looked up among them, and the record length
        // is measured once they are complete.
        ReadFields(context, file, "fields");
        CheckRecordLength(file, d);
        file.Tables("keys", "key", [&](const toml::table& t, const char*) { ReadKey(context, t); });
        file.Tables("memos", "memo",
                    [&](const toml::table& t, const char*) { ReadMemo(context, t); });
        // Runs after the keys are read because it compares them with one another.
        CheckPrimary(file, d);

        // Both lists grow together, even when the file has no overlays, so that their indexes keep
        // matching.
        m_contents.files.push_back(std::move(declaration));
        m_contents.overlays.push_back(std::move(context.overlays));
    }

    // State shared while one file is read. It is passed by reference through nested groups, so
    // field labels must differ across the whole record and not just inside one group.
    struct FileContext {
        FileDeclaration& d;
        const Item& file;
        // Fields (the record class) and keys and memos (the file class).
        LabelScope fields;
        LabelScope members;
        std::vector<Overlay> overlays = {};
        // Groups open around the field being read.
        int depth = 0;
    };

    // Calls ReadField for the elements, and ReadField calls back here for the members of a group,
    // so groups can be nested.
    void ReadFields(FileContext& c, const Item& group, std::string_view key) {
        group.Tables(key, "field", [&](const toml::table& t, const char*) { ReadField(c, t); });
    }

    // Reads the type first, since it decides which keys are allowed and which dimensions are
    // needed. After that a field goes one of three ways: an OVER field to the overlay list, a
    // group through recursion, and the rest straight to the declaration.
    void ReadField(FileContext& c, const toml::table& table) {
        const Item bare(m_source, table, c.file.What() + ", field");
        const std::string label = bare.Label();
        const Item item(m_source, table, c.file.What() + ", field " + label);
        // Claimed before the branches below, so OVER fields and groups share the scope with plain
        // fields.
        c.fields.Claim(item, table, label, "field");
        const std::string typeName = item.RequiredText("type");
        const std::optional<FieldType> type = FieldTypeByName(typeName);
        if (!type) {
            item.Fail(*item.Node("type"),
                      "unknown type '" + typeName + "'; expected one of " + FieldTypeNameList());
        }
        AllowFieldKeys(item, *type);
        const auto [length, precision] = Dimensions(item, *type);

        std::vector<std::int32_t> dims;
        if (const toml::array* array = item.Array("dim")) {
            if (array->empty()) item.Fail(*array, "expected at least one dimension in 'dim'");
            for (const toml::node& n : *array) {
                const auto* value = n.as_integer();
                // The upper limit is exclusive, and it is tested on the 64-bit value so that the
                // cast below cannot change it.
                if (value == nullptr || value->get() < 1 ||
                    value->get() >= Tavoren::Codecs::kPackedNumberLimit) {
                    item.Fail(n, "expected dimensions from 1 to 536870911 in 'dim'");
                }
                dims.push_back(static_cast<std::int32_t>(value->get()));
            }
        }

        // An OVER field is kept in the overlays and is not added to the file declaration. It
        // therefore takes no room in the record length and cannot itself be the target of another
        // OVER field.
        if (auto over = item.Text("over")) {
            // Types other than the decimals get 0 here, because AllowFieldKeys has already refused
            // the key 'digits' for them.
            const std::int32_t digits =
                item.Integer("digits", 1, Tavoren::TavDecimal::kMaxDigits).value_or(0);
            ReadOverlay(c, item, {*type, label, length, precision, digits, dims, *over});
            return;
        }
        // Dim and the modifiers are applied before the members are read, while the group is still
        // the latest item declared. End then closes it, so the next field lands beside the group
        // and not in it.
        if (*type == FieldType::GROUP) {
            c.d.Group(label);
            if (!dims.empty()) c.d.Dim(dims);
            ReadFieldModifiers(c, item);
            const toml::array* members = item.Array("fields");
            if (members == nullptr || members->empty()) {
                item.Fail("expected at least one field in the group");
            }
            // Lets ReadOverlay tell that it is inside a group. It is a count and not a flag, so
            // leaving an inner group does not look like leaving the outer one.
            ++c.depth;
            ReadFields(c, item, "fields");
            --c.depth;
            c.d.End();
            return;
        }
        if (*type == FieldType::DECIMAL || *type == FieldType::PDECIMAL) {
            // Read again because the byte length from Dimensions does not determine the digits: 6
            // and 7 digits both give 4 bytes. The dereference holds because Dimensions has already
            // failed if the key is absent.
            const std::int32_t digits = *item.Integer("digits", 1, Tavoren::TavDecimal::kMaxDigits);
            if (*type == FieldType::DECIMAL) {
                c.d.Decimal(label, digits, precision);
            } else {
                c.d.PDecimal(label, digits, precision);
            }
        } else {
            c.d.Field(*type, label, length, precision);
        }
        // Dim, ExternalName and Picture name no field, so they must follow the declaration they
        // belong to directly.
        if (!dims.empty()) c.d.Dim(dims);
        ReadFieldModifiers(c, item);
    }

    // The accepted keys depend on the type: 'picture' goes with the string types, 'digits' and
    // 'places' with the decimals, and 'over' with everything but a group. A key that does not fit
    // is refused rather than ignored.
    static void AllowFieldKeys(const Item& item, FieldType type) {
        switch (type) {
            case FieldType::GROUP:
                item.Allow({"label", "type", "dim", "name", "fields"});
                break;
            case FieldType::DECIMAL:
            case FieldType::PDECIMAL:
                item.Allow({"label", "type", "digits", "places", "dim", "name", "over"});
                break;
            case FieldType::STRING:
            case FieldType::CSTRING:
            case FieldType::PSTRING:
                item.Allow({"label", "type", "length", "dim", "name", "picture", "over"});
                break;
            default:
                item.Allow({"label", "type", "dim", "name", "over"});
                break;
        }
    }

    // The byte length and places FieldDeclaration takes for the type.
    static std::pair<std::int32_t, std::int32_t> Dimensions(const Item& item, FieldType type) {
        switch (type) {
            case FieldType::DECIMAL:
            case FieldType::PDECIMAL: {
                const auto digits = item.Integer("digits", 1, Tavoren::TavDecimal::kMaxDigits);
                if (!digits) item.Fail("expected the key 'digits' (1 to 31)");
                const std::int32_t places = item.Integer("places", 0, *digits).value_or(0);
                // Packed decimals hold two digits to a byte and share one half byte with the sign.
                // So 7 digits take 7 / 2 + 1 = 4 bytes, and 8 digits take 5. The places cannot
                // exceed the digits, as the range above ensures.
                return {*digits / 2 + 1, places};
            }
            case FieldType::STRING:
            case FieldType::CSTRING:
            case FieldType::PSTRING: {
                // A CSTRING keeps a byte for its terminator, a PSTRING one for
                // its length.
                const std::int64_t low = type == FieldType::STRING ? 1 : 2;
                // The length counts the whole storage. A PSTRING's length byte can count up to 255
                // characters, which with the byte itself makes 256.
                const std::int64_t high = type == FieldType::PSTRING ? 256 : kMaxRecordLength;
                const auto length = item.Integer("length", low, high);
                if (!length) item.Fail("expected the key 'length'");
                return {*length, 0};
            }
            default:
                // These types have a size fixed by the type, so no length is passed in.
                return {ElementSize(type, 0), 0};
        }
    }

    void ReadFieldModifiers(FileContext& c, const Item& item) {
        if (auto name = item.Text("name")) c.d.ExternalName(*name);
        if (auto picture = item.Text("picture")) c.d.Picture(*picture);
    }

    // Accepts the overlay if its target is an earlier field at the top of the record and has room
    // for it. Nothing is recorded until these checks have passed.
    void ReadOverlay(FileContext& c, const Item& item, Overlay overlay) {
        if (overlay.type == FieldType::GROUP) item.Fail("a group cannot be declared OVER a field");
        if (c.depth > 0) item.Fail("an OVER field belongs to the top of the record, not a group");
        const FieldDeclaration* target = nullptr;
        try {
            // The pointer is kept because the checks below recognise the field by its address.
            // FieldByLabel reports a failed look-up by exception, which is turned here into an
            // error at the 'over' key.
            target = &c.d.FieldByLabel(overlay.over);
        } catch (const std::invalid_argument&) {
            item.Fail(*item.Node("over"), "'over' names '" + overlay.over +
                                              "', which is not a field declared before it");
        }
        // The look-up can also find a field inside a group, so the target is searched for again
        // among the direct members of the record.
        const auto& top = c.d.Record().Members();
        if (std::none_of(top.begin(), top.end(),
                         [&](const auto& f) { return f.get() == target; })) {
            item.Fail(*item.Node("over"),
                      "'over' names '" + overlay.over + "', which is inside a group");
        }
        // Laid out from the fields declared so far, which is enough because the target must come
        // before the overlay.
        const RecordLayout layout(c.d);
        const std::int64_t need =
            std::int64_t{ElementSize(overlay.type, overlay.length)} * Elements(overlay.dims);
        const std::int64_t room = PlacedSize(layout.Fields(), *target);
        // An exact fit is accepted and so is a smaller overlay. With elements of 10 bytes and dim
        // = [3, 2], the overlay needs 60 bytes, so a target of 59 is refused.
        if (need > room) {
            item.Fail(*item.Node("over"), "needs " + std::to_string(need) + " bytes but '" +
                                              overlay.over + "' has only " + std::to_string(room));
        }
        c.overlays.push_back(std::move(overlay));
    }

    static std::int64_t Elements(const std::vector<std::int32_t>& dims) {
        // Starting from 1 makes a field without dimensions count as one element; [3, 2] gives 6.
        std::int64_t n = 1;
        for (const std::int32_t dim : dims) n *= dim;
        return n;
    }

    // Searches depth first for the placement of this very field object. Zero stands for not found,
    // which is why a result from a group's members is passed on only if it is above zero.
    static std::int64_t PlacedSize(const std::vector<FieldPlacement>& fields,
                                   const FieldDeclaration& target) {
        for (const FieldPlacement& p : fields) {
            if (p.field == &target) return p.Size();
            if (const std::int64_t inner = PlacedSize(p.members, target); inner > 0) return inner;
        }
        return 0;
    }

    void CheckRecordLength(const Item& file, const FileDeclaration& d) const {
        std::int64_t size = 0;
        try {
            size = RecordLayout(d).Size();
        } catch (const std::invalid_argument&) {
            // A layout that cannot be computed is treated as one byte over the limit, so it ends
            // in the same error as a record that is too long. The size in that message is then a
            // substitute, not a measured one.
            size = std::int64_t{kMaxRecordLength} + 1;
        }
        if (size > kMaxRecordLength) {
            file.Fail("the record takes " + std::to_string(size) + " bytes; at most " +
                      std::to_string(kMaxRecordLength) + " fit");
        }
    }

    // Declares the key first and applies its attributes afterwards. A dynamic key must be an index
    // and has no components; the others need at least one component that names a field.
    void ReadKey(FileContext& c, const toml::table& table) {
        const Item bare(m_source, table, c.file.What() + ", key");
        const std::string label = bare.Label();
        const Item item(m_source, table, c.file.What() + ", key " + label);
        item.Allow(
            {"label", "components", "index", "primary", "dup", "opt", "nocase", "dynamic", "name"});
        c.members.Claim(item, table, label, "key");
        const bool index = item.Flag("index");
        auto components = item.Texts("components");
        if (item.Flag("dynamic")) {
            if (components) item.Fail("a dynamic key takes its components at run time");
            if (!index) item.Fail("only an INDEX can be dynamic; add 'index = true'");
            c.d.Index(label);
        } else {
            if (!components || components->empty()) {
                item.Fail("expected 'components' (\"+Field\" or \"-Field\"), or 'dynamic = true'");
            }
            // Must run before the calls below, which move the component list away.
            CheckComponents(c, item, *components);
            if (index) {
                c.d.IndexLabels(label, std::move(*components));
            } else {
                c.d.KeyLabels(label, std::move(*components));
            }
        }
        // These calls name no key and act on the one just declared, so they cannot move above the
        // branch.
        if (item.Flag("primary")) c.d.Primary();
        if (item.Flag("dup")) c.d.Dup();
        if (item.Flag("opt")) c.d.Opt();
        if (item.Flag("nocase")) c.d.NoCase();
        if (auto name = item.Text("name")) c.d.ExternalName(*name);
    }

    static void CheckComponents(FileContext& c, const Item& item,
                                const std::vector<std::string>& components) {
        // The same array the strings were read from, so index i leads to the TOML element whose
        // line the error should show.
        const toml::array& array = *item.Array("components");
        for (std::size_t i = 0; i < components.size(); ++i) {
            std::string_view label = components[i];
            // The sign is taken off for the look-up only: '+Name' is looked up as 'Name', while
            // the list keeps the sign for the key declaration. A component without a sign is
            // accepted as well.
            if (!label.empty() && (label.front() == '+' || label.front() == '-')) {
                label.remove_prefix(1);
            }
            try {
                // The field found is not needed; what matters is whether the call throws.
                c.d.FieldByLabel(label);
            } catch (const std::invalid_argument&) {
                item.Fail(array[i], "component '" + components[i] +
                                        "' names no field of the file (or more than one)");
            }
        }
    }

    void ReadMemo(FileContext& c, const toml::table& table) {
        const Item bare(m_source, table, c.file.What() + ", memo");
        const std::string label = bare.Label();
        const Item item(m_source, table, c.file.What() + ", memo " + label);
        item.Allow({"label", "type", "size", "binary", "name"});
        c.members.Claim(item, table, label, "memo");
        // Without a type the item is a MEMO, and case does not matter. A wrong value can therefore
        // only come from a key that is present, so the node used in the error below exists.
        const std::string type = Upper(item.Text("type").value_or("MEMO"));
        if (type != "MEMO" && type != "BLOB") {
            item.Fail(*item.Node("type"), "unknown type '" + type + "'; expected MEMO or BLOB");
        }
        const auto size = item.Integer("size", 1, Tavoren::Codecs::kPackedNumberLimit - 1);
        if (type == "MEMO") {
            if (!size) item.Fail("expected the key 'size' of the MEMO");
            c.d.Memo(label, *size);
        } else {
            // A BLOB may leave out its size, which is then passed on as -1; a MEMO may not.
            c.d.Blob(label, size.value_or(-1));
        }
        if (item.Flag("binary")) c.d.Binary();
        if (auto name = item.Text("name")) c.d.ExternalName(*name);
    }

    // A file may have no primary key, but not two, and the primary key must not allow duplicates.
    static void CheckPrimary(const Item& file, const FileDeclaration& d) {
        int primaries = 0;
        for (const auto& key : d.Keys()) {
            if (!key->IsPrimary()) continue;
            if (++primaries > 1) file.Fail("declares more than one PRIMARY key");
            if (key->IsDup()) {
                file.Fail("PRIMARY key " + key->GetLabel().value_or("") + " cannot be DUP");
            }
        }
    }

    // ---- views -------------------------------------------------------------

    void ReadView(const toml::table& table) {
        const Item bare(m_source, table, "view");
        const std::string label = bare.Label();
        const Item item(m_source, table, "view " + label);
        item.Allow({"label", "file", "project", "filter", "order", "joins"});
        ClaimClassName(item, label);
        // The file is owned by the set through a unique_ptr, so this reference stays good while
        // the list of files grows.
        const FileDeclaration& primary = File(item, "file");
        auto view = std::make_unique<ViewDeclaration>(primary);
        view->Label(label);
        // The labels are checked while the list is still whole, then moved into the view. The
        // projection is set before the joins are read, so that it belongs to the primary file.
        if (auto project = item.Texts("project")) {
            CheckFields(item, "project", primary, *project);
            view->ProjectLabels(std::move(*project));
        }
        if (auto filter = item.Text("filter")) view->Filter(*filter);
        if (auto order = item.Text("order")) view->Order(*order);
        ReadJoins(*view, item, primary);
        try {
            // Called for its checks, and the result is dropped. Whatever it throws is reported at
            // the view's table, before the view enters the set.
            view->Blob();
        } catch (const std::exception& e) {
            item.Fail(e.what());
        }
        m_contents.views.push_back(std::move(view));
    }

    // Adds the joins of one level to the view and calls itself for the joins nested in them. The
    // linking fields come from the outer file, while the key and the projection belong to the
    // joined file.
    void ReadJoins(ViewDeclaration& view, const Item& outer, const FileDeclaration& outerFile) {
        outer.Tables("joins", "join", [&](const toml::table& table, const char*) {
            const Item item(m_source, table, outer.What() + ", join");
            item.Allow({"file", "key", "on", "expression", "inner", "project", "joins"});
            const FileDeclaration& file = File(item, "file");
            const auto key = item.Text("key");
            const auto expression = item.Text("expression");
            // Equal answers mean that both keys are given or that neither is, and both cases are
            // refused.
            if (key.has_value() == expression.has_value()) {
                item.Fail("expected either 'key' (with 'on') or 'expression'");
            }
            if (key) {
                const auto* found = FindKey(file, *key);
                if (found == nullptr)
                    item.Fail(*item.Node("key"),
                              "file " + *file.GetLabel() + " declares no key '" + *key + "'");
                // A dynamic key has no component list at declaration time, so there would be
                // nothing to match the linking fields against.
                if (!found->GetFields()) {
                    item.Fail(*item.Node("key"),
                              "a view cannot join through the dynamic key '" + *key + "'");
                }
                auto on = item.Texts("on");
                if (!on || on->empty())
                    item.Fail("expected 'on', the linking fields of the key join");
                CheckFields(item, "on", outerFile, *on);
                const std::size_t components = found->GetFields()->size();
                // Fewer links than components are accepted: a key of three components can be
                // joined on one, two or three fields, but not on four.
                if (on->size() > components) {
                    item.Fail(*item.Node("on"), "links " + std::to_string(on->size()) +
                                                    " fields but key '" + *key + "' has " +
                                                    std::to_string(components) + " components");
                }
                view.JoinKeyLabels(file, *key, std::move(*on));
            } else {
                if (item.Node("on") != nullptr)
                    item.Fail(*item.Node("on"), "'on' belongs to a key join");
                view.JoinFile(file, *expression);
            }
            // Inner and the projection apply to the join just opened, so they come before any
            // nested join and before End.
            if (item.Flag("inner")) view.Inner();
            if (auto project = item.Texts("project")) {
                CheckFields(item, "project", file, *project);
                view.ProjectLabels(std::move(*project));
            }
            // The joined file becomes the outer file one level down. End must wait until the
            // nested joins are read, or they would not be placed inside this join.
            ReadJoins(view, item, file);
            view.End();
        });
    }

    const FileDeclaration& File(const Item& item, std::string_view key) const {
        const std::string label = item.RequiredText(key);
        // Finds files of this declaration set alone. The reference returned belongs to the set and
        // not to the caller.
        if (const FileDeclaration* file = m_set.FindFile(label)) return *file;
        item.Fail(*item.Node(key), "'" + label + "' is not a file declared in this file");
    }

    static const TavorenCompilerFile::KeyDeclaration* FindKey(const FileDeclaration& file,
                                                              std::string_view label) {
        for (const auto& key : file.Keys()) {
            // Ignores case, like the label scopes. Reading the label without a test relies on
            // ReadKey, which declares its keys with a label.
            if (SameLabel(*key->GetLabel(), label)) return key.get();
        }
        return nullptr;
    }

    static void CheckFields(const Item& item, std::string_view key, const FileDeclaration& file,
                            const std::vector<std::string>& labels) {
        // Needs the same key the labels were read from, so that positions in the list and in the
        // array agree.
        const toml::array& array = *item.Array(key);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            try {
                file.FieldByLabel(labels[i]);
            } catch (const std::invalid_argument&) {
                item.Fail(array[i],
                          "'" + labels[i] + "' names no field of file " + *file.GetLabel());
            }
        }
    }

    // Files and views give class names; the two must not meet.
    void ClaimClassName(const Item& item, const std::string& label) {
        m_classes.Claim(item, item.Table(), label, "declaration");
    }

    const std::string& m_source;
    // The same set whose lists m_contents fills, seen read-only, so that changes go through one
    // path and look-ups through the other.
    const DeclarationSet& m_set;
    SetContents m_contents;
    // Lasts for the whole read, unlike the scopes in FileContext, which start empty for each file.
    LabelScope m_classes;
};

}  // namespace

// Syntax errors from the parser are rethrown as DeclarationError, so a caller handles them like
// faults in the content. A set is returned only if the whole text was read without an error.
DeclarationSet DeclarationReader::Read(std::string_view tomlText) const {
    toml::table root;
    try {
        root = toml::parse(tomlText, m_sourceName);
    } catch (const toml::parse_error& e) {
        throw DeclarationError(m_sourceName, static_cast<std::int32_t>(e.source().begin.line),
                               std::string(e.description()));
    }
    DeclarationSet set(m_sourceName);
    // The Reader holds references into the set and is gone at the end of this statement, before
    // the set is returned.
    Reader(m_sourceName, set, {set.m_files, set.m_overlays, set.m_views}).Read(root);
    return set;
}

}  // namespace TavorenDeclarations
