// The operator's commands against the real server, played by bots (guests,
// and keyed players the commands name): through the control socket (with
// `server --ctl`, as an operator types them) and the console, the bans kept
// in their file across restarts.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/UnixSocket.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/ops/BanList.h"
#include "tests/server/ops/HttpClient.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace ops_test {
namespace {

constexpr char kHost[] = "127.0.0.1";

// The folder comes from GWA_BIN_DIR; when that is not set, the server is looked for in the current
// directory.
std::string ServerProgram() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return std::string(folder ? folder : ".") + "/server";
}

// What a program run to its end printed, and its exit code.
struct Outcome {
    // Stays -1 when the program could not be started, which matches none of the exit codes 0, 1
    // and 2 the tests expect.
    int code = -1;
    std::string out;
    std::string err;
};

// Input is closed first, so a child that reads it meets its end instead of waiting. Output is
// drained before the exit is awaited, since a child can block on a full pipe and never exit; the
// limit of 100 reads keeps one that never stops printing from holding the test for ever.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    Outcome run;
    platform::ChildProcess child;
    if (!child.Start(program, arguments)) {
        return run;
    }
    child.CloseInput();
    for (int i = 0; i < 100 && child.ReadOutput(run.out, run.err, 100);) {
        ++i;
    }
    EXPECT_TRUE(child.WaitForExit(5000, run.code)) << program;
    return run;
}

