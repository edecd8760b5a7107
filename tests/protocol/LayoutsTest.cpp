/*
 * Checks the messages' wire form from four sides: where fields sit, which bytes the writers
 * produce, how sized writers and readers behave at the end of their room, and which values
 * FieldsInRange turns down. Most tests compare against bytes spelled out by hand, then read a
 * message back and write it again, so that reader and writer are also held against each other. The
 * tests share helpers but no state.
 */
#include "protocol/Layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/Framing.h"

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

// Where each field of each message travels, written out from the wire's own
// description rather than from the rows, so that a row out of order, too
// wide or missing is caught.
struct OffsetsCase {
    // The type byte at 0 is not listed, so a step, which is nothing else, has no offsets. A
    // field's width shows as the distance to the next offset; the last field's width does not show
    // here.
    MessageType type;
    std::vector<uint16_t> offsets;
};

TEST(Layouts, EveryFieldSitsAtItsOffset) {
    const std::vector<OffsetsCase> cases = {
        {RC_RECV_MYCHARACTER, {1,  3,  23, 24, 25, 27, 47, 48, 50, 52, 53, 55, 57,
                               59, 61, 63, 65, 67, 69, 70, 72, 73, 74, 75, 77, 79}},
        {RC_SEND_MYNAME, {1, 3, 23}},
        {RC_POSITION, {1, 3, 5}},
        {RC_UNUSED_14, {1}},
        {RC_CONFIG, {1, 3}},
        {RC_SEND_CONFIG, {1, 3}},
        {RC_ATTACKTO, {1, 3}},
        {RC_SEND_ATTACKTO, {1, 3}},
        {RC_CHATDATA, {1, 2, 4}},
        {RC_SEND_CHATDATA, {1, 2, 4}},
        {RC_KEY_CHALLENGE, {1, 3}},
        {RC_EFFECT_COMMAND, {1, 3, 5}},
        {RC_SEND_STATUS, {1, 3, 4}},
        {RC_WATCH_STATUS, {1, 3}},
        {RC_ASK_CHARACTERNAME, {1}},
        {RC_SEND_CHARACTERNAME, {1, 2, 4, 5}},
        {RC_RECV_MYSTATUS, {1, 3, 5, 7}},
        {RC_RECV_MYSTATUSLEVEL, {1, 3, 5, 7}},
        {RC_MOVE_RIGHT, {}},
        {RC_MOVE_LEFT, {}},
        {RC_MOVE_DOWN, {}},
        {RC_MOVE_UP, {}},
        {RC_SEND_KEYPROOF, {1, 2, 22, 54}},
        {RC_REFUSAL, {1, 2, 3}},
        {RC_CHARACTER_SPRITE, {1, 3}},
    };
    // A layout added to kLayouts without a row here fails at this count.
    ASSERT_EQ(cases.size(), std::size(kLayouts));
    for (const OffsetsCase& c : cases) {
        SCOPED_TRACE(SpecOf(c.type).name);
        const LayoutView& layout = LayoutOf(c.type);
        EXPECT_EQ(layout.type, c.type);
        // Must stop the test when it fails, since the loop below indexes the shapes by the number
        // of expected offsets.
        ASSERT_EQ(layout.shapes.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(layout.shapes[i].offset, c.offsets[i]) << layout.shapes[i].name;
        }
    }
}

