/*
 * Pins the byte layout of the messages. A record is written into a buffer, checked at fixed
 * offsets and read back, so that a mistake made alike in writer and reader still shows. The other
 * writers are checked by the length they return, and chat and name also by what their readers find
 * in the bytes.
 */
#include "protocol/Layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/Framing.h"

namespace protocol {
namespace {

TEST(Layouts, RecordRoundTripsAtItsOffsets) {
    CharacterRecord record;
    record.characterId = 0x1234;
    std::strcpy(record.name, "Pirel");
    record.spriteType = 7;
    std::strcpy(record.guildName, "no guild");
    record.worldBlockX = 15;
    record.worldBlockY = 0x0203;
    record.facing = 4;
    record.str = 61;
    record.dex = 40;
    record.attackTo = 0xBEEF;
    record.alive = 1;
    record.auxValue5 = 0x0A0B;
    uint8_t message[kRecordLength];
    // The filling is neither zero nor a value expected below, so a zero found later was written
    // and an untouched byte keeps 0xEE.
    std::memset(message, 0xEE, sizeof message);
    WriteRecordBody(record, message);
    EXPECT_EQ(message[0], 0xEE);  // the type byte is the caller's
    // Numbers of two bytes go low byte first: 0x1234 becomes 0x34, 0x12.
    EXPECT_EQ(message[1], 0x34);
    EXPECT_EQ(message[2], 0x12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message + 3)), "Pirel");
    for (int i = 3 + 5; i < 23; ++i) {
        EXPECT_EQ(message[i], 0) << i;  // zero after the terminator
    }
    EXPECT_EQ(message[24], 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message + 27)), "no guild");
    // Both bytes of 0x0203 differ, so swapped bytes would show.
    EXPECT_EQ(message[50], 0x03);
    EXPECT_EQ(message[51], 0x02);
    EXPECT_EQ(message[52], 4);
    EXPECT_EQ(message[53], 61);
    EXPECT_EQ(message[70], 0xEF);
    EXPECT_EQ(message[71], 0xBE);
    EXPECT_EQ(message[74], 1);
    EXPECT_EQ(message[79], 0x0B);
    EXPECT_EQ(message[80], 0x0A);

    const CharacterRecord back = ReadRecord(message);
    EXPECT_EQ(back.characterId, 0x1234);
    EXPECT_STREQ(back.name, "Pirel");
    EXPECT_EQ(back.worldBlockY, 0x0203);
    EXPECT_EQ(back.attackTo, 0xBEEF);
    EXPECT_EQ(back.auxValue5, 0x0A0B);
}

TEST(Layouts, WrittenMessagesFrameToTheirOwnLength) {
    uint8_t out[kMaxMessageLength];
    const std::string longText(100, 'x');
    // Each writer overwrites the same buffer; only the returned lengths are kept, in the same
    // order as the expected ones below.
    const size_t lengths[] = {
        WritePosition(out, 1, 2, 3),
        WriteConfig(out, 1, 9),
        WriteAttackTo(out, 1, 2),
        WriteEffect(out, 1, 2, 10),
        WriteStatus(out, 1, 100, 50),
        WriteMyStatus(out, 1, 2, 3, 4),
        WriteMyStatusLevel(out, 1, 2, 3, 4),
        WriteSendConfig(out, 1),
        WriteSendAttackTo(out, 1, 2),
        WriteWatchStatus(out, 1, 1),
        WriteAskName(out, 1),
        WriteStep(out, Direction::Up),
    };
    const size_t expected[] = {7, 4, 5, 7, 5, 9, 9, 4, 5, 4, 3, 1};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        EXPECT_EQ(lengths[i], expected[i]) << i;
    }
    // Text longer than a chat line can carry is cut so the message frames.
    const size_t chat = WriteChat(out, 9, longText.data(), longText.size());
    EXPECT_EQ(chat, 65u);
    // The length worked out from the bytes must equal the one returned: 4 + 61 = 65, though 100
    // bytes were offered.
    EXPECT_EQ(FramedLength(out, static_cast<uint16_t>(chat)), chat);
    const TextMessage text = ReadChat(out);
    EXPECT_EQ(text.characterId, 9);
    EXPECT_EQ(text.length, 61);

    const size_t name = WriteName(out, 3, "Pirel", 5);
    // Five bytes stand before the text, one more than in a chat, hence 5 + 5 = 10.
    EXPECT_EQ(name, 10u);
    EXPECT_EQ(out[4], 0);  // reserved
    EXPECT_EQ(0, std::memcmp(out + 5, "Pirel", 5));
    EXPECT_EQ(ReadName(out).length, 5);
}

}  // namespace
}  // namespace protocol