// `server --ctl PATH WORDS...`, the way an operator asks a running server.
Outcome Ctl(const std::string& socket, const std::string& command) {
    // The command is split at white space with no quoting: "kick 999" becomes --ctl, the socket,
    // kick, 999. A ban reason of several words therefore reaches the program as several arguments.
    std::vector<std::string> arguments = {"--ctl", socket};
    std::istringstream words(command);
    for (std::string word; words >> word;) {
        arguments.push_back(word);
    }
    return RunProgram(ServerProgram(), arguments);
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent
// proves something only beside a check that other text is present.
std::string ReadFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// True for whatever reason the join fails, so the tests also look for the ban in the server's
// output. When the join succeeds, the bot is dropped again on return.
bool Refused(uint16_t port) {
    bots::Bot bot;
    return !bot.Connect(kHost, port, 3000);
}

// A server with a control socket, a ban file and the HTTP endpoint, in a
// scratch folder of its own.
class Operator : public ::testing::Test {
  protected:
    // Only the paths are set here and no server is started, so a test can write the ban file
    // first. The paths stay the same for the whole test, which is how a second server finds the
    // first one's bans.
    void SetUp() override {
        ASSERT_TRUE(folder_.IsReady());
        socket_ = folder_.Path() + "/control";
        bans_ = folder_.Path() + "/bans";
    }

    void TearDown() override { StopServer(); }

    // `db` names the character store (--db), none by default.
    void StartServer(const std::string& http = "127.0.0.1:0", const std::string& db = "none") {
        server_ = std::make_unique<e2e::ServerProcess>();
        ASSERT_TRUE(
            server_->Start({{"--control", socket_, "--bans", bans_, "--http", http, "--db", db}}))
            << server_->Errors();
        http_ = HttpPortIn(server_->Errors());
        ASSERT_NE(http_, 0);
    }

    // Does nothing when no server is held, so TearDown can call it after a test that has already
    // stopped its own. The object is let go last because the failure message still reads its
    // errors.
    void StopServer() {
        if (!server_) {
            return;
        }
        server_->Terminate();
        int code = -1;
        EXPECT_TRUE(server_->WaitForExit(code));
        EXPECT_EQ(code, 0) << server_->Errors();
        server_.reset();
    }

    // The check is not a fatal one, since those cannot be used in a function that returns a value.
    // The caller gets a bot even when the connection failed.
    std::unique_ptr<bots::Bot> Join() {
        auto bot = std::make_unique<bots::Bot>();
        EXPECT_TRUE(bot->Connect(kHost, server_->Port()));
        return bot;
    }

    // A player proving its key for the name, as the game's client does; the
    // bot keeps the key, which must outlive it.
    std::unique_ptr<bots::Bot> JoinKeyed(const protocol::KeyPair& key, const std::string& name) {
        auto bot = std::make_unique<bots::Bot>();
        EXPECT_TRUE(bot->Open(kHost, server_->Port()));
        bot->AnswerKeyed(key, name);
        return bot;
    }

    // Waits for the server to close the bot's connection; false if it stays.
    static bool IsClosed(bots::Bot& bot) {
        // Messages sent before the close are still waiting to be read, so they are taken off
        // first, 200 at the most. A stream that broke its framing does not count as closed.
        bots::Message message;
        for (int i = 0; i < 200; ++i) {
            if (!bot.Next(message, 5000)) {
                return !bot.FramingFailed();
            }
        }
        return false;
    }

    // Declared before the server, so it is destroyed after it: the folder outlives the process
    // object that uses its files.
    testsupport::ScratchFolder folder_{"gwa-operator"};
    std::string socket_;
    std::string bans_;
    std::unique_ptr<e2e::ServerProcess> server_;
    uint16_t http_ = 0;
};

TEST_F(Operator, EveryCommandAnswersAsItsTableSays) {
    StartServer();
    auto bot = Join();
    struct Case {
        const char* command;
        int code;
        std::vector<std::string> says;  // each somewhere in the answer
    };
    // The name column is 19 wide.
    const std::string row =
        std::to_string(bot->Id()) + " Pirel" + std::string(15, ' ') + "127.0.0.1:";
    const Case cases[] = {
        {"help",
         0,
         {"who", "kick ID|NAME", "ban ADDRESS[/LENGTH]|NAME [MINUTES|never [REASON...]]", "unban",
          "player NAME"}},
        {"who", 0, {"ADDRESS", row, "15,15", "yes   off", "1 player"}},
        {"kick 999", 1, {"error: no player CharacterID:999"}},
        {"kick me", 1, {"error: no keyed player named \"me\" on line"}},
        {"kick 1 2", 1, {"error: kick needs one CharacterID"}},
        {"ban 300.0.0.1", 1, {"error: ban needs ADDRESS[/LENGTH]"}},
        {"ban 192.0.2.0/24 0", 1, {"error: MINUTES must be a whole number from 1"}},
        {"ban 2001:db8::7/32 30 speed hack",
         0,
         {"banned 2001:db8::/32 for 30 minutes (until ", "): speed hack"}},
        {"ban 192.0.2.9/24", 0, {"banned 192.0.2.0/24 until unbanned"}},
        {"bans", 0, {"2001:db8::/32", "left (until ", "speed hack", "192.0.2.0/24", "2 bans"}},
        {"unban 2001:db8::/32", 0, {"unbanned 2001:db8::/32"}},
        {"unban 2001:db8::/32", 1, {"error: no ban on 2001:db8::/32"}},
        {"bans", 0, {"192.0.2.0/24", "until unbanned", "1 ban"}},
        {"frobnicate now", 1, {"error: unknown command \"frobnicate\"; type help"}},
        {"7", 0, {}},
    };
    for (const Case& c : cases) {
        const Outcome run = Ctl(socket_, c.command);
        EXPECT_EQ(run.code, c.code) << c.command << "\n" << run.out << run.err;
        const std::string& answer = c.code == 0 ? run.out : run.err;
        for (const std::string& text : c.says) {
            EXPECT_NE(answer.find(text), std::string::npos) << c.command << ": " << text << "\n"
                                                            << answer;
        }
    }
    // The bot is still served, and the console takes the same commands.
    std::vector<bots::Message> ignored;
    EXPECT_TRUE(bot->Sync(ignored));
    ASSERT_TRUE(server_->Type("who\nfrobnicate\n"));
    EXPECT_TRUE(server_->WaitForOutput(row));
    EXPECT_TRUE(server_->WaitForOutput("error: unknown command \"frobnicate\""));
    // Stopped over the socket too.
    const Outcome stop = Ctl(socket_, "stop");
    EXPECT_EQ(stop.code, 0) << stop.err;
    int code = -1;
    EXPECT_TRUE(server_->WaitForExit(code));
    EXPECT_EQ(code, 0);
    server_.reset();
    EXPECT_EQ(Ctl(socket_, "who").code, 2);  // the socket went with the server
}

// `who` names each player as the console writes names (UTF-8 here), in a
// column as wide as the longest name, and says what its columns hold: the
// hit points beside their maximum, as the player's own record has them.
TEST_F(Operator, WhoNamesThePlayersAndSaysWhatItsColumnsHold) {
    StartServer();
    auto alice = Join();
    auto bob = Join();
    ASSERT_TRUE(alice->SendMyName("\x83\x41\x83\x8a\x83\x58"));  // "アリス"
    ASSERT_TRUE(server_->WaitForOutput(" Name:"));
    const auto health = [](const bots::Bot& bot) {
        return std::to_string(bot.Record().hp) + "/" + std::to_string(bot.Record().str);
    };
    // 19 columns wide: a code page 932 name takes as many as its bytes.
    const std::string aliceRow =
        std::to_string(alice->Id()) + " \u30A2\u30EA\u30B9" + std::string(14, ' ') + "127.0.0.1:";
    const std::string bobRow =
        std::to_string(bob->Id()) + " Pirel" + std::string(15, ' ') + "127.0.0.1:";
    const Outcome who = Ctl(socket_, "who");
    ASSERT_EQ(who.code, 0) << who.err;
    const std::vector<std::string> says = {"   ID NAME                ADDRESS",
                                           " POSITION  HP/MAX  ALIVE ",
                                           aliceRow,
                                           bobRow,
                                           "15,15     " + health(*alice) + " ",
                                           "2 players"};
    for (const std::string& text : says) {
        EXPECT_NE(who.out.find(text), std::string::npos) << text << "\n" << who.out;
    }
    ASSERT_TRUE(server_->Type("who\n"));
    EXPECT_TRUE(server_->WaitForOutput(aliceRow)) << server_->Output();
}

TEST_F(Operator, AKickedPlayerIsClosedAndLeavesTheWatchersSight) {
    StartServer();
    auto watcher = Join();
    auto kicked = Join();
    // The two must see each other before the kick, or the watcher would have no departure to hear
    // of.
    ASSERT_TRUE(bots::SettleInSight(*kicked, *watcher));
    const std::string line = "CharacterID:" + std::to_string(kicked->Id()) + " kicked";

    const Outcome run = Ctl(socket_, "kick " + std::to_string(kicked->Id()));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, line + "\n");
    EXPECT_TRUE(server_->WaitForOutput(line + "\n"));
    EXPECT_TRUE(IsClosed(*kicked));
    bots::Message gone;
    ASSERT_TRUE(watcher->WaitFor(
        [&](const bots::Message& m) {
            if (!bots::IsPositionOf(m, kicked->Id())) {
                return false;
            }
            const protocol::PositionMessage news = protocol::ReadPosition(m.Data());
            // A departure arrives as a position of 0,0; earlier, real positions of the same
            // character are passed over. The message is read as a position only after its kind has
            // been checked.
            return news.x == 0 && news.y == 0;
        },
        gone));
    EXPECT_TRUE(WaitForMetric(http_, "gwa_connections_closed_total{reason=\"kicked\"}", 1));
    // Kicked, not banned: the player may come back.
    auto back = Join();
    EXPECT_NE(back->Id(), 0);
}

