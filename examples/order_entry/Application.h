// The order-entry run: enters the sample data and then works with it the way
// an order-entry program does, checking the error state after every
// statement and every answer against the data it entered.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Catalog.h"
#include "Dataset.h"
#include "Options.h"
#include "bridge/CLegacyEvaluate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"

namespace OrderEntry {

class Application {
public:
    // The engine must have been started (CFile::InitRTL).
    Application(const Options& options, std::FILE* out);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    // Throws RunFailure at the first statement that fails unexpectedly or
    // the first answer that contradicts the data.
    void Run();

private:
    using Clock = std::chrono::steady_clock;

    // What the program remembers of an entered order to check the view.
    struct OrderSummary {
        std::int32_t customerId;
        Tavoren::TavDecimal total;
    };

    struct NamedFile {
        Tavoren::CFile* file;
        const char* label;
    };
    // Every file with its label, in the order they are opened and closed.
    std::array<NamedFile, 4> Files();

    void OpenFiles();
    void LoadCustomers();
    void LoadProducts();
    void LoadOrders();
    void LookUpCustomers();
    void BrowseOrders();
    void EvaluateTax();
    void RaisePrices();
    void ShowRollback();
    void StoreDocuments();
    void PrintSummary();
    void CloseFiles();

    // One pass over the view; returns the rows it read.
    std::int32_t BrowseOnce(const std::string& city, const Tavoren::TavDecimal& minTotal,
                            int rowsToPrint);
    // Reads the product by its key into the record.
    void GetProduct(std::int32_t id);
    void GetCustomer(std::int32_t id);
    void GetOrder(std::int32_t id);
    std::string Invoice(std::int32_t orderId);
    void Heading(const char* title);

    Options m_options;
    std::FILE* m_out;
    bool m_bAnimate;
    Dataset m_data;
    Catalog m_catalog;
    CustomerFile m_customers;
    ProductFile m_products;
    OrderFile m_orders;
    OrderLineFile m_lines;
    OrderCustomerView m_view;
    Tavoren::CLegacyEvaluate& m_eval;
    bool m_bOpen = false;

    // Bound to names while a phase runs: bound variables are borrowed, so
    // they live as long as the application.
    Tavoren::TavDecimal m_minTotal{13, 2, std::int64_t{0}};
    Tavoren::TavString m_wantedCity;
    Tavoren::TavDecimal m_subtotal{13, 2, std::int64_t{0}};
    Tavoren::TavString m_region;

    std::vector<std::string> m_customerCity;   // by customer number - 1
    std::vector<OrderSummary> m_orderSummary;  // by order number - 1
    std::vector<Tavoren::TavDecimal> m_price;  // the price on file, by product number - 1
    std::int64_t m_nLines = 0;
    std::int32_t m_nTopOrder = 0;

    Clock::time_point m_start;
    Clock::duration m_loadTime{};
    std::int64_t m_nLoaded = 0;
};

}  // namespace OrderEntry
