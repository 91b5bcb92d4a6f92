// The other side of every benchmark: the same work written straight against
// the SQLite C API, as a careful program would write it: prepared statements
// kept for the run, bound parameters, every column decoded into plain C++
// values.
//
// Its database file gets the settings the SQLITE driver gives its own (WAL,
// SYNCHRONOUS=FULL, the busy timeout, SQLite's default page cache, which the
// driver does not change), and its tables the very schema the driver wrote:
// the CREATE texts are copied from sqlite_schema of a database the driver
// made, so both sides maintain the same indexes. Queries name the indexed
// expressions so that SQLite can use those indexes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchData.h"

struct sqlite3;
struct sqlite3_stmt;

namespace TavorenBench {

class RawError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RawDatabase {
public:
    static constexpr int kBusyTimeoutMs = 5000;
    // The page cache the driver's connection keeps (KiB, as cache_size
    // takes it negative), so that neither side reads pages again that the
    // other keeps in memory.
    static constexpr int kCacheKiB = 65536;

    // Opens (creating) the database file with the driver's settings; a
    // read-only connection only reads what another made.
    RawDatabase(const std::string& path, bool readOnly = false);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* Handle() const { return m_pDb; }
    // SQL the benchmark writes itself, without parameters or results.
    void Exec(const std::string& sql);
    // The first column of the first row of a query with one text parameter.
    std::string QueryText(const std::string& sql, std::string_view arg = {});
    // SQLite's plan of a query, one detail per line.
    std::string QueryPlan(const std::string& sql);

    // The CREATE texts of a table and its indexes, table first.
    std::vector<std::string> SchemaOf(std::string_view table);
    // The table's record-pointer column (its INTEGER PRIMARY KEY).
    std::string PointerColumn(std::string_view table);

private:
    sqlite3* m_pDb = nullptr;
};

class RawStatement {
public:
    RawStatement(RawDatabase& db, const std::string& sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    sqlite3_stmt* Get() const { return m_pStmt; }
    const std::string& Sql() const { return m_sSql; }
    // Steps once; true for a row, false when done; throws on failure.
    bool Step();
    void Reset();

private:
    sqlite3* m_pDb;
    sqlite3_stmt* m_pStmt = nullptr;
    std::string m_sSql;
};

// "name" with every double quote doubled.
std::string Quote(std::string_view name);

// The quoted columns of each file in record order, qualified with `alias`
// when one is given.
std::string ArticleColumns(std::string_view alias = {});
std::string SaleColumns(std::string_view alias = {});

// Binds the record's values from parameter `first` on; the texts it formats
// live in the binder until the next Bind.
class ArticleBinder {
public:
    void Bind(sqlite3_stmt* stmt, int first, const ArticleData& a);

private:
    char m_created[kMaxText] = {};
    char m_checked[kMaxText] = {};
};

class SaleBinder {
public:
    void Bind(sqlite3_stmt* stmt, int first, const SaleData& s);

private:
    char m_soldOn[kMaxText] = {};
    char m_soldAt[kMaxText] = {};
};

// Decodes the row's columns from column `first` on, in record order.
void ReadArticle(sqlite3_stmt* stmt, int first, ArticleData& out);
void ReadSale(sqlite3_stmt* stmt, int first, SaleData& out);

}  // namespace TavorenBench