// The names of keyed players, over the control socket, on a server that
// keeps characters in an SQLite file: `player` shows the stored record,
// `kick` ends that player's connection, and `ban` ends it and turns the key
// away at its next proof, told why, while another key plays on.
TEST_F(Operator, TheNameCommandsActOnTheKeyedPlayerOfTheName) {
    ASSERT_TRUE(protocol::InitKeys());
    StartServer("127.0.0.1:0", folder_.Path() + "/world.db");
    const protocol::KeyPair aliceKey = protocol::MakeKeyPair();
    const protocol::KeyPair bobKey = protocol::MakeKeyPair();
    const protocol::KeyPair carolKey = protocol::MakeKeyPair();
    auto alice = JoinKeyed(aliceKey, "Alice");
    auto bob = JoinKeyed(bobKey, "Bob");
    auto carol = JoinKeyed(carolKey, "Carol");
    for (bots::Bot* bot : {alice.get(), bob.get(), carol.get()}) {
        ASSERT_TRUE(bot->ReadRecord());
    }
    const auto id = [](const bots::Bot& bot) { return "CharacterID:" + std::to_string(bot.Id()); };
    const auto key = [](const protocol::KeyPair& pair) {
        return "key        " + ops::KeyHex(pair.publicKey, ops::kShortKeyBytes) + "\n";
    };
    struct Case {
        std::string command;
        bots::Bot* ends;                // the player whose connection it ends
        std::vector<std::string> says;  // each somewhere in the answer
    };
    const Case cases[] = {
        {"player alice",
         nullptr,
         {"name       Alice\n", key(aliceKey), "alive      yes\n", "cell       15,15 facing ",
          "on line    " + id(*alice) + "\n"}},
        {"kick ALICE", alice.get(), {id(*alice) + " kicked\n"}},
        {"ban bob 60 griefing",
         bob.get(),
         {"banned Bob (key " + ops::KeyHex(bobKey.publicKey, ops::kShortKeyBytes) +
              ") for 60 minutes (until ",
          "): griefing", id(*bob) + " kicked"}},
        {"player Bob", nullptr, {"name       Bob\n", key(bobKey)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome run = Ctl(socket_, c.command);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        for (const std::string& text : c.says) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        }
        if (c.ends != nullptr) {
            EXPECT_TRUE(IsClosed(*c.ends));
        }
    }

    auto banned = JoinKeyed(bobKey, "Bob");
    EXPECT_FALSE(banned->ReadRecord());
    EXPECT_EQ(banned->RefusalCode(), protocol::kRefusedBanned);
    EXPECT_EQ(banned->RefusalText(), "You are banned from this server: griefing");
    EXPECT_TRUE(IsClosed(*banned));
    std::vector<bots::Message> ignored;
    EXPECT_TRUE(carol->Sync(ignored));
    const protocol::KeyPair daveKey = protocol::MakeKeyPair();  // the bot keeps it
    auto newcomer = JoinKeyed(daveKey, "Dave");
    EXPECT_TRUE(newcomer->ReadRecord());
}

TEST_F(Operator, ABanByPrefixRemovesThoseOnAndRefusesNewcomersAcrossARestart) {
    StartServer();
    auto first = Join();
    auto second = Join();
    const Outcome run = Ctl(socket_, "ban 127.0.0.0/8 never griefing at the gate");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("banned 127.0.0.0/8 until unbanned: griefing at the gate"),
              std::string::npos)
        << run.out;
    for (const auto* bot : {first.get(), second.get()}) {
        EXPECT_NE(run.out.find("CharacterID:" + std::to_string(bot->Id()) + " kicked"),
                  std::string::npos)
            << run.out;
    }
    EXPECT_TRUE(IsClosed(*first));
    EXPECT_TRUE(IsClosed(*second));
    EXPECT_TRUE(Refused(server_->Port()));
    EXPECT_TRUE(server_->WaitForOutput("is banned (127.0.0.0/8)"));
    EXPECT_TRUE(WaitForMetric(http_, "gwa_connections_refused_total{reason=\"banned\"}", 1));
    EXPECT_NE(ReadFile(bans_).find("127.0.0.0/8 never griefing at the gate\n"), std::string::npos);

    StopServer();
    StartServer();
    EXPECT_TRUE(Refused(server_->Port()));
    EXPECT_TRUE(server_->WaitForOutput("is banned (127.0.0.0/8)"));
    EXPECT_EQ(Ctl(socket_, "unban 127.0.0.0/8").code, 0);
    auto welcome = Join();
    EXPECT_NE(welcome->Id(), 0);
}

