#include "SuiteFiles.h"

#include <functional>
#include <map>
#include <mutex>

namespace TavorenSuite {

using Tavoren::CFile;
using Tavoren::CGroup;
using Tavoren::CGroupBuffer;
using TavorenCompilerFile::FileDeclaration;

namespace {

// One declaration per driver and NAME, built on first use. The thread test
// builds file objects on several threads at once, hence the lock; entries
// are never removed, so the references handed out stay valid.
class DeclarationCache {
public:
    explicit DeclarationCache(std::function<FileDeclaration(std::string_view)> declare)
        : m_declare(std::move(declare)) {}

    const Declared& For(std::string_view driver, std::string_view name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string id = std::string(driver) + '\n' + std::string(name);
        auto it = m_entries.find(id);
        if (it == m_entries.end()) {
            FileDeclaration d = m_declare(driver);
            if (!name.empty()) d.Name(name);
            it = m_entries.emplace(id, std::make_unique<Declared>(std::move(d))).first;
        }
        return *it->second;
    }

private:
    std::function<FileDeclaration(std::string_view)> m_declare;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Declared>, std::less<>> m_entries;
};

}  // namespace

std::string Trimmed(const Tavoren::TavString& s) {
    std::string text = s.ToString();
    const auto end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// ---- Customer ----------------------------------------------------------------

void CustomerRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Name, kNameOffset);
    buf.SetTavoren_TavString(City, kCityOffset);
    buf.SetTavoren_TavDecimal(Balance, kBalanceOffset);
    buf.SetTavoren_TavDate(Since, kSinceOffset);
}

void CustomerRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Name, kNameOffset);
    buf.GetTavoren_TavString(City, kCityOffset);
    buf.GetTavoren_TavDecimal(Balance, kBalanceOffset);
    buf.GetTavoren_TavDate(Since, kSinceOffset);
}

void CustomerRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const CustomerRecord&>(grp);
    Id = other.Id;
    Name = other.Name;
    City = other.City;
    Balance.Assign(other.Balance);
    Since = other.Since;
}

const Declared& CustomerFile::For(std::string_view driver, std::string_view name) {
    static DeclarationCache cache([](std::string_view driverName) {
        FileDeclaration d("Customer");
        d.Driver(driverName);
        d.Prefix("CUS").Create();
        d.Long("Id").String("Name", 20).String("City", 16).Decimal("Balance", 11, 2).Date("Since");
        d.Key("IdKey", {"+Id"}).Primary();
        d.Key("NameKey", {"+Name"}).Dup().NoCase();
        d.Key("CityKey", {"+City"}).Dup().Opt();
        d.Key("BalanceKey", {"-Balance", "+Id"});
        d.Memo("Notes", 100);
        d.Blob("Photo").Binary();
        return d;
    });
    return cache.For(driver, name);
}

CustomerFile::CustomerFile(const FilePlace& place)
    : FileTexts(place),
      CFile(For(place.driver, place.DeclaredName()).blob, NameText(), OwnerText(), nullptr) {}

// ---- Order -------------------------------------------------------------------

void OrderRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetSystem_Int32(CustId, kCustIdOffset);
    buf.SetTavoren_TavDate(Placed, kPlacedOffset);
    buf.SetTavoren_TavDecimal(Total, kTotalOffset);
}

void OrderRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetSystem_Int32(CustId, kCustIdOffset);
    buf.GetTavoren_TavDate(Placed, kPlacedOffset);
    buf.GetTavoren_TavDecimal(Total, kTotalOffset);
}

void OrderRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const OrderRecord&>(grp);
    Id = other.Id;
    CustId = other.CustId;
    Placed = other.Placed;
    Total.Assign(other.Total);
}

const Declared& OrderFile::For(std::string_view driver, std::string_view name) {
    static DeclarationCache cache([](std::string_view driverName) {
        FileDeclaration d("Order");
        d.Driver(driverName);
        d.Prefix("ORD").Create();
        d.Long("Id").Long("CustId").Date("Placed").Decimal("Total", 9, 2);
        d.Key("IdKey", {"+Id"}).Primary();
        d.Key("CustKey", {"+CustId", "+Id"});
        return d;
    });
    return cache.For(driver, name);
}

OrderFile::OrderFile(const FilePlace& place)
    : FileTexts(place),
      CFile(For(place.driver, place.DeclaredName()).blob, NameText(), OwnerText(), nullptr) {}

// ---- OrderLine -----------------------------------------------------------------

void OrderLineRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(OrderId, kOrderIdOffset);
    buf.SetSystem_Int16(LineNo, kLineNoOffset);
    buf.SetSystem_Int32(ProductId, kProductIdOffset);
    buf.SetSystem_Int32(Qty, kQtyOffset);
}

void OrderLineRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(OrderId, kOrderIdOffset);
    buf.GetSystem_Int16(LineNo, kLineNoOffset);
    buf.GetSystem_Int32(ProductId, kProductIdOffset);
    buf.GetSystem_Int32(Qty, kQtyOffset);
}

void OrderLineRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const OrderLineRecord&>(grp);
    OrderId = other.OrderId;
    LineNo = other.LineNo;
    ProductId = other.ProductId;
    Qty = other.Qty;
}

const Declared& OrderLineFile::For(std::string_view driver, std::string_view name) {
    static DeclarationCache cache([](std::string_view driverName) {
        FileDeclaration d("OrderLine");
        d.Driver(driverName);
        d.Prefix("LIN").Create();
        d.Long("OrderId").Short("LineNo").Long("ProductId").Long("Qty");
        d.Key("LineKey", {"+OrderId", "+LineNo"}).Primary();
        return d;
    });
    return cache.For(driver, name);
}

OrderLineFile::OrderLineFile(const FilePlace& place)
    : FileTexts(place),
      CFile(For(place.driver, place.DeclaredName()).blob, NameText(), OwnerText(), nullptr) {}

// ---- Product -----------------------------------------------------------------

void ProductRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Name, kNameOffset);
    buf.SetTavoren_TavDecimal(Price, kPriceOffset);
}

void ProductRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Name, kNameOffset);
    buf.GetTavoren_TavDecimal(Price, kPriceOffset);
}

void ProductRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const ProductRecord&>(grp);
    Id = other.Id;
    Name = other.Name;
    Price.Assign(other.Price);
}

const Declared& ProductFile::For(std::string_view driver, std::string_view name) {
    static DeclarationCache cache([](std::string_view driverName) {
        FileDeclaration d("Product");
        d.Driver(driverName);
        d.Prefix("PRO").Create();
        d.Long("Id").String("Name", 24).Decimal("Price", 7, 2);
        d.Key("IdKey", {"+Id"}).Primary();
        return d;
    });
    return cache.For(driver, name);
}

ProductFile::ProductFile(const FilePlace& place)
    : FileTexts(place),
      CFile(For(place.driver, place.DeclaredName()).blob, NameText(), OwnerText(), nullptr) {}

}  // namespace TavorenSuite
