// The other side of every POSTGRESQL benchmark: the same work written
// straight against libpq, as a careful program would write it: one
// connection, statements prepared once, text parameters, every column of a
// result decoded into plain C++ values.
//
// Its tables are made `LIKE` the ones the driver made, with everything
// (columns, identity, collations, the key indexes), so both sides maintain
// the same indexes; its queries name the plain columns those indexes are on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchData.h"

struct pg_conn;
struct pg_result;

namespace TavorenBench {

class RawError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A result, freed with the object.
class RawResult {
public:
    explicit RawResult(pg_result* r) : m_pResult(r) {}
    RawResult(RawResult&& other) noexcept : m_pResult(other.m_pResult) {
        other.m_pResult = nullptr;
    }
    RawResult(const RawResult&) = delete;
    RawResult& operator=(const RawResult&) = delete;
    ~RawResult();

    int Rows() const;
    std::string_view Text(int row, int column) const;

private:
    pg_result* m_pResult;
};

// Text parameters, formatted into storage of their own.
class RawParams {
public:
    explicit RawParams(std::size_t n) : m_aText(n), m_aValues(n) {}
    void Set(std::size_t i, std::string_view text);
    void Set(std::size_t i, std::int64_t v);
    std::size_t Size() const { return m_aValues.size(); }
    const char* const* Values();

private:
    std::vector<std::string> m_aText;
    std::vector<const char*> m_aValues;
};

class RawConnection {
public:
    explicit RawConnection(const std::string& conninfo);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // SQL the benchmark writes itself, without parameters.
    RawResult Exec(const std::string& sql);
    void Prepare(const std::string& name, const std::string& sql, int nParams);
    RawResult Run(const std::string& name, RawParams& params);
    // A bulk write: the prepared statement once per parameter set, sent
    // in one pipeline and read back after one sync; `bind(i, params)` sets
    // the i-th set.
    template <typename Bind>
    void RunPipelined(const std::string& name, RawParams& params, std::size_t count, Bind bind);

private:
    RawResult Check(pg_result* r, std::string_view what);
    void StartPipeline();
    void Send(const std::string& name, RawParams& params);
    void EndPipeline(const std::string& name, std::size_t count);

    pg_conn* m_pConn = nullptr;
};

template <typename Bind>
void RawConnection::RunPipelined(const std::string& name, RawParams& params, std::size_t count,
                                 Bind bind) {
    StartPipeline();
    for (std::size_t i = 0; i < count; ++i) {
        bind(i, params);
        Send(name, params);
    }
    EndPipeline(name, count);
}

// The columns of each file in record order, qualified with `alias` when one
// is given.
std::string ArticleColumns(std::string_view alias = {});
std::string SaleColumns(std::string_view alias = {});
std::string ArticleAssignments();  // code = $2, ... for UPDATE, the id first

// Sets the record's values from parameter `first` on.
void BindArticle(RawParams& p, std::size_t first, const ArticleData& a);
void BindSale(RawParams& p, std::size_t first, const SaleData& s);

// Decodes the row's columns from column `first` on, in record order.
void ReadArticle(const RawResult& r, int row, int first, ArticleData& out);
void ReadSale(const RawResult& r, int row, int first, SaleData& out);

}  // namespace TavorenBench
