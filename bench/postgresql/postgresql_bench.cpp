// The POSTGRESQL driver through the library's public API, side by side with
// the same work written straight against libpq, in one run, on the same
// server and the same data. Every operation is registered twice,
// ".../library" and ".../raw"; at the end a summary prints each pair's rates
// and their ratio (library ops/s divided by raw ops/s) beside our goal.
//
// The library side's tables are made by the driver; the raw side's are made
// LIKE them (same columns, identity and indexes). Before any timing both
// sides are checked to read exactly the same records in the same order.
//
// Options besides Google Benchmark's own:
//   --articles=N   records in the article file (10000)
//   --sales=N      records in the sale file (30000)
//   --add=N        records one Add transaction writes (1000)
//   --owner=TEXT   the server (a libpq connection string); without it the
//                  program starts a private server of its own for the run
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchData.h"
#include "BenchFiles.h"
#include "LibraryValues.h"
#include "PairReporter.h"
#include "RawPostgresql.h"
#include "bridge/CLegacyEvaluate.h"
#include "descriptors/ViewDeclaration.h"
#include "platform/ErrData.h"
#include "views/CView.h"

namespace TavorenBench {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::CView;
using Tavoren::ErrData;

// Times eight kinds of table work, each done once through the library and once through prepared
// libpq statements. Run parses the options, finds or starts a server, fills one World with
// generated records and key lists, loads both sides, verifies them and then hands the function
// pairs to Google Benchmark. The timed functions take no argument but the benchmark state, so they
// reach the World through the global g. Library calls report through the shared ErrData state,
// which is looked at after a call, before the next one. The library side must be built first,
// because the raw tables are copied from its tables.
constexpr std::int32_t kSharedReadWrite = 0x42;
constexpr std::int32_t kExclusiveReadWrite = 0x12;
// LibScan accepts the end of a scan only with this code; another error there means the scan broke
// off.
constexpr std::int32_t kRecordNotAvailable = 201;
constexpr std::int32_t kLogoutSeconds = 5;
// One value ties together the Buffer call, the LIMIT of the raw "page" statement, the LibPage loop
// and the smallest article count allowed, so both sides keep reading pages of equal size.
constexpr std::int32_t kPageRows = 100;
constexpr std::int32_t kPutsPerTransaction = 100;
// Length of both key lists. The timed loops wrap round with a modulo, and both sides start at
// entry 0, so they visit the same keys in the same order.
constexpr std::size_t kRandomKeys = 4096;

constexpr std::string_view kArticleTable = "bench_article";
constexpr std::string_view kAddTable = "bench_article_add";
constexpr std::size_t kPipelineDepth = 256;
constexpr std::string_view kSaleTable = "bench_sale";
// Keeps the two sides in separate tables, so a Put on one side never changes a record the other
// side reads.
constexpr std::string_view kRawPrefix = "raw_";

struct Options {
    std::size_t articles = 10000;
    std::size_t sales = 30000;
    std::size_t add = 1000;
    std::string owner;
};

// Reads the current error state, so call it before another library call can replace that state.
std::string ErrorText() {
    return std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage() + " [" +
           ErrData::FileErrorText(2) + "] " + ErrData::FileErrorText(3);
}

// For setup and verification: an error throws and ends the program. Inside timed loops Failed is
// used instead, which gives up one benchmark and lets the others run.
void Check(std::string_view what) {
    if (ErrData::CurrentErrorCode() != 0) {
        throw RawError(std::string(what) + ": " + ErrorText());
    }
}

// SkipWithError does not leave the caller's loop, so a caller that gets true must break or return
// itself.
bool Failed(benchmark::State& state, std::string_view what) {
    if (ErrData::CurrentErrorCode() == 0) {
        return false;
    }
    state.SkipWithError((std::string(what) + ": " + ErrorText()).c_str());
    return true;
}

CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

// For example, "bench_article" becomes "raw_bench_article".
std::string Raw(std::string_view table) { return std::string(kRawPrefix) + std::string(table); }

// ---- the world both sides work in ------------------------------------------------

struct World {
    Options opt;
    // Source records for both sides, held in ascending id order: Verify compares them directly
    // with scans ordered by id.
    std::vector<ArticleData> articles;
    std::vector<SaleData> sales;
    // Ids from 1 to the number of articles, used by the Get and Put runs.
    std::vector<std::int32_t> randomIds;
    // First ids for page reads, kept low enough that a full page follows each one.
    std::vector<std::int32_t> randomStarts;
    // Set by Verify. LibView checks its row count against it, and both view runs use it to report
    // rows processed.
    std::size_t viewRows = 0;

