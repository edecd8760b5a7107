// The operator's commands in process, against real clients on loopback
// connections whose proven identities the test sets (as the login does), a
// bans file and a store of characters in an SQLite file: the names of keyed
// players kicked and banned, the key entry written and read back, and
// `player`. A store that cannot be read is in CommandsPostgresTest.cpp.

#include "server/core/Commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"
#include "platform/Tcp.h"
#include "protocol/PlayerName.h"
#include "server/core/Client.h"
#include "server/world/Character.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/ScratchFolder.h"

namespace core {
namespace {

protocol::PublicKey KeyOf(uint8_t first) {
    protocol::PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(first + i);
    }
    return key;
}

store::StoredCharacter Stored(const std::string& name, uint8_t key) {
    store::StoredCharacter c;
    c.name = name;
    c.foldedName = protocol::FoldName(name);
    c.owner = KeyOf(key);
    c.spriteType = 5;
    c.str = 61;
    c.intelligence = 52;
    c.dex = 43;
    c.hp = 30;
    c.mp = 52;
    c.st = 40;
    c.x = 120;
    c.y = 45;
    c.facing = 6;
    c.alive = false;
    c.createdAt = 1800000000;  // 2027-01-15T08:00:00Z
    c.lastSeen = 1800003600;
    c.secondsPlayed = 90061;  // a day, an hour, a minute and a second
    return c;
}

// Real clients served by their threads, each with the identity the test
// gives it; the commands run over them with a bans file in a scratch folder.
class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.IsReady());
        ASSERT_TRUE(listener_.Listen(0, 8));
        ASSERT_TRUE(bans_.UseFile(BansPath(), 0, [](const std::string&) {}));
    }

    std::string BansPath() const { return folder_.Path() + "/bans"; }

    // The commands look names up in a store in an SQLite file that holds
    // these characters, claimed as their players' first arrivals claim them.
    void UseStored(const std::vector<store::StoredCharacter>& characters) {
        std::unique_ptr<store::CharacterStore> sqlite =
            storetest::Open(folder_.Path() + "/world.db");
        ASSERT_TRUE(sqlite);
        ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*sqlite, characters));
        commands_.UseStore(std::move(sqlite));
    }

    // A player on line: a guest unless the name is given a key.
    Client* Join(const std::string& name = "", uint8_t key = 0) {
        platform::TcpSocket peer;
        EXPECT_EQ(platform::ConnectTcp("127.0.0.1", listener_.Port(), 2000, peer),
                  platform::ConnectOutcome::Connected);
        EXPECT_EQ(listener_.PollAcceptable(2000), platform::Readiness::Ready);
        peers_.push_back(std::move(peer));
        auto client = std::make_unique<Client>(characters_.Create(), listener_.Accept());
        if (!name.empty()) {
            PlayerIdentity identity;
            identity.keyed = true;
            identity.key = KeyOf(key);
            identity.name = name;
            identity.foldedName = protocol::FoldName(name);
            client->SetIdentity(identity);
        }
        auto thread = std::make_unique<platform::Thread>();
        EXPECT_TRUE(client->Start(*thread));
        Client* const joined = client.get();
        clients_.Add(std::move(client), std::move(thread));
        return joined;
    }

    // Runs the command; its answer's text, and whether it failed.
    std::string Run(const std::string& line, bool& failed) {
        platform::ConsoleCapture console;  // the events the commands print
        const Commands::Answer answer = commands_.Run(line);
        failed = answer.failed;
        return answer.Text();
    }

    struct Case {
        std::string command;
        bool fails;
        std::vector<std::string> says;  // each somewhere in the answer
    };
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            bool failed = false;
            const std::string answer = Run(c.command, failed);
            EXPECT_EQ(failed, c.fails) << c.command << "\n" << answer;
            for (const std::string& text : c.says) {
                EXPECT_NE(answer.find(text), std::string::npos) << c.command << ": " << text << "\n"
                                                                << answer;
            }
        }
    }

    std::string ReadBans() const {
        std::ostringstream text;
        text << std::ifstream(BansPath()).rdbuf();
        return text.str();
    }

    testsupport::ScratchFolder folder_{"gwa-commands"};
    platform::TcpListener listener_;
    std::vector<platform::TcpSocket> peers_;  // outlive the clients
    world::CharacterFactory characters_;
    ops::BanList bans_;
    ClientList clients_;
    Commands commands_{clients_, bans_};
};

