// What the SQLITE driver tests share: a database file in a directory of the
// test's own, records filled by label, a second connection to look at what
// was stored, and a way to catch the EngineError a call throws.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/driver/Driver.h"

namespace TavorenDrv::SqliteTest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_sPath; }
    std::string File(std::string_view name) const { return m_sPath + "/" + std::string(name); }

private:
    std::string m_sPath;
};

// The error a call throws; none when it returns.
template <typename F>
std::optional<EngineError> Failure(F&& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e;
    }
    return std::nullopt;
}

// The code of the error a call throws; ErrorCode{} when it returns.
template <typename F>
ErrorCode CodeOf(F&& f) {
    const auto error = Failure(std::forward<F>(f));
    return error ? error->Code() : ErrorCode{};
}

// Every value of a result as text, NULL as "NULL".
using Rows = std::vector<std::vector<std::string>>;

class SqliteFixture : public ::testing::Test {
protected:
    void TearDown() override;

    std::string DatabasePath() const { return m_dir.File("test.db"); }
    TableIdentity Identity(const std::string& name = "T", const std::string& options = {}) const;
    IDriver& Driver();
    static OpenMode Shared() { return {Access::ReadWrite, Sharing::DenyNone}; }
    // Creates the table and opens it for reading and writing, shared.
    std::unique_ptr<ITable> CreateAndOpen(const Catalog& catalog, const std::string& name = "T",
                                          const std::string& options = {});

    static Row NewRow(const Catalog& catalog);
    // Through FieldAccess::WriteText/ReadText: numbers as text, dates as
    // serial numbers.
    static void Set(const Catalog& catalog, Row& row, std::string_view label,
                    std::string_view text);
    static std::string Get(const Catalog& catalog, const Row& row, std::string_view label);
    // For layouts with T:ID (a LONG) and T:NAME: the record of `id`, named
    // "n<id>", and the id a row holds.
    static Row NumberedRow(const Catalog& catalog, int32_t id);
    static int32_t IdOf(const Catalog& catalog, const Row& row);
    // Labels of the fields whose bytes differ (empty when the records agree),
    // which says more than a byte dump when a round trip fails.
    static std::vector<std::string> Differences(const Catalog& catalog, const Row& a, const Row& b);
    static void Insert(ITable& table, const Catalog& catalog,
                       const std::vector<std::pair<std::string, std::string>>& values);

    // Runs SQL on a plain connection of the test's own against the database
    // file: what any sqlite3 client can do.
    Rows Sql(const std::string& sql) const;

    TempDir m_dir;
};

}  // namespace TavorenDrv::SqliteTest