    // Members are destroyed in reverse order, so the view goes before its declaration and before
    // the two file objects it was built on.
    std::unique_ptr<ArticleFile> libArticles;
    std::unique_ptr<ArticleFile> libPage;  // with Buffer set to the page
    std::unique_ptr<ArticleFile> libAdd;
    std::unique_ptr<SaleFile> libSales;
    // The view has file objects of its own; its Next leaves the joined records in their Record
    // members, where LibView reads them.
    std::unique_ptr<ArticleFile> viewArticles;
    std::unique_ptr<SaleFile> viewSales;
    std::unique_ptr<TavorenCompilerFile::ViewDeclaration> viewDecl;
    std::unique_ptr<CView> view;

    std::unique_ptr<RawConnection> raw;
};

// Points at a local of Run, so it is valid only from the assignment there until Run ends.
World* g = nullptr;

// Loads all rows in one transaction, from Logout to Commit. Error state is checked after each Add,
// so a refused record stops the load at once instead of showing up later as a difference in
// Verify.
template <typename File, typename Data>
void AddAllLibrary(File& f, const std::vector<Data>& rows) {
    Ev().Logout(kLogoutSeconds, {&f});
    Check("Logout");
    for (const Data& d : rows) {
        Fill(f.Record, d);
        f.Add();
        Check("Add");
    }
    Ev().Commit();
    Check("Commit");
}

// Creates the tables, opens and loads them, then opens the extra file objects for pages and for
// the view. It has to finish before BuildRawSide, whose CREATE TABLE statements name these tables.
void BuildLibrarySide(World& w) {
    const std::string& owner = w.opt.owner;
    w.libArticles = std::make_unique<ArticleFile>(kArticleTable, owner);
    w.libAdd = std::make_unique<ArticleFile>(kAddTable, owner);
    w.libSales = std::make_unique<SaleFile>(kSaleTable, owner);
    // The casts give the pointers one common type, which the braced list needs because the files
    // are of two classes.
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
    // This is the table that is emptied before each timed Add round, and the one file here opened
    // with the exclusive mode.
    w.libAdd->Open(kExclusiveReadWrite);
    Check("Open article_add");
    AddAllLibrary(*w.libArticles, w.articles);
    AddAllLibrary(*w.libSales, w.sales);
    // A program that reads pages of 100 says so with Buffer: one query a page.
    w.libPage = std::make_unique<ArticleFile>(kArticleTable, owner);
    // A second file object on the article table carries the Buffer setting, so the Get, scan and
    // Put runs on libArticles are not given it.
    w.libPage->Open(kSharedReadWrite);
    Check("Open article for pages");
    w.libPage->Buffer(kPageRows, 0, kPageRows, 0);
    Check("Buffer");

    w.viewArticles = std::make_unique<ArticleFile>(kArticleTable, owner);
    w.viewSales = std::make_unique<SaleFile>(kSaleTable, owner);
    w.viewArticles->Open(kSharedReadWrite);
    Check("Open article for the view");
    w.viewSales->Open(kSharedReadWrite);
    Check("Open sale for the view");
    // Kept as references, not copies, because the loop below tells the two files apart by the
    // address of their declaration.
    const auto& art = ArticleFile::Declaration();
    const auto& sal = SaleFile::Declaration();
    w.viewDecl = std::make_unique<TavorenCompilerFile::ViewDeclaration>(art);
    // Inner join from each article to its sales through ArticleKey, so an article without a
    // matching sale gives no row. The raw "view" statement must stay equivalent to this and to
    // kViewFilter, or Verify stops the program when the row counts differ.
    w.viewDecl->Filter(kViewFilter).JoinKey(sal, "ArticleKey", {"Id"}).Inner().End();
    const std::vector<std::uint8_t> blob = w.viewDecl->Blob();
    // One object per component, in the order Components() gives them. A key component is matched
    // by its id to the key of the opened file object; other components pass the file itself.
    std::vector<Tavoren::ViewComponent> objects;
    for (const auto& c : w.viewDecl->Components()) {
        Tavoren::CFile* file = c.file == &art ? static_cast<Tavoren::CFile*>(w.viewArticles.get())
                                              : static_cast<Tavoren::CFile*>(w.viewSales.get());
        if (c.IsKey()) {
            objects.emplace_back(file->GetKey(c.key->GetId()));
        } else {
            objects.emplace_back(file);
        }
    }
    w.view = std::make_unique<CView>(blob, objects);
    w.view->Open(&Ev());
    Check("Open view");
}

// Makes the raw tables, prepares the statements the raw benchmarks run by name, and loads the same
// records.
void BuildRawSide(World& w) {
    w.raw = std::make_unique<RawConnection>(w.opt.owner);
    RawConnection& db = *w.raw;
    for (std::string_view table : {kArticleTable, kAddTable, kSaleTable}) {
        // Clears a table left by an earlier run on the same server, since CREATE TABLE would
        // otherwise fail.
        db.Exec("DROP TABLE IF EXISTS " + Raw(table));
        db.Exec("CREATE TABLE " + Raw(table) + " (LIKE " + std::string(table) + " INCLUDING ALL)");
    }
    const std::string art = ArticleColumns();
    const std::string sal = SaleColumns();
    // Articles and sales both have ten columns, so one placeholder list serves all three inserts.
    const std::string params = "$1,$2,$3,$4,$5,$6,$7,$8,$9,$10";
    db.Prepare("insert_article",
               "INSERT INTO " + Raw(kArticleTable) + " (" + art + ") VALUES (" + params + ")", 10);
    db.Prepare("insert_add",
               "INSERT INTO " + Raw(kAddTable) + " (" + art + ") VALUES (" + params + ")", 10);
    db.Prepare("insert_sale",
               "INSERT INTO " + Raw(kSaleTable) + " (" + sal + ") VALUES (" + params + ")", 10);
    const std::string from = " FROM " + Raw(kArticleTable);
    db.Prepare("get", "SELECT " + art + from + " WHERE id = $1", 1);
    // The row pointer comes first, which moves the record's columns to 1 through 10; RawPutOne
    // reads them from there.
    db.Prepare("get_for_update", "SELECT _rowptr," + art + from + " WHERE id = $1", 1);
    // Parameters 1 to 10 are the record and 11 is the row pointer read beforehand. The row version
    // goes up by one with each update.
    db.Prepare("update",
               "UPDATE " + Raw(kArticleTable) + " SET " + ArticleAssignments() +
                   ", _rowver = _rowver + 1 WHERE _rowptr = $11",
               11);
    db.Prepare("scan", "SELECT " + art + from + " ORDER BY id", 0);
    // The start id itself is included: start 501 gives ids 501 to 600 when there are no gaps.
    db.Prepare(
        "page",
        "SELECT " + art + from + " WHERE id >= $1 ORDER BY id LIMIT " + std::to_string(kPageRows),
        1);
    // Article columns take positions 0 to 9 and sale columns follow from 10, the offset RawView
    // uses.
    db.Prepare("view",
               "SELECT " + ArticleColumns("a") + "," + SaleColumns("s") + from + " a JOIN " +
                   Raw(kSaleTable) +
                   " s ON s.articleid = a.id WHERE s.qty > 5 AND a.category < 4"
                   " ORDER BY a._rowptr, s.articleid, s.id",
               0);
    RawParams p(10);
    // One transaction for the whole load avoids a commit for each record.
    db.Exec("BEGIN");
    for (const ArticleData& a : w.articles) {
        BindArticle(p, 0, a);
        db.Run("insert_article", p);
    }
    for (const SaleData& s : w.sales) {
        BindSale(p, 0, s);
        db.Run("insert_sale", p);
    }
    db.Exec("COMMIT");
    // Without a table name this covers the whole database, so the planner gets fresh statistics
    // for the library's tables as well as the raw ones.
    db.Exec("ANALYZE");
}

// ---- checks before timing ----------------------------------------------------------

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        throw RawError("the two sides differ: " + what);
    }
}

