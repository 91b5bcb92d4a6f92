// A view over customers, their orders and the orders' lines: an INNER key
// join, an outer key join nested in it, projections, a filter with a bound
// variable and a bound function, and an order with a descending term.
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CustomerData.h"
#include "DriverSuite.h"
#include "bridge/CLegacyEvaluate.h"
#include "descriptors/ViewDeclaration.h"
#include "views/CView.h"

namespace TavorenSuite {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::CView;
using Tavoren::ErrData;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::Value;
using TavorenCompilerFile::ViewDeclaration;

constexpr std::int32_t kFilterProperty = 31928;
constexpr std::int32_t kOrderProperty = 31974;

// (customer, order, line number): one row of the view.
using ViewRow = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
using ViewRows = std::vector<ViewRow>;

class Views : public DriverSuite {
protected:
    void SetUp() override {
        DriverSuite::SetUp();
        m_cusPlace = Fresh("cus");
        m_cus = std::make_unique<CustomerFile>(m_cusPlace);
        m_ord = std::make_unique<OrderFile>(Fresh("ord"));
        m_lin = std::make_unique<OrderLineFile>(Fresh("lin"));
        SUITE_ASSERT_OK(m_cus->Open(kSharedReadWrite));
        SUITE_ASSERT_OK(m_ord->Open(kSharedReadWrite));
        SUITE_ASSERT_OK(m_lin->Open(kSharedReadWrite));
        for (int id = 1; id <= 6; ++id) {
            CustomerRow row = MakeCustomer(id, 1000);
            row.id = id;
            row.name = "Customer " + std::to_string(id);
            row.city = "Town";
            Fill(*m_cus, row);
            SUITE_ASSERT_OK(m_cus->Add());
        }
        // Customers 3 and 6 have no orders; order 12 has no lines.
        const struct {
            std::int32_t id, cust;
            const char* total;
            int lines;
        } orders[] = {{11, 1, "30.00", 2},
                      {12, 1, "5.00", 0},
                      {21, 2, "50.00", 1},
                      {41, 4, "20.00", 3},
                      {51, 5, "1.00", 1}};
        for (const auto& o : orders) {
            m_ord->ClearRec();
            m_ord->Record.Id = o.id;
            m_ord->Record.CustId = o.cust;
            m_ord->Record.Total.Assign(TavDecimal(9, 2, o.total));
            SUITE_ASSERT_OK(m_ord->Add());
            for (int n = o.lines; n >= 1; --n) {
                m_lin->ClearRec();
                m_lin->Record.OrderId = o.id;
                m_lin->Record.LineNo = static_cast<std::int16_t>(n);
                m_lin->Record.ProductId = 100 + n;
                m_lin->Record.Qty = n * 10;
                SUITE_ASSERT_OK(m_lin->Add());
            }
        }
        Ev().PushBind(0);
        Ev().Bind("MINTOTAL", m_minTotal);
        Ev().Bind("WANTED", [this](const TavString& name) -> std::int32_t {
            ++m_wantedCalls;
            return Trimmed(name) == m_unwanted ? 0 : 1;
        });
    }
    void TearDown() override {
        Ev().PopBind();
        m_lin->Close();
        m_ord->Close();
        m_cus->Close();
        DriverSuite::TearDown();
    }
    static CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

    // The view's declaration and object, its components matched to the
    // suite's file and key objects in the order the declaration gives.
    std::unique_ptr<CView> MakeView() {
        const auto& cus = CustomerFile::For(Driver()).declaration;
        const auto& ord = OrderFile::For(Driver()).declaration;
        const auto& lin = OrderLineFile::For(Driver()).declaration;
        ViewDeclaration decl(cus);
        decl.Project({"Id", "Name"})
            .Filter("ORD:Total >= MINTOTAL AND WANTED(CUS:Name) = 1")
            .Order("-ORD:Total, +LIN:LineNo")
            .JoinKey(ord, "CustKey", {"Id"})
            .Inner()
            .Project({"Id", "Total"})
            .JoinKey(lin, "LineKey", {"ORD:Id"})
            .End()
            .End();
        const std::vector<std::uint8_t> blob = decl.Blob();
        std::vector<Tavoren::ViewComponent> objects;
        for (const auto& c : decl.Components()) {
            Tavoren::CFile* file = c.file == &cus   ? static_cast<Tavoren::CFile*>(m_cus.get())
                                   : c.file == &ord ? static_cast<Tavoren::CFile*>(m_ord.get())
                                                    : static_cast<Tavoren::CFile*>(m_lin.get());
            if (c.IsKey()) {
                objects.emplace_back(file->GetKey(c.key->GetId()));
            } else {
                objects.emplace_back(file);
            }
        }
        return std::make_unique<CView>(blob, objects);
    }

