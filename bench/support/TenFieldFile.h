// A file of ten typed fields (LONG id, three STRINGs, LONG, two DECIMALs,
// DATE, SHORT, REAL; 95 bytes) with one unique key, in the shape the
// compiler emits: the record's store and retrieve are those of a generated
// ten-field record, so benchmarks that move it measure the library's
// per-field work as a program meets it.
#pragma once

#include <cstdint>
#include <vector>

#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace TavorenBench {

// The program's view of one record: the ten typed fields a generated record
// class has. The containers hold exactly these.
struct Item {
    std::int32_t Id = 0;
    Tavoren::TavString Code = Tavoren::TavString::String(12);
    Tavoren::TavString Name = Tavoren::TavString::String(30);
    Tavoren::TavString City = Tavoren::TavString::String(20);
    std::int32_t Qty = 0;
    Tavoren::TavDecimal Price{9, 2, std::int64_t{0}};
    Tavoren::TavDecimal Total{11, 2, std::int64_t{0}};
    Tavoren::TavDate Since;
    std::int16_t Flag = 0;
    double Ratio = 0;

    void CopyFrom(const Item& o) {
        Id = o.Id;
        Code = o.Code;
        Name = o.Name;
        City = o.City;
        Qty = o.Qty;
        Price.Assign(o.Price);
        Total.Assign(o.Total);
        Since = o.Since;
        Flag = o.Flag;
        Ratio = o.Ratio;
    }
};

// Record `id` of a fixed pattern of values.
Item MakeItem(std::int32_t id);

// The generated-style record group and file class of the benchmark's file.
class ItemRecord : public Tavoren::CGroup, public Item {
public:
    explicit ItemRecord(Tavoren::CFile* file) : CGroup("ITM"), m_file(file) {}

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override {
        buf.SetSystem_Int32(Id, 0);
        buf.SetTavoren_TavString(Code, 4);
        buf.SetTavoren_TavString(Name, 16);
        buf.SetTavoren_TavString(City, 46);
        buf.SetSystem_Int32(Qty, 66);
        buf.SetTavoren_TavDecimal(Price, 70);
        buf.SetTavoren_TavDecimal(Total, 75);
        buf.SetTavoren_TavDate(Since, 81);
        buf.SetSystem_Int16(Flag, 85);
        buf.SetSystem_Double(Ratio, 87);
    }
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override {
        buf.GetSystem_Int32(Id, 0);
        buf.GetTavoren_TavString(Code, 4);
        buf.GetTavoren_TavString(Name, 16);
        buf.GetTavoren_TavString(City, 46);
        buf.GetSystem_Int32(Qty, 66);
        buf.GetTavoren_TavDecimal(Price, 70);
        buf.GetTavoren_TavDecimal(Total, 75);
        buf.GetTavoren_TavDate(Since, 81);
        buf.GetSystem_Int16(Flag, 85);
        buf.GetSystem_Double(Ratio, 87);
    }
    std::int32_t __TAV___GetSize() const override { return 95; }
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

// The file's descriptor: driver MEMORY, table bench_items.
const std::vector<std::uint8_t>& ItemBlob();

class ItemFile : public Tavoren::CFile {
public:
    ItemFile();

    ItemRecord Record{this};
    Tavoren::CKey IdKey{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }

private:
    static const Tavoren::TavString& Name();
};

}  // namespace TavorenBench