// Expects the article columns from position 0, so it suits the "scan" and "page" results but not
// "get_for_update".
std::vector<ArticleData> RawArticles(const RawResult& r) {
    std::vector<ArticleData> out(static_cast<std::size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i) {
        ReadArticle(r, i, 0, out[static_cast<std::size_t>(i)]);
    }
    return out;
}

// Must run before the benchmarks, because the Put runs change stock and the tables then no longer
// equal the generated records. A difference throws, so nothing is timed on unequal data.
void Verify(World& w) {
    ArticleFile& f = *w.libArticles;
    RawParams none(0);
    RawParams one(1);
    std::vector<ArticleData> lib;
    f.Set(&f.IdKey);
    Check("Set");
    // The loop ends on any error, not just at the end of the file; a scan cut short leaves fewer
    // records and fails the comparison below.
    for (f.Next(); ErrData::CurrentErrorCode() == 0; f.Next()) {
        lib.push_back(ToData(f.Record));
    }
    Expect(lib == w.articles, "library scan in key order");
    Expect(RawArticles(w.raw->Run("scan", none)) == w.articles, "raw scan in key order");
    for (std::size_t k = 0; k < 50; ++k) {
        const std::int32_t start = w.randomStarts[k];
        one.Set(0, start);
        const std::vector<ArticleData> page = RawArticles(w.raw->Run("page", one));
        Expect(page.size() == static_cast<std::size_t>(kPageRows), "raw page size");
        ArticleFile& p = *w.libPage;
        p.Record.Id = start;
        // Positions by the key value just stored in Id. The first Next must return that very
        // record, as the raw page does with id >= start.
        p.Set(&p.IdKey, &p.IdKey);
        Check("Set(key,key)");
        for (const ArticleData& a : page) {
            p.Next();
            Check("Next");
            Expect(ToData(p.Record) == a, "page from " + std::to_string(start));
        }
    }
    std::size_t libRows = 0;
    w.view->Set();
    Check("view Set");
    for (w.view->Next(); ErrData::CurrentErrorCode() == 0; w.view->Next()) {
        ++libRows;
    }
    const RawResult join = w.raw->Run("view", none);
    Expect(libRows == static_cast<std::size_t>(join.Rows()), "view rows");
    // Taken after the two counts have agreed, so it holds for both sides.
    w.viewRows = libRows;
}