    ViewRow Current() const { return {m_cus->Record.Id, m_ord->Record.Id, m_lin->Record.LineNo}; }
    // Every row from the current place on, in one direction.
    ViewRows Walk(CView& view, bool forward) {
        ViewRows rows;
        for (;;) {
            forward ? view.Next() : view.Previous();
            if (ErrData::CurrentErrorCode() != 0) break;
            rows.push_back(Current());
        }
        EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordNotAvailable) << ErrorText();
        return rows;
    }

    FilePlace m_cusPlace;
    std::unique_ptr<CustomerFile> m_cus;
    std::unique_ptr<OrderFile> m_ord;
    std::unique_ptr<OrderLineFile> m_lin;
    TavDecimal m_minTotal{9, 2, "5.00"};
    std::string m_unwanted = "Customer 2";
    int m_wantedCalls = 0;
};

TEST_P(Views, JoinsFilterAndOrderGiveTheExpectedRows) {
    std::unique_ptr<CView> view = MakeView();
    SUITE_ASSERT_OK(view->Open(&Ev()));
    SUITE_ASSERT_OK(view->Set());

    // Customers without orders drop out (INNER); an order without lines
    // stays, with its line cleared (outer); order 51 is below MINTOTAL and
    // customer 2 is not WANTED; highest total first, then by line.
    const ViewRows expected = {{1, 11, 1}, {1, 11, 2}, {4, 41, 1},
                               {4, 41, 2}, {4, 41, 3}, {1, 12, 0}};
    EXPECT_EQ(Walk(*view, true), expected);
    // The last row, of the outer join without a match, has a cleared line
    // record; the failed read after it left the buffers alone.
    EXPECT_EQ(m_lin->Record.OrderId, 0);
    EXPECT_EQ(m_lin->Record.Qty, 0);
    EXPECT_GT(m_wantedCalls, 0) << "the filter called the bound function";
    EXPECT_EQ(view->Records(), static_cast<std::int32_t>(expected.size()));
    SUITE_ASSERT_OK(view->Set());
    EXPECT_EQ(Walk(*view, false), ViewRows(expected.rbegin(), expected.rend()));
    SUITE_EXPECT_OK(view->Close());
}

TEST_P(Views, ProjectionsFillOnlyTheProjectedFields) {
    std::unique_ptr<CView> view = MakeView();
    SUITE_ASSERT_OK(view->Open(&Ev()));
    SUITE_ASSERT_OK(view->Set());
    m_cus->Record.City.AssignString("untouched");
    m_cus->Record.Balance.Assign(TavDecimal(11, 2, "-1.00"));
    m_ord->Record.CustId = -7;
    SUITE_ASSERT_OK(view->Next());
    EXPECT_EQ(Current(), (ViewRow{1, 11, 1}));
    EXPECT_EQ(Trimmed(m_cus->Record.Name), "Customer 1");
    EXPECT_EQ(Trimmed(m_cus->Record.City), "untouched");
    EXPECT_EQ(m_cus->Record.Balance.ToString(), "-1.00");
    EXPECT_EQ(m_ord->Record.Total.ToString(), "30.00");
    EXPECT_EQ(m_ord->Record.CustId, -7);
    // A file joined without a projection gets every field.
    EXPECT_EQ(m_lin->Record.Qty, 10);
    EXPECT_EQ(m_lin->Record.ProductId, 101);

    // Put writes the projected fields of the primary file's record and keeps
    // the rest as stored.
    m_cus->Record.Name.AssignString("Renamed");
    SUITE_ASSERT_OK(view->Put());
    SUITE_EXPECT_OK(view->Close());
    CustomerFile reader(m_cusPlace);
    SUITE_ASSERT_OK(reader.Open(kSharedReadWrite));
    reader.Record.Id = 1;
    SUITE_ASSERT_OK(reader.Get(&reader.IdKey));
    EXPECT_EQ(Trimmed(reader.Record.Name), "Renamed");
    EXPECT_EQ(Trimmed(reader.Record.City), "Town");
    EXPECT_NE(reader.Record.Balance.ToString(), "-1.00");
    SUITE_EXPECT_OK(reader.Close());
}

TEST_P(Views, TheFilterSeesBoundValuesAsTheyStandAtSet) {
    std::unique_ptr<CView> view = MakeView();
    SUITE_ASSERT_OK(view->Open(&Ev()));
    m_minTotal.Assign(TavDecimal(9, 2, "25.00"));
    m_unwanted = "nobody";
    SUITE_ASSERT_OK(view->Set());
    EXPECT_EQ(Walk(*view, true), (ViewRows{{2, 21, 1}, {1, 11, 1}, {1, 11, 2}}));

    // The program's own filter replaces the declared one and is answered as
    // given.
    const std::string mine = "CUS:Id = 4 AND LIN:LineNo <> 2";
    view->SetItem(kFilterProperty, Value(mine));
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    const Value answered = view->Item(kFilterProperty);
    ASSERT_TRUE(answered.IsText());
    EXPECT_EQ(answered.Text(), mine);
    SUITE_ASSERT_OK(view->Set());
    EXPECT_EQ(Walk(*view, true), (ViewRows{{4, 41, 1}, {4, 41, 3}}));
    SUITE_EXPECT_OK(view->Close());
}

