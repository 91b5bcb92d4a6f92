// A private PostgreSQL server for a benchmark run, started and stopped with
// the tests' own fixture script (tests/postgres/pg_server.sh): a fresh
// cluster in a directory of its own that listens only on a Unix socket
// there. The script runs with its arguments passed as they are, never
// through a shell command line.
#pragma once

#include <filesystem>
#include <string>

namespace TavorenWorkload {

class PrivatePgServer {
public:
    PrivatePgServer(const std::filesystem::path& script, const std::filesystem::path& dir);
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // The libpq connection string of the server's database.
    const std::string& Owner() const { return m_sOwner; }

private:
    std::filesystem::path m_script;
    std::filesystem::path m_dir;
    std::string m_sOwner;
};

}  // namespace TavorenWorkload
