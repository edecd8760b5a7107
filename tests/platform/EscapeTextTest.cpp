// The operator's text escaped for a terminal: UTF-8 passes, everything a
// terminal could obey or mis-read is written as \xNN.

#include <gtest/gtest.h>

#include <string>

#include "platform/Console.h"

namespace platform {
namespace {

TEST(EscapeText, KeepsUtf8AndEscapesControlsAndWhatIsNotText) {
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"plain ascii ~", "plain ascii ~"},
        {"esc \x1b[2J bell \x07 del \x7f", "esc \\x1B[2J bell \\x07 del \\x7F"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"cut \xe6\x97", "cut \\xE6\\x97"},            // a character's start without its end
        {"\xc0\xaf overlong", "\\xC0\\xAF overlong"},  // '/' in two bytes
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"csi \xc2\x9b", "csi \\xC2\\x9B"},            // U+009B, a terminal's CSI
        {"\x83\x70\x83\x50", "\\x83p\\x83P"},          // Shift-JIS is not the operator's text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.typed), c.shown) << c.typed;
    }
}

}  // namespace
}  // namespace platform
