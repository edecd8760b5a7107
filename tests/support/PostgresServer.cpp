/*
 * Runs a throwaway PostgreSQL server for tests out of a temporary folder that holds its cluster,
 * log and socket. Start makes the folder, has initdb fill it and then tries free ports until
 * pg_ctl brings a server up; Stop and Resume take that same cluster down and up again. Server
 * programs go through RunServerProgram, which changes user when the tests run as root, while
 * client programs run directly through RunClient; both end in RunToEnd. The folder, the port and
 * the running flag carry the state between calls, and the destructor uses them to clean up.
 */
#include "tests/support/PostgresServer.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/ChildProcess.h"
#include "platform/Tcp.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "gwa";
constexpr char kServerUser[] = "postgres";
constexpr char kVersionsFolder[] = "/usr/lib/postgresql";
constexpr int kPortAttempts = 3;
// How much of the server's log a failure shows.
constexpr size_t kShownLogBytes = 2000;

bool IsRoot() {
    return geteuid() == 0;
}

bool IsProgram(const fs::path& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string RunUser() {
    for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
        if (IsProgram(path)) {
            return path;
        }
    }
    return "";
}

// Listening on port 0 lets the system pick a free port. The probe ends with this function, so
// another process can take the port before the server binds it, which is why Start tries more than
// once. 0 means no port was found.
uint16_t FreePort() {
    platform::TcpListener probe;
    return probe.Listen(0, 1) ? probe.Port() : 0;
}

// Runs a program to its end (at most timeoutMs) and gives its exit status,
// -1 when it could not be started or did not end; its output and error go
// to `output`.
int RunToEnd(const std::string& path, const std::vector<std::string>& arguments,
             std::string& output, uint32_t timeoutMs) {
    platform::ChildProcess child;
    if (!child.Start(path, arguments)) {
        output = "cannot start " + path;
        return -1;
    }
    child.CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string error;
    // Reading while the program runs keeps it from blocking on a full pipe. Each read waits at
    // most 100 ms, so the deadline is checked regularly.
    while (std::chrono::steady_clock::now() < deadline && child.ReadOutput(output, error, 100)) {
    }
    output += error;
    int code = -1;
    if (!child.WaitForExit(1000, code)) {
        child.Kill();
        child.WaitForExit(1000, code);
        output += "\n" + path + " did not end in time";
        return -1;
    }
    return code;
}

}  // namespace

// The bin folder of the highest version that has an initdb, or empty when there is none. Versions
// compare as numbers: "9.6" counts as 9 and loses to "15", though as text it would sort after it.
std::string PostgresServer::BinFolder() {
    std::error_code failure;
    int newest = -1;
    std::string folder;
    for (const fs::directory_entry& entry : fs::directory_iterator(kVersionsFolder, failure)) {
        const std::string name = entry.path().filename().string();
        const int version = std::atoi(name.c_str());
        if (version > newest && IsProgram(entry.path() / "bin" / "initdb")) {
            newest = version;
            folder = (entry.path() / "bin").string();
        }
    }
    return folder;
}

std::string PostgresServer::MissingBinaries() {
    const std::string bin = BinFolder();
    if (bin.empty() || !IsProgram(fs::path(bin) / "pg_ctl")) {
        return std::string("PostgreSQL's initdb and pg_ctl are not installed under ") +
               kVersionsFolder + " (Debian's postgresql package; scripts/deps installs it)";
    }
    // PostgreSQL refuses to run its server as root, so root needs both a tool to change user and a
    // user to change to.
    if (IsRoot() && (RunUser().empty() || getpwnam(kServerUser) == nullptr)) {
        return "run as root, PostgreSQL needs runuser and the postgres user to run as";
    }
    return "";
}

PostgresServer::~PostgresServer() {
    std::string ignored;
    if (running_ && !Stop(ignored)) {
        // The last resort: the postmaster named in its pid file.
        std::ifstream pidFile(folder_ + "/data/postmaster.pid");
        pid_t pid = 0;
        // kill takes 0 or a negative number as a process group, so only a positive pid may reach
        // it.
        if (pidFile >> pid && pid > 0) {
            kill(pid, SIGKILL);
        }
    }
    if (!folder_.empty()) {
        std::error_code failure;
        fs::remove_all(folder_, failure);
    }
}

