// The SQLITE driver through the library's public API, side by side with the
// same work written straight against the SQLite C API, in one run and on the
// same data. Every operation is registered twice, ".../library" and
// ".../raw"; at the end a summary prints each pair's rates and their ratio
// (library ops/s divided by raw ops/s) beside the ratio we aim for.
//
// Both sides use their own database file in one directory, with the same
// settings and the same schema (copied from the file the driver made), and
// are checked before any timing to read exactly the same records in the
// same order.
//
// Options besides Google Benchmark's own:
//   --articles=N   records in the article file (10000)
//   --sales=N      records in the sale file (30000)
//   --add=N        records one Add transaction writes (1000)
//   --dir=PATH     where the database files go (a new temporary directory)
//   --keep         leave the database files behind
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchData.h"
#include "BenchFiles.h"
#include "BenchSupport.h"
#include "LibraryValues.h"
#include "PairReporter.h"
#include "RawSqlite.h"
#include "bridge/CLegacyEvaluate.h"
#include "descriptors/ViewDeclaration.h"
#include "platform/ErrData.h"
#include "views/CView.h"

namespace TavorenBench {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::CView;
using Tavoren::ErrData;

// Open modes: read/write shared with everyone; read/write exclusive (Empty
// wants the file to itself).
constexpr std::int32_t kSharedReadWrite = 0x42;
constexpr std::int32_t kExclusiveReadWrite = 0x12;
// The engine's "record not available": the end of a walk.
constexpr std::int32_t kRecordNotAvailable = 201;
// Handed to each Logout here, in the untimed loading as well as inside the timed Add and Put
// batches.
constexpr std::int32_t kLogoutSeconds = 5;
// Also the LIMIT of the raw page query and the floor for --articles. Page starts are drawn so that
// this many records always follow, the start included, so changing it changes both.
constexpr std::int32_t kPageRows = 100;
constexpr std::int32_t kPutsPerTransaction = 100;
// Keys are drawn once in Run, so no timed loop pays for the generator. Loops take them as k++ %
// kRandomKeys and start over after the last. Verify reads the first 50, so the count must not drop
// below that.
constexpr std::size_t kRandomKeys = 4096;

struct Options {
    std::size_t articles = 10000;
    std::size_t sales = 30000;
    std::size_t add = 1000;
    std::filesystem::path dir;
    bool keep = false;
};

// Reads the error state the last library statement left, so it has to be called before another
// statement replaces it. The form is "code message [text] text".
std::string ErrorText() {
    return std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage() + " [" +
           ErrData::FileErrorText(2) + "] " + ErrData::FileErrorText(3);
}

// Throws with the error state when the last library statement failed.
void Check(std::string_view what) {
    // For building and verifying only: the exception ends the whole run. The timed loops use
    // Failed, which gives up one benchmark and lets the others go on.
    if (ErrData::CurrentErrorCode() != 0) {
        throw RawError(std::string(what) + ": " + ErrorText());
    }
}

// Inside a timed loop: stops the benchmark, with the reason, on a failure.
bool Failed(benchmark::State& state, std::string_view what) {
    if (ErrData::CurrentErrorCode() == 0) {
        return false;
    }
    // SkipWithError only marks the run as failed and does not leave the function, so every caller
    // must break or return when this yields true.
    state.SkipWithError((std::string(what) + ": " + ErrorText()).c_str());
    return true;
}

CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

// ---- the world both sides work in ------------------------------------------------

struct World {
    Options opt;
    std::string libDb;
    std::string rawDb;
    std::vector<ArticleData> articles;
    std::vector<SaleData> sales;
    std::vector<std::int32_t> randomIds;     // of existing articles
    std::vector<std::int32_t> randomStarts;  // with a whole page after them
    // Set by Verify from the rows the generated data call for. LibView treats any other count as a
    // failure, and both view benchmarks compute their rates from it.
    std::size_t viewRows = 0;

    // Library side: one object for keyed reads and updates, one for the Add
    // table, and the view's own two.
    std::unique_ptr<ArticleFile> libArticles;
    std::unique_ptr<ArticleFile> libAdd;
    std::unique_ptr<SaleFile> libSales;
    std::unique_ptr<ArticleFile> viewArticles;
    std::unique_ptr<SaleFile> viewSales;
    // Members are destroyed in reverse order, so the view goes before this declaration and before
    // the two file objects it reads through. Keep the view below them.
    std::unique_ptr<TavorenCompilerFile::ViewDeclaration> viewDecl;
    std::unique_ptr<CView> view;

    // Raw side.
    std::unique_ptr<RawDatabase> raw;
    std::string pointer;  // quoted record-pointer column
    // The statements stand below the raw connection so that they are destroyed before it: a
    // prepared statement must not outlive the connection it belongs to.
    std::unique_ptr<RawStatement> insertArticle;
    std::unique_ptr<RawStatement> insertAdd;
    std::unique_ptr<RawStatement> insertSale;
    std::unique_ptr<RawStatement> getById;
    std::unique_ptr<RawStatement> getForUpdate;
    std::unique_ptr<RawStatement> updateById;
    std::unique_ptr<RawStatement> scanById;
    std::unique_ptr<RawStatement> pageById;
    std::unique_ptr<RawStatement> viewJoin;
};

// Benchmark functions receive nothing but their State, so they reach the data, files and
// statements through this pointer. Run sets it before anything is built and clears it once the
// files are closed.
World* g = nullptr;

// Every benchmark starts with both write-ahead logs checkpointed and empty:
// what earlier benchmarks wrote must not make one side's reads look pages up
// in a longer log than the other's.
void Settle() {
    // A short-lived connection of its own checkpoints the library's file and closes at the end of
    // the statement. TRUNCATE cuts the log to zero bytes, which an open read transaction on the
    // file would prevent. The benchmarks call this before their loop, so it is not timed.
    RawDatabase(g->libDb).Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    g->raw->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

constexpr std::string_view kArticleTable = "article";
constexpr std::string_view kAddTable = "article_add";
constexpr std::string_view kSaleTable = "sale";

// Loads all rows in one transaction, from Logout to Commit. The rows go in by vector order, which
// for articles is Id order; the view's expected row order depends on that.
void AddAllLibrary(ArticleFile& f, const std::vector<ArticleData>& rows) {
    Ev().Logout(kLogoutSeconds, {&f});
    Check("Logout");
    for (const ArticleData& a : rows) {
        Fill(f.Record, a);
        f.Add();
        Check("Add article");
    }
    Ev().Commit();
    Check("Commit");
}

// The same steps for the sale file, whose record type needs its own Fill.
void AddAllLibrary(SaleFile& f, const std::vector<SaleData>& rows) {
    Ev().Logout(kLogoutSeconds, {&f});
    Check("Logout");
    for (const SaleData& s : rows) {
        Fill(f.Record, s);
        f.Add();
        Check("Add sale");
    }
    Ev().Commit();
    Check("Commit");
}

// Has to run before BuildRawSide, which copies its schema from the tables created here. All the
// objects stay open until CloseAll, so no benchmark pays for opening a file.
void BuildLibrarySide(World& w) {
    w.libArticles = std::make_unique<ArticleFile>(kArticleTable, w.libDb);
    w.libAdd = std::make_unique<ArticleFile>(kAddTable, w.libDb);
    w.libSales = std::make_unique<SaleFile>(kSaleTable, w.libDb);
    // All three tables are created before any is opened. The casts give the braced list one
    // element type, since the two file classes differ.
    for (Tavoren::CFile* f : {static_cast<Tavoren::CFile*>(w.libArticles.get()),
                              static_cast<Tavoren::CFile*>(w.libAdd.get()),
                              static_cast<Tavoren::CFile*>(w.libSales.get())}) {
        f->Create();
        Check("Create");
    }
    w.libArticles->Open(kSharedReadWrite);
    Check("Open article");
    w.libSales->Open(kSharedReadWrite);
    Check("Open sale");
    w.libAdd->Open(kExclusiveReadWrite);
    Check("Open article_add");
    AddAllLibrary(*w.libArticles, w.articles);
    AddAllLibrary(*w.libSales, w.sales);

    // The view gets file objects of its own: its Next moves their position and fills their Record,
    // which would otherwise disturb the keyed reads made through libArticles.
    w.viewArticles = std::make_unique<ArticleFile>(kArticleTable, w.libDb);
    w.viewSales = std::make_unique<SaleFile>(kSaleTable, w.libDb);
    w.viewArticles->Open(kSharedReadWrite);
    Check("Open article for the view");
    w.viewSales->Open(kSharedReadWrite);
    Check("Open sale for the view");

    const auto& art = ArticleFile::Declaration();
    const auto& sal = SaleFile::Declaration();
    w.viewDecl = std::make_unique<TavorenCompilerFile::ViewDeclaration>(art);
    // The join is inner, so an article without a matching sale gives no row. The filter has to say
    // the same as ViewKeeps and the WHERE of the raw join; Verify compares the rows of all three.
    w.viewDecl->Filter(kViewFilter).JoinKey(sal, "ArticleKey", {"Id"}).Inner().End();
    const std::vector<std::uint8_t> blob = w.viewDecl->Blob();
    std::vector<Tavoren::ViewComponent> objects;
    for (const auto& c : w.viewDecl->Components()) {
        // Components refer to declarations, not to open files, so the address decides which object
        // belongs to each: that of art means viewArticles, any other viewSales. A third file in
        // the view would need a case of its own here.
        Tavoren::CFile* file = c.file == &art ? static_cast<Tavoren::CFile*>(w.viewArticles.get())
                                              : static_cast<Tavoren::CFile*>(w.viewSales.get());
        if (c.IsKey()) {
            // The key is looked up by its id in the view's own file object, so that the view works
            // on the same object whose Record the benchmarks read.
            objects.emplace_back(file->GetKey(c.key->GetId()));
        } else {
            objects.emplace_back(file);
        }
    }
    // The objects are in the order of the declaration's components, the same declaration the blob
    // was made from. Opening comes last, when both files are already open.
    w.view = std::make_unique<CView>(blob, objects);
    w.view->Open(&Ev());
    Check("Open view");
}

// One transaction for all rows, like the library's load; committing each row by itself would force
// a disk sync per row under SYNCHRONOUS=FULL. IMMEDIATE takes the write lock at BEGIN instead of
// at the first INSERT.
void InsertAllRaw(RawDatabase& db, RawStatement& insert, const std::vector<ArticleData>& rows) {
    ArticleBinder binder;
    db.Exec("BEGIN IMMEDIATE");
    for (const ArticleData& a : rows) {
        // The formatted texts live in the binder until its next Bind, so each row must be stepped
        // before the next is bound.
        binder.Bind(insert.Get(), 1, a);
        insert.Step();
        // SQLite refuses to bind to a statement that has been stepped and not reset, so without
        // this the second row could not be bound.
        insert.Reset();
    }
    db.Exec("COMMIT");
}

// The sale counterpart; only the binder and the row type differ.
void InsertAllRaw(RawDatabase& db, RawStatement& insert, const std::vector<SaleData>& rows) {
    SaleBinder binder;
    db.Exec("BEGIN IMMEDIATE");
    for (const SaleData& s : rows) {
        binder.Bind(insert.Get(), 1, s);
        insert.Step();
        insert.Reset();
    }
    db.Exec("COMMIT");
}

void BuildRawSide(World& w) {
    // Filled from a read-only connection that closes at the end of the block, before the raw
    // database is opened. The table order of the map does not matter, but within a table the
    // CREATE TABLE must come before its indexes, as SchemaOf returns them.
    std::map<std::string, std::vector<std::string>> schema;
    {
        RawDatabase made(w.libDb, true);
        const std::string journal = made.QueryText("PRAGMA journal_mode");
        // The raw connection works in WAL mode. If the driver's file did not, commits would cost
        // the two sides different disk work and the ratios would mean little, so the run stops.
        if (journal != "wal") {
            throw RawError("the driver's database is in journal mode " + journal +
                           ", expected wal");
        }
        for (std::string_view table : {kArticleTable, kAddTable, kSaleTable}) {
            schema[std::string(table)] = made.SchemaOf(table);
        }
        w.pointer = Quote(made.PointerColumn(kArticleTable));
    }
    w.raw = std::make_unique<RawDatabase>(w.rawDb);
    RawDatabase& db = *w.raw;
    for (const auto& [table, texts] : schema) {
        for (const std::string& sql : texts) {
            db.Exec(sql);
        }
    }
    const std::string art = ArticleColumns();
    const std::string sal = SaleColumns();
    // Ten parameters serve both tables because each record has ten columns. The join relies on the
    // same count: its sale columns start at index 10, right after the article's 0 to 9.
    const std::string params = "?1,?2,?3,?4,?5,?6,?7,?8,?9,?10";
    // The pointer column is not in the list, so SQLite assigns it, one above the highest present.
    // Articles inserted in Id order therefore get pointers in Id order, which the raw join's ORDER
    // BY counts on.
    w.insertArticle = std::make_unique<RawStatement>(
        db, "INSERT INTO " + Quote(kArticleTable) + " (" + art + ") VALUES (" + params + ")");
    w.insertAdd = std::make_unique<RawStatement>(
        db, "INSERT INTO " + Quote(kAddTable) + " (" + art + ") VALUES (" + params + ")");
    w.insertSale = std::make_unique<RawStatement>(
        db, "INSERT INTO " + Quote(kSaleTable) + " (" + sal + ") VALUES (" + params + ")");
    InsertAllRaw(db, *w.insertArticle, w.articles);
    InsertAllRaw(db, *w.insertSale, w.sales);

    // The key indexes are on ifnull(column, zero); the queries say the same.
    const std::string id = "ifnull(\"Id\",0)";
    const std::string from = " FROM " + Quote(kArticleTable);
    w.getById =
        std::make_unique<RawStatement>(db, "SELECT " + art + from + " WHERE " + id + " = ?1");
    // The pointer comes first, in column 0, so the article's own columns start at 1 here and not
    // at 0 as in getById.
    w.getForUpdate = std::make_unique<RawStatement>(
        db, "SELECT " + w.pointer + "," + art + from + " WHERE " + id + " = ?1");
    // A program that knows which field it changed writes that column only.
    w.updateById = std::make_unique<RawStatement>(
        db, "UPDATE " + Quote(kArticleTable) + " SET \"Stock\" = ?1 WHERE " + w.pointer + " = ?2");
    // Ordering by the very expression the index holds lets SQLite walk the index instead of
    // sorting; CheckPlan insists on it.
    w.scanById = std::make_unique<RawStatement>(db, "SELECT " + art + from + " ORDER BY " + id);
    // The start key itself belongs to the page: with Ids running from 1 without gaps, ?1 = 250
    // gives records 250 to 349.
    w.pageById = std::make_unique<RawStatement>(db, "SELECT " + art + from + " WHERE " + id +
                                                        " >= ?1 ORDER BY " + id + " LIMIT " +
                                                        std::to_string(kPageRows));
    // In SQLite a CROSS JOIN fixes the loop order, here article outside and sale inside. Rows come
    // in article pointer order and then by sale Id, the order in which Verify builds its expected
    // rows.
    w.viewJoin = std::make_unique<RawStatement>(
        db, "SELECT " + ArticleColumns("a") + "," + SaleColumns("s") + from + " AS a CROSS JOIN " +
                Quote(kSaleTable) +
                " AS s ON ifnull(s.\"ArticleId\",0) = ifnull(a.\"Id\",0) WHERE s.\"Qty\" > 5 AND "
                "a.\"Category\" < 4" +
                " ORDER BY a." + w.pointer + ", ifnull(s.\"Id\",0)");
}

// ---- checks before timing ----------------------------------------------------------

std::vector<ArticleData> LibraryScan(ArticleFile& f) {
    std::vector<ArticleData> out;
    // Set with a key alone starts at the beginning of that key's order, and the first Next then
    // reads the first record.
    f.Set(&f.IdKey);
    Check("Set");
    for (;;) {
        f.Next();
        // The end of the file is an error code too, so it must be recognized before Check, which
        // would throw on it.
        if (ErrData::CurrentErrorCode() == kRecordNotAvailable) {
            break;
        }
        Check("Next");
        out.push_back(ToData(f.Record));
    }
    return out;
}

std::vector<ArticleData> RawRows(RawStatement& stmt, std::size_t limit = SIZE_MAX) {
    std::vector<ArticleData> out;
    ArticleData a;
    // The limit is tested before stepping, so with a limit of 1 the statement is stepped exactly
    // once. Columns are read from index 0, so this suits statements that select the article
    // columns first.
    while (out.size() < limit && stmt.Step()) {
        ReadArticle(stmt.Get(), 0, a);
        out.push_back(a);
    }
    stmt.Reset();
    return out;
}

// The message is built by the caller even when the check passes, so this belongs in the untimed
// checks and not in a measured loop.
void Expect(bool ok, const std::string& what) {
    if (!ok) {
        throw RawError("the two sides differ: " + what);
    }
}

// The raw side must use the driver's indexes and never sort: otherwise it
// would not be doing the same work.
void CheckPlan(RawDatabase& db, const RawStatement& stmt, std::string_view name, bool scanAllowed) {
    const std::string plan = db.QueryPlan(stmt.Sql());
    std::cerr << "raw plan of " << name << ":\n" << plan;
    // SQLite's plan names a temporary B-tree when it has to sort rows itself, for example "USE
    // TEMP B-TREE FOR ORDER BY".
    Expect(plan.find("TEMP B-TREE") == std::string::npos, std::string(name) + " sorts");
    // Matches details such as "SEARCH ... USING INDEX ...". A lookup through the INTEGER PRIMARY
    // KEY does not contain the word, which is why updateById, which finds its row by pointer, is
    // not put through this check.
    Expect(plan.find("INDEX") != std::string::npos || scanAllowed,
           std::string(name) + " uses no index");
}

// Must run before any benchmark: the Put benchmarks change Stock, after which the tables no longer
// equal the generated vectors. It also sets viewRows, which the view benchmarks need.
void Verify(World& w) {
    ArticleFile& f = *w.libArticles;
    RawDatabase& db = *w.raw;

    Expect(LibraryScan(f) == w.articles, "library scan in key order");
    Expect(RawRows(*w.scanById) == w.articles, "raw scan in key order");

    for (std::size_t k = 0; k < 50; ++k) {
        const std::int32_t id = w.randomIds[k];
        // Ids count from 1 and the vector from 0, so Id 250 is articles[249]. The full scans above
        // have already shown that the files hold the vector's records in this order.
        const ArticleData& expected = w.articles[static_cast<std::size_t>(id) - 1];
        f.Record.Id = id;
        f.Get(&f.IdKey);
        Check("Get");
        Expect(ToData(f.Record) == expected, "library Get " + std::to_string(id));
        sqlite3_bind_int(w.getById->Get(), 1, id);
        const auto raw = RawRows(*w.getById, 1);
        Expect(raw.size() == 1 && raw[0] == expected, "raw Get " + std::to_string(id));

        const std::int32_t start = w.randomStarts[k];
        f.Record.Id = start;
        // Positions the key order at the value in the record. The comparison below holds only if
        // the first Next returns the start record itself, as the raw query does with >=.
        f.Set(&f.IdKey, &f.IdKey);
        Check("Set(key,key)");
        sqlite3_bind_int(w.pageById->Get(), 1, start);
        const auto page = RawRows(*w.pageById);
        // The starts are drawn to leave a whole page, so a shorter one means the query or the data
        // are wrong.
        Expect(page.size() == static_cast<std::size_t>(kPageRows), "raw page size");
        for (const ArticleData& a : page) {
            f.Next();
            Check("Next");
            Expect(ToData(f.Record) == a, "page from " + std::to_string(start));
        }
    }

    // The view: what the library reads, what the join reads, and what the
    // data say it must be.
    std::vector<std::vector<const SaleData*>> byArticle(w.articles.size() + 1);
    // One slot per article Id plus an unused slot 0, so an articleId must lie between 1 and the
    // number of articles. The pointers lead into w.sales, which must not change while they are in
    // use.
    for (const SaleData& s : w.sales) {
        byArticle[static_cast<std::size_t>(s.articleId)].push_back(&s);
    }
    std::vector<std::pair<ArticleData, SaleData>> expected;
    // Articles in Id order, and within each the sales in the order they were generated. The
    // comparisons below are of whole vectors, so order counts as much as content.
    for (const ArticleData& a : w.articles) {
        for (const SaleData* s : byArticle[static_cast<std::size_t>(a.id)]) {
            if (ViewKeeps(a, *s)) {
                expected.emplace_back(a, *s);
            }
        }
    }
    w.view->Set();
    Check("view Set");
    std::vector<std::pair<ArticleData, SaleData>> lib;
    for (;;) {
        w.view->Next();
        if (ErrData::CurrentErrorCode() == kRecordNotAvailable) {
            break;
        }
        Check("view Next");
        // Next leaves the joined row in the Records of the two file objects, so both are copied
        // before the following Next overwrites them.
        lib.emplace_back(ToData(w.viewArticles->Record), ToData(w.viewSales->Record));
    }
    std::vector<std::pair<ArticleData, SaleData>> raw;
    std::pair<ArticleData, SaleData> row;
    while (w.viewJoin->Step()) {
        ReadArticle(w.viewJoin->Get(), 0, row.first);
        ReadSale(w.viewJoin->Get(), 10, row.second);
        raw.push_back(row);
    }
    w.viewJoin->Reset();
    Expect(lib == expected, "library view (" + std::to_string(lib.size()) + " rows, expected " +
                                std::to_string(expected.size()) + ")");
    Expect(raw == expected, "raw join");
    w.viewRows = expected.size();

    // Stored contents, column by column.
    db.QueryText("ATTACH DATABASE ?1 AS made", w.libDb);
    for (const auto& [table, cols] :
         {std::pair{kArticleTable, ArticleColumns()}, std::pair{kSaleTable, SaleColumns()}}) {
        // Both databases hold tables of the same names, so each side must name its schema. The
        // pointer column is left out of the comparison.
        const std::string mine = "SELECT " + cols + " FROM main." + Quote(table);
        const std::string theirs = "SELECT " + cols + " FROM made." + Quote(table);
        // EXCEPT has to run both ways: if one side held rows {1,2} and the other {1,2,3}, the
        // first less the second would be empty and only the reverse would count 1.
        Expect(db.QueryText("SELECT count(*) FROM (" + mine + " EXCEPT " + theirs + ")") == "0" &&
                   db.QueryText("SELECT count(*) FROM (" + theirs + " EXCEPT " + mine + ")") == "0",
               "stored rows of " + std::string(table));
    }
    // Detached so that the raw connection touches only its own file during the benchmarks.
    db.Exec("DETACH DATABASE made");

    CheckPlan(db, *w.getById, "Get", false);
    CheckPlan(db, *w.getForUpdate, "Get for Put", false);
    CheckPlan(db, *w.scanById, "scan", false);
    CheckPlan(db, *w.pageById, "page", false);
    CheckPlan(db, *w.viewJoin, "view", false);
}

// ---- the benchmarks ------------------------------------------------------------------

void LibAdd(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libAdd;
    const std::size_t n = g->opt.add;
    for (auto _ : state) {
        // Emptying the table is kept out of the time, so only the transaction counts. It is needed
        // in each round because the same records, with the same keys, are added again.
        state.PauseTiming();
        f.Empty();
        if (Failed(state, "Empty")) break;
        state.ResumeTiming();
        Ev().Logout(kLogoutSeconds, {&f});
        if (Failed(state, "Logout")) break;
        for (std::size_t i = 0; i < n; ++i) {
            Fill(f.Record, g->articles[i]);
            f.Add();
            if (Failed(state, "Add")) return;
        }
        Ev().Commit();
        if (Failed(state, "Commit")) break;
    }
    // Items are records, not transactions: 20 iterations with --add=1000 count as 20000, and the
    // rate is records per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void RawAdd(benchmark::State& state) {
    Settle();
    RawDatabase& db = *g->raw;
    RawStatement& insert = *g->insertAdd;
    ArticleBinder binder;
    const std::size_t n = g->opt.add;
    for (auto _ : state) {
        state.PauseTiming();
        // Commits by itself, since no transaction is open yet, and does so while the clock is
        // paused, so the timed part starts on an empty table as in LibAdd.
        db.Exec("DELETE FROM " + Quote(kAddTable));
        state.ResumeTiming();
        db.Exec("BEGIN IMMEDIATE");
        for (std::size_t i = 0; i < n; ++i) {
            binder.Bind(insert.Get(), 1, g->articles[i]);
            insert.Step();
            insert.Reset();
        }
        db.Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void LibGet(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libArticles;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        // k starts at 0 on both sides, so LibGet and RawGet ask for the same Ids in the same
        // sequence.
        f.Record.Id = g->randomIds[k++ % kRandomKeys];
        f.Get(&f.IdKey);
        if (Failed(state, "Get")) break;
        // Every record read goes into a running value that DoNotOptimize keeps alive, so the
        // compiler cannot drop the reads. Both sides pay for it.
        h = Fold(h, f.Record);
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations());
}

void RawGet(benchmark::State& state) {
    Settle();
    RawStatement& get = *g->getById;
    ArticleData a;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        sqlite3_bind_int(get.Get(), 1, g->randomIds[k++ % kRandomKeys]);
        // One step is enough for a unique key. The columns must be read before Reset, which ends
        // the row, and the next round's bind needs the statement reset.
        if (!get.Step()) {
            state.SkipWithError("raw Get found nothing");
            break;
        }
        ReadArticle(get.Get(), 0, a);
        get.Reset();
        h = Fold(h, a);
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations());
}

void LibScan(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libArticles;
    std::uint64_t h = 0;
    for (auto _ : state) {
        f.Set(&f.IdKey);
        if (Failed(state, "Set")) break;
        std::size_t n = 0;
        for (;;) {
            f.Next();
            // Any error code leaves the loop. The test after it tells the normal end from a
            // failure.
            if (ErrData::CurrentErrorCode() != 0) break;
            h = Fold(h, f.Record);
            ++n;
        }
        // A good scan ends with "record not available" and has seen every article. The count
        // matters because the reported rate assumes all of them were read.
        if (ErrData::CurrentErrorCode() != kRecordNotAvailable || n != g->articles.size()) {
            state.SkipWithError(("scan ended early: " + ErrorText()).c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->articles.size()));
}

void RawScan(benchmark::State& state) {
    Settle();
    RawStatement& scan = *g->scanById;
    ArticleData a;
    std::uint64_t h = 0;
    for (auto _ : state) {
        // No failure test is needed in the loop: Step returns false only when the rows are done
        // and throws on an error.
        while (scan.Step()) {
            ReadArticle(scan.Get(), 0, a);
            h = Fold(h, a);
        }
        scan.Reset();
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->articles.size()));
}

void LibPage(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libArticles;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        f.Record.Id = g->randomStarts[k++ % kRandomKeys];
        f.Set(&f.IdKey, &f.IdKey);
        if (Failed(state, "Set(key,key)")) break;
        // Unlike the scan, reaching the end of the file here counts as a failure, because every
        // start has a full page. The loop stops after the last record without asking for another.
        for (std::int32_t i = 0; i < kPageRows; ++i) {
            f.Next();
            if (Failed(state, "Next")) return;
            h = Fold(h, f.Record);
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * kPageRows);
}

void RawPage(benchmark::State& state) {
    Settle();
    RawStatement& page = *g->pageById;
    ArticleData a;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        sqlite3_bind_int(page.Get(), 1, g->randomStarts[k++ % kRandomKeys]);
        for (std::int32_t i = 0; i < kPageRows; ++i) {
            // Stepped exactly once per record and not again to hear that the rows are done,
            // matching the number of Next calls in LibPage.
            if (!page.Step()) {
                state.SkipWithError("raw page ended early");
                return;
            }
            ReadArticle(page.Get(), 0, a);
            h = Fold(h, a);
        }
        page.Reset();
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * kPageRows);
}

// One Put: read the record by its key, change a field, write it back.
bool LibPutOne(benchmark::State& state, ArticleFile& f, std::int32_t id) {
    f.Record.Id = id;
    f.Get(&f.IdKey);
    if (Failed(state, "Get")) return false;
    // The change stays in the file, so Stock drifts from the generated data as the benchmark runs.
    // The other fields and the number of records do not change.
    f.Record.Stock += 1;
    f.Put();
    return !Failed(state, "Put");
}

bool RawPutOne(benchmark::State& state, ArticleData& a, std::int32_t id) {
    RawStatement& get = *g->getForUpdate;
    RawStatement& update = *g->updateById;
    sqlite3_bind_int(get.Get(), 1, id);
    if (!get.Step()) {
        state.SkipWithError("raw Put found nothing");
        return false;
    }
    // The row is later updated through this pointer, so the key index is searched once, for the
    // read, and not again for the write.
    const sqlite3_int64 pointer = sqlite3_column_int64(get.Get(), 0);
    ReadArticle(get.Get(), 1, a);
    // Ends the read before the write begins; what the update needs is already in pointer and a.
    get.Reset();
    a.stock += 1;
    sqlite3_bind_int(update.Get(), 1, a.stock);
    sqlite3_bind_int64(update.Get(), 2, pointer);
    // Outside a transaction this commits at once, as in RawPut; in RawPutBatch it joins the open
    // one and is committed with the rest.
    update.Step();
    update.Reset();
    return true;
}

void LibPut(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libArticles;
    std::size_t k = 0;
    for (auto _ : state) {
        // No Logout surrounds the Put, so each is measured as a write of its own, in contrast to
        // LibPutBatch.
        if (!LibPutOne(state, f, g->randomIds[k++ % kRandomKeys])) break;
    }
    state.SetItemsProcessed(state.iterations());
}

void RawPut(benchmark::State& state) {
    Settle();
    ArticleData a;
    std::size_t k = 0;
    for (auto _ : state) {
        if (!RawPutOne(state, a, g->randomIds[k++ % kRandomKeys])) break;
    }
    state.SetItemsProcessed(state.iterations());
}

void LibPutBatch(benchmark::State& state) {
    Settle();
    ArticleFile& f = *g->libArticles;
    std::size_t k = 0;
    for (auto _ : state) {
        Ev().Logout(kLogoutSeconds, {&f});
        if (Failed(state, "Logout")) break;
        for (std::int32_t i = 0; i < kPutsPerTransaction; ++i) {
            if (!LibPutOne(state, f, g->randomIds[k++ % kRandomKeys])) {
                // The transaction must not stay open when the function gives up, or it would reach
                // into the benchmarks that follow.
                Ev().Rollback();
                return;
            }
        }
        Ev().Commit();
        if (Failed(state, "Commit")) break;
    }
    // One iteration is a whole transaction, so it counts as 100 puts; 50 iterations give 5000.
    state.SetItemsProcessed(state.iterations() * kPutsPerTransaction);
}

void RawPutBatch(benchmark::State& state) {
    Settle();
    RawDatabase& db = *g->raw;
    ArticleData a;
    std::size_t k = 0;
    for (auto _ : state) {
        db.Exec("BEGIN IMMEDIATE");
        for (std::int32_t i = 0; i < kPutsPerTransaction; ++i) {
            if (!RawPutOne(state, a, g->randomIds[k++ % kRandomKeys])) {
                db.Exec("ROLLBACK");
                return;
            }
        }
        db.Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kPutsPerTransaction);
}

void LibView(benchmark::State& state) {
    Settle();
    CView& view = *g->view;
    std::uint64_t h = 0;
    for (auto _ : state) {
        view.Set();
        if (Failed(state, "view Set")) break;
        std::size_t n = 0;
        for (;;) {
            view.Next();
            if (ErrData::CurrentErrorCode() != 0) break;
            // The view has no record of its own here: the row is read from the two files it was
            // built on, which is why they are kept in the World.
            h = Fold(Fold(h, g->viewArticles->Record), g->viewSales->Record);
            ++n;
        }
        // The same test as in LibScan, against the row count Verify established.
        if (ErrData::CurrentErrorCode() != kRecordNotAvailable || n != g->viewRows) {
            state.SkipWithError(("view ended early: " + ErrorText()).c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->viewRows));
}

void RawView(benchmark::State& state) {
    Settle();
    RawStatement& join = *g->viewJoin;
    ArticleData a;
    SaleData s;
    std::uint64_t h = 0;
    for (auto _ : state) {
        while (join.Step()) {
            ReadArticle(join.Get(), 0, a);
            // The sale's columns follow the article's ten in the SELECT list.
            ReadSale(join.Get(), 10, s);
            h = Fold(Fold(h, a), s);
        }
        join.Reset();
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->viewRows));
}

// ---- pairs and the summary -------------------------------------------------------------

std::vector<Pair> Pairs(const Options& opt) {
    // Each entry holds the name, what is counted, the ratio aimed for, and the two functions.
    // Names follow the sizes in use, so --add=500 gives "Add500InOneTransaction". Both functions
    // of an entry must count the same items, or their rates could not be compared.
    return {
        {"Add" + std::to_string(opt.add) + "InOneTransaction", "records", 0.8, LibAdd, RawAdd},
        {"GetByUniqueKey", "gets", 0.8, LibGet, RawGet},
        {"FullScanInKeyOrder", "records", 0.8, LibScan, RawScan},
        {"KeysetPage" + std::to_string(kPageRows), "records", 0.7, LibPage, RawPage},
        {"PutByKeyAutocommit", "puts", 0, LibPut, RawPut},
        {"PutByKey" + std::to_string(kPutsPerTransaction) + "PerTransaction", "puts", 0,
         LibPutBatch, RawPutBatch},
        {"TwoFileViewWithFilter", "rows", 0.7, LibView, RawView},
    };
}

Options ParseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string v;
        // stoul throws when the text does not begin with a number, and main reports that like any
        // other failure.
        if (TakeOption(arg, "--articles=", v)) {
            opt.articles = std::stoul(v);
        } else if (TakeOption(arg, "--sales=", v)) {
            opt.sales = std::stoul(v);
        } else if (TakeOption(arg, "--add=", v)) {
            opt.add = std::stoul(v);
        } else if (TakeOption(arg, "--dir=", v)) {
            opt.dir = v;
        } else if (arg == "--keep") {
            opt.keep = true;
        } else {
            // Google Benchmark's own flags are already gone from argv by now, so whatever is left
            // and not known here is a typing error.
            throw RawError("unknown option " + std::string(arg));
        }
    }
    // Page starts are drawn modulo articles minus 100, so 100 articles would mean a division by
    // zero and 101 is the least that works. The Add benchmarks take their records from the front
    // of the article vector, so they cannot ask for more than it holds.
    if (opt.articles < static_cast<std::size_t>(kPageRows) + 1 || opt.add > opt.articles ||
        opt.sales == 0) {
        throw RawError(
            "need --articles above the page size, --add at most --articles, and some --sales");
    }
    return opt;
}

