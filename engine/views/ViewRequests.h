// The view requests (0x8000 + n).
#pragma once

#include <string>

namespace TavorenDrv {

class Request;

class ViewRequests {
public:
    static void Handle(Request& r);
    // The primary file's name, for error texts.
    static std::string NameOf(const Request& r);
};

}  // namespace TavorenDrv
