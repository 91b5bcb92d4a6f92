/*
 * Turns each file class's declaration for the given driver into a stored blob and name.
 */
#include "Catalog.h"

namespace OrderEntry {

namespace {

// A declaration without a name yields an empty text.
Catalog::File MakeFile(const TavorenCompilerFile::FileDeclaration& declaration) {
    return {declaration.Blob(), Tavoren::TavString(declaration.GetName().value_or(""))};
}

}  // namespace

// For an empty owner, m_bOwner is false, so Owner() returns null.
Catalog::Catalog(const std::string& driver, const std::string& owner)
    : m_customers(MakeFile(CustomerFile::Declare(driver))),
      m_products(MakeFile(ProductFile::Declare(driver))),
      m_orders(MakeFile(OrderFile::Declare(driver))),
      m_orderLines(MakeFile(OrderLineFile::Declare(driver))),
      m_owner(owner),
      m_bOwner(!owner.empty()) {}

}  // namespace OrderEntry
