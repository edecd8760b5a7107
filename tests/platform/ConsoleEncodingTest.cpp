// The console's encoding: code page 932 text converted into the locale's
// (UTF-8 here), bytes that do not convert written as \xNN, ASCII and the
// lines already in the console's encoding untouched, and the old bytes kept
// on request. The encoding and the console's destination exist once per
// process, hence a program of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Console.h"

namespace platform {
namespace {

TEST(ConsoleEncoding, CodePage932BecomesTheLocalesAndWhatDoesNotConvertIsEscaped) {
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_TRUE(ConsoleSetEncoding(ConsoleEncoding::Locale));
    EXPECT_EQ(ConsoleEncodingName(), "UTF-8");
    const struct {
        const char* what;
        std::string cp932;
        std::string written;
    } cases[] = {
        {"ASCII, backslash and tilde included", "Name:Bob \\~ \\x1B", "Name:Bob \\~ \\x1B"},
        {"half-width katakana and kanji", "\xCA\xDF\xB9\xAF\xC4\x8E\xF3\x90\x4D",
         "\uFF8A\uFF9F\uFF79\uFF6F\uFF84\u53D7\u4FE1"},
        {"a trail byte in the ASCII range", "\x83\x41\x83\x5C", "\u30A2\u30BD"},
        {"NEC and IBM extensions", "\x87\x40\xFA\x40", "\u2460\u2170"},
        {"bytes that are no character",
         "a\x80"
         "b\xA0\xFD\xFE\xFF",
         "a\\x80b\\xA0\\xFD\\xFE\\xFF"},
        {"a lead byte without its second", "x\x83\n", "x\\x83\n"},
        {"a lead byte before a byte that cannot follow", "\x83\x20!", "\\x83 !"},
        {"a lead byte at the end", "\x90", "\\x90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConsoleEncode(c.cp932), c.written);
    }
}

TEST(ConsoleEncoding, TheWriterConvertsTheLinesAndLeavesTheRestAsTheyAre) {
    const std::string log =
        ::testing::TempDir() + "gwa_console_encoding_" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    ASSERT_TRUE(ConsoleLogToFile(log.c_str()));
    ConsoleWriteInBackground();
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_TRUE(ConsoleSetEncoding(ConsoleEncoding::Locale));
    ConsoleEvent("CharacterID:1 Name:%s\n", "\x83\x41\x83\x8a\x83\x58");
    ConsoleEventAsIs("banned 192.0.2.1 until unbanned: \u7406\u7531\n");
    ConsolePrint("plain ASCII\n");
    ConsoleFlush();
    ASSERT_TRUE(ConsoleSetEncoding(ConsoleEncoding::Cp932));
    EXPECT_EQ(ConsoleEncodingName(), "CP932");
    ConsoleEvent("CharacterID:2 Name:%s\n", "\x83\x41");
    ConsoleFlush();
    std::ifstream in(log, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text,
              "CharacterID:1 Name:\u30A2\u30EA\u30B9\n"
              "banned 192.0.2.1 until unbanned: \u7406\u7531\n"
              "plain ASCII\n"
              "CharacterID:2 Name:\x83\x41\n");
    std::remove(log.c_str());
}

}  // namespace
}  // namespace platform
