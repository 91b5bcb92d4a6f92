/*
 * Gives each test a database file in its own temporary directory and two ways to it: through the
 * driver, and through a plain SQLite connection that shows what was really stored. A row starts in
 * NewRow as a cleared record, is filled by label through FieldAccess, and goes to the table with
 * Insert. The driver is one shared instance, so TearDown shuts it down after each test, before the
 * directory is removed.
 */
#include "SqliteTestFixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/catalog/FieldAccess.h"
#include "engine/drivers/sqlite/SqliteDriver.h"

namespace TavorenDrv::SqliteTest {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavoren-sqlite-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    m_sPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the directory, and without write permission its
    // entries could not be removed. Both calls use the error code form, because a destructor must
    // not throw; a failure leaves the directory behind.
    std::filesystem::permissions(m_sPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_sPath, ec);
}

// This runs before m_dir is destroyed, so the driver is shut down while the database file still
// exists.
void SqliteFixture::TearDown() { Driver().Shutdown(); }

TableIdentity SqliteFixture::Identity(const std::string& name, const std::string& options) const {
    TableIdentity id;
    id.sName = name;
    // The owner carries the path of the database file, and the name selects the table inside it.
    id.sOwner = DatabasePath();
    id.sDriverString = options;
    return id;
}

IDriver& SqliteFixture::Driver() { return SqliteDriver::Instance(); }

std::unique_ptr<ITable> SqliteFixture::CreateAndOpen(const Catalog& catalog,
                                                     const std::string& name,
                                                     const std::string& options) {
    Driver().Create(Identity(name, options), catalog);
    auto table = Driver().Open(Identity(name, options), catalog, Shared(), false);
    for (const KeyDef& key : catalog.Keys()) {
        // A key without components has no columns to index and is skipped. The others are built
        // here, so tests that call the driver's Create directly have to build theirs.
        if (!key.aComps.empty()) {
            table->BuildIndex(key);
        }
    }
    return table;
}

Row SqliteFixture::NewRow(const Catalog& catalog) {
    Row row;
    row.aRecord.resize(static_cast<size_t>(catalog.RecordLength()));
    // The buffer must have its full length before it is cleared. Clearing gives each field the
    // blank of its type, which is not a zero byte for all of them.
    FieldAccess::ClearRecord(catalog, row.aRecord.data());
    row.aMemos.resize(catalog.Memos().size());
    return row;
}

Row SqliteFixture::NumberedRow(const Catalog& catalog, int32_t id) {
    Row row = NewRow(catalog);
    Set(catalog, row, "T:ID", std::to_string(id));
    Set(catalog, row, "T:NAME", "n" + std::to_string(id));
    return row;
}

int32_t SqliteFixture::IdOf(const Catalog& catalog, const Row& row) {
    return static_cast<int32_t>(
        FieldAccess::ReadInteger(*catalog.FindLabel("T:ID"), row.aRecord.data()));
}

void SqliteFixture::Set(const Catalog& catalog, Row& row, std::string_view label,
                        std::string_view text) {
    const FieldDef* f = catalog.FindLabel(label);
    if (f == nullptr) {
        // This is not an EngineError, so Failure() lets it through and a mistyped label fails the
        // test instead of passing for an expected error.
        throw std::invalid_argument("no field " + std::string(label));
    }
    FieldAccess::WriteText(*f, row.aRecord.data(), text);
}

std::string SqliteFixture::Get(const Catalog& catalog, const Row& row, std::string_view label) {
    const FieldDef* f = catalog.FindLabel(label);
    if (f == nullptr) {
        throw std::invalid_argument("no field " + std::string(label));
    }
    return FieldAccess::ReadText(*f, row.aRecord.data());
}

std::vector<std::string> SqliteFixture::Differences(const Catalog& catalog, const Row& a,
                                                    const Row& b) {
    std::vector<std::string> labels;
    for (const FieldDef& f : catalog.Fields()) {
        const auto from = static_cast<size_t>(f.nOffset);
        const auto size = static_cast<size_t>(f.TotalSize());
        // The sizes are tested first, so records of different length are reported as differing and
        // never read past their end.
        if (from + size > a.aRecord.size() || from + size > b.aRecord.size() ||
            !std::equal(a.aRecord.begin() + from, a.aRecord.begin() + from + size,
                        b.aRecord.begin() + from)) {
            labels.push_back(f.sLabel);
        }
    }
    // Bytes that belong to no field are reported only when the fields agree; otherwise the labels
    // already say where to look.
    if (labels.empty() && a.aRecord != b.aRecord) {
        labels.push_back("(bytes outside every field)");
    }
    return labels;
}

void SqliteFixture::Insert(ITable& table, const Catalog& catalog,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    Row row = NewRow(catalog);
    for (const auto& [label, text] : values) {
        Set(catalog, row, label, text);
    }
    table.Insert(row);
}

Rows SqliteFixture::Sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    // The file is not created if it is missing, so a wrong path fails here. SQLite can hand back a
    // handle even when the open fails, and it has to be closed as well.
    if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the test database");
    }
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    // One statement is compiled; text after its semicolon is ignored. If this fails, stmt stays
    // null, the loop is skipped and rc keeps the error for the check below.
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    while (stmt != nullptr && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // The text is asked for before its size, since the conversion to UTF-8 can change the
            // number of bytes. The explicit length keeps zero bytes inside a value.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.emplace_back(p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i)))
                               : "NULL");
        }
        rows.push_back(std::move(row));
    }
    // Copied now, because the message belongs to the connection and is lost once it is closed.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error("SQL failed: " + error + " in " + sql);
    }
    return rows;
}

}  // namespace TavorenDrv::SqliteTest
