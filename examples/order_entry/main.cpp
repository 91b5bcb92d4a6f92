// The order-entry sample application: a program written the way the
// compiler writes one, on the default engine. Exit status 0 when every
// statement did what it should, 1 on the first one that did not, 2 for a
// bad command line.
#include <cstdio>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>

#include "Application.h"
#include "Options.h"
#include "Statement.h"
#include "bridge/Termination.h"
#include "files/CFile.h"

namespace {

constexpr const char* kProgram = "order_entry";

int Run(const OrderEntry::Options& options) {
    Tavoren::CFile::InitRTL();
    int status = 0;
    try {
        OrderEntry::Application application(options, stdout);
        application.Run();
        std::printf("\nEvery statement succeeded and every answer matched the entered data.\n");
    } catch (const OrderEntry::RunFailure& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "\n%s: %s\n", kProgram, e.what());
        status = 1;
    }
    Tavoren::Termination::TerminateRTL();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    OrderEntry::Options options;
    try {
        const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
        options = OrderEntry::ParseOptions(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s: %s\n\n%s", kProgram, e.what(),
                     OrderEntry::Usage(kProgram).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", OrderEntry::Usage(kProgram).c_str());
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        // No engine, or a declaration the library refused.
        std::fflush(stdout);
        std::fprintf(stderr, "\n%s: %s\n", kProgram, e.what());
        return 1;
    }
}
