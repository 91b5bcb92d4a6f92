// Typed access to a raw record buffer in the engine's field encodings. The
// generated store and retrieve hooks call one Set or Get per field with the
// field's byte offset; fields may start at any offset. The buffer belongs to
// the caller, who guarantees that every field lies inside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "platform/TavTime.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

class CGroupBuffer {
public:
    explicit CGroupBuffer(void* Buffer) : m_Record(static_cast<std::uint8_t*>(Buffer)) {}

    // The stored size of a value type by its published name ("System.Int32",
    // "Tavoren.TavDate", "BFLOAT8" ...), or -1 for any other name.
    static std::int32_t GetTypeSize(std::string_view strTypeName);

    // The plain numbers are inline: the generated hooks call them once per
    // field and record.
    void SetSystem_Boolean(bool o, std::int32_t iOffset) {
        Codecs::WriteInt32(At(iOffset), o ? 1 : 0);
    }
    void GetSystem_Boolean(bool& o, std::int32_t iOffset) const {
        o = Codecs::ReadInt32(At(iOffset)) != 0;
    }
    void SetSystem_Byte(std::uint8_t o, std::int32_t iOffset) { *At(iOffset) = o; }
    void GetSystem_Byte(std::uint8_t& o, std::int32_t iOffset) const { o = *At(iOffset); }
    void SetSystem_Int16(std::int16_t o, std::int32_t iOffset) {
        Codecs::WriteInt16(At(iOffset), o);
    }
    void GetSystem_Int16(std::int16_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadInt16(At(iOffset));
    }
    void SetSystem_UInt16(std::uint16_t o, std::int32_t iOffset) {
        Codecs::WriteUInt16(At(iOffset), o);
    }
    void GetSystem_UInt16(std::uint16_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadUInt16(At(iOffset));
    }
    void SetSystem_Int32(std::int32_t o, std::int32_t iOffset) {
        Codecs::WriteInt32(At(iOffset), o);
    }
    void GetSystem_Int32(std::int32_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadInt32(At(iOffset));
    }
    void SetSystem_UInt32(std::uint32_t o, std::int32_t iOffset) {
        Codecs::WriteUInt32(At(iOffset), o);
    }
    void GetSystem_UInt32(std::uint32_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadUInt32(At(iOffset));
    }
    void SetSystem_Int64(std::int64_t o, std::int32_t iOffset) {
        Codecs::WriteInt64(At(iOffset), o);
    }
    void GetSystem_Int64(std::int64_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadInt64(At(iOffset));
    }
    void SetSystem_UInt64(std::uint64_t o, std::int32_t iOffset) {
        Codecs::WriteUInt64(At(iOffset), o);
    }
    void GetSystem_UInt64(std::uint64_t& o, std::int32_t iOffset) const {
        o = Codecs::ReadUInt64(At(iOffset));
    }
    void SetSystem_Single(float o, std::int32_t iOffset) { Codecs::WriteFloat(At(iOffset), o); }
    void GetSystem_Single(float& o, std::int32_t iOffset) const {
        o = Codecs::ReadFloat(At(iOffset));
    }
    void SetSystem_Double(double o, std::int32_t iOffset) { Codecs::WriteDouble(At(iOffset), o); }
    void GetSystem_Double(double& o, std::int32_t iOffset) const {
        o = Codecs::ReadDouble(At(iOffset));
    }

    void SetTavoren_TavDate(const TavDate& o, std::int32_t iOffset);
    void GetTavoren_TavDate(TavDate& o, std::int32_t iOffset) const;
    void SetTavoren_TavTime(const TavTime& o, std::int32_t iOffset);
    void GetTavoren_TavTime(TavTime& o, std::int32_t iOffset) const;
    // A DATE followed by a TIME. Reading bytes that name no valid moment
    // throws std::out_of_range and leaves `o` unchanged.
    void SetSystem_DateTime(const DateTime& o, std::int32_t iOffset);
    void GetSystem_DateTime(DateTime& o, std::int32_t iOffset) const;

    // The field is o.TavSize() bytes. Set throws std::out_of_range when the
    // value has more digits than the field holds (nothing is written). Get
    // reads at the target's own size and scale and assigns into it; a digit
    // nibble above 9 throws FormatException and leaves `o` unchanged.
    void SetTavoren_TavDecimal(const TavDecimal& o, std::int32_t iOffset);
    void GetTavoren_TavDecimal(TavDecimal& o, std::int32_t iOffset) const;
    void SetTavoren_PDecimal(const TavDecimal& o, std::int32_t iOffset);
    void GetTavoren_PDecimal(TavDecimal& o, std::int32_t iOffset) const;

    void SetTavoren_BFloat4(double o, std::int32_t iOffset);
    void GetTavoren_BFloat4(double& o, std::int32_t iOffset) const;
    void SetTavoren_BFloat8(double o, std::int32_t iOffset);
    void GetTavoren_BFloat8(double& o, std::int32_t iOffset) const;
    float BFloat4_float(std::int32_t iOffset) const;
    double BFloat8_double(std::int32_t iOffset) const;

    // STRING: exactly o.Length() bytes. A fixed-size value already has its
    // field's size, so nothing is padded or cut here.
    void SetTavoren_TavString(const TavString& o, std::int32_t iOffset);
    void GetTavoren_TavString(TavString& o, std::int32_t iOffset) const;
    void SetTavoren_AString(const TavString& o, std::int32_t iOffset);
    void GetTavoren_AString(TavString& o, std::int32_t iOffset) const;
    // CSTRING and PSTRING: the value's whole stored buffer, terminator or
    // length byte included (o.GetBufferSize() bytes).
    void SetTavoren_CString(const TavString& o, std::int32_t iOffset);
    void GetTavoren_CString(TavString& o, std::int32_t iOffset) const;
    void SetTavoren_PString(const TavString& o, std::int32_t iOffset);
    void GetTavoren_PString(TavString& o, std::int32_t iOffset) const;

private:
    std::uint8_t* At(std::int32_t iOffset) const { return m_Record + iOffset; }
    void SetDecimal(const TavDecimal& o, std::int32_t iOffset, bool packed);
    void GetDecimal(TavDecimal& o, std::int32_t iOffset, bool packed) const;
    void SetWholeBuffer(const TavString& o, std::int32_t iOffset);
    void GetWholeBuffer(TavString& o, std::int32_t iOffset) const;

    std::uint8_t* m_Record;
};

}  // namespace Tavoren