TEST_F(CommandsTest, WhoMarksTheOwnedNamesBesideTheGuests) {
    Client* alice = Join("Alice", 0xA0);
    Client* guest = Join();
    bool failed = false;
    const std::string who = Run("who", failed);
    EXPECT_FALSE(failed);
    std::istringstream lines(who);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 4u) << who;
    EXPECT_EQ(rows[0].substr(rows[0].size() - 10), " REQ/S KEY") << rows[0];
    EXPECT_NE(rows[1].find(std::to_string(alice->GetID()) + " Pirel "), std::string::npos)
        << rows[1];
    EXPECT_EQ(rows[1].substr(rows[1].size() - 17), " a0a1a2a3a4a5a6a7") << rows[1];
    EXPECT_NE(rows[2].find(std::to_string(guest->GetID())), std::string::npos) << rows[2];
    EXPECT_EQ(rows[2].substr(rows[2].size() - 6), " guest") << rows[2];
    EXPECT_EQ(rows[3], "2 players");
}

TEST_F(CommandsTest, AKeyedPlayerIsKickedByItsNameInAnyCase) {
    Client* alice = Join("Alice", 0xA0);
    Client* knight = Join("Dark Knight", 0xB0);
    Client* alisu = Join("\x83\x41\x83\x8a\x83\x58", 0xC0);  // "アリス" in code page 932
    Client* guest = Join();                                  // named Pirel, as every guest
    const std::string aliceKicked = "CharacterID:" + std::to_string(alice->GetID()) + " kicked";
    RunCases({
        {"kick ALICE", false, {aliceKicked}},
        {"kick alice", true, {"error: the player named \"alice\" is already leaving"}},
        {"kick \"dark knight\"", false, {std::to_string(knight->GetID()) + " kicked"}},
        // Typed in UTF-8, as the operator's terminal writes it.
        {"kick \u30A2\u30EA\u30B9", false, {std::to_string(alisu->GetID()) + " kicked"}},
        {"kick Dark Knight", true, {"error: kick needs one CharacterID (see who) or NAME"}},
        {"kick \"Dark", true, {"error: a NAME in double quotes ends with a double quote"}},
        {"kick Pirel", true, {"error: no keyed player named \"Pirel\" on line", "CharacterID"}},
        {"kick 99999", true, {"error: kick needs one CharacterID"}},
    });
    EXPECT_FALSE(alice->IsStaying());
    EXPECT_FALSE(knight->IsStaying());
    EXPECT_FALSE(alisu->IsStaying());
    EXPECT_TRUE(guest->IsStaying());
}

