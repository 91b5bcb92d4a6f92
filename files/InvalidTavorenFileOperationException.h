// The exception that carries a failing file. The library never throws it
// itself; it is offered to the runtime and to application code.
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace Tavoren {

class CFile;

class InvalidTavorenFileOperationException : public InvalidTavorenOperationException {
public:
    // A null file is allowed: the details then end with " File:" alone.
    explicit InvalidTavorenFileOperationException(CFile* file);
    InvalidTavorenFileOperationException(CFile* file, const std::string& message);

    CFile* File() const { return m_file; }

    // The base details, " File:" and the file's name as the engine reports it.
    // Asking the engine clears the error state when it answers, so read the
    // error state first when the earlier error still matters.
    std::string MessageDetails() const override;

private:
    CFile* m_file;
};

}  // namespace Tavoren
