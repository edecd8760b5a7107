// The sound's volume: from --volume, else the settings file beside the
// name, else the default.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/ClientOptions.h"
#include "client/app/GameLocations.h"
#include "client/app/SoundSettings.h"
#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

TEST(SoundSettingsTest, AVolumeIsAWholeNumberFromZeroToAHundred) {
    const struct {
        const char* text;
        int volume;  // -1: refused
    } cases[] = {
        {"0", 0}, {"100", 100}, {" 35 ", 35}, {"7\r", 7},  {"101", -1},  {"-1", -1},
        {"", -1}, {"  ", -1},   {"5x", -1},   {"1 0", -1}, {"0070", -1},
    };
    for (const auto& c : cases) {
        // Starts at -1, the table's mark for a refusal, so one comparison serves both outcomes:
        // "35" with spaces around it must store 35, while "101" must leave -1 behind and not a
        // clamped 100.
        int volume = -1;
        EXPECT_EQ(ParseVolume(c.text, volume), c.volume >= 0) << '"' << c.text << '"';
        EXPECT_EQ(volume, c.volume) << '"' << c.text << '"';
    }
}

TEST(SoundSettingsTest, TheOptionComesFirstThenTheFileBesideTheNameThenSeventy) {
    testsupport::ScratchFolder scratch("gwa_volume");
    ASSERT_TRUE(scratch.IsReady());
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave; afterwards `saved` only
    // tells whether the variable was set.
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str(), 1);
    ClientOptions options;
    // Must follow the setenv, as the volume file's path is built from that variable.
    const GameLocations locations = FindGameLocations(options);
    EXPECT_EQ(locations.volumeFile, scratch.Path() + "/config/gwa/volume");
    std::string error;
    EXPECT_EQ(ChooseVolume(options, locations, error), kDefaultVolume) << "no file";
    EXPECT_TRUE(error.empty());

    std::filesystem::create_directories(scratch.Path() + "/config/gwa");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // ChooseVolume reads it.
    std::ofstream(locations.volumeFile) << "25\n";
    EXPECT_EQ(ChooseVolume(options, locations, error), 25);
    EXPECT_TRUE(error.empty());

    std::vector<std::string> arguments = {"client", "--volume", "90"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers reach into the strings of `arguments`, which must stay alive and
        // unchanged until parsing is done.
        argv.push_back(argument.data());
    }
    ASSERT_TRUE(ParseClientOptions(static_cast<int>(argv.size()), argv.data(), options, error));
    EXPECT_EQ(ChooseVolume(options, locations, error), 90) << "the option wins";

    std::ofstream(locations.volumeFile) << "loud\n";
    // Fresh options, because `options` now holds 90 and would win over the unreadable file.
    EXPECT_EQ(ChooseVolume(ClientOptions{}, locations, error), kDefaultVolume);
    EXPECT_EQ(error, locations.volumeFile + ": the volume is a number from 0 to 100");
    // An unset variable is removed again, not left set to an empty string.
    if (saved) {
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace client
