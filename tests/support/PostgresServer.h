#pragma once

// A real PostgreSQL server of a test's own, for the tests of the store and
// the end-to-end tests that run the game on PostgreSQL. A fresh cluster is
// made with Debian's initdb in a temporary folder and started with pg_ctl on
// a free loopback port; it trusts the local user "gwa" without a password.
// Run as root, PostgreSQL's programs run as the postgres user (PostgreSQL
// refuses root) in a folder that user owns; as anyone else, as that user.
// The server is stopped and its folder removed with the object, also when a
// test fails half-way.
//
//   class MyTest : public testsupport::PostgresTest {};
//   TEST_F(MyTest, Plays) {
//       auto store = store::OpenStore(Postgres().Url(), error);
//       ...
//   }
//
// PostgresTest skips its tests, saying why, only where the binaries are
// missing; any other failure to start fails them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class PostgresServer {
  public:
    // How long one of PostgreSQL's programs may take (initdb, a start).
    static constexpr uint32_t kProgramTimeoutMs = 60000;

    // Empty when PostgreSQL's server programs are installed and can be run
    // here; else why not.
    static std::string MissingBinaries();
    // The folder of the newest installed version's programs (initdb,
    // pg_ctl, pg_dump, pg_restore, psql), e.g. /usr/lib/postgresql/15/bin.
    static std::string BinFolder();

    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Makes the cluster and starts it. False with the reason in `error`.
    bool Start(std::string& error);
    // A fast stop (connections are ended), keeping the data, and a start
    // again on the same port: the database as a restart leaves it.
    bool Stop(std::string& error);
    bool Resume(std::string& error);

    // postgresql://gwa@127.0.0.1:PORT/DATABASE. "postgres" exists from the
    // start; others are made with CreateDatabase.
    std::string Url(const std::string& database = "postgres") const;
    uint16_t Port() const { return port_; }
    // The temporary folder: the cluster is in data/, its log in log.
    const std::string& Folder() const { return folder_; }

    bool CreateDatabase(const std::string& name, std::string& error);
    // Runs one of PostgreSQL's client programs (psql, pg_dump, pg_restore)
    // from BinFolder; true when it exits with 0. Its output and error are in
    // `output`, its error also in `error` when it fails.
    bool RunClient(const std::string& program, const std::vector<std::string>& arguments,
                   std::string& output, std::string& error);

  private:
    // Runs a server program (initdb, pg_ctl) as the user the server runs as.
    bool RunServerProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error);
    bool StartOn(uint16_t port, std::string& error);
    std::string LogTail() const;

    std::string folder_;
    uint16_t port_ = 0;
    bool running_ = false;
};

// A test with a PostgreSQL server of its own, started before the test body.
class PostgresTest : public ::testing::Test {
  protected:
    void SetUp() override;
    PostgresServer& Postgres() { return server_; }

  private:
    PostgresServer server_;
};

}  // namespace testsupport