TEST_F(Operator, ABanExpiresAndLeavesTheFileAtTheNextChange) {
    // A ban ending a few seconds from now (time for a slow start under the
    // sanitizers), and a line that does not read.
    const int64_t until = static_cast<int64_t>(std::time(nullptr)) + 4;
    // Written before the start, because the server must find it there. The stream is a temporary,
    // so the file is flushed and closed at the end of this statement.
    std::ofstream(bans_) << "127.0.0.1 " << ops::FormatUtc(until) << " cooling off\n"
                         << "127.0.0.2 someday\n";
    StartServer();
    EXPECT_TRUE(server_->WaitForOutput("line 2: \"someday\" is neither a UTC time"));
    EXPECT_TRUE(Refused(server_->Port()));
    EXPECT_TRUE(testsupport::WaitUntil(
        10000, [&] { return !Refused(server_->Port()); }, 200));
    // Any change to the bans will do: it has the file written again, without the expired ban and
    // without the line that did not read.
    EXPECT_EQ(Ctl(socket_, "ban 192.0.2.1").code, 0);
    const std::string text = ReadFile(bans_);
    EXPECT_EQ(text.find("127.0.0."), std::string::npos) << text;
    EXPECT_NE(text.find("192.0.2.1 never"), std::string::npos) << text;
}

