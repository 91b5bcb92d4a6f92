/*
 * Declares a view that joins each order to its customer, and builds the runtime view over the
 * matching file objects. Declare and the constructor depend on each other: the join there sets the
 * component order that the constructor's list has to follow, and RequireComponents throws when
 * they differ.
 */
#include "OrderCustomerView.h"

#include <stdexcept>
#include <string>

#include "Catalog.h"
#include "CustomerFile.h"
#include "OrderFile.h"

namespace OrderEntry {

namespace {

// The objects below follow the component order the writer announced; a
// declaration edited without them would hand the view the wrong records.
void RequireComponents(const Catalog& catalog) {
    const auto& components = catalog.OrderCustomerView().Components();
    const auto& customers = catalog.Customers().declaration;
    // The size is tested first, so a shorter list is never indexed. The pointers must be the
    // catalog's own declarations; an equal copy elsewhere would fail.
    const bool expected = components.size() == 2 && !components[0].IsKey() &&
                          components[0].file == &catalog.Orders().declaration &&
                          components[1].IsKey() && components[1].file == &customers &&
                          components[1].key == &customers.KeyByLabel("IdKey");
    if (!expected) {
        throw std::logic_error(
            "OrderCustomerView is written for the components Order and "
            "CUS:IdKey, in this order; its declaration announces " +
            std::to_string(components.size()) + " that differ");
    }
}

}  // namespace

void OrderCustomerView::Declare(TavorenCompilerFile::ViewDeclaration& view,
                                const TavorenCompilerFile::FileDeclaration& customers) {
    // The filter holds the variables' names, not their values. Ordering by Id after Total settles
    // the order of equal totals.
    view.Project({"Id", "CustomerId", "OrderDate", "Total"})
        .Filter(std::string("ORD:Total >= ") + kMinTotal + " AND CUS:City = " + kWantedCity)
        .Order("-ORD:Total, +ORD:Id")
        .JoinKey(customers, "IdKey", {"ORD:CustomerId"})
        .Inner()
        .Project({"Id", "Name", "City"})
        .End();
}

OrderCustomerView::OrderCustomerView(const Catalog& catalog, OrderFile& orders,
                                     CustomerFile& customers)
    : CView(catalog.OrderCustomerViewBlob(), {&orders, &customers.IdKey}) {
    RequireComponents(catalog);
}

}  // namespace OrderEntry
