// The workload through the library's public API, on one of the engine's
// drivers: generated-style file classes, CFile, CView, and the evaluator's
// Logout and Commit for transactions, as a compiled program uses them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "LibraryFiles.h"
#include "WorkloadSide.h"
#include "descriptors/ViewDeclaration.h"
#include "views/CView.h"

namespace TavorenWorkload {

class LibrarySide : public WorkloadSide {
public:
    // `owner` is the driver's OWNER text (a database path, a connection
    // string), empty for none; every table name gets `prefix` in front.
    LibrarySide(std::string_view driver, std::string_view owner, std::string_view prefix);
    ~LibrarySide() override;

    void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) override;
    void PrepareInsert() override;
    void InsertAll(std::span<const Customer> rows) override;
    std::uint64_t Get(std::int32_t id) override;
    std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) override;
    std::uint64_t Scan(std::size_t& rows) override;
    std::uint64_t Page(std::int32_t start) override;
    std::uint64_t PageOfKnownSize(std::int32_t start) override;
    void Update(std::int32_t id) override;
    std::uint64_t View(std::size_t& rows) override;

private:
    void OpenView();
    static std::uint64_t PageWith(CustomerFile& f, std::int32_t start);

    std::string m_sDriver;
    // One object for keyed reads and updates, one for the insert table, and
    // the view's own two.
    std::unique_ptr<CustomerFile> m_customers;
    // Pages through Buffer(kPageRows): its own object, so that the other
    // walks keep their own read-ahead.
    std::unique_ptr<CustomerFile> m_pager;
    std::unique_ptr<CustomerFile> m_insert;
    std::unique_ptr<LineFile> m_lines;
    std::unique_ptr<CustomerFile> m_viewCustomers;
    std::unique_ptr<LineFile> m_viewLines;
    std::unique_ptr<TavorenCompilerFile::ViewDeclaration> m_viewDecl;
    std::unique_ptr<Tavoren::CView> m_view;
};

}  // namespace TavorenWorkload
