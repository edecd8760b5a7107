// The server's command line: every option read into its field, every bad
// value refused with the reason the server prints, the options that end the
// reading, and the real program's answer to a wrong line and to --help.

#include "server/core/ServerOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ServerProcess.h"

namespace core {
namespace {

// Runs the real parser on a line written as strings. The list is taken by value because argv needs
// pointers to writable characters, and these point into this copy. They are gone when the call
// returns, so a text field the tests look at afterwards must hold its own copy. The caller brings
// options and error, so it decides whether a reading starts from fresh ones.
bool Read(std::vector<std::string> arguments, ServerOptions& options, std::string& error) {
    // The program's name takes the first place, as in main, so {"--port", "5"} arrives with a
    // count of 3.
    std::vector<char*> argv = {const_cast<char*>("server")};
    // By reference: a copy made for each turn of the loop would leave argv pointing at strings
    // already destroyed.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // No null pointer closes this list, unlike main's argv, so the reading has to go by the count.
    return ReadServerOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Several values sit on the edge of their range: port 65535, one player, a flood limit of 0, a
// tick of 1000 ms. The next test refuses the values just outside, such as 65536 and 1001.
TEST(ServerOptions, ReadsEveryOptionIntoItsField) {
    ServerOptions options;
    std::string error;
    ASSERT_TRUE(Read({"--port",
                      "65535",
                      "--max-players",
                      "1",
                      "--dead-peer-seconds",
                      "7",
                      "--backlog",
                      "00012",
                      "--http",
                      "[::1]:0",
                      "--flood-limit",
                      "0",
                      "--tick-ms",
                      "1000",
                      "--log",
                      "-odd name",
                      "--log-level",
                      "events",
                      "--data",
                      "/opt/dat",
                      "--bans",
                      "bans.txt",
                      "--db",
                      "postgresql://gwa@db/world",
                      "--control",
                      "/run/c",
                      "--console-encoding",
                      "cp932",
                      "--port",
                      "4000"},
                     options, error))
        << error;
    EXPECT_EQ(options.action, ServerOptions::Action::Run);
    EXPECT_EQ(options.port, 4000);  // the last time counts
    EXPECT_EQ(options.maxPlayers, 1);
    EXPECT_EQ(options.deadPeerSeconds, 7);
    // "00012" is read as decimal, not octal, so leading zeros do no harm within five digits; the
    // six digits of "000080" are refused as a port in the next test.
    EXPECT_EQ(options.backlog, 12);
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // not part of the address stored.
    EXPECT_EQ(options.httpAddress, "::1");
    // Port 0 is accepted here, while --port refuses it.
    EXPECT_EQ(options.httpPort, 0);
    EXPECT_EQ(options.floodLimit, 0);
    EXPECT_EQ(options.tickMs, 1000);
    // The word after an option is its value even when it starts with a dash.
    EXPECT_EQ(options.logPath, "-odd name");
    EXPECT_EQ(options.logLevel, "events");
    EXPECT_EQ(options.consoleEncoding, "cp932");
    EXPECT_EQ(options.storeWhere, "postgresql://gwa@db/world");
    EXPECT_EQ(options.dataFolder, "/opt/dat");
    EXPECT_EQ(options.bansPath, "bans.txt");
    EXPECT_EQ(options.controlPath, "/run/c");

    // A second, fresh object: only --http is given, so every other field checked below shows its
    // default.
    ServerOptions defaults;
    ASSERT_TRUE(Read({"--http", "localhost:8070"}, defaults, error)) << error;
    EXPECT_EQ(defaults.port, protocol::kDefaultPort);
    EXPECT_EQ(defaults.tickMs, 20);
    EXPECT_EQ(defaults.logLevel, "all");
    EXPECT_EQ(defaults.consoleEncoding, "locale");
    EXPECT_EQ(defaults.httpAddress, "localhost");
    EXPECT_EQ(defaults.httpPort, 8070);
}

// An option has one reason for whatever is wrong with its value: missing, out of range or
// malformed. So "--port" alone, "0", "-1" and "80x" all give the same text. "localhost:00" is
// refused although a plain 0 passes as the HTTP port above.
TEST(ServerOptions, RefusesWhatItCannotReadWithTheReason) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--bogus"}, "--bogus: unknown option"},
        {{"--port=5"}, "--port=5: unknown option"},
        {{"-p", "5"}, "-p: unknown option"},
        {{"--port"}, "--port: needs a port number from 1 to 65535"},
        {{"--port", "0"}, "--port: needs a port number from 1 to 65535"},
        {{"--port", "65536"}, "--port: needs a port number from 1 to 65535"},
        {{"--port", "-1"}, "--port: needs a port number from 1 to 65535"},
        {{"--port", "80x"}, "--port: needs a port number from 1 to 65535"},
        {{"--port", "000080"}, "--port: needs a port number from 1 to 65535"},
        {{"--max-players", "0"}, "--max-players: needs a number from 1 to 65535"},
        {{"--dead-peer-seconds", ""}, "--dead-peer-seconds: needs a number from 1 to 65535"},
        {{"--backlog", "70000"}, "--backlog: needs a number from 1 to 65535"},
        {{"--flood-limit", "65536"}, "--flood-limit: needs a number from 0 to 65535"},
        {{"--tick-ms", "1001"}, "--tick-ms: needs a number of milliseconds from 0 to 1000"},
        {{"--log"}, "--log: needs a file name"},
        {{"--log", ""}, "--log: needs a file name"},
        {{"--data", ""}, "--data: needs a folder"},
        {{"--bans"}, "--bans: needs a file name"},
        {{"--db", ""}, "--db: needs a file, a URL or none"},
        {{"--control", ""}, "--control: needs a socket path"},
        {{"--log-level"}, "--log-level: needs all or events"},
        {{"--log-level", "ALL"}, "--log-level: needs all or events"},
        {{"--log-level", "all|events"}, "--log-level: needs all or events"},
        {{"--console-encoding", "utf-8"}, "--console-encoding: needs locale or cp932"},
        {{"--http", "127.0.0.1"}, "--http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070"},
        {{"--http", ":8070"}, "--http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070"},
        {{"--http", "localhost:"}, "--http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070"},
        {{"--http", "localhost:00"}, "--http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070"},
        {{"--http", "localhost:65536"}, "--http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070"},
        {{"--ctl", "/run/c"}, "--ctl: needs a socket path and a command"},
        {{"--ctl", "", "who"}, "--ctl: needs a socket path and a command"},
        // The line is read in order: what comes before --help is checked.
        {{"--tick-ms", "20", "--bogus", "--help"}, "--bogus: unknown option"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.reason);
        // Fresh for each case, so a reason left by the case before cannot pass for this one.
        ServerOptions options;
        std::string error;
        EXPECT_FALSE(Read(refused.arguments, options, error));
        EXPECT_EQ(error, refused.reason);
    }
}

// The bad options placed after --help and --version prove that the reading stops there: "--port 0"
// would be refused if it were reached. After --ctl and its path, all that is left is the command,
// joined with single spaces, so even "--help" is then plain command text.
TEST(ServerOptions, HelpVersionAndCtlEndTheReading) {
    const struct {
        std::vector<std::string> arguments;
        ServerOptions::Action action;
        const char* ctlCommand;
    } cases[] = {
        {{"--help", "--bogus"}, ServerOptions::Action::Help, ""},
        {{"--port", "5", "-h"}, ServerOptions::Action::Help, ""},
        {{"--version", "--port", "0"}, ServerOptions::Action::Version, ""},
        {{"--port", "5", "--ctl", "/run/c", "ban", "192.0.2.1", "60", "too many"},
         ServerOptions::Action::Control,
         "ban 192.0.2.1 60 too many"},
        {{"--ctl", "/run/c", "--help"}, ServerOptions::Action::Control, "--help"},
    };
    for (const auto& ending : cases) {
        SCOPED_TRACE(ending.arguments[0]);
        ServerOptions options;
        std::string error;
        ASSERT_TRUE(Read(ending.arguments, options, error)) << error;
        EXPECT_EQ(options.action, ending.action);
        EXPECT_EQ(options.ctlCommand, ending.ctlCommand);
    }
}

// A wrong line goes to the error stream with exit code 2, while --help goes to standard output
// with code 0.
TEST(ServerOptions, TheProgramRefusesAWrongLineWithTheUsageAndPrintsItForHelp) {
    e2e::ServerProcess refused;
    EXPECT_FALSE(refused.StartOn(1, {{"--max-players", "0"}}));
    int code = -1;
    ASSERT_TRUE(refused.WaitForExit(code));
    EXPECT_EQ(code, 2);
    // Compared whole, so a further line on the error stream would fail the test.
    EXPECT_EQ(refused.Errors(),
              "server: --max-players: needs a number from 1 to 65535\n" + ServerUsage());

    e2e::ServerProcess help;
    EXPECT_FALSE(help.StartOn(1, {{"--help"}}));
    ASSERT_TRUE(help.WaitForExit(code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(help.Output(), ServerUsage());
    // Every option is listed in its column, within a terminal's width.
    std::istringstream lines(ServerUsage());
    for (std::string line; std::getline(lines, line);) {
        // The size is in bytes and leaves out the newline, so a line of exactly 80 passes.
        EXPECT_LE(line.size(), 80u) << line;
    }
    // The runs of spaces are part of the match, so moving the description column breaks these. The
    // spaces around "--help" tell its own entry from a mention within a sentence.
    for (const char* option : {"  --port N               the TCP port to listen on",
                               "  --log-level all|events all (the default)",
                               "  --ctl PATH COMMAND...  sends one command", "  --help  "}) {
        EXPECT_NE(ServerUsage().find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace core