// ---- the benchmarks ------------------------------------------------------------------

// Empties the file outside the timing; false (the error reported) when
// that failed.
bool EmptyUntimed(benchmark::State& state, ArticleFile& f) {
    state.PauseTiming();
    f.Empty();
    // The error is recorded before timing resumes, and timing resumes on failure too, so each
    // pause keeps its matching resume.
    const bool ok = !Failed(state, "Empty");
    state.ResumeTiming();
    return ok;
}

// Adds the first n articles; false (the error reported) at the first
// refused Add.
bool AddArticles(benchmark::State& state, ArticleFile& f, std::size_t n) {
    // n must not exceed the number of generated articles; ParseOptions ensures this for --add.
    for (std::size_t i = 0; i < n; ++i) {
        Fill(f.Record, g->articles[i]);
        f.Add();
        if (Failed(state, "Add")) return false;
    }
    return true;
}

// Raw counterpart of EmptyUntimed. It runs before BEGIN, so the delete commits by itself and stays
// out of the timed transaction.
void DeleteUntimed(benchmark::State& state, RawConnection& db) {
    state.PauseTiming();
    db.Exec("DELETE FROM " + Raw(kAddTable));
    state.ResumeTiming();
}

// The Adds of one timed round between `begin` and `end` (a transaction or
// a stream), each checked under its name.
template <typename Begin, typename End>
void LibAddBetween(benchmark::State& state, const char* beginName, Begin begin, const char* endName,
                   End end) {
    ArticleFile& f = *g->libAdd;
    const std::size_t n = g->opt.add;
    for (auto _ : state) {
        // The same n records are added in every round, so each round has to start from an empty
        // table.
        if (!EmptyUntimed(state, f)) break;
        begin(f);
        if (Failed(state, beginName)) break;
        if (!AddArticles(state, f, n)) return;
        end(f);
        if (Failed(state, endName)) break;
    }
    // One iteration counts as n records: 20 iterations with --add=1000 report 20000 items, which
    // makes the rate records per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void LibAdd(benchmark::State& state) {
    // Commit needs no file, because Logout has already named the one taking part.
    LibAddBetween(
        state, "Logout", [](ArticleFile& f) { Ev().Logout(kLogoutSeconds, {&f}); }, "Commit",
        [](ArticleFile&) { Ev().Commit(); });
}

