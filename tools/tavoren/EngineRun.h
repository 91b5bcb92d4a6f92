// The engine as the data commands use it: started for the command and
// stopped after it, its error codes, and its errors turned into messages
// that never show an OWNER text (an engine text that happens to hold one has
// it masked).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenTool {

// The engine's error codes the commands act on (docs/errors.md).
constexpr std::int32_t kFileNotFound = 101;
constexpr std::int32_t kRecordNotAvailable = 201;  // end of file of Next and Previous
constexpr std::int32_t kNotSupported = 403;

// Starts the engine for the command and stops it at the end.
class EngineRun {
public:
    EngineRun();
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;
};

// The last engine error as one line: what was being done, the message, the
// file and the driver's detail. `secrets` are masked wherever they occur.
std::string EngineErrorText(std::string_view doing, const std::vector<std::string>& secrets);
// Throws CommandFailed(exitCode) with EngineErrorText when the last request
// failed.
void ThrowOnEngineError(std::string_view doing, const std::vector<std::string>& secrets,
                        int exitCode = 1);
bool LastRequestFailed();

}  // namespace TavorenTool
