// Where the client looks for its server, its data and a place for
// screenshots: a table of set-ups in scratch folders, each with environment
// variables of its own.

#include "client/app/GameLocations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/app/ClientOptions.h"
#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

namespace fs = std::filesystem;

// In every case the scratch folder S holds the player's current folder
// S/play, a home S/home and a system data folder S/system (when listed).
// Paths below are relative to S; "$S" in a variable's value stands for S.
struct Case {
    // Not only a label: LooksInOrder searches it for "user-dirs", and a case whose name holds that
    // text gets a pictures line in its user-dirs.dirs. Renaming a case can change its set-up.
    const char* name;
    // Each is created with its parent folders and holds one line of text.
    std::vector<const char*> files;
    std::vector<const char*> folders;
    std::map<std::string, std::string> environment;  // unset when absent
    // Passed on as it stands, while dataOption goes through Expand and so may start with "$S".
    const char* serverOption;
    const char* dataOption;
    // Expected, relative to S where they are paths outside the current
    // folder; "" for "none".
    const char* connectionFile;
    // Empty in the cases that expect a connection file; the others expect the --server value or
    // localhost here.
    const char* serverAddress;
    const char* dataFolder;
    const char* pictureFolder;
};

// The test sets or clears just these, so a case that names another variable in its environment
// must have it added here, or it is never set. SetUp and TearDown save and restore the same list.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_PICTURES_DIR"};

