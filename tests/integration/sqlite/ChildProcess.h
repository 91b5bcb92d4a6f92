// A helper program run as a second process: its standard input and output
// are pipes to the test, its standard error is the test's. Every wait is
// bounded, and a child still running when the object goes is killed, so no
// test can hang on a child or leave one behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenSqlite {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // A program in the directory of the running one.
    static std::filesystem::path Beside(std::string_view program);

    // Empty on success, else why the program did not start.
    std::string Start(const std::filesystem::path& program, const std::vector<std::string>& args);

    // The next line the child wrote, without its end; nothing at the end of
    // its output or when no line came within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Reads lines until `line` comes; false when the output ends or stalls
    // first. The lines read are added to `seen`.
    bool WaitForLine(std::string_view line, std::chrono::milliseconds timeout,
                     std::vector<std::string>* seen = nullptr);

    bool Send(std::string_view text);
    void CloseInput();

    void Kill(int signal);
    // The wait status once the child has ended; nothing while it runs.
    std::optional<int> Poll();
    // Waits at most `timeout`, then kills the child and reaps it; the wait
    // status, and in `timedOut` whether the kill was needed.
    int Wait(std::chrono::milliseconds timeout, bool* timedOut = nullptr);

    bool Running() const { return m_pid > 0 && !m_status; }

private:
    void CloseFds();

    pid_t m_pid = -1;
    std::optional<int> m_status;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

// "exited with 0", "killed by signal 9" ...
std::string DescribeStatus(int status);

}  // namespace TavorenSqlite
