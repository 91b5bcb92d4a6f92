#include "Catalog.h"

#include <utility>

#include "CustomerFile.h"
#include "OrderCustomerView.h"
#include "OrderFile.h"
#include "OrderLineFile.h"
#include "ProductFile.h"

namespace OrderEntry {

namespace {

Catalog::File MakeFile(TavorenCompilerFile::FileDeclaration declaration, const char* name) {
    std::vector<std::uint8_t> blob = declaration.Blob();
    return {std::move(declaration), std::move(blob), Tavoren::TavString(name)};
}

}  // namespace

Catalog::Catalog(const std::string& driver, const std::string& owner)
    : m_customers(MakeFile(CustomerFile::Declare(driver), "customers")),
      m_products(MakeFile(ProductFile::Declare(driver), "products")),
      m_orders(MakeFile(OrderFile::Declare(driver), "orders")),
      m_orderLines(MakeFile(OrderLineFile::Declare(driver), "order_lines")),
      m_owner(owner),
      m_bOwner(!owner.empty()),
      m_view(m_orders.declaration) {
    OrderCustomerView::Declare(m_view, m_customers.declaration);
    m_viewBlob = m_view.Blob();
}

}  // namespace OrderEntry
