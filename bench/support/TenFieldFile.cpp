/*
 * Supplies the benchmark's file: records computed from their id alone, the descriptor blob, and
 * the file object built from that blob and a name. Blob and name are function-local statics, made
 * on first use and kept, so the references handed to CFile stay valid.
 */
#include "TenFieldFile.h"

#include <cstdio>
#include <string>

#include "descriptors/FileDeclaration.h"

namespace TavorenBench {

using Tavoren::TavDate;
using Tavoren::TavDecimal;

Item MakeItem(std::int32_t id) {
    Item item;
    char text[40];
    item.Id = id;
    std::snprintf(text, sizeof text, "C%010d", id);
    item.Code.AssignString(text);
    std::snprintf(text, sizeof text, "Item number %d", id);
    item.Name.AssignString(text);
    std::snprintf(text, sizeof text, "City %d", id % 97);
    item.City.AssignString(text);
    item.Qty = id % 1000;
    // Id 12345 gives price 2345.25, total 12345.50, quantity 345 and "City 26". The remainders
    // keep both amounts within their declared digits.
    item.Price.Assign(TavDecimal(9, 2, std::to_string(id % 10000) + ".25"));
    item.Total.Assign(TavDecimal(11, 2, std::to_string(id % 1000000) + ".50"));
    item.Since = TavDate(70000 + id % 20000);
    item.Flag = static_cast<std::int16_t>(id % 3);
    item.Ratio = id / 7.0;
    return item;
}

const std::vector<std::uint8_t>& ItemBlob() {
    static const std::vector<std::uint8_t> blob = [] {
        TavorenCompilerFile::FileDeclaration d("Item");
        d.Prefix("ITM").Driver("MEMORY").Name("bench_items").Create();
        // Field order and sizes must match the fixed offsets in ItemRecord: 4 bytes of Id put Code
        // at 4, and its 12 bytes put Name at 16.
        d.Long("Id").String("Code", 12).String("Name", 30).String("City", 20).Long("Qty");
        d.Decimal("Price", 9, 2).Decimal("Total", 11, 2).Date("Since").Short("Flag").Real("Ratio");
        d.Key("IdKey", {"+Id"}).Primary();
        return d.Blob();
    }();
    return blob;
}

ItemFile::ItemFile() : CFile(ItemBlob(), &Name(), nullptr, nullptr) {}

const Tavoren::TavString& ItemFile::Name() {
    static const Tavoren::TavString name("bench_items");
    return name;
}

}  // namespace TavorenBench