TEST_F(Operator, TheControlSocketServesOnlyItsOwnUserAndShortLines) {
    StartServer();
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(socket_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);

    std::string answer;
    std::string error;
    // One byte over the limit of 1024. The "." is the line that ends an answer; it is not part of
    // what the exchange gives back.
    EXPECT_EQ(platform::ExchangeLine(socket_, std::string(1025, 'w'), ".", 3000, answer, error),
              platform::LineExchange::Answered);
    EXPECT_EQ(answer, "error: line longer than 1024 bytes\n");
    EXPECT_EQ(platform::ExchangeLine(socket_, "who", ".", 3000, answer, error),
              platform::LineExchange::Answered);
    EXPECT_NE(answer.find("0 players"), std::string::npos) << answer;

    // A few connections at once, each held to its deadline: an idle one, and
    // one that never ends its line, are closed; one beyond the limit is
    // turned away at once while the others still wait.
    std::vector<std::unique_ptr<platform::UnixClient>> held;
    // Four connections fill the limit, so the next one is the one turned away.
    for (size_t i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<platform::UnixClient>());
        ASSERT_TRUE(held.back()->Connect(socket_));
    }
    ASSERT_TRUE(held[1]->Send("who"));
    platform::UnixClient extra;
    ASSERT_TRUE(extra.Connect(socket_));
    std::string received;
    EXPECT_TRUE(extra.ReadUntilClosed(1000, received));
    EXPECT_EQ(received, "error: too many control connections at once\n.\n");
    for (const auto& client : held) {
        received.clear();
        EXPECT_TRUE(client->ReadUntilClosed(4000, received));
        EXPECT_EQ(received, "");
    }
    // Answered again, since the closed connections have given their places back.
    EXPECT_EQ(platform::ExchangeLine(socket_, "bans", ".", 3000, answer, error),
              platform::LineExchange::Answered);

    // Another user, let through by the file system on purpose, is turned
    // away by its credentials.
    if (geteuid() != 0 || RunProgram("/usr/bin/setpriv", {"--version"}).code != 0) {
        GTEST_SKIP() << "needs root and setpriv to run a command as nobody";
    }
    const std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup",
                                               "--clear-groups", "--"};
    // A trial run: if nobody cannot even run the program, the refusal below would prove nothing.
    std::vector<std::string> version = asNobody;
    version.insert(version.end(), {ServerProgram(), "--version"});
    if (RunProgram("/usr/bin/setpriv", version).code != 0) {
        GTEST_SKIP() << "nobody cannot run " << ServerProgram();
    }
    // With folder and socket open to everyone, only the server's own check of the user is left to
    // refuse the command.
    fs::permissions(folder_.Path(), fs::perms::all);
    fs::permissions(socket_, fs::perms::all);
    std::vector<std::string> who = asNobody;
    who.insert(who.end(), {ServerProgram(), "--ctl", socket_, "who"});
    const Outcome run = RunProgram("/usr/bin/setpriv", who);
    // Code 1 means the server answered and refused; 2 would mean it was not reached.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("error: permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// What an operator, or a file the operator was handed, could do wrong:
