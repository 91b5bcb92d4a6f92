// Logout, Commit and Rollback over several files.
#include <array>
#include <cstdint>
#include <string>

#include "CustomerData.h"
#include "DriverSuite.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenSuite {
namespace {

using Tavoren::CFile;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::TavDecimal;

// Each test starts with ten customers and five orders, stored through m_cus and m_ord before any
// transaction begins. The tests that change data call Logout, work through those two objects, end
// the transaction and then read through second file objects on the same places, so they see what
// was stored and not what a buffer still holds.
class Transactions : public DriverSuite {
protected:
    void SetUp() override {
        DriverSuite::SetUp();
        m_cusPlace = Fresh("cus");
        m_ordPlace = Fresh("ord");
        m_cus = std::make_unique<CustomerFile>(m_cusPlace);
        m_ord = std::make_unique<OrderFile>(m_ordPlace);
        SUITE_ASSERT_OK(m_cus->Open(kSharedReadWrite));
        SUITE_ASSERT_OK(m_ord->Open(kSharedReadWrite));
        for (int i = 1; i <= 10; ++i) {
            Fill(*m_cus, MakeCustomer(i, 10));
            // The note is built from the record's own id, not from i; the rollback test expects
            // "note 3" and "note 4" by the same rule.
            m_cus->Notes.AssignString("note " + std::to_string(MakeCustomer(i, 10).id));
            SUITE_ASSERT_OK(m_cus->Add());
        }
        // The customer is i % 3 + 1, so orders 1 to 5 belong to customers 2, 3, 1, 2 and 3. The
        // rollback test relies on order 2 having customer 3.
        for (int i = 1; i <= 5; ++i) SUITE_ASSERT_OK(AddOrder(i, i % 3 + 1, "10.50"));
    }
    // The rollback comes before the closes, while both files are still open. Its result is not
    // checked, because after a test that ended its own transaction it fails with
    // kTransactionNotActive.
    void TearDown() override {
        // A test that failed half way must not leave its transaction behind.
        Ev().Rollback();
        m_ord->Close();
        m_cus->Close();
        DriverSuite::TearDown();
    }
    static CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

    // Nothing is returned, so the SUITE_ASSERT_OK around a call judges the outcome that Add leaves
    // behind, and Add has to stay the last call. The two Get helpers below work the same way.
    void AddOrder(std::int32_t id, std::int32_t cust, const char* total) {
        m_ord->ClearRec();
        m_ord->Record.Id = id;
        m_ord->Record.CustId = cust;
        m_ord->Record.Total.Assign(TavDecimal(9, 2, total));
        m_ord->Add();
    }
    void GetCustomer(CustomerFile& f, std::int32_t id) {
        f.ClearRec();
        f.Record.Id = id;
        f.Get(&f.IdKey);
    }
    void GetOrder(OrderFile& f, std::int32_t id) {
        f.ClearRec();
        f.Record.Id = id;
        f.Get(&f.IdKey);
    }
    // Rebuilds the row SetUp stored instead of keeping a copy. The search goes by id, as nothing
    // here assumes that i equals the id. The 10 must match the one in SetUp, and an id that is not
    // found gives an empty row.
    CustomerRow Original(std::int32_t id) {
        for (int i = 1; i <= 10; ++i) {
            if (MakeCustomer(i, 10).id == id) return MakeCustomer(i, 10);
        }
        return {};
    }

    // Inside the transaction: one added, one changed and one deleted record
    // in each file.
    void ChangeEverything() {
        CustomerRow added = MakeCustomer(50, 1000);
        // The generated id is replaced because both tests look for the new customer under 100.
        added.id = 100;
        Fill(*m_cus, added);
        SUITE_ASSERT_OK(m_cus->Add());
        // Get loads the record that the next Put rewrites or the next Delete removes, so each
        // change below is preceded by its own Get.
        SUITE_ASSERT_OK(GetCustomer(*m_cus, 3));
        m_cus->Record.City.AssignString("Changed");
        m_cus->Notes.AssignString("changed note");
        SUITE_ASSERT_OK(m_cus->Put());
        SUITE_ASSERT_OK(GetCustomer(*m_cus, 4));
        SUITE_ASSERT_OK(m_cus->Delete());

        SUITE_ASSERT_OK(AddOrder(50, 1, "99.99"));
        SUITE_ASSERT_OK(GetOrder(*m_ord, 1));
        m_ord->Record.Total.Assign(TavDecimal(9, 2, "0.01"));
        SUITE_ASSERT_OK(m_ord->Put());
        SUITE_ASSERT_OK(GetOrder(*m_ord, 2));
        SUITE_ASSERT_OK(m_ord->Delete());

        // One record added and one deleted leave the counts as they were: 10 + 1 - 1 and 5 + 1 -
        // 1. Counts alone cannot tell a commit from a rollback, which is why the tests also look
        // up single records.
        EXPECT_EQ(m_cus->Records(), 10);
        EXPECT_EQ(m_ord->Records(), 5);
    }