bool PostgresServer::Start(std::string& error) {
    char pattern[] = "/tmp/gwa-postgres-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary folder";
        return false;
    }
    // Set before the steps that can fail, so that the destructor removes the folder after a failed
    // start too.
    folder_ = pattern;
    // mkdtemp makes the folder for its owner alone; without the change of owner, initdb running as
    // the other user could not write there.
    if (IsRoot()) {
        const passwd* user = getpwnam(kServerUser);
        if (user == nullptr || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            error = "cannot give " + folder_ + " to the postgres user";
            return false;
        }
    }
    // A test's cluster needs no flush to the disk, and no locale of the
    // machine's.
    if (!RunServerProgram("initdb",
                          {"-D", folder_ + "/data", "-A", "trust", "-U", kUser, "--no-sync",
                           "--locale=C", "--encoding=UTF8"},
                          error)) {
        return false;
    }
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const uint16_t port = FreePort();
        if (port != 0 && StartOn(port, error)) {
            return true;
        }
    }
    return false;
}

bool PostgresServer::StartOn(uint16_t port, std::string& error) {
    const std::string options =
        "-p " + std::to_string(port) + " -k " + folder_ + " -c listen_addresses=127.0.0.1";
    // With -l the server logs to a file instead of holding on to pg_ctl's output, which RunToEnd
    // reads to its end. With -w, pg_ctl returns once the server accepts connections, or fails
    // after 60 seconds.
    if (!RunServerProgram("pg_ctl",
                          {"-D", folder_ + "/data", "-o", options, "-l", folder_ + "/log", "-w",
                           "-t", "60", "start"},
                          error)) {
        error += "\n" + LogTail();
        return false;
    }
    // Kept only after a successful start. Stop leaves it alone, so Resume comes back on the same
    // port and earlier Url results stay valid.
    port_ = port;
    running_ = true;
    return true;
}

bool PostgresServer::Stop(std::string& error) {
    // The fast mode disconnects open sessions instead of waiting for them to leave.
    if (!RunServerProgram(
            "pg_ctl", {"-D", folder_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"}, error)) {
        return false;
    }
    running_ = false;
    return true;
}

bool PostgresServer::Resume(std::string& error) {
    return StartOn(port_, error);
}

std::string PostgresServer::Url(const std::string& database) const {
    return std::string("postgresql://") + kUser + "@127.0.0.1:" + std::to_string(port_) + "/" +
           database;
}

bool PostgresServer::CreateDatabase(const std::string& name, std::string& error) {
    std::string output;
    return RunClient("createdb",
                     {"-h", "127.0.0.1", "-p", std::to_string(port_), "-U", kUser, name}, output,
                     error);
}

bool PostgresServer::RunClient(const std::string& program,
                               const std::vector<std::string>& arguments, std::string& output,
                               std::string& error) {
    output.clear();
    const int code = RunToEnd(BinFolder() + "/" + program, arguments, output, kProgramTimeoutMs);
    if (code != 0) {
        error = program + " failed (" + std::to_string(code) + "): " + output;
        return false;
    }
    return true;
}

bool PostgresServer::RunServerProgram(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      std::string& error) {
    std::string path = BinFolder() + "/" + program;
    std::vector<std::string> words = arguments;
    if (IsRoot()) {
        // Gives "runuser -u postgres -- <bin>/initdb -D ..."; the "--" keeps runuser from taking
        // the program's options as its own. The program's path must go into the words before path
        // is replaced.
        words.insert(words.begin(), {"-u", kServerUser, "--", path});
        path = RunUser();
    }
    std::string output;
    const int code = RunToEnd(path, words, output, kProgramTimeoutMs);
    if (code != 0) {
        error = program + " failed (" + std::to_string(code) + "): " + output;
        return false;
    }
    return true;
}

// The last kShownLogBytes of the log: of 5000 bytes, those from 3000 on. A log that cannot be
// opened gives an empty text.
std::string PostgresServer::LogTail() const {
    std::ifstream log(folder_ + "/log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.size() > kShownLogBytes ? text.substr(text.size() - kShownLogBytes) : text;
}

void PostgresTest::SetUp() {
    const std::string missing = PostgresServer::MissingBinaries();
    if (!missing.empty()) {
        GTEST_SKIP() << "No PostgreSQL server to test with: " << missing;
    }
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
}

}  // namespace testsupport
