/*
 * Extends the invalid-operation exception with the file concerned, held as a plain pointer that
 * must still be valid when the details are read.
 */
#include "files/InvalidTavorenFileOperationException.h"

#include "files/CFile.h"

namespace Tavoren {

InvalidTavorenFileOperationException::InvalidTavorenFileOperationException(CFile* file)
    : m_file(file) {}

InvalidTavorenFileOperationException::InvalidTavorenFileOperationException(
    CFile* file, const std::string& message)
    : InvalidTavorenOperationException(message), m_file(file) {}

std::string InvalidTavorenFileOperationException::MessageDetails() const {
    // The name is fetched at this call, not at construction.
    return InvalidTavorenOperationException::MessageDetails() +
           " File:" + (m_file != nullptr ? m_file->Name() : "");
}

}  // namespace Tavoren