void RawAdd(benchmark::State& state) {
    RawConnection& db = *g->raw;
    RawParams p(10);
    const std::size_t n = g->opt.add;
    for (auto _ : state) {
        DeleteUntimed(state, db);
        db.Exec("BEGIN");
        // One Run for each record, to match the record-by-record Adds of LibAdd; RawStream groups
        // the same statement instead.
        for (std::size_t i = 0; i < n; ++i) {
            BindArticle(p, 0, g->articles[i]);
            db.Run("insert_add", p);
        }
        db.Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void LibStream(benchmark::State& state) {
    // The same rounds as LibAdd, with Stream and Flush around the Adds in place of Logout and
    // Commit.
    LibAddBetween(
        state, "Stream", [](ArticleFile& f) { f.Stream(); }, "Flush",
        [](ArticleFile& f) { f.Flush(); });
}

void RawStream(benchmark::State& state) {
    RawConnection& db = *g->raw;
    RawParams p(10);
    const std::size_t n = g->opt.add;
    for (auto _ : state) {
        DeleteUntimed(state, db);
        db.Exec("BEGIN");
        // In pipelines of the depth the driver uses, so that neither side
        // holds more answers back than the other.
        for (std::size_t done = 0; done < n; done += kPipelineDepth) {
            // The last group takes what is left: 1000 records go out as 256, 256, 256 and 232.
            db.RunPipelined("insert_add", p, std::min(kPipelineDepth, n - done),
                            [&](std::size_t i, RawParams& params) {
                                // i counts within the group, so done is added to reach the record:
                                // i = 5 in the third group is article 517.
                                BindArticle(params, 0, g->articles[done + i]);
                            });
        }
        db.Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void LibGet(benchmark::State& state) {
    ArticleFile& f = *g->libArticles;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        // The key value travels in the record buffer: Get looks up the Id stored here and fills
        // the same Record.
        f.Record.Id = g->randomIds[k++ % kRandomKeys];
        f.Get(&f.IdKey);
        if (Failed(state, "Get")) break;
        // Folding each record into a value that is kept at the end stops the compiler from
        // dropping the reads. The raw side folds too, so both carry this cost.
        h = Fold(h, f.Record);
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations());
}

void RawGet(benchmark::State& state) {
    RawParams p(1);
    ArticleData a;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        p.Set(0, g->randomIds[k++ % kRandomKeys]);
        const RawResult r = g->raw->Run("get", p);
        if (r.Rows() != 1) {
            state.SkipWithError("raw Get found nothing");
            break;
        }
        ReadArticle(r, 0, 0, a);
        h = Fold(h, a);
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations());
}

void LibScan(benchmark::State& state) {
    ArticleFile& f = *g->libArticles;
    std::uint64_t h = 0;
    for (auto _ : state) {
        f.Set(&f.IdKey);
        if (Failed(state, "Set")) break;
        std::size_t n = 0;
        for (f.Next(); ErrData::CurrentErrorCode() == 0; f.Next()) {
            h = Fold(h, f.Record);
            ++n;
        }
        // Next stops on any error, so both the code and the count are tested; a broken scan would
        // otherwise pass as a fast one.
        if (ErrData::CurrentErrorCode() != kRecordNotAvailable || n != g->articles.size()) {
            state.SkipWithError(("scan ended early: " + ErrorText()).c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->articles.size()));
}

void RawScan(benchmark::State& state) {
    RawParams none(0);
    ArticleData a;
    std::uint64_t h = 0;
    for (auto _ : state) {
        // The result covers the whole table; the loop below then decodes every row, so field
        // conversion is timed here as it is in LibScan.
        const RawResult r = g->raw->Run("scan", none);
        for (int i = 0; i < r.Rows(); ++i) {
            ReadArticle(r, i, 0, a);
            h = Fold(h, a);
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->articles.size()));
}

void LibPage(benchmark::State& state) {
    ArticleFile& f = *g->libPage;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        f.Record.Id = g->randomStarts[k++ % kRandomKeys];
        f.Set(&f.IdKey, &f.IdKey);
        if (Failed(state, "Set(key,key)")) break;
        // Reads exactly one page and stops, without reaching for the end of the file. The chosen
        // starts guarantee that enough records follow.
        for (std::int32_t i = 0; i < kPageRows; ++i) {
            f.Next();
            if (Failed(state, "Next")) return;
            h = Fold(h, f.Record);
        }
    }
    benchmark::DoNotOptimize(h);
    // Counts records, not pages: 50 iterations report 5000 items.
    state.SetItemsProcessed(state.iterations() * kPageRows);
}

void RawPage(benchmark::State& state) {
    RawParams p(1);
    ArticleData a;
    std::uint64_t h = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        p.Set(0, g->randomStarts[k++ % kRandomKeys]);
        const RawResult r = g->raw->Run("page", p);
        for (int i = 0; i < r.Rows(); ++i) {
            ReadArticle(r, i, 0, a);
            h = Fold(h, a);
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * kPageRows);
}

// Reads the record, raises its stock by one and writes it back. A failed Get returns before Put,
// so a stale buffer is never written. The caller decides whether a transaction surrounds it.
bool LibPutOne(benchmark::State& state, ArticleFile& f, std::int32_t id) {
    f.Record.Id = id;
    f.Get(&f.IdKey);
    if (Failed(state, "Get")) return false;
    f.Record.Stock += 1;
    f.Put();
    return !Failed(state, "Put");
}

// The same read and write as LibPutOne, in two statements. p must have eleven slots; a is scratch
// space that the caller reuses between calls.
bool RawPutOne(benchmark::State& state, RawParams& p, ArticleData& a, std::int32_t id) {
    RawParams key(1);
    key.Set(0, id);
    const RawResult r = g->raw->Run("get_for_update", key);
    if (r.Rows() != 1) {
        state.SkipWithError("raw Put found nothing");
        return false;
    }
    ReadArticle(r, 0, 1, a);
    a.stock += 1;
    BindArticle(p, 0, a);
    // Slot 10 counts from zero and is therefore $11, the row pointer in the update's WHERE clause.
    p.Set(10, r.Text(0, 0));
    g->raw->Run("update", p);
    return true;
}

void LibPut(benchmark::State& state) {
    std::size_t k = 0;
    for (auto _ : state) {
        // No Logout surrounds the call, so each Put stands by itself; LibPutBatch does the same
        // work in groups.
        if (!LibPutOne(state, *g->libArticles, g->randomIds[k++ % kRandomKeys])) break;
    }
    state.SetItemsProcessed(state.iterations());
}

void RawPut(benchmark::State& state) {
    RawParams p(11);
    ArticleData a;
    std::size_t k = 0;
    for (auto _ : state) {
        if (!RawPutOne(state, p, a, g->randomIds[k++ % kRandomKeys])) break;
    }
    state.SetItemsProcessed(state.iterations());
}

void LibPutBatch(benchmark::State& state) {
    ArticleFile& f = *g->libArticles;
    std::size_t k = 0;
    for (auto _ : state) {
        Ev().Logout(kLogoutSeconds, {&f});
        if (Failed(state, "Logout")) break;
        for (std::int32_t i = 0; i < kPutsPerTransaction; ++i) {
            // k runs on across iterations, so the second transaction starts at key 100 and not
            // again at 0.
            if (!LibPutOne(state, f, g->randomIds[k++ % kRandomKeys])) {
                // Failed has already recorded the error text, so Rollback cannot hide it. The
                // transaction is closed here so that later benchmarks on this file do not start
                // inside it.
                Ev().Rollback();
                return;
            }
        }
        Ev().Commit();
        if (Failed(state, "Commit")) break;
    }
    state.SetItemsProcessed(state.iterations() * kPutsPerTransaction);
}

void RawPutBatch(benchmark::State& state) {
    RawParams p(11);
    ArticleData a;
    std::size_t k = 0;
    for (auto _ : state) {
        g->raw->Exec("BEGIN");
        for (std::int32_t i = 0; i < kPutsPerTransaction; ++i) {
            if (!RawPutOne(state, p, a, g->randomIds[k++ % kRandomKeys])) {
                // All raw benchmarks share this connection, and an open transaction would carry
                // over into the next one.
                g->raw->Exec("ROLLBACK");
                return;
            }
        }
        g->raw->Exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kPutsPerTransaction);
}

void LibView(benchmark::State& state) {
    CView& view = *g->view;
    std::uint64_t h = 0;
    for (auto _ : state) {
        view.Set();
        if (Failed(state, "view Set")) break;
        std::size_t n = 0;
        for (view.Next(); ErrData::CurrentErrorCode() == 0; view.Next()) {
            h = Fold(Fold(h, g->viewArticles->Record), g->viewSales->Record);
            ++n;
        }
        // The loop above ends on any error, so a short count is what shows that the view stopped
        // too soon.
        if (n != g->viewRows) {
            state.SkipWithError(("view ended early: " + ErrorText()).c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->viewRows));
}

void RawView(benchmark::State& state) {
    RawParams none(0);
    ArticleData a;
    SaleData s;
    std::uint64_t h = 0;
    for (auto _ : state) {
        const RawResult r = g->raw->Run("view", none);
        for (int i = 0; i < r.Rows(); ++i) {
            ReadArticle(r, i, 0, a);
            ReadSale(r, i, 10, s);
            // Article first and then sale, the same folding order as LibView.
            h = Fold(Fold(h, a), s);
        }
    }
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g->viewRows));
}

// The number in each entry is the goal for library rate over raw rate: 0.8 is met by 800 library
// operations per second against 1000 raw ones. Names include the sizes in use, as in
// "Add1000InOneTransaction".
std::vector<Pair> Pairs(const Options& opt) {
    return {
        {"Add" + std::to_string(opt.add) + "InOneTransaction", "records", 0.8, LibAdd, RawAdd},
        {"Add" + std::to_string(opt.add) + "Streamed", "records", 0.8, LibStream, RawStream},
        {"GetByUniqueKey", "gets", 0.8, LibGet, RawGet},
        {"FullScanInKeyOrder", "records", 0.8, LibScan, RawScan},
        {"KeysetPage" + std::to_string(kPageRows), "records", 0.7, LibPage, RawPage},
        {"PutByKeyAutocommit", "puts", 0, LibPut, RawPut},
        {"PutByKey" + std::to_string(kPutsPerTransaction) + "PerTransaction", "puts", 0,
         LibPutBatch, RawPutBatch},
        {"TwoFileViewWithFilter", "rows", 0.7, LibView, RawView},
    };
}

// ---- options and the server ------------------------------------------------------

bool TakeOption(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name) {
        return false;
    }
    value = std::string(arg.substr(name.size()));
    return true;
}

