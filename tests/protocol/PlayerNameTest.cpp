/*
 * Checks the rule for player names and the message that carries a name. CheckPlayerName is run
 * over a table of good and bad names, each with the problem it must report. Names are then written
 * with WriteSendMyName and read back with ReadSendMyName, including one too long and a field
 * without a terminator.
 */
#include "protocol/PlayerName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/Framing.h"
#include "protocol/Layouts.h"

namespace protocol {
namespace {

TEST(PlayerName, TheRuleBothProgramsApply) {
    // Length counts bytes, not characters: nine pairs and one byte make 19 and pass, while 18
    // letters and a pair make 20 and fail. A lead byte claims the byte after it, so 0x83 before a
    // line feed is NotCp932 and not ControlByte. The single "a" is joined on as a string of its
    // own because "\x41a" would be read as one escape.
    const struct {
        const char* what;
        std::string name;
        NameProblem expected;
    } cases[] = {
        {"ASCII", "Alice", NameProblem::None},
        {"a space inside", "Alice B", NameProblem::None},
        {"nineteen bytes", std::string(19, 'a'), NameProblem::None},
        {"twenty bytes", std::string(20, 'a'), NameProblem::TooLong},
        {"Shift-JIS and half-width katakana", "\x83\x41\x83\x8a\x83\x58\xb1", NameProblem::None},
        {"nine two-byte characters and one more byte",
         std::string("\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41") +
             "a",
         NameProblem::None},
        {"a two-byte character past byte 19", std::string(18, 'a') + "\x83\x41",
         NameProblem::TooLong},
        {"empty", "", NameProblem::Blank},
        {"spaces only", "   ", NameProblem::Blank},
        {"escape", "Al\x1b[2J", NameProblem::ControlByte},
        {"line feed", "Al\nice", NameProblem::ControlByte},
        {"delete", "Al\x7fice", NameProblem::ControlByte},
        {"a lead byte at the end", "Al\x83", NameProblem::NotCp932},
        {"a lead byte before a control byte", "Al\x83\x0a", NameProblem::NotCp932},
        {"a byte no character starts with", "Al\xa0", NameProblem::NotCp932},
        {"0x80 alone", "\x80", NameProblem::NotCp932},
        {"a bad second byte", "\x83\x7f", NameProblem::NotCp932},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPlayerName(c.name.data(), c.name.size()), c.expected) << c.what;
    }
}

TEST(PlayerName, TravelsInTheRecordsNameFieldAndIsCutToNineteenBytes) {
    uint8_t m[kMaxMessageLength];
    // Nonzero filling, so the zeros checked below must come from the writer.
    std::memset(m, 0xEE, sizeof m);
    ASSERT_EQ(WriteSendMyName(m, "Alice", 5), kRecordLength);
    EXPECT_EQ(m[0], RC_SEND_MYNAME);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m + 3)), "Alice");
    // The rest of the record, not just of the name field, must be zero.
    for (size_t i = 3 + 5; i < kRecordLength; ++i) {
        EXPECT_EQ(m[i], 0) << i;
    }
    EXPECT_EQ(FramedLength(m, kRecordLength), kRecordLength);
    MyNameMessage back = ReadSendMyName(m);
    EXPECT_TRUE(back.terminated);
    EXPECT_EQ(back.length, 5u);
    EXPECT_STREQ(back.name, "Alice");

    const std::string longName(30, 'b');
    WriteSendMyName(m, longName.data(), longName.size());
    back = ReadSendMyName(m);
    EXPECT_TRUE(back.terminated);
    EXPECT_EQ(std::string(back.name), std::string(19, 'b'));

    // Twenty bytes in the field leave no room for the terminator.
    std::memset(m + 3, 'c', kNameFieldLength);
    // The reader reports the missing terminator but still returns a terminated string, cut to 19
    // bytes.
    back = ReadSendMyName(m);
    EXPECT_FALSE(back.terminated);
    EXPECT_EQ(std::string(back.name), std::string(19, 'c'));
}

}  // namespace
}  // namespace protocol
