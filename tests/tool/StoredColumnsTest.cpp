// The engine's answer to the columns property (29493) through a described
// file: the declared and the stored columns side by side, also for a table
// whose layout no longer matches its declaration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "descriptors/FileDeclaration.h"
#include "files/CDescribedFile.h"
#include "platform/ErrData.h"

namespace {

using Tavoren::CDescribedFile;
using Tavoren::DescribedFileLocation;
using Tavoren::ErrData;
using TavorenCompilerFile::FileDeclaration;

// Asks a described file for its columns as text, one line per column, once as stored and once as
// declared. Each layout test creates a table through one declaration and then queries it through a
// second, different declaration of the same name, so the two answers must differ. Columns wraps
// the query and expects it to succeed; the tests for failing queries call GetProperty directly and
// look at the error code.
constexpr std::int32_t kPropColumns = 29493;

// With which at 1 the stored columns are returned, with 0 the declared ones. An answer that is not
// text becomes an empty string, which then fails the caller's comparison.
std::string Columns(CDescribedFile& file, std::int32_t which) {
    const Tavoren::Value answer = file.GetProperty(kPropColumns, which);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();
    return answer.IsText() ? answer.Text() : std::string();
}

DescribedFileLocation Memory() {
    DescribedFileLocation where;
    where.sDriver = "MEMORY";
    return where;
}

TEST(StoredColumnsTest, MemoryAnswersBothLayouts) {
    FileDeclaration stored("Stock");
    stored.Prefix("STK").Name("stored_columns_stock").Create();
    stored.Long("Id").Decimal("Price", 9, 2).Group("Box").Short("Qty").Dim({3}).End();
    stored.Memo("Notes", 50);
    CDescribedFile writer(stored, Memory());
    writer.Open(0x42);
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();

    FileDeclaration changed("Stock");
    changed.Prefix("STK").Name("stored_columns_stock");
    changed.Long("Id").String("Price", 9).Blob("Notes");
    // The reader is never opened: the property is answered on a closed file, so a declaration that
    // does not fit the table can still be compared with it.
    CDescribedFile reader(changed, Memory());
    // DECIMAL shows its size in bytes: nine digits and a sign take ten half bytes, hence (5,2).
    // The group Box has no line of its own, only its member Qty with the dimension.
    EXPECT_EQ(Columns(reader, 1),
              "ID\tLONG(4)\nPRICE\tDECIMAL(5,2)\nQTY\tSHORT(2)[3]\nNOTES\tMEMO\n");
    EXPECT_EQ(Columns(reader, 0), "ID\tLONG(4)\nPRICE\tSTRING(9)\nNOTES\tBLOB\n");
    writer.Close();

    // 2 names neither layout and must set an error.
    reader.GetProperty(kPropColumns, 2);
    EXPECT_NE(ErrData::CurrentErrorCode(), 0);
}

#ifdef TAVOREN_PG_TEST_OWNER
// The server's own type names, hidden columns included, so that `tavoren
// check` lists what psql would show.
TEST(StoredColumnsTest, ServerAnswersBothLayoutsInItsTypes) {
    DescribedFileLocation where;
    where.sDriver = "POSTGRESQL";
    where.sOwner = TAVOREN_PG_TEST_OWNER;
    // The server keeps tables between runs, so the process id keeps this run from meeting a table
    // left by another.
    const std::string name = "stored_columns_" + std::to_string(::getpid());
    FileDeclaration stored("Stock");
    stored.Prefix("STK").Name(name).Create();
    stored.Long("Id").Decimal("Price", 9, 2).Group("Box").Short("Qty").Dim({2}).End();
    stored.Memo("Notes", 50);
    CDescribedFile writer(stored, where);
    writer.Open(0x42);
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();
    writer.Close();

    FileDeclaration changed("Stock");
    changed.Prefix("STK").Name(name);
    changed.Long("Id").String("Price", 9).Date("Since").Blob("Notes");
    CDescribedFile reader(changed, where);
    // The server has no array column here: QTY becomes qty_1 and qty_2. The declared answer below
    // carries the hidden columns as well, so they do not count as differences.
    EXPECT_EQ(Columns(reader, 1),
              "_rowptr\tinteger\nid\tinteger\nprice\tnumeric(9,2)\nqty_1\tsmallint\n"
              "qty_2\tsmallint\nnotes\ttext\n_rowver\tbigint\n_rownulls\ttext\n");
    EXPECT_EQ(Columns(reader, 0),
              "_rowptr\tinteger\nid\tinteger\nprice\ttext\nsince\tdate\nnotes\tbytea\n"
              "_rowver\tbigint\n_rownulls\ttext\n");
}
#endif

TEST(StoredColumnsTest, MissingTableIsNotFound) {
    FileDeclaration none("Nothing");
    none.Name("stored_columns_nothing").Long("Id");
    CDescribedFile file(none, Memory());
    // The answer is dropped; the error code alone tells the caller that there is no table.
    file.GetProperty(kPropColumns, 1);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 101);
}

}  // namespace