// Runs after benchmark::Initialize, which removes the flags it knows from argv; whatever is left
// must be one of ours or it is refused. A value that is not a number makes std::stoul throw.
Options ParseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string v;
        if (TakeOption(arg, "--articles=", v)) {
            opt.articles = std::stoul(v);
        } else if (TakeOption(arg, "--sales=", v)) {
            opt.sales = std::stoul(v);
        } else if (TakeOption(arg, "--add=", v)) {
            opt.add = std::stoul(v);
        } else if (TakeOption(arg, "--owner=", v)) {
            opt.owner = v;
        } else {
            throw RawError("unknown option " + std::string(arg));
        }
    }
    // Page starts are drawn modulo articles minus 100, so 100 articles would mean division by zero
    // and 101 is the least allowed. The Add runs take their records from the front of the article
    // list, which sets the limit on --add.
    if (opt.articles < static_cast<std::size_t>(kPageRows) + 1 || opt.add > opt.articles ||
        opt.sales == 0) {
        throw RawError(
            "need --articles above the page size, --add at most --articles, and some --sales");
    }
    return opt;
}

// A private server for the run (tests/postgres/pg_server.sh) when no
// --owner names one; stopped and removed at the end, failures included.
class PrivateServer {
public:
    explicit PrivateServer(bool wanted) {
        if (!wanted) {
            return;
        }
        // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
        std::string pattern = "/tmp/tavoren-pgbench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw RawError("no temporary directory");
        }
        // Set only once the directory exists; an empty m_dir tells the destructor there is no
        // server to stop.
        m_dir = pattern;
        if (Script("start") != 0) {
            throw RawError("the private server did not start");
        }
    }
    ~PrivateServer() {
        if (!m_dir.empty()) {
            Script("stop");
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // libpq takes a host that begins with a slash as a directory of Unix sockets, so the
    // connection uses no network port. Meaningful only when a private server was wanted.
    std::string Owner() const { return "host=" + m_dir + " dbname=postgres user=tavoren"; }

private:
    int Script(const char* action) const {
        // The script's output goes to stderr, which keeps stdout for the benchmark results.
        const std::string command =
            std::string("sh '" TAVOREN_PG_SERVER_SCRIPT "' ") + action + " '" + m_dir + "' >&2";
        return std::system(command.c_str());
    }

    std::string m_dir;
};

// The view is closed first because it works on the viewArticles and viewSales objects closed after
// it.
void CloseAll(World& world) {
    world.view->Close();
    for (Tavoren::CFile* f : {static_cast<Tavoren::CFile*>(world.viewSales.get()),
                              static_cast<Tavoren::CFile*>(world.viewArticles.get()),
                              static_cast<Tavoren::CFile*>(world.libSales.get()),
                              static_cast<Tavoren::CFile*>(world.libAdd.get()),
                              static_cast<Tavoren::CFile*>(world.libPage.get()),
                              static_cast<Tavoren::CFile*>(world.libArticles.get())}) {
        f->Close();
    }
}

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Options opt = ParseOptions(argc, argv);
    // Declared before world, so it is destroyed after it: the connections are gone before the
    // server is stopped, also when an exception unwinds this function.
    const PrivateServer server(opt.owner.empty());
    if (opt.owner.empty()) {
        opt.owner = server.Owner();
    }
    World world;
    world.opt = opt;
    world.articles = MakeArticles(opt.articles, 20240611);
    world.sales = MakeSales(opt.sales, opt.articles, 20240612);
    // A constant seed gives the same key lists on every run with the same options, so runs can be
    // compared.
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < kRandomKeys; ++i) {
        world.randomIds.push_back(static_cast<std::int32_t>(rng() % opt.articles) + 1);
        // With 10000 articles this gives 1 to 9900, and a page from 9900 ends at 9999, still
        // inside the table.
        world.randomStarts.push_back(
            static_cast<std::int32_t>(rng() %
                                      (opt.articles - static_cast<std::size_t>(kPageRows))) +
            1);
    }
    g = &world;

    std::cerr << opt.articles << " articles, " << opt.sales << " sales\n";
    BuildLibrarySide(world);
    BuildRawSide(world);
    Verify(world);
    std::cerr << "both sides read the same records; the view has " << world.viewRows << " rows\n";

    const std::vector<Pair> pairs = Pairs(opt);
    for (const Pair& p : pairs) {
        // Registers names such as "POSTGRESQL/GetByUniqueKey/library", with the two sides of a
        // pair next to each other.
        for (const auto& [side, fn] : {std::pair{"library", p.library}, std::pair{"raw", p.raw}}) {
            // Rates are based on wall-clock time, because the server works in another process
            // while this one waits, and CPU time here would leave that out.
            benchmark::RegisterBenchmark(("POSTGRESQL/" + p.name + "/" + side).c_str(), fn)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    PairReporter reporter("POSTGRESQL", "POSTGRESQL driver through the library vs raw libpq");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the runs, since the reporter gathers its rates from them.
    reporter.PrintSummary(pairs, std::cout);
    benchmark::Shutdown();

    CloseAll(world);
    g = nullptr;
    return 0;
}

}  // namespace
}  // namespace TavorenBench

// Run's locals are already unwound when the handler prints, so a private server that had started
// has been told to stop by then. The exit status 1 lets a calling script notice the failure.
int main(int argc, char** argv) {
    try {
        return TavorenBench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "postgresql_bench: " << e.what() << "\n";
        return 1;
    }
}