    // Both files enter one transaction, so a single Commit or Rollback decides about customers and
    // orders together.
    void Logout() {
        const std::array<CFile*, 2> files{m_cus.get(), m_ord.get()};
        Ev().Logout(1, files);
    }

    FilePlace m_cusPlace;
    FilePlace m_ordPlace;
    std::unique_ptr<CustomerFile> m_cus;
    std::unique_ptr<OrderFile> m_ord;
};

TEST_P(Transactions, RollbackRestoresAddedChangedAndDeletedRecords) {
    SUITE_ASSERT_OK(Logout());
    ChangeEverything();
    SUITE_ASSERT_OK(Ev().Rollback());

    // Seen through file objects that took no part in the transaction.
    CustomerFile cus(m_cusPlace);
    OrderFile ord(m_ordPlace);
    SUITE_ASSERT_OK(cus.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(ord.Open(kSharedReadWrite));
    EXPECT_EQ(cus.Records(), 10);
    SUITE_EXPECT_ERROR(GetCustomer(cus, 100), kRecordNotFound);
    for (std::int32_t id : {3, 4}) {
        SUITE_ASSERT_OK(GetCustomer(cus, id));
        EXPECT_EQ(Read(cus), Original(id));
        EXPECT_EQ(Trimmed(cus.Notes), "note " + std::to_string(id));
    }
    EXPECT_EQ(ord.Records(), 5);
    SUITE_EXPECT_ERROR(GetOrder(ord, 50), kRecordNotFound);
    SUITE_ASSERT_OK(GetOrder(ord, 1));
    EXPECT_EQ(ord.Record.Total.ToString(), "10.50");
    SUITE_ASSERT_OK(GetOrder(ord, 2));
    EXPECT_EQ(ord.Record.CustId, 3);
    // The keys were restored with the records.
    cus.Record.Name.AssignString(Original(4).name);
    SUITE_ASSERT_OK(cus.Get(&cus.NameKey));
    EXPECT_EQ(cus.Record.Id, 4);
    SUITE_EXPECT_OK(ord.Close());
    SUITE_EXPECT_OK(cus.Close());
}

TEST_P(Transactions, CommitKeepsTheChanges) {
    SUITE_ASSERT_OK(Logout());
    ChangeEverything();
    SUITE_ASSERT_OK(Ev().Commit());

    CustomerFile cus(m_cusPlace);
    OrderFile ord(m_ordPlace);
    SUITE_ASSERT_OK(cus.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(ord.Open(kSharedReadWrite));
    EXPECT_EQ(cus.Records(), 10);
    SUITE_EXPECT_OK(GetCustomer(cus, 100));
    SUITE_ASSERT_OK(GetCustomer(cus, 3));
    EXPECT_EQ(Trimmed(cus.Record.City), "Changed");
    EXPECT_EQ(Trimmed(cus.Notes), "changed note");
    SUITE_EXPECT_ERROR(GetCustomer(cus, 4), kRecordNotFound);
    SUITE_EXPECT_OK(GetOrder(ord, 50));
    SUITE_ASSERT_OK(GetOrder(ord, 1));
    EXPECT_EQ(ord.Record.Total.ToString(), "0.01");
    SUITE_EXPECT_ERROR(GetOrder(ord, 2), kRecordNotFound);

    // What was committed is not undone by a later transaction's rollback.
    SUITE_ASSERT_OK(Logout());
    // Customer 100 exists only through the commit above, so this rollback has to undo the delete
    // without undoing the earlier add.
    SUITE_ASSERT_OK(GetCustomer(*m_cus, 100));
    SUITE_ASSERT_OK(m_cus->Delete());
    SUITE_ASSERT_OK(Ev().Rollback());
    SUITE_EXPECT_OK(GetCustomer(cus, 100));
    SUITE_ASSERT_OK(GetCustomer(cus, 3));
    EXPECT_EQ(Trimmed(cus.Record.City), "Changed");
    SUITE_EXPECT_OK(ord.Close());
    SUITE_EXPECT_OK(cus.Close());
}

TEST_P(Transactions, OnlyOneTransactionAtATime) {
    SUITE_EXPECT_ERROR(Ev().Commit(), kTransactionNotActive);
    SUITE_EXPECT_ERROR(Ev().Rollback(), kTransactionNotActive);
    SUITE_ASSERT_OK(Logout());
    // The refused second Logout must leave the first transaction running, which the successful
    // Commit after it shows.
    SUITE_EXPECT_ERROR(Logout(), kTransactionActive);
    SUITE_ASSERT_OK(Ev().Commit());
    SUITE_EXPECT_ERROR(Ev().Commit(), kTransactionNotActive);
}

SUITE_INSTANTIATE(Transactions);

}  // namespace
}  // namespace TavorenSuite