// each answer says what was done, and nothing raw reaches a terminal.

TEST_F(Operator, ABanThatCannotBeWrittenSaysSoInItsOwnAnswer) {
    bans_ = folder_.Path() + "/no-such-folder/bans";
    StartServer();
    const Outcome ban = Ctl(socket_, "ban 192.0.2.1 60 spam");
    EXPECT_EQ(ban.code, 1) << ban.out;
    EXPECT_EQ(ban.err.rfind("error: the ban is not saved (cannot write " + bans_, 0), 0u)
        << ban.err;
    EXPECT_NE(ban.err.find("it holds until the server stops"), std::string::npos) << ban.err;
    EXPECT_NE(ban.err.find("banned 192.0.2.1 for 60 minutes"), std::string::npos) << ban.err;
    EXPECT_NE(Ctl(socket_, "bans").out.find("192.0.2.1"), std::string::npos);  // it holds
    const Outcome unban = Ctl(socket_, "unban 192.0.2.1");
    EXPECT_EQ(unban.code, 1);
    EXPECT_NE(unban.err.find("the ban comes back at the next start"), std::string::npos)
        << unban.err;
}

TEST_F(Operator, ATimeThatIsNotWholeMinutesOrAnOverlongReasonIsRefused) {
    StartServer();
    const std::string reason200(200, 'r');
    const struct {
        std::string command;
        int code;
        std::string says;
    } cases[] = {
        {"ban 192.0.2.1 -5", 1, "error: MINUTES must be a whole number from 1 to "},
        {"ban 192.0.2.1 never-minutes x", 1, "not \"never-minutes\"; the reason comes after it"},
        {"ban 192.0.2.1 1.5 spam", 1, "not \"1.5\""},
        {"ban 192.0.2.1 +5", 1, "not \"+5\""},
        {"ban 192.0.2.1 99999999999", 1, "error: MINUTES must be"},
        {"ban 192.0.2.1 5 " + reason200 + "r", 1, "error: REASON is longer than 200 bytes"},
        {"bans", 0, "0 bans"},  // none of the above was banned
        {"ban 192.0.2.1 never spam", 0, "banned 192.0.2.1 until unbanned: spam"},
        {"ban 192.0.2.2 5 " + reason200, 0, ": " + reason200 + "\n"},
        {"bans", 0, "2 bans"},
    };
    for (const auto& c : cases) {
        const Outcome run = Ctl(socket_, c.command);
        EXPECT_EQ(run.code, c.code) << c.command << "\n" << run.out << run.err;
        EXPECT_NE((c.code == 0 ? run.out : run.err).find(c.says), std::string::npos)
            << c.command << "\n"
            << run.out << run.err;
    }
}

