#include <gtest/gtest.h>

#include <string>

#include "platform/TextCodec.h"

namespace {

std::string ToUtf8(const std::string& cp932) {
    return platform::Cp932ToUtf8(cp932.data(), cp932.size());
}

std::string ToCp932(const std::string& utf8) {
    return platform::Utf8ToCp932(utf8.data(), utf8.size());
}

// Texts that must come through both ways unchanged: plain ASCII, kana of
// both widths, kanji, full-width Latin and the game's own font names.
TEST(TextCodec, ConvertsBothWays) {
    const struct {
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"Gwa 1.0", "Gwa 1.0"},
        {"\x82\xa0\x82\xa2", "\u3042\u3044"},
        {"\xb1\xb2", "\uff71\uff72"},
        {"\x8a\xbf\x8e\x9a", "\u6f22\u5b57"},
        {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E",
         "\uff2d\uff33 \u30b4\u30b7\u30c3\u30af"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(ToCp932(c.utf8), c.cp932) << c.utf8;
    }
}

TEST(TextCodec, MarksWhatDoesNotConvert) {
    // A lead byte at the end, and a lead byte before a byte that ends no
    // character.
    EXPECT_EQ(ToUtf8("a\x82"), "a?");
    EXPECT_EQ(ToUtf8("\x82\x20z"), "? z");
    // Characters code page 932 lacks, one "?" each, and no look-alikes.
    EXPECT_EQ(ToCp932("a\u00e9b"), "a?b");
    EXPECT_EQ(ToCp932("\U0001F600!"), "?!");
}

}  // namespace
