// The FILE and VIEW declarations of the order-entry application and the
// descriptor blobs written from them. A compiled program carries its blobs
// as constants; this one writes them once at start-up, because its driver
// is chosen on the command line. The catalog also holds the NAME and OWNER
// texts the file objects borrow, so it must outlive them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"
#include "platform/TavString.h"

namespace OrderEntry {

class Catalog {
public:
    // `owner` is the OWNER text of every file; empty declares none.
    Catalog(const std::string& driver, const std::string& owner);
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // The file's declaration, its blob and the texts of its NAME and OWNER.
    struct File {
        TavorenCompilerFile::FileDeclaration declaration;
        std::vector<std::uint8_t> blob;
        Tavoren::TavString name;
    };

    const File& Customers() const { return m_customers; }
    const File& Products() const { return m_products; }
    const File& Orders() const { return m_orders; }
    const File& OrderLines() const { return m_orderLines; }
    // Null when the files have no OWNER.
    const Tavoren::TavString* Owner() const { return m_bOwner ? &m_owner : nullptr; }

    const TavorenCompilerFile::ViewDeclaration& OrderCustomerView() const { return m_view; }
    std::span<const std::uint8_t> OrderCustomerViewBlob() const { return m_viewBlob; }

private:
    File m_customers;
    File m_products;
    File m_orders;
    File m_orderLines;
    Tavoren::TavString m_owner;
    bool m_bOwner;
    TavorenCompilerFile::ViewDeclaration m_view;
    std::vector<std::uint8_t> m_viewBlob;
};

}  // namespace OrderEntry