// The game port takes IPv6 players beside IPv4 ones; a ban on an IPv6 range,
// however wide, keeps out IPv6 players only, and an IPv4 ban keeps out the
// IPv4 players the dual-stack socket sees as ::ffff:a.b.c.d.
TEST_F(Operator, AnIpv6BanSparesIpv4PlayersOnTheDualStackPort) {
    // The system's own list of IPv6 addresses: ::1 on the loopback, or none.
    if (ReadFile("/proc/net/if_inet6").find("00000000000000000000000000000001") ==
        std::string::npos) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    StartServer();
    bots::Bot six;
    ASSERT_TRUE(six.Connect("::1", server_->Port())) << "no IPv6 on the game port";
    EXPECT_NE(Ctl(socket_, "who").out.find("[::1]:"), std::string::npos);

    const Outcome ban = Ctl(socket_, "ban ::/0 never everyone on IPv6");
    EXPECT_EQ(ban.code, 0) << ban.err;
    EXPECT_TRUE(IsClosed(six));
    bots::Bot again;
    EXPECT_FALSE(again.Connect("::1", server_->Port(), 3000));
    bots::Bot four;
    EXPECT_TRUE(four.Connect(kHost, server_->Port()));

    EXPECT_EQ(Ctl(socket_, "ban 127.0.0.1").code, 0);
    EXPECT_TRUE(IsClosed(four));
    EXPECT_TRUE(Refused(server_->Port()));
}

// A bans file handed over by someone else, kept elsewhere and linked in:
// escape bytes and a megabyte of reason in it.
TEST_F(Operator, TheBansFileIsShownEscapedAndCutAndRewrittenThroughItsLink) {
    namespace fs = std::filesystem;
    const std::string kept = folder_.Path() + "/kept-bans";
    std::ofstream(kept) << "192.0.2.1 never \x1b]0;owned\x07 title \xff\n"
                        << "192.0.2.2 never " << std::string(1 << 20, 'm') << "\n";
    fs::create_symlink(kept, bans_);
    StartServer();
    EXPECT_TRUE(server_->WaitForOutput("line 2: the reason is cut to 200 bytes"));
    const Outcome bans = Ctl(socket_, "bans");
    EXPECT_EQ(bans.code, 0);
    EXPECT_NE(bans.out.find("\\x1B]0;owned\\x07 title \\xFF\n"), std::string::npos) << bans.out;
    EXPECT_NE(bans.out.find("  " + std::string(200, 'm') + "\n"), std::string::npos);
    EXPECT_LT(bans.out.size(), 1000u);
    EXPECT_EQ(bans.out.find_first_of("\x1b\x07\xff"), std::string::npos);

    EXPECT_EQ(Ctl(socket_, "ban 192.0.2.3").code, 0);
    EXPECT_TRUE(fs::is_symlink(bans_));
    const std::string text = ReadFile(kept);
    EXPECT_NE(text.find("192.0.2.3 never\n"), std::string::npos) << text;
    EXPECT_NE(text.find("192.0.2.1 never \\x1B]0;owned"), std::string::npos) << text;
}

TEST_F(Operator, AnUnknownCommandIsEchoedEscaped) {
    StartServer();
    std::string answer;
    std::string error;
    ASSERT_EQ(platform::ExchangeLine(socket_, "\xff\x1b[2Jwho", ".", 3000, answer, error),
              platform::LineExchange::Answered);
    EXPECT_EQ(answer, "error: unknown command \"\\xFF\\x1B[2Jwho\"; type help for the commands\n");
    ASSERT_TRUE(server_->Type("\xfe\n"));
    EXPECT_TRUE(server_->WaitForOutput("error: unknown command \"\\xFE\""));
    EXPECT_EQ(server_->Output().find('\xfe'), std::string::npos);
}

// The HTTP line names the address bound, not the one written.
TEST_F(Operator, TheHttpLineNamesTheAddressBound) {
    StartServer("127.1:0");
    EXPECT_NE(server_->Errors().find("server: HTTP on 127.0.0.1 port " + std::to_string(http_)),
              std::string::npos)
        << server_->Errors();
}

}  // namespace
}  // namespace ops_test
