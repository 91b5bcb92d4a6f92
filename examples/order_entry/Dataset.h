// The sample data: every customer, product and order is a pure function of
// its number, so the program can enter the data and afterwards check any
// answer of the engine against what it must be, without keeping a copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TavDecimal.h"

namespace OrderEntry {

struct CustomerData {
    std::int32_t id = 0;
    std::string name;
    std::string city;
    Tavoren::TavDecimal creditLimit;
    std::int32_t since = 0;  // date serial
    std::string notes;
};

struct ProductData {
    std::int32_t id = 0;
    std::string code;
    std::string description;
    Tavoren::TavDecimal price;
    std::int32_t stock = 0;
};

struct LineData {
    std::int16_t lineNo = 0;
    std::int32_t productId = 0;
    std::int32_t quantity = 0;
};

struct OrderData {
    std::int32_t id = 0;
    std::int32_t customerId = 0;
    std::int32_t date = 0;  // date serial
    std::string status;
    std::vector<LineData> lines;
};

class Dataset {
public:
    // `orders` orders; the customers scale with them, the catalogue is fixed.
    explicit Dataset(std::int32_t orders);

    std::int32_t CustomerCount() const { return m_nCustomers; }
    std::int32_t ProductCount() const { return m_nProducts; }
    std::int32_t OrderCount() const { return m_nOrders; }

    // Numbers count from 1.
    CustomerData Customer(std::int32_t id) const;
    ProductData Product(std::int32_t id) const;
    OrderData Order(std::int32_t id) const;
    // Quantity times the product's price as entered, summed over the lines.
    Tavoren::TavDecimal OrderTotal(const OrderData& order) const;

    static const std::vector<std::string>& Cities();
    // The sales tax of a city as a fraction (0.23 for 23 %).
    static double TaxRate(std::string_view city);

private:
    std::int32_t m_nCustomers;
    std::int32_t m_nProducts;
    std::int32_t m_nOrders;
};

}  // namespace OrderEntry
