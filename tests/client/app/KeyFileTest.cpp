// The machine's own key in the settings folder: made once and kept,
// readable by its owner only, and a damaged file never written over.

#include "client/app/KeyFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class KeyFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(scratch_.IsReady()); }

    testsupport::ScratchFolder scratch_{"gwa_key"};
    // Where the client keeps it: in a settings folder not made yet.
    std::string path_ = scratch_.Path() + "/config/gwa/key";
};

TEST_F(KeyFileTest, TheFirstStartMakesTheKeyAndLaterStartsReadTheSame) {
    const MachineKey made = LoadMachineKey(path_);
    ASSERT_EQ(made.state, MachineKey::Made) << made.message;
    ASSERT_TRUE(made.pair.has_value());
    EXPECT_TRUE(made.message.empty());
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
#ifndef _WIN32
    // On Windows the user's own profile folder keeps it to its owner.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "readable by its owner only";
#endif
    const std::string kept = Contents(path_);

    const MachineKey read = LoadMachineKey(path_);
    ASSERT_EQ(read.state, MachineKey::Read) << read.message;
    ASSERT_TRUE(read.pair.has_value());
    EXPECT_EQ(read.pair->publicKey, made.pair->publicKey);
    EXPECT_EQ(read.pair->secretKey, made.pair->secretKey);
    EXPECT_EQ(Contents(path_), kept) << "a good key file is only read";

    // Another machine's key is another key.
    const std::string otherPath = scratch_.Path() + "/other/gwa/key";
    const MachineKey other = LoadMachineKey(otherPath);
    ASSERT_TRUE(other.pair.has_value());
    EXPECT_NE(other.pair->publicKey, made.pair->publicKey);
}

TEST_F(KeyFileTest, AFileEditedOnWindowsStillHoldsItsKey) {
    const MachineKey made = LoadMachineKey(path_);
    ASSERT_TRUE(made.pair.has_value());
    std::string text = KeyFileText(*made.pair);
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const auto pair = KeyPairFromFileText(crlf);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->publicKey, made.pair->publicKey);
}

// Whatever is wrong with the file, the client plays as a guest, says where
// and why, and leaves the file as it found it: the name the key owns must
// not be lost to a new key made over it.
TEST_F(KeyFileTest, ADamagedFileLeavesAGuestAndIsNotWrittenOver) {
    ASSERT_TRUE(LoadMachineKey(path_).pair.has_value());
    const std::string good = Contents(path_);
    std::string flipped = good;
    // A digit of the seed changed: the public key no longer matches it.
    flipped[std::string("gwa key 1\n").size()] ^= 1;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"another first line", "gwa key 2" + good.substr(9)},
        {"no hexadecimal digits",
         "gwa key 1\n" + std::string(64, 'z') + "\n" + std::string(64, 'z') + "\n"},
        {"a seed digit changed", flipped},
        {"a line more", good + "extra\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.text;
        const MachineKey key = LoadMachineKey(path_);
        EXPECT_EQ(key.state, MachineKey::Damaged) << c.what;
        EXPECT_FALSE(key.pair.has_value()) << c.what;
        EXPECT_NE(key.message.find(path_), std::string::npos) << c.what << ": " << key.message;
        EXPECT_NE(key.message.find("guest"), std::string::npos) << c.what << ": " << key.message;
        EXPECT_EQ(Contents(path_), c.text) << c.what << ": written over";
    }

    fs::remove(path_);
    fs::create_directory(path_);
    const MachineKey folder = LoadMachineKey(path_);
    EXPECT_EQ(folder.state, MachineKey::Damaged) << "a folder in its place";
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(KeyFileTest, AKeyThatCannotBeKeptIsNotUsed) {
    // The settings folder's place is taken by a file: nothing can be made
    // in it, even by root.
    std::ofstream(scratch_.Path() + "/config") << "a file\n";
    const MachineKey key = LoadMachineKey(path_);
    EXPECT_EQ(key.state, MachineKey::NotKept);
    EXPECT_FALSE(key.pair.has_value()) << "a key not kept would own the name and then be lost";
    EXPECT_NE(key.message.find("guest"), std::string::npos) << key.message;

    const MachineKey none = LoadMachineKey("");
    EXPECT_EQ(none.state, MachineKey::Unavailable);
    EXPECT_FALSE(none.pair.has_value());
}

}  // namespace
}  // namespace client