// Closes the view before the files it reads through, then the files in the reverse of the order in
// which they were made.
void CloseAll(World& world) {
    world.view->Close();
    for (Tavoren::CFile* f : {static_cast<Tavoren::CFile*>(world.viewSales.get()),
                              static_cast<Tavoren::CFile*>(world.viewArticles.get()),
                              static_cast<Tavoren::CFile*>(world.libSales.get()),
                              static_cast<Tavoren::CFile*>(world.libAdd.get()),
                              static_cast<Tavoren::CFile*>(world.libArticles.get())}) {
        f->Close();
    }
}

int Run(int argc, char** argv) {
    // Removes the flags Google Benchmark knows from argc and argv, so it must come before
    // ParseOptions, which rejects what it does not know.
    benchmark::Initialize(&argc, argv);
    const Options opt = ParseOptions(argc, argv);
    // Declared before the World so that it is destroyed after it: the databases are closed by the
    // time the directory object cleans up.
    const BenchDirectory dir(opt.dir, "tavoren-sqlitebench", opt.keep);
    World world;
    world.opt = opt;
    world.libDb = (dir.Path() / "library.db").string();
    world.rawDb = (dir.Path() / "raw.db").string();
    // A directory given with --dir may still hold databases of an earlier run. Removing a file
    // that is not there is no error.
    std::filesystem::remove(world.libDb);
    std::filesystem::remove(world.rawDb);

    // Fixed seeds give the same records on every run with the same sizes, so results can be
    // compared between runs.
    world.articles = MakeArticles(opt.articles, 20240611);
    world.sales = MakeSales(opt.sales, opt.articles, 20240612);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < kRandomKeys; ++i) {
        // Gives 1 to articles, the range of the Ids. The starts below stop 100 short: with 10000
        // articles they run from 1 to 9900, and the last page covers 9900 to 9999.
        world.randomIds.push_back(static_cast<std::int32_t>(rng() % opt.articles) + 1);
        world.randomStarts.push_back(
            static_cast<std::int32_t>(rng() %
                                      (opt.articles - static_cast<std::size_t>(kPageRows))) +
            1);
    }
    g = &world;

    std::cerr << "databases in " << dir.Path().string() << " (" << opt.articles << " articles, "
              << opt.sales << " sales)\n";
    // The order is fixed: the raw side copies the library's schema, Verify needs both sides, and
    // the benchmarks need the viewRows it sets.
    BuildLibrarySide(world);
    BuildRawSide(world);
    Verify(world);
    std::cerr << "both sides read the same records; the view has " << world.viewRows << " rows\n";

    const std::vector<Pair> pairs = Pairs(opt);
    for (const Pair& p : pairs) {
        for (const auto& [side, fn] : {std::pair{"library", p.library}, std::pair{"raw", p.raw}}) {
            // Registered side by side under names like "SQLITE/GetByUniqueKey/raw", so the two run
            // close together. Wall-clock time is used because a commit waits for the disk, and CPU
            // time would not show that wait.
            benchmark::RegisterBenchmark(("SQLITE/" + p.name + "/" + side).c_str(), fn)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    PairReporter reporter("SQLITE", "SQLITE driver through the library vs raw SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, as the reporter gathers its figures while the benchmarks execute.
    reporter.PrintSummary(pairs, std::cout);
    benchmark::Shutdown();

    // Done here, while g and the evaluator are still in use, and not left to the destructors.
    CloseAll(world);
    g = nullptr;
    return 0;
}

}  // namespace
}  // namespace TavorenBench

int main(int argc, char** argv) {
    try {
        return TavorenBench::Run(argc, argv);
    } catch (const std::exception& e) {
        // Bad options, failed library statements during setup and a difference between the two
        // sides all end here, with exit code 1 and no summary.
        std::cerr << "sqlite_bench: " << e.what() << "\n";
        return 1;
    }
}