const Case kCases[] = {
    {"nothing anywhere: localhost, and no data",
     {},
     {},
     {{"HOME", "$S/home"}},
     "",
     "",
     "",
     "localhost",
     "",
     "home"},
    {"the current folder, as it always was",
     {"play/connection"},
     {"play/dat", "home/.local/share/gwa/dat", "system"},
     {{"HOME", "$S/home"}},
     "",
     "",
     "connection",
     "",
     "dat",
     "home"},
    {"the XDG folders when the current folder has neither",
     {"config/gwa/connection"},
     {"data/gwa/dat", "system"},
     {{"HOME", "$S/home"}, {"XDG_CONFIG_HOME", "$S/config"}, {"XDG_DATA_HOME", "$S/data"}},
     "",
     "",
     "config/gwa/connection",
     "",
     "data/gwa/dat",
     "home"},
    {"the XDG defaults under the home folder",
     {"home/.config/gwa/connection"},
     {"home/.local/share/gwa/dat", "system"},
     {{"HOME", "$S/home"}},
     "",
     "",
     "home/.config/gwa/connection",
     "",
     "home/.local/share/gwa/dat",
     "home"},
    {"relative XDG folders are ignored",
     {"home/.config/gwa/connection", "play/config/gwa/connection"},
     {"home/.local/share/gwa/dat", "play/data/gwa/dat"},
     {{"HOME", "$S/home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}},
     "",
     "",
     "home/.config/gwa/connection",
     "",
     "home/.local/share/gwa/dat",
     "home"},
    {"the system folder last, with localhost",
     {},
     {"system"},
     {{"HOME", "$S/home"}},
     "",
     "",
     "",
     "localhost",
     "system",
     "home"},
    {"--server and --data over everything",
     {"play/connection", "home/.config/gwa/connection"},
     {"play/dat", "mine", "system"},
     {{"HOME", "$S/home"}},
     "game.example.org:4000",
     "$S/mine",
     "",
     "game.example.org:4000",
     "mine",
     "home"},
    {"--data that does not exist is not replaced by another folder",
     {},
     {"play/dat", "system"},
     {{"HOME", "$S/home"}},
     "",
     "$S/missing",
     "connection-none",
     "localhost",
     "",
     "home"},
    {"pictures from XDG_PICTURES_DIR",
     {},
     {"shots"},
     {{"HOME", "$S/home"}, {"XDG_PICTURES_DIR", "$S/shots"}},
     "",
     "",
     "",
     "localhost",
     "",
     "shots"},
    {"pictures from the desktop's user-dirs.dirs",
     {},
     {"home/Bilder"},
     {{"HOME", "$S/home"}},
     "",
     "",
     "",
     "localhost",
     "",
     "home/Bilder"},
};

// Replaces the first "$S" only: with scratch "/tmp/a", "$S/home" becomes "/tmp/a/home". Text
// without it, the empty string included, comes back unchanged.
std::string Expand(const std::string& text, const std::string& scratch) {
    const size_t at = text.find("$S");
    return at == std::string::npos ? text : text.substr(0, at) + scratch + text.substr(at + 2);
}

class GameLocationsTest : public ::testing::Test {
  protected:
    // Copies the values, since a later setenv may invalidate what getenv returned. An unset
    // variable is kept as nullopt, apart from one set to the empty string, so that TearDown can
    // unset it again.
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    // Runs even when an ASSERT has ended the test early, so a failed case does not leave its
    // variables to the tests after it.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(GameLocationsTest, LooksInOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder scratch("gwa_locations");
        ASSERT_TRUE(scratch.IsReady());
        const std::string& s = scratch.Path();
        // Both exist in every case, listed or not: the test enters the first, and HOME points to
        // the second.
        fs::create_directories(s + "/play");
        fs::create_directories(s + "/home");
        for (const char* folder : c.folders) {
            fs::create_directories(s + "/" + folder);
        }
        for (const char* file : c.files) {
            fs::create_directories(fs::path(s + "/" + file).parent_path());
            std::ofstream(s + "/" + file) << "somewhere\n";
        }
        fs::create_directories(s + "/home/.config");
        // Written in every case, so that the others show that a file without a pictures line
        // leaves the home folder as the picture folder. The $HOME inside it is written literally;
        // Expand never sees it.
        std::ofstream(s + "/home/.config/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            << (std::string(c.name).find("user-dirs") != std::string::npos
                    ? "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                    : "");
        // Goes through the whole list rather than the case's own map, so that neither the previous
        // case nor the developer's desktop settings show through.
        for (const char* name : kVariables) {
            const auto value = c.environment.find(name);
            if (value != c.environment.end()) {
                setenv(name, Expand(value->second, s).c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        // Must come before the search, since "connection" and "dat" are looked for relative to the
        // current folder.
        ASSERT_EQ(chdir((s + "/play").c_str()), 0);

        ClientOptions options;
        options.server = c.serverOption;
        options.dataFolder = Expand(c.dataOption, s);
        // The system folder is passed in every case, but exists only where the case lists it.
        const GameLocations found = FindGameLocations(options, s + "/system");

        // Files in the current folder keep their relative names.
        const auto inScratch = [&](const std::string& path) {
            // "home" becomes S/home, while "dat" stays "dat" and an empty path stays empty.
            return path.empty() || path == "connection" || path == "dat" ? path : s + "/" + path;
        };
        // A std::string, so that the comparison below is of text and not of pointers.
        const std::string connection = c.connectionFile;
        EXPECT_EQ(found.connectionFile,
                  connection == "connection-none" ? "" : inScratch(connection));
        EXPECT_EQ(found.serverAddress, c.serverAddress);
        EXPECT_EQ(found.dataFolder, inScratch(c.dataFolder));
        EXPECT_EQ(found.pictureFolder, inScratch(c.pictureFolder));
        if (found.dataFolder.empty()) {
            // The message names every place looked in, the current folder in full.
            const std::string message = MissingDataMessage(found);
            // With --data given, only that folder is looked in: the message must name it and must
            // not name the system folder, which does exist in that case.
            if (!options.dataFolder.empty()) {
                EXPECT_NE(message.find(options.dataFolder), std::string::npos) << message;
                EXPECT_EQ(message.find(s + "/system"), std::string::npos) << message;
            } else {
                // These places hold for cases without XDG_DATA_HOME, as are all that get here; one
                // that sets it and finds no data would need its own folder in the list.
                for (const std::string& place :
                     {s + "/play/dat", s + "/home/.local/share/gwa/dat", s + "/system"}) {
                    EXPECT_NE(message.find(place), std::string::npos) << message;
                }
            }
        }
        // Leaves S/play before this case's ScratchFolder goes out of scope.
        ASSERT_EQ(chdir(s.c_str()), 0);
    }
}

// Goes through three states: a current folder that can be written, one that cannot with a picture
// folder to turn to, and one that cannot without any.
TEST_F(GameLocationsTest, ScreenshotsLeaveAFolderThatCannotBeWritten) {
    testsupport::ScratchFolder scratch("gwa_screenshots");
    ASSERT_TRUE(scratch.IsReady());
    GameLocations locations;
    locations.pictureFolder = scratch.Path();
    EXPECT_EQ(ScreenshotPath(locations, "Screen_1.bmp"), "Screen_1.bmp");

    // A current folder that has been removed cannot be written by anyone,
    // root included (a folder without write permission stops all but root).
    fs::create_directory("gone");
    ASSERT_EQ(chdir("gone"), 0);
    // Removed by its full path, because the process now stands inside it and the relative name
    // would no longer lead there.
    fs::remove(scratch.Path() + "/gone");
    EXPECT_EQ(ScreenshotPath(locations, "Screen_1.bmp"), scratch.Path() + "/Screen_1.bmp");
    // With nowhere else to go the plain name is still given, though the current folder cannot be
    // written.
    locations.pictureFolder.clear();
    EXPECT_EQ(ScreenshotPath(locations, "Screen_1.bmp"), "Screen_1.bmp");
}

// A second picture of one moment takes the next free name; the first keeps
// its own, and one removed in between is taken again. The stamp reads as the
// signed number it always did.
TEST_F(GameLocationsTest, NoScreenshotIsWrittenOver) {
    testsupport::ScratchFolder scratch("gwa_screenshot_names");
    ASSERT_TRUE(scratch.IsReady());
    const GameLocations locations;
    for (const char* expected : {"Screen_42.bmp", "Screen_42-2.bmp", "Screen_42-3.bmp"}) {
        const std::string path = NewScreenshotPath(locations, 42);
        EXPECT_EQ(path, expected);
        // Takes the name, so that the next round has to find another.
        std::ofstream(path) << "picture";
    }
    // The picture numbered 3 is still there, so this shows that the lowest free number is given,
    // not the one after the highest.
    fs::remove("Screen_42-2.bmp");
    EXPECT_EQ(NewScreenshotPath(locations, 42), "Screen_42-2.bmp");
    EXPECT_EQ(NewScreenshotPath(locations, 43), "Screen_43.bmp");
    // 4294967295 is 2^32 - 1, which reads as -1 in a signed 32-bit number.
    EXPECT_EQ(NewScreenshotPath(locations, 4294967295u), "Screen_-1.bmp");
    // Starts at 2 because the first picture, still there from the loop above, carries no number;
    // the limit therefore counts it too.
    for (int copy = 2; copy <= kMostScreenshotsPerStamp; ++copy) {
        std::ofstream("Screen_42-" + std::to_string(copy) + ".bmp") << "picture";
    }
    EXPECT_EQ(NewScreenshotPath(locations, 42), "") << "no name left, nothing is written";
}

// The rows also fix that --window may stand without a number, and that an option is not taken for
// the value of the one before it.
TEST(ClientOptionsTest, ReadsEveryOptionAndRefusesTheRest) {
    struct Row {
        std::vector<std::string> arguments;
        bool accepted;
        // This and data are compared only for accepted rows.
        const char* server;
        const char* data;
    };
    const Row rows[] = {
        {{"--server", "game.example.org:4000", "--data", "/opt/dat"},
         true,
         "game.example.org:4000",
         "/opt/dat"},
        {{"--window", "3", "--headless", "--no-wanderers", "--server", "localhost"},
         true,
         "localhost",
         ""},
        {{"--window", "--data", "here"}, true, "", "here"},
        {{"--server"}, false, "", ""},
        {{"--data", "--window"}, false, "", ""},
        {{"--window", "3x"}, false, "", ""},
        {{"--bogus"}, false, "", ""},
    };
    for (const Row& row : rows) {
        // The program's name comes first, as in main, so the row's arguments start at index 1.
        std::vector<char*> argv = {const_cast<char*>("client")};
        for (const std::string& argument : row.arguments) {
            // Points into the row's own strings, which outlive the call; the cast is there only
            // because argv holds char*.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        ClientOptions options;
        std::string error;
        // Needs at least one argument in every row. Several rows start with the same option, so
        // the trace alone may not tell which one failed.
        SCOPED_TRACE(row.arguments[0]);
        EXPECT_EQ(ParseClientOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                  row.accepted)
            << error;
        if (row.accepted) {
            EXPECT_EQ(options.server, row.server);
            EXPECT_EQ(options.dataFolder, row.data);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
}  // namespace client
