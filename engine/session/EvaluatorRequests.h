// Requests of the thread's session rather than of one open file: binding
// names (1000..1009) and files (1011) for Evaluate (1012), scopes
// (1013..1016), the callback (1022), transactions (22, 8, 40), file-system
// commands by name (1018..1020) and Locale (1021).
#pragma once

#include <cstdint>

namespace TavorenDrv {

class Request;

class EvaluatorRequests {
public:
    static bool Handles(int32_t op);
    static void Handle(Request& r);
};

}  // namespace TavorenDrv