// A generated filter of five hundred alternatives is flat, not deep.
TEST_P(Views, ALongFlatFilterWorks) {
    std::unique_ptr<CView> view = MakeView();
    SUITE_ASSERT_OK(view->Open(&Ev()));
    std::string filter = "CUS:Id = 4";
    for (int id = 100; id < 600; ++id) {
        filter += " OR CUS:Id = " + std::to_string(id);
    }
    std::string sum = "CUS:Id";
    for (int i = 0; i < 3000; ++i) {
        sum += i % 2 == 0 ? " + 1" : " - 1";
    }
    for (const std::string& text : {filter, sum + " = 4"}) {
        view->SetItem(kFilterProperty, Value(text));
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
        SUITE_ASSERT_OK(view->Set());
        EXPECT_EQ(Walk(*view, true), (ViewRows{{4, 41, 1}, {4, 41, 2}, {4, 41, 3}}));
    }
    SUITE_EXPECT_OK(view->Close());
}

// A program that ignores the error of a rejected filter or order must not
// see the rows it was meant to hide: the view delivers nothing until it
// gets a valid one, or is opened again.
TEST_P(Views, ARejectedFilterOrOrderLeavesTheViewWithoutRows) {
    const struct {
        std::int32_t property;
        std::string text;
        std::int32_t code;
    } cases[] = {
        {kFilterProperty, "CUS:Id =", kInvalidExpression},
        {kFilterProperty, "NOSUCH:Field = 1", kUnknownName},
        {kFilterProperty, "CUS:Name = 'open", kInvalidExpression},
        {kFilterProperty, std::string(201, '(') + "1" + std::string(201, ')'), kInvalidExpression},
        {kOrderProperty, "-ORD:Total, +", kInvalidExpression},
        {kOrderProperty, "NOSUCH:Field", kUnknownName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::unique_ptr<CView> view = MakeView();
        SUITE_ASSERT_OK(view->Open(&Ev()));
        view->SetItem(c.property, Value(c.text));
        ASSERT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();
        view->Set();
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();
        view->Next();
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();
        view->Previous();
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();
        EXPECT_EQ(view->Records(), 0);
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();

        // A valid text of the same kind makes the view usable again.
        view->SetItem(c.property,
                      Value(c.property == kFilterProperty ? "CUS:Id = 4" : "+LIN:LineNo"));
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
        SUITE_ASSERT_OK(view->Set());
        SUITE_ASSERT_OK(view->Next());
        SUITE_EXPECT_OK(view->Close());

        // So does opening it again, with the declared filter and order.
        SUITE_ASSERT_OK(view->Open(&Ev()));
        view->SetItem(c.property, Value(c.text));
        SUITE_EXPECT_OK(view->Close());
        SUITE_ASSERT_OK(view->Open(&Ev()));
        SUITE_ASSERT_OK(view->Set());
        SUITE_ASSERT_OK(view->Next());
        EXPECT_EQ(Current(), (ViewRow{1, 11, 1}));
        SUITE_EXPECT_OK(view->Close());
    }
}

TEST_P(Views, PositionAndResetReturnToARow) {
    std::unique_ptr<CView> view = MakeView();
    SUITE_ASSERT_OK(view->Open(&Ev()));
    SUITE_ASSERT_OK(view->Set());
    SUITE_ASSERT_OK(view->Next());
    SUITE_ASSERT_OK(view->Next());
    SUITE_ASSERT_OK(view->Next());
    ASSERT_EQ(Current(), (ViewRow{4, 41, 1}));
    const TavString position = view->Position();
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    SUITE_ASSERT_OK(view->Next());

    SUITE_ASSERT_OK(view->Reget(position));
    EXPECT_EQ(Current(), (ViewRow{4, 41, 1}));
    SUITE_ASSERT_OK(view->Set());
    SUITE_ASSERT_OK(view->Reset(position));
    SUITE_ASSERT_OK(view->Next());
    EXPECT_EQ(Current(), (ViewRow{4, 41, 1}));
    SUITE_ASSERT_OK(view->Next());
    EXPECT_EQ(Current(), (ViewRow{4, 41, 2}));
    SUITE_EXPECT_OK(view->Close());
}

SUITE_INSTANTIATE(Views);

}  // namespace
}  // namespace TavorenSuite
