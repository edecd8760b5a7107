// The Windows half of the file operations the client's key file rests on:
// a private file is made once and never written over, and read back whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace {

TEST(WindowsFiles, APrivateFileIsMadeOnceAndReadBackWhole) {
    const std::string path = "gwa_private_file_test";
    std::remove(path.c_str());
    std::string text;
    bool missing = false;
    std::string error;
    EXPECT_FALSE(platform::ReadWholeFile(path, text, missing, error));
    EXPECT_TRUE(missing);

    const std::string kept(3000, 'k');  // more than one read
    ASSERT_TRUE(platform::WriteNewPrivateFile(path, kept, error)) << error;
    EXPECT_FALSE(platform::WriteNewPrivateFile(path, "other", error)) << "written over";
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(platform::ReadWholeFile(path, text, missing, error)) << error;
    EXPECT_EQ(text, kept);
    std::remove(path.c_str());
}

}  // namespace
