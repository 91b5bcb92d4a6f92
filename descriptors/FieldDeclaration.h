// One field, group or date-time pair of a FileDeclaration (or the record
// itself), with the field number the engine knows it by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "descriptors/IASTFileField.h"

namespace TavorenCompilerFile {

class FieldDeclaration final : public IASTFileField {
public:
    // `number` is 0 for the record itself.
    FieldDeclaration(FieldType type, Text label, int32_t length, int32_t precision, int32_t number);

    // The engine's field number: the declaration's position in pre-order,
    // groups and date-time pairs counting once each, from 1.
    int32_t Number() const { return m_nNumber; }
    const std::vector<std::unique_ptr<FieldDeclaration>>& Members() const { return m_members; }

    void SetName(std::string name) { m_sName = std::move(name); }
    void SetPicture(std::string picture) { m_sPict = std::move(picture); }
    void SetDims(std::vector<int32_t> dims) { m_dims = std::move(dims); }
    // The declared digits of a DECIMAL or PDECIMAL; its length is the bytes.
    void SetDigits(int32_t digits) { m_nDigits = digits; }
    int32_t Digits() const { return m_nDigits; }
    FieldDeclaration& AddMember(std::unique_ptr<FieldDeclaration> member);

    FieldType GetType() const override { return m_type; }
    Text GetLabel() const override { return m_sLabel; }
    Text GetName() const override { return m_sName; }
    Text GetPict() const override { return m_sPict; }
    int32_t GetLength() const override { return m_nLength; }
    int32_t GetPrecision() const override { return m_nPrecision; }
    IntArray GetDim() const override { return m_dims; }
    Collection<IASTFileField> GetFields() const override;
    int32_t GetOffset() const override { return 0; }

private:
    FieldType m_type;
    Text m_sLabel;
    Text m_sName;
    Text m_sPict;
    int32_t m_nLength;
    int32_t m_nPrecision;
    int32_t m_nNumber;
    int32_t m_nDigits = 0;
    IntArray m_dims;
    std::vector<std::unique_ptr<FieldDeclaration>> m_members;
};

}  // namespace TavorenCompilerFile
