// The POSTGRESQL options, from the driver string and through Send: what each
// answers, what is refused, and that the lock wait a file object chose is
// the one its statements meet on the shared session.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::CodeOf;
using SqliteTest::TestLayout;

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// Another program's session, raw.
Connection Raw() { return Connection(PQconnectdb(TAVOREN_PG_TEST_OWNER), &PQfinish); }

void Exec(PGconn* conn, const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn, sql.c_str()), &PQclear);
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(conn);
}

class PostgresqlOptionsTest : public SqliteTest::SqliteFixture {
protected:
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }

    TableIdentity Table(std::string driverString = {}) const {
        TableIdentity id;
        id.sName = m_sTable;
        id.sOwner = TAVOREN_PG_TEST_OWNER;
        id.sDriverString = std::move(driverString);
        return id;
    }
    std::unique_ptr<ITable> Open(const std::string& driverString = {}) {
        return PostgresqlDriver::Instance().Open(Table(driverString), m_catalog, Shared(), true);
    }

    // Holds the table's strongest lock in another session until the
    // returned thread, after `ms`, lets go.
    std::jthread LockElsewhere(int ms) {
        auto other = std::make_shared<Connection>(Raw());
        Exec(other->get(), "BEGIN");
        Exec(other->get(), "LOCK TABLE \"" + m_sTable + "\" IN ACCESS EXCLUSIVE MODE");
        return std::jthread([other, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Exec(other->get(), "COMMIT");
        });
    }

    Catalog m_catalog = TestLayout().Long("T:ID").Key("T:BYID", {1}).Build();
    std::string m_sTable = ViewComparison::World::TableName("opt");
};

TEST_F(PostgresqlOptionsTest, SendAnswersEachOptionAndRefusesTheRest) {
    auto table = Open();
    struct Case {
        const char* command;
        const char* answer;  // null: refused with InvalidOption
    };
    const Case cases[] = {
        {"BUSYTIMEOUT", "5000"},
        {" /busytimeout = 250 ", "250"},
        {"BUSYTIMEOUT", "250"},
        {"BUSYTIMEOUT=0", "0"},
        {"BUSYTIMEOUT=-1", nullptr},
        {"BUSYTIMEOUT=soon", nullptr},
        {"BUSYTIMEOUT=86400001", nullptr},
        {"BUSYTIMEOUT", "0"},  // a refused value changes nothing
        {"CODEPAGE", "WINDOWS-1252"},
        {"codepage=cp1252", "WINDOWS-1252"},
        {"CODEPAGE=ISO-8859-1", nullptr},
        {"JOURNAL=WAL", nullptr},
        {"SYNCHRONOUS=NORMAL", nullptr},
        {"SELECT 1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (c.answer == nullptr) {
            EXPECT_EQ(CodeOf([&] { table->Send(c.command); }), ErrorCode::InvalidOption);
        } else {
            EXPECT_EQ(table->Send(c.command), c.answer);
        }
    }
    // The option is the file object's: another on the same session keeps its own.
    auto other = Open();
    EXPECT_EQ(other->Send("BUSYTIMEOUT"), "5000");
}

TEST_F(PostgresqlOptionsTest, DriverStringSetsTheOptionsAndRefusesOthersBeforeStoring) {
    auto table = Open("/BUSYTIMEOUT=100, CODEPAGE=WINDOWS-1252");
    EXPECT_EQ(table->Send("BUSYTIMEOUT"), "100");
    table.reset();

    m_sTable = ViewComparison::World::TableName("optbad");
    for (const char* bad : {"JOURNAL=WAL", "BUSYTIMEOUT", "LOCKTIMEOUT=5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CodeOf([&] { Open(bad); }), ErrorCode::InvalidOption);
        EXPECT_EQ(CodeOf([&] { PostgresqlDriver::Instance().Create(Table(bad), m_catalog); }),
                  ErrorCode::InvalidOption);
    }
    EXPECT_EQ(
        CodeOf([&] { PostgresqlDriver::Instance().Open(Table(), m_catalog, Shared(), false); }),
        ErrorCode::FileNotFound);
}

TEST_F(PostgresqlOptionsTest, BusyTimeoutIsHowLongAStatementWaitsForAnotherSession) {
    auto patient = Open("BUSYTIMEOUT=60000");
    auto impatient = Open("BUSYTIMEOUT=0");
    patient->Count(nullptr);
    {
        std::jthread release = LockElsewhere(300);
        // The session is shared; each object's statements meet its own wait.
        EXPECT_EQ(CodeOf([&] { impatient->Count(nullptr); }), ErrorCode::FileLocked);
        EXPECT_EQ(patient->Count(nullptr), 0);
    }
    // A rollback takes back the server's setting made inside the
    // transaction; the table's own comes back with its next statement.
    impatient->BeginTransaction(Wait(0));
    impatient->Send("BUSYTIMEOUT=60000");
    impatient->Count(nullptr);
    impatient->RollbackTransaction();
    std::jthread release = LockElsewhere(300);
    EXPECT_EQ(impatient->Count(nullptr), 0);
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
