// A file class in the shape the compiler emits, for the text-file tests:
//   Note  NOT  Id LONG, Text STRING(30), Day DATE, At TIME, Amount DECIMAL(9,2),
//              Ratio REAL, Count SHORT; MEMO Notes(200) (or no MEMO)
// Built for one driver, NAME and driver string.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SuiteFiles.h"
#include "platform/TavTime.h"

namespace TavorenText {

class NoteRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kTextOffset = 4;
    static constexpr std::int32_t kDayOffset = 34;
    static constexpr std::int32_t kAtOffset = 38;
    static constexpr std::int32_t kAmountOffset = 42;
    static constexpr std::int32_t kRatioOffset = 47;
    static constexpr std::int32_t kCountOffset = 55;
    static constexpr std::int32_t kSize = 57;

    explicit NoteRecord(Tavoren::CFile* file = nullptr) : CGroup("NOT"), m_file(file) {}
    NoteRecord(const NoteRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Text = Tavoren::TavString::String(30);
    Tavoren::TavDate Day;
    Tavoren::TavTime At;
    Tavoren::TavDecimal Amount{9, 2, std::int64_t{0}};
    double Ratio = 0;
    std::int16_t Count = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<NoteRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

// The declaration's blob, kept for the file object's life.
class NoteBlob {
protected:
    NoteBlob(std::string_view driver, std::string_view name, std::string_view driverString,
             bool memo);
    std::vector<std::uint8_t> m_blob;
    Tavoren::TavString m_sPath;
};

class NoteFile : private NoteBlob, public Tavoren::CFile {
public:
    // Without `memo`, the declaration has no MEMO (and Notes no storage).
    NoteFile(std::string_view driver, std::string_view path, std::string_view driverString = {},
             bool memo = true);

    NoteRecord Record{this};
    std::optional<Tavoren::CMemo> Notes;

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenText
