// Shutdown support for the application: stops the engine once per process.
#pragma once

namespace Tavoren {

class Termination {
public:
    Termination() = delete;
    // Request 1024 without an engine context; the result is not reported.
    static void TerminateRTL();
};

}  // namespace Tavoren
