// The subcommands of the `tavoren` tool. Each adds itself, its options and
// its --help text to the application and runs when it is chosen; a
// subcommand reports failure by throwing CommandFailed with its exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

namespace TavorenTool {

class CommandFailed : public std::runtime_error {
public:
    CommandFailed(int exitCode, const std::string& message)
        : std::runtime_error(message), m_exitCode(exitCode) {}
    int ExitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

void AddGenCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddDumpCommand(CLI::App& app);
void AddCopyCommand(CLI::App& app);
void AddEvalCommand(CLI::App& app);

}  // namespace TavorenTool
