// The second process of the text-file tests. It works on a product file of
// the driver suite through the library's public API and reports on standard
// output:
//
//   text_test_helper open <driver> <path> <mode>
//       opens the file with <mode> (decimal), says the error code (0 when it
//       opened), then waits for standard input to end.
//   text_test_helper hold <driver> <path>
//       opens the file for shared reading and writing, holds the first
//       record, says "held", waits for standard input to end.
//   text_test_helper lock <driver> <path>
//       opens the file likewise, locks it, says "locked", waits likewise.
//   text_test_helper put <driver> <path>
//       opens the file likewise, reads the first record, puts it back and
//       says the error code of the Put.
//
// Exits 0, or 2 when opening failed where it must not, 64 on bad arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SuiteFiles.h"
#include "platform/ErrData.h"

namespace {

using Tavoren::ErrData;
using TavorenSuite::FilePlace;
using TavorenSuite::ProductFile;

constexpr std::int32_t kSharedReadWrite = 0x42;

void Say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(2);
        done += static_cast<std::size_t>(n);
    }
}

void AwaitEndOfInput() {
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

void OpenShared(ProductFile& file) {
    file.Open(kSharedReadWrite);
    if (ErrData::CurrentErrorCode() != 0) {
        std::fprintf(stderr, "text_test_helper: open: %d %s\n", ErrData::CurrentErrorCode(),
                     ErrData::FileErrorText(3).c_str());
        std::_Exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 64;
    const std::string_view action = argv[1];
    FilePlace place;
    place.driver = argv[2];
    place.name = argv[3];
    ProductFile file(place);
    if (action == "open" && argc == 5) {
        file.Open(std::atoi(argv[4]));
        Say(std::to_string(ErrData::CurrentErrorCode()));
    } else if (action == "hold") {
        OpenShared(file);
        file.Set();
        file.Hold();
        file.Next();
        Say(ErrData::CurrentErrorCode() == 0 ? "held"
                                             : std::to_string(ErrData::CurrentErrorCode()));
    } else if (action == "lock") {
        OpenShared(file);
        file.Lock(0);
        Say(ErrData::CurrentErrorCode() == 0 ? "locked"
                                             : std::to_string(ErrData::CurrentErrorCode()));
    } else if (action == "put") {
        OpenShared(file);
        file.Set();
        file.Next();
        file.Put();
        Say(std::to_string(ErrData::CurrentErrorCode()));
        return 0;
    } else {
        return 64;
    }
    AwaitEndOfInput();
    return 0;
}
