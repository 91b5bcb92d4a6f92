// The descriptor blobs of the order-entry application's files, written for
// the driver chosen on the command line, and the NAME and OWNER texts the
// file objects borrow, so the catalog must outlive them. A compiled program
// carries its blobs as constants; this one writes them once at start-up.
// The classes come from orders.toml.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CustomerFile.h"
#include "OrderCustomerView.h"
#include "OrderFile.h"
#include "OrderLineFile.h"
#include "ProductFile.h"
#include "platform/TavString.h"

namespace OrderEntry {

// The program variables the view's filter names.
inline constexpr const char* kMinTotal = "MinTotal";
inline constexpr const char* kWantedCity = "WantedCity";

class Catalog {
public:
    // `owner` is the OWNER text of every file; empty declares none.
    Catalog(const std::string& driver, const std::string& owner);
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // A file's blob for the driver and the text of its declared NAME.
    struct File {
        std::vector<std::uint8_t> blob;
        Tavoren::TavString name;
    };

    const File& Customers() const { return m_customers; }
    const File& Products() const { return m_products; }
    const File& Orders() const { return m_orders; }
    const File& OrderLines() const { return m_orderLines; }
    // Null when the files have no OWNER.
    const Tavoren::TavString* Owner() const { return m_bOwner ? &m_owner : nullptr; }

private:
    File m_customers;
    File m_products;
    File m_orders;
    File m_orderLines;
    Tavoren::TavString m_owner;
    bool m_bOwner;
};

}  // namespace OrderEntry
