/*
 * Parses TOML declaration texts and checks both the objects built from them and the errors that
 * refuse them. One complete sample with two files and a view feeds the lookup test, and the damage
 * test then shortens it and drops its lines one at a time. A table of small faulty texts, each
 * appended to the same file header, drives the parameterised test of error position and wording.
 * Because that header comes first, the expected line numbers count its lines too. A last case
 * covers a path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "declarations/DeclarationSet.h"
#include "declarations/RecordLayout.h"
#include "descriptors/FileBlob.h"

namespace {

using TavorenDeclarations::DeclarationError;
using TavorenDeclarations::DeclarationSet;

constexpr const char* kOrders = R"(
[[file]]
label = "Customer"
prefix = "CUS"
driver = "SQLITE"
name = "customers"
create = true
fields = [
  { label = "Id", type = "LONG" },
  { label = "Name", type = "STRING", length = 30 },
  { label = "Limit", type = "DECIMAL", digits = 11, places = 2 },
]
keys = [
  { label = "IdKey", components = ["+Id"], primary = true },
  { label = "NameKey", components = ["+Name", "-Id"], dup = true, nocase = true },
  { label = "AnyOrder", index = true, dynamic = true },
]
memos = [
  { label = "Notes", size = 200 },
  { label = "Photo", type = "BLOB", binary = true },
]

[[file]]
label = "Order"
prefix = "ORD"
driver = "SQLITE"
fields = [
  { label = "Id", type = "LONG" },
  { label = "CustomerId", type = "LONG" },
]
keys = [ { label = "IdKey", components = ["+Id"], primary = true } ]

[[view]]
label = "OrderCustomer"
file = "Order"
project = ["Id", "CustomerId"]
filter = "ORD:Id > 0"
order = "+ORD:Id"
joins = [ { file = "Customer", key = "IdKey", on = ["ORD:CustomerId"], inner = true, project = ["Name"] } ]
)";

TEST(DeclarationSetTest, ReadsFilesKeysMemosAndViews) {
    const DeclarationSet set = DeclarationSet::Parse(kOrders, "orders.toml");
    ASSERT_EQ(set.Files().size(), 2u);
    // The label is declared as "Customer", so this lookup also shows that case is ignored. The
    // pointer must be the very object held in Files(), which the next check confirms.
    const auto* customers = set.FindFile("customer");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers, set.Files()[0].get());
    // Numbers count from 1 in declaration order. The field is found here by its prefixed name, in
    // a different case from the declared "Limit".
    EXPECT_EQ(customers->FieldNumber("CUS:LIMIT"), 3);
    EXPECT_EQ(customers->KeyNumber("NameKey"), 2);
    EXPECT_EQ(customers->MemoNumber("Photo"), 2);
    EXPECT_TRUE(customers->KeyByLabel("NameKey").IsSortNoCase());
    // One flag per component, true for descending: "+Name" gives false and "-Id" gives true.
    EXPECT_EQ(customers->KeyByLabel("NameKey").GetSortOrderDesc(),
              std::vector<bool>({false, true}));
    // A dynamic index is declared without components, so its field list is an empty optional
    // rather than an empty list.
    EXPECT_FALSE(customers->KeyByLabel("AnyOrder").GetFields().has_value());
    EXPECT_TRUE(customers->Memos()[1]->IsBinary());

    // The declaration is serialised and read back with the descriptor parser, so driver, name and
    // key count are checked on the bytes and not on the objects that produced them. All three keys
    // must be present, the dynamic index included.
    const std::vector<std::uint8_t> bytes = customers->Blob();
    const Tavoren::FileBlob blob = Tavoren::FileBlob::Parse(bytes);
    EXPECT_EQ(blob.sDriver, "SQLITE");
    EXPECT_EQ(blob.sName, "customers");
    EXPECT_EQ(blob.keys.size(), 3u);

    const auto* view = set.FindView("ORDERCUSTOMER");
    ASSERT_NE(view, nullptr);
    // Component 0 is the view's own file and component 1 its single join. The key is compared by
    // address: the join has to refer to the key object owned by the customer file, not to an equal
    // copy.
    ASSERT_EQ(view->Components().size(), 2u);
    EXPECT_EQ(view->Components()[1].key, &customers->KeyByLabel("IdKey"));
    // Customer is a file label, and files do not answer to a view lookup.
    EXPECT_EQ(set.FindView("Customer"), nullptr);
}

// Each text is a whole declaration file with one fault; the error must name
// its line and say what was expected.
struct FaultCase {
    // Becomes the suffix of the test's name, so it must be unique and made of characters that
    // GoogleTest accepts there.
    const char* name;
    // The text that follows kHead, not a complete file on its own.
    const char* toml;
    // Counted from 1 over the joined text, kHead included.
    int line;
    // A fragment that must occur somewhere in the error text; the rest of the wording is free to
    // change.
    const char* message;
};

constexpr const char* kHead = "[[file]]\nlabel = \"T\"\ndriver = \"MEMORY\"\n";

class DeclarationFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DeclarationFaultTest, NamesFileLineAndWhatWasExpected) {
    const FaultCase& c = GetParam();
    try {
        DeclarationSet::Parse(std::string(kHead) + c.toml, "bad.toml");
        // FAIL returns from the test at once, so a text that was accepted never reaches the checks
        // in the handler.
        FAIL() << "accepted";
    } catch (const DeclarationError& e) {
        EXPECT_EQ(e.file(), "bad.toml");
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "bad.toml:5: " when the line is 5.
        EXPECT_EQ(std::string(e.what()).rfind("bad.toml:" + std::to_string(c.line) + ": ", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeclarationFaultTest,
    ::testing::Values(
        FaultCase{"NotToml", "fields = [\n{ label = \"A\" type = \"LONG\" }]\n", 5, "expected"},
        FaultCase{"UnknownType", "fields = [\n{ label = \"A\", type = \"LONGER\" }]\n", 5,
                  "unknown type 'LONGER'; expected one of BYTE"},
        FaultCase{"NotAnIdentifier", "fields = [\n{ label = \"1st\", type = \"LONG\" }]\n", 5,
                  "'1st' is not an identifier"},
        FaultCase{"Keyword", "fields = [\n{ label = \"class\", type = \"LONG\" }]\n", 5,
                  "is a C++ keyword"},
        FaultCase{"MissingLength", "fields = [\n{ label = \"S\", type = \"STRING\" }]\n", 5,
                  "expected the key 'length'"},
        FaultCase{"LengthOfWrongKind",
                  "fields = [\n{ label = \"S\", type = \"STRING\", length = \"9\" }]\n", 5,
                  "expected an integer for 'length', found a string"},
        FaultCase{"TooManyDigits",
                  "fields = [\n{ label = \"D\", type = \"DECIMAL\", digits = 32 }]\n", 5,
                  "'digits' is 32; expected 1 to 31"},
        FaultCase{"PlacesAboveDigits",
                  "fields = [\n{ label = \"D\", type = \"DECIMAL\", digits = 3, places = 4 }]\n", 5,
                  "'places' is 4; expected 0 to 3"},
        FaultCase{"MisspeltKey", "fields = [\n{ label = \"A\", type = \"LONG\", dims = [2] }]\n", 5,
                  "unknown key 'dims'"},
        FaultCase{"DuplicateField",
                  "fields = [\n{ label = \"A\", type = \"LONG\" },\n{ label = \"a\", type = "
                  "\"BYTE\" }]\n",
                  6, "field label 'a' is already taken by field 'A'"},
        FaultCase{"RecordTooLong",
                  "fields = [\n{ label = \"S\", type = \"STRING\", length = 40000, dim = [2] "
                  "}]\n",
                  1, "the record takes 80000 bytes; at most 65536 fit"},
        FaultCase{"KeyOnMissingField",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [\n{ label = \"K\", "
                  "components = [\"+B\"] }]\n",
                  6, "component '+B' names no field"},
        FaultCase{"KeyWithoutComponents",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [\n{ label = \"K\" }]\n",
                  6, "expected 'components'"},
        FaultCase{"DynamicKey",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [\n{ label = \"K\", "
                  "dynamic = true }]\n",
                  6, "only an INDEX can be dynamic"},
        FaultCase{"TwoPrimaries",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [{ label = \"K\", "
                  "components = [\"A\"], primary = true },\n{ label = \"L\", components = "
                  "[\"A\"], primary = true }]\n",
                  1, "more than one PRIMARY key"},
        FaultCase{"KeyClashesWithMemo",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [{ label = \"K\", "
                  "components = [\"A\"] }]\nmemos = [\n{ label = \"k\", size = 10 }]\n",
                  7, "memo label 'k' is already taken by key 'K'"},
        FaultCase{"GeneratedName", "fields = [\n{ label = \"store\", type = \"LONG\" }]\n", 5,
                  "field label 'store' is already taken by generated 'Store'"},
        FaultCase{"NoFields", "prefix = \"T\"\n", 1, "expected at least one field"},
        FaultCase{"OverTooSmall",
                  "fields = [{ label = \"A\", type = \"SHORT\" },\n{ label = \"B\", type = "
                  "\"LONG\", over = \"A\" }]\n",
                  5, "needs 4 bytes but 'A' has only 2"},
        FaultCase{"ViewOnUnknownFile",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\n[[view]]\nlabel = \"V\"\nfile "
                  "= \"U\"\n",
                  7, "'U' is not a file declared"},
        FaultCase{"MoreLinksThanComponents",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\nkeys = [{ label = \"K\", "
                  "components = [\"A\"] }]\n[[view]]\nlabel = \"V\"\nfile = \"T\"\njoins = "
                  "[\n{ file = \"T\", key = \"K\", on = [\"A\", \"A\"] }]\n",
                  10, "links 2 fields but key 'K' has 1 components"},
        FaultCase{"JoinThroughMissingKey",
                  "fields = [{ label = \"A\", type = \"LONG\" }]\n[[view]]\nlabel = \"V\"\nfile "
                  "= \"T\"\njoins = [\n{ file = \"T\", key = \"K\", on = [\"A\"] }]\n",
                  9, "declares no key 'K'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Failure to open must arrive as the same exception type as a parse error, carrying the path as
// given, so callers need only one handler.
TEST(DeclarationSetTest, LoadNamesAFileThatCannotBeOpened) {
    try {
        DeclarationSet::Load("/nonexistent/decl.toml");
        FAIL() << "loaded";
    } catch (const DeclarationError& e) {
        EXPECT_EQ(e.file(), "/nonexistent/decl.toml");
        EXPECT_NE(std::string(e.what()).find("cannot be opened"), std::string::npos);
    }
}

}  // namespace

// Every prefix of a declaration file, and the file without any one of its
// lines, either loads or is refused with a DeclarationError: no other
// exception escapes from the builders or the checks, and nothing crashes.
TEST(DeclarationSetTest, DamagedFilesLoadOrAreRefusedCleanly) {
    const std::string text = kOrders;
    // The parsed set is discarded, since either outcome is acceptable. DeclarationError has to be
    // caught before std::exception, or an expected refusal could be reported as a failure.
    auto parse = [](const std::string& damaged, const std::string& what) {
        try {
            DeclarationSet::Parse(damaged, "damaged.toml");
        } catch (const DeclarationError&) {
        } catch (const std::exception& e) {
            // ADD_FAILURE does not stop the test, so one run lists each damaged text that raised
            // the wrong exception, with `what` telling which damage it was.
            ADD_FAILURE() << what << ": " << e.what();
        }
    };
    // Starts with the empty text and stops one byte short of the whole, so cuts fall inside
    // strings, numbers and brackets as well as between lines.
    for (std::size_t n = 0; n < text.size(); ++n) {
        parse(text.substr(0, n), "prefix of " + std::to_string(n) + " bytes");
    }
    // Each pass removes the line from start up to and including its line break, then moves to the
    // next one. next is always greater than start, so the loop ends; the npos branch covers a last
    // line without a line break.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        parse(text.substr(0, start) + text.substr(next),
              "without the line at " + std::to_string(start));
        start = next;
    }
}
