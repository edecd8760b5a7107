// The player's chosen name as the client finds it: the command line's UTF-8
// made code page 932, and the settings file beside "connection".

#include "client/app/PlayerName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/ClientOptions.h"
#include "client/app/GameLocations.h"
#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

TEST(PlayerNameTest, UtfEightBecomesCodePage932OrIsRefusedWithAReason) {
    const struct {
        const char* typed;
        bool accepted;
        const char* cp932;  // accepted: the name; refused: a word of the reason
    } cases[] = {
        {"Alice", true, "Alice"},
        {"  Bob  ", true, "Bob"},
        {"アリス", true, "\x83\x41\x83\x8a\x83\x58"},
        {"ｱﾘｽ", true, "\xb1\xd8\xbd"},
        {"abcdefghijklmnopqrs", true, "abcdefghijklmnopqrs"},
        {"abcdefghijklmnopqrst", false, "19"},
        // Ten two-byte characters are twenty bytes.
        {"アアアアアアアアアア", false, "19"},
        {"Al\x1b[2Jice", false, "control"},
        {"Al\tice", false, "control"},
        {"   ", false, "empty"},
        {"Ölaf", false, "932"},      // no such letter in code page 932
        {"\xff\xfe", false, "932"},  // not UTF-8 at all
    };
    for (const auto& c : cases) {
        std::string cp932;
        std::string error;
        EXPECT_EQ(NameFromUtf8(c.typed, cp932, error), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(cp932, c.cp932) << c.typed;
        } else {
            EXPECT_NE(error.find(c.cp932), std::string::npos) << c.typed << ": " << error;
        }
    }
}

TEST(PlayerNameTest, TheSettingsFileKeepsTheNameBesideTheConnection) {
    testsupport::ScratchFolder scratch("gwa_name");
    ASSERT_TRUE(scratch.IsReady());
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str(), 1);
    const GameLocations locations = FindGameLocations(ClientOptions{});
    EXPECT_EQ(locations.nameFile, scratch.Path() + "/config/gwa/name");

    NameChoice choice;
    std::string error;
    EXPECT_FALSE(ReadSavedName(locations, choice, error)) << "no file yet: the client asks";
    EXPECT_TRUE(error.empty());

    ASSERT_TRUE(SaveName(locations, "\x83\x41\x83\x8a\x83\x58"));
    std::ifstream file(locations.nameFile);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "アリス") << "the file holds UTF-8, as a player would write it";
    ASSERT_TRUE(ReadSavedName(locations, choice, error));
    EXPECT_EQ(choice.source, NameChoice::SettingsFile);
    EXPECT_EQ(choice.cp932, "\x83\x41\x83\x8a\x83\x58");

    // Escape at the prompt keeps "Pirel": an empty line, and no more asking.
    ASSERT_TRUE(SaveName(locations, ""));
    ASSERT_TRUE(ReadSavedName(locations, choice, error));
    EXPECT_EQ(choice.source, NameChoice::SettingsFile);
    EXPECT_TRUE(choice.cp932.empty());

    // A name the rule refuses counts as none, with the file named.
    std::ofstream(locations.nameFile) << "a name much longer than nineteen bytes\n";
    EXPECT_FALSE(ReadSavedName(locations, choice, error));
    EXPECT_EQ(choice.source, NameChoice::None);
    EXPECT_NE(error.find(locations.nameFile), std::string::npos) << error;

    if (saved) {
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(PlayerNameTest, NameOptionTakesAnyTextAsItsValue) {
    std::vector<std::string> arguments = {"client", "--name", "-dash-", "--server", "h"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    ClientOptions options;
    std::string error;
    ASSERT_TRUE(ParseClientOptions(static_cast<int>(argv.size()), argv.data(), options, error));
    EXPECT_TRUE(options.nameGiven);
    EXPECT_EQ(options.name, "-dash-");
    EXPECT_FALSE(ParseClientOptions(2, argv.data(), options, error));
    EXPECT_NE(error.find("--name"), std::string::npos);
}

}  // namespace
}  // namespace client
