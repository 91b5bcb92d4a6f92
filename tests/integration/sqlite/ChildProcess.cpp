/*
 * Runs a program with posix_spawn and talks to it over two pipes, one line at a time. Start fills
 * in the pid and the parent's pipe ends; ReadLine moves output through m_pending, which keeps what
 * follows the returned line for the next call. Poll stores the wait status once the child is
 * reaped, and from then on Running is false and no signal goes to that pid. Descriptors are set to
 * -1 when closed, which the other methods test.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace TavorenSqlite {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int MillisLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (Running()) {
        Kill(SIGKILL);
        Wait(std::chrono::seconds(10));
    }
    CloseFds();
}

std::filesystem::path ChildProcess::Beside(std::string_view program) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / program;
}

std::string ChildProcess::Start(const std::filesystem::path& program,
                                const std::vector<std::string>& args) {
    // A child that dies before reading its input must not kill the test
    // with SIGPIPE; the failed write is reported instead.
    ::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec matters for in[1]: a child that inherited the write end of its own input would
    // never see that input end.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return "pipe: " + std::generic_category().message(errno);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return "pipe: " + std::generic_category().message(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies the child keeps.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    const std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent gives up the child's two ends; if it kept out[1], reading would never reach the
    // end of output after the child died.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // posix_spawn returns the error number itself, so the message comes from rc and not from
    // errno.
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return "posix_spawn " + path + ": " + std::generic_category().message(rc);
    }
    m_pid = pid;
    m_status.reset();
    m_in = in[1];
    m_out = out[0];
    m_pending.clear();
    return {};
}

// The deadline is fixed once, so output arriving in small pieces cannot stretch the timeout. If
// one read brings "added 1\nadd", the call returns "added 1" and "add" waits in m_pending for its
// remainder. A last line without a newline is not returned.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        if (m_out < 0) return std::nullopt;
        pollfd p{m_out, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buf[512];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(m_out);
            m_out = -1;
            return std::nullopt;
        }
        m_pending.append(buf, static_cast<std::size_t>(n));
    }
}

// All lines share one deadline, and the whole line must match. Lines read on the way are consumed,
// so a later call cannot find them.
bool ChildProcess::WaitForLine(std::string_view line, std::chrono::milliseconds timeout,
                               std::vector<std::string>* seen) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<std::string> got =
            ReadLine(std::max(left, std::chrono::milliseconds(0)));
        if (!got) return false;
        if (seen) seen->push_back(*got);
        if (*got == line) return true;
    }
}

bool ChildProcess::Send(std::string_view text) {
    std::size_t done = 0;
    while (m_in >= 0 && done < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from what was written.
        const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return m_in >= 0;
}

void ChildProcess::CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
}

void ChildProcess::Kill(int signal) {
    // Without this check, a pid of -1 before Start would make kill signal every process it may
    // reach.
    if (Running()) ::kill(m_pid, signal);
}

std::optional<int> ChildProcess::Poll() {
    if (Running()) {
        int status = 0;
        pid_t r = -1;
        do {
            // WNOHANG gives 0 while the child runs, which leaves m_status empty. A child can be
            // reaped only once, so the status is kept for later calls.
            r = ::waitpid(m_pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == m_pid) m_status = status;
    }
    return m_status;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout, bool* timedOut) {
    if (timedOut) *timedOut = false;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!Poll() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Still unreaped at the deadline: the pid cannot have been reused yet, and after SIGKILL the
    // blocking waitpid collects the status. A child that was never started skips this and yields
    // -1.
    if (!m_status && m_pid > 0) {
        if (timedOut) *timedOut = true;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = status;
    }
    return m_status.value_or(-1);
}

void ChildProcess::CloseFds() {
    CloseInput();
    if (m_out >= 0) ::close(m_out);
    m_out = -1;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

}  // namespace TavorenSqlite