// A name banned is its owner's key banned: found among the players on line,
// or else in the store; written to the bans file as the key, and read back
// from it by the next start. The players of that key are kicked.
TEST_F(CommandsTest, ANameBannedBansItsKeyOnLineOrStored) {
    ASSERT_NO_FATAL_FAILURE(UseStored({Stored("Erin", 0xE0), Stored("Dave", 0x99)}));
    Client* dave = Join("Dave", 0xD0);  // on line: its own key, not the stored row's
    Client* guest = Join();
    RunCases({
        {"ban dave 60 cheating",
         false,
         {"banned Dave (key d0d1d2d3d4d5d6d7) for 60 minutes (until ", "): cheating",
          "CharacterID:" + std::to_string(dave->GetID()) + " kicked"}},
        {"ban ERIN never", false, {"banned Erin (key e0e1e2e3e4e5e6e7) until unbanned"}},
        {"ban Nobody", true, {"error: no character named \"Nobody\" is stored"}},
        {"ban 300.0.0.1", true, {"error: ban needs ADDRESS[/LENGTH] or NAME"}},
        {"ban erin 1.5", true, {"error: MINUTES must be a whole number", "not \"1.5\""}},
        {"ban 127.0.0.1 5 spam", false, {"banned 127.0.0.1 for 5 minutes", " kicked"}},
        {"bans",
         false,
         {"Dave (key d0d1d2d3d4d5d6d7)", "left (until ", "  cheating",
          "Erin (key e0e1e2e3e4e5e6e7)", "until unbanned", "127.0.0.1", "3 bans"}},
    });
    EXPECT_FALSE(dave->IsStaying());
    EXPECT_FALSE(guest->IsStaying());  // by its address
    EXPECT_TRUE(bans_.IsKeyBanned(KeyOf(0xD0), platform::WallSeconds()));
    EXPECT_FALSE(bans_.IsKeyBanned(KeyOf(0x99), platform::WallSeconds()));
    const std::string file = ReadBans();
    EXPECT_NE(file.find("key:" + ops::KeyHex(KeyOf(0xE0)) + " never name:Erin\n"),
              std::string::npos)
        << file;

    ops::BanList again;
    ASSERT_TRUE(again.UseFile(BansPath(), platform::WallSeconds(), [](const std::string&) {}));
    EXPECT_TRUE(again.IsKeyBanned(KeyOf(0xD0), platform::WallSeconds()));
    EXPECT_TRUE(again.IsKeyBanned(KeyOf(0xE0), platform::WallSeconds()));

    RunCases({
        {"unban erin", false, {"unbanned Erin (key e0e1e2e3e4e5e6e7)"}},
        {"unban erin", true, {"error: no ban on \"erin\""}},
        {"unban \"Dave\"", false, {"unbanned Dave (key d0d1d2d3d4d5d6d7)"}},
        {"unban 127.0.0.1", false, {"unbanned 127.0.0.1"}},
        {"bans", false, {"0 bans"}},
    });
    EXPECT_EQ(ReadBans().find("\nkey:"), std::string::npos) << ReadBans();
}

TEST_F(CommandsTest, ANameNeedsAStoreToBeFoundOffLine) {
    RunCases({
        {"ban Erin", true, {"no character store (--db none) to look the name up in"}},
        {"player Erin", true, {"error: no character store (--db none): no character is kept"}},
    });
}

TEST_F(CommandsTest, PlayerShowsTheStoredRecord) {
    ASSERT_NO_FATAL_FAILURE(UseStored({Stored("Erin", 0xE0), Stored("Old Timer", 0x10)}));
    Client* timer = Join("Old Timer", 0x10);
    RunCases({
        {"player erin",
         false,
         {"name       Erin\n", "key        e0e1e2e3e4e5e6e7\n", "sprite     5\n",
          "values     Str 61 Int 52 Dex 43, HP 30/61 MP 52/52 ST 40/43\n",
          "cell       120,45 facing 6\n", "alive      no\n", "made       2027-01-15T08:00:00Z\n",
          "last seen  2027-01-15T09:00:00Z\n", "played     1d 1:01:01\n", "on line    no\n"}},
        {"player old timer",
         false,
         {"name       Old Timer\n",
          "on line    CharacterID:" + std::to_string(timer->GetID()) + "\n"}},
        {"player \"Old Timer\"", false, {"key        1011121314151617\n"}},
        {"player Nobody", true, {"error: no character named \"Nobody\" is stored"}},
        {"player", true, {"error: player needs one NAME"}},
    });
}

TEST_F(CommandsTest, HelpListsTheNamedForms) {
    RunCases({{"help",
               false,
               {"kick ID|NAME", "ban ADDRESS[/LENGTH]|NAME [MINUTES|never [REASON...]]",
                "unban ADDRESS[/LENGTH]|NAME", "player NAME", "in double quotes"}}});
}

}  // namespace
}  // namespace core
