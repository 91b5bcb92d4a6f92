/*
 * Runs a fixture script as a child process to bring a PostgreSQL server up in the constructor and
 * down in the destructor, so the server lives as long as the object.
 */
#include "PrivatePgServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include "WorkloadSide.h"

namespace TavorenWorkload {

namespace {

// Runs `sh script action dir` and answers whether it succeeded.
bool RunScript(const std::filesystem::path& script, const char* action,
               const std::filesystem::path& dir) {
    // Both strings are built before the fork, so the child allocates nothing and only calls execvp
    // or _exit.
    const std::string scriptText = script.string();
    const std::string dirText = dir.string();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const char* argv[] = {"sh", scriptText.c_str(), action, dirText.c_str(), nullptr};
        ::execvp("sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A failed exec exits with 127 and a signal death fails WIFEXITED, so both count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

PrivatePgServer::PrivatePgServer(const std::filesystem::path& script,
                                 const std::filesystem::path& dir)
    : m_script(script), m_dir(dir) {
    if (!RunScript(m_script, "start", m_dir)) {
        throw WorkloadError("the private PostgreSQL server did not start (" + m_script.string() +
                            ")");
    }
    m_sOwner = "host=" + m_dir.string() + " dbname=postgres user=tavoren";
}

PrivatePgServer::~PrivatePgServer() { static_cast<void>(RunScript(m_script, "stop", m_dir)); }

}  // namespace TavorenWorkload
