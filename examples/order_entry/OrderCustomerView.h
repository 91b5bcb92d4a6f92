// The view of orders with their customers, in the shape the compiler emits
// for its declaration:
//
//   view OrderCustomer of Order
//     project  ORD:Id, ORD:CustomerId, ORD:OrderDate, ORD:Total
//     join     Customer through CUS:IdKey on ORD:CustomerId, INNER
//              project CUS:Id, CUS:Name, CUS:City
//     filter   ORD:Total >= MinTotal AND CUS:City = WantedCity
//     order    -ORD:Total, +ORD:Id
//
// MinTotal and WantedCity are program variables: the program binds them
// before it opens the view, and the engine reads their values through the
// callback while it filters, so changing a variable changes the rows the
// next open selects.
#pragma once

#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"
#include "views/CView.h"

namespace OrderEntry {

class Catalog;
class CustomerFile;
class OrderFile;

class OrderCustomerView : public Tavoren::CView {
public:
    static constexpr const char* kMinTotal = "MinTotal";
    static constexpr const char* kWantedCity = "WantedCity";

    // `view` is declared over the order file.
    static void Declare(TavorenCompilerFile::ViewDeclaration& view,
                        const TavorenCompilerFile::FileDeclaration& customers);

    OrderCustomerView(const Catalog& catalog, OrderFile& orders, CustomerFile& customers);
};

}  // namespace OrderEntry