// The record with every field a value of its own, against the record as
// the wire describes it.
TEST(Layouts, RecordTravelsByteForByte) {
    CharacterRecord record;
    record.characterId = 0x1234;
    std::strcpy(record.name, "Pirel");
    record.nameTail = 0x21;
    record.spriteType = 7;
    record.auxValue6 = 0x2606;
    std::strcpy(record.guildName, "no guild");
    record.guildTail = 0x22;
    record.worldBlockX = 15;
    record.worldBlockY = 0x0203;
    record.facing = 4;
    record.str = 61;
    record.intelligence = 82;
    record.dex = 40;
    record.hp = 59;
    record.mp = 70;
    record.st = 35;
    record.auxValue1 = 0x2101;
    record.auxValue2 = 0x2202;
    record.attackMode = 0x31;
    record.attackTo = 0xBEEF;
    record.marked = 0x32;
    record.hidden = 0x33;
    record.alive = 0x34;
    record.auxValue3 = 0x2303;
    record.auxValue4 = 0x2404;
    record.auxValue5 = 0x0A0B;

    Bytes expected(kRecordLength, 0);
    expected[0] = 0xEE;  // the type byte is the caller's
    // Words travel low byte first: 0x1234 at 1 puts 0x34 at 1 and 0x12 at 2. Most words in the
    // record have two different bytes, so a swapped pair would show.
    auto word = [&expected](size_t at, uint16_t value) {
        expected[at] = static_cast<uint8_t>(value);
        expected[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    word(1, 0x1234);
    std::memcpy(&expected[3], "Pirel", 5);  // zeros after the terminator
    expected[23] = 0x21;
    expected[24] = 7;
    word(25, 0x2606);
    std::memcpy(&expected[27], "no guild", 8);
    expected[47] = 0x22;
    word(48, 15);
    word(50, 0x0203);
    expected[52] = 4;
    word(53, 61);
    word(55, 82);
    word(57, 40);
    word(59, 59);
    word(61, 70);
    word(63, 35);
    word(65, 0x2101);
    word(67, 0x2202);
    expected[69] = 0x31;
    word(70, 0xBEEF);
    expected[72] = 0x32;
    expected[73] = 0x33;
    expected[74] = 0x34;
    word(75, 0x2303);
    word(77, 0x2404);
    word(79, 0x0A0B);

    // Filled with 0xEE so that a body byte the writer skips stays 0xEE and differs from the
    // expected value, while byte 0 must still be 0xEE afterwards.
    Bytes message(kRecordLength, 0xEE);
    WriteRecordBody(record, message.data());
    EXPECT_EQ(message, expected);

    const CharacterRecord back = ReadRecord(message.data());
    EXPECT_STREQ(back.name, "Pirel");
    EXPECT_STREQ(back.guildName, "no guild");
    // Writing the record read back compares all its fields at once: one that ReadRecord missed or
    // misplaced would change these bytes.
    Bytes again(kRecordLength, 0xEE);
    WriteRecordBody(back, again.data());
    EXPECT_EQ(again, expected);
}

// What one of the named writers writes for the arguments.
template <typename Writer, typename... Args>
Bytes Written(Writer writer, Args... args) {
    // Room for the longest message. The writer returns the length it wrote, and just that many
    // bytes are copied, so the unset rest of the array never reaches a comparison.
    uint8_t out[kMaxMessageLength];
    return Bytes(out, out + writer(out, args...));
}

struct WrittenCase {
    const char* name;
    Bytes written;
    Bytes expected;
};

// Every short message byte for byte, each field a value of its own so that a
// field in the wrong place shows.
TEST(Layouts, ShortMessagesTravelByteForByte) {
    // The same value can sit in different places: a chat has its length byte before the id, giving
    // 19, 2, 2, 1 for two letters from 0x0102, while an attack begins with the id. The messages a
    // client sends for itself, such as send chat and send config, carry zeros where the server's
    // have an id.
    const std::vector<WrittenCase> cases = {
        {"position", Written(WritePosition, 0x0102, 0x0304, 0x0302), {13, 2, 1, 4, 3, 2, 3}},
        {"config", Written(WriteConfig, 0x0102, 9), {15, 2, 1, 9}},
        {"attack to", Written(WriteAttackTo, 0x0102, 0x0304), {17, 2, 1, 4, 3}},
        {"chat", Written(WriteChat, 0x0102, "hi", 2), {19, 2, 2, 1, 'h', 'i'}},
        {"effect", Written(WriteEffect, 0x0102, 0x0304, 10), {22, 2, 1, 4, 3, 10, 0}},
        {"status", Written(WriteStatus, 0x0102, 100, 50), {23, 2, 1, 100, 50}},
        {"name", Written(WriteName, 0x0102, "Pirel", 5), {26, 5, 2, 1, 0, 'P', 'i', 'r', 'e', 'l'}},
        {"my status",
         Written(WriteMyStatus, 0x0102, 0x0304, 0x0506, 0x0708),
         {27, 2, 1, 4, 3, 6, 5, 8, 7}},
        {"my status level",
         Written(WriteMyStatusLevel, 0x0102, 0x0304, 0x0506, 0x0708),
         {28, 2, 1, 4, 3, 6, 5, 8, 7}},
        {"send config", Written(WriteSendConfig, 5), {16, 0, 0, 5}},
        {"send attack to", Written(WriteSendAttackTo, 0x0102, 0x0304), {18, 2, 1, 4, 3}},
        {"send chat", Written(WriteSendChat, "hi", 2), {20, 2, 0, 0, 'h', 'i'}},
        {"empty chat", Written(WriteSendChat, "", 0), {20, 0, 0, 0}},
        {"watch", Written(WriteWatchStatus, 0x0102, 1), {24, 2, 1, 1}},
        {"ask name", Written(WriteAskName, 0x0102), {25, 2, 1}},
        {"right", Written(WriteStep, Direction::Right), {29}},
        {"left", Written(WriteStep, Direction::Left), {30}},
        {"down", Written(WriteStep, Direction::Down), {31}},
        {"up", Written(WriteStep, Direction::Up), {32}},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
        // The arguments have to be valid as well as distinct. The position's 0x0304 is 772 and its
        // 0x0302 is 770, below the 1000 that is refused as an x further down; likewise 100 is the
        // highest percentage and 10 the highest effect that pass.
        EXPECT_TRUE(FieldsInRange(c.written));
    }

    // This message has the size of a whole record, though it carries just a name. Everything but
    // the type and the name must be zero.
    const Bytes myName = Written(WriteSendMyName, "Carol", 5);
    ASSERT_EQ(myName.size(), kRecordLength);
    Bytes expected(kRecordLength, 0);
    expected[0] = RC_SEND_MYNAME;
    std::memcpy(&expected[3], "Carol", 5);
    EXPECT_EQ(myName, expected);
    EXPECT_TRUE(FieldsInRange(myName));
    const MyNameMessage read = ReadSendMyName(myName.data());
    EXPECT_STREQ(read.name, "Carol");
    EXPECT_EQ(read.length, 5u);
    EXPECT_TRUE(read.terminated);
}

// A sized writer given exactly the message's room writes it; given one byte
// less it writes nothing. A sized reader given exactly the message reads it;
// given one byte less it refuses. The message sits at the very end of its
// buffer, so a sanitized build catches any byte touched past it.
template <const auto& layout>
void ChecksTheEdge(const detail::MessageOf<layout>& value, size_t expectedLength) {
    // The 0xEE filling shows whether the refused write below touched anything: it must return 0
    // and leave the room as it was, with no half-written message.
    Bytes room(expectedLength, 0xEE);
    EXPECT_EQ(WriteMessage<layout>({room.data(), room.size() - 1}, value), 0u);
    EXPECT_EQ(room, Bytes(expectedLength, 0xEE));
    ASSERT_EQ(WriteMessage<layout>(room, value), expectedLength);
    EXPECT_EQ(room[0], layout.type);
    // The length a receiver works out from the bytes must be the one the writer reported, or the
    // next message in the stream would be cut at the wrong place.
    EXPECT_EQ(FramedLength(room.data(), static_cast<uint16_t>(room.size())), expectedLength);
    EXPECT_TRUE(FieldsInRange(room));

    detail::MessageOf<layout> back{};
    // A copy with its own allocation, so its end is a real end of memory and not just a smaller
    // size given for a longer buffer.
    const Bytes shorter(room.begin(), room.end() - 1);
    EXPECT_FALSE(ReadFields<layout>(shorter, back));
    EXPECT_FALSE(FieldsInRange(shorter));
    EXPECT_TRUE(ReadFields<layout>(room, back));
    // Starts from zeros where room started from 0xEE. A byte that neither write set would differ
    // between the two, so equality also proves that the writer fills the whole message.
    Bytes again(expectedLength, 0);
    EXPECT_EQ(WriteMessage<layout>(again, back), expectedLength);
    EXPECT_EQ(again, room);
}

TEST(Layouts, SizedWritersAndReadersStopAtTheExactEnd) {
    // The messages below point into this string, so it has to outlive them. The chat cases use its
    // first bytes only.
    const std::string longest(kMaxNameTextLength, 'n');
    {
        SCOPED_TRACE("the longest chat line");
        // The text starts at byte 4, so 61 letters make 65 bytes.
        ChecksTheEdge<kChatLayout>({7, longest.data(), kMaxChatTextLength}, 65);
    }
    {
        SCOPED_TRACE("the longest name, the longest message");
        ChecksTheEdge<kNameLayout>({7, longest.data(), kMaxNameTextLength}, kMaxMessageLength);
    }
    {
        SCOPED_TRACE("the record");
        CharacterRecord record;
        std::strcpy(record.name, "Pirel");
        record.facing = kFacingDown;
        record.alive = 1;
        ChecksTheEdge<kRecordLayout>(record, kRecordLength);
    }
    {
        SCOPED_TRACE("a position");
        ChecksTheEdge<kPositionLayout>({1, 15, 58}, 7);
    }
    {
        SCOPED_TRACE("a step");
        // The smallest case: one byte less is an empty buffer, which the writer and the reader
        // must both refuse.
        ChecksTheEdge<kMoveRightLayout>({}, 1);
    }
    // A line one byte too long for a chat message is cut, never refused.
    Bytes room(kMaxMessageLength, 0);
    // The room is large enough for any message, so it is the text limit that cuts: 62 letters
    // become 61, and 4 + 61 = 65. The length byte must give the cut length, or a receiver would
    // refuse the message.
    EXPECT_EQ(WriteMessage<kChatLayout>(
                  room, {7, longest.data(), static_cast<uint8_t>(kMaxChatTextLength + 1)}),
              65u);
    EXPECT_EQ(room[1], kMaxChatTextLength);
}

struct RangeCase {
    const char* name;
    Bytes message;
};

// What no program may send, though a receiver copes with it.
TEST(Layouts, FieldsOutOfTheirRangeAreFound) {
    const Bytes record = [] {
        CharacterRecord r;
        std::strcpy(r.name, "Pirel");
        Bytes bytes(kRecordLength, 0);
        // WriteRecordBody leaves byte 0 to its caller, and FieldsInRange needs the type there to
        // know which layout to check.
        bytes[0] = RC_RECV_MYCHARACTER;
        WriteRecordBody(r, bytes.data());
        return bytes;
    }();
    // The unchanged record must pass first. Otherwise the record cases below could fail for some
    // reason other than the byte they change.
    ASSERT_TRUE(FieldsInRange(record));
    // Takes the bytes by value, so each case alters a copy and the record stays valid for the
    // next. Calls nest when a word needs both bytes: 0xE8 at 48 and 0x03 at 49 make an x of 1000.
    auto withByte = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const std::vector<RangeCase> cases = {
        {"facing 7", withByte(record, 52, 7)},
        {"alive 2", withByte(record, 74, 2)},
        {"x at the world's edge", withByte(withByte(record, 48, 0xE8), 49, 0x03)},
        {"a name without a terminator",
         [&] {
             Bytes bytes = record;
             // Fills the name field from byte 3 to byte 22, its last, and leaves the separate tail
             // byte at 23 alone.
             std::memset(&bytes[3], 'x', kNameFieldLength);
             return bytes;
         }()},
        {"a byte after the name's terminator", withByte(record, 22, 'x')},
        {"HPPer 101", {RC_SEND_STATUS, 1, 0, 101, 0}},
        {"config code 0", {RC_CONFIG, 1, 0, 0}},
        {"config code 14", {RC_CONFIG, 1, 0, 14}},
        {"effect 11", {RC_EFFECT_COMMAND, 1, 0, 1, 0, 11, 0}},
        {"a reserved byte set", {RC_SEND_CHATDATA, 0, 1, 0}},
        {"a chat line of 62 bytes", withByte(Bytes(66, 'x'), 0, RC_CHATDATA)},
        {"text shorter than its length byte", {RC_SEND_CHARACTERNAME, 2, 1, 0, 0, 'x'}},
        {"a type outside the table", {33}},
        {"nothing", {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty message has no type byte to look up, and 33 has no layout. Both must give
        // false like a bad value does.
        EXPECT_FALSE(FieldsInRange(c.message));
    }
}

}  // namespace
}  // namespace protocol
