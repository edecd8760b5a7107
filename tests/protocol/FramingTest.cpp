/*
 * Feeds hand-built bytes to TakeMessage and MovePendingToFront and checks the outcome, the bytes
 * copied out and where start and end are left. A Buffer carries this state from one take to the
 * next, so the order of appends and takes within a test matters. The tests go from whole messages
 * to unknown types, a refused text length, split deliveries and pending bytes.
 */
#include "protocol/Framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace protocol {
namespace {

// A receive buffer as both programs keep it, fed by hand.
struct Buffer {
    uint8_t bytes[5000] = {};
    uint16_t start = 0;
    uint16_t end = 0;

    // Adds behind the bytes not yet taken. The room is not checked, so a test's appended bytes
    // must fit in the 5000.
    void Append(const std::vector<uint8_t>& more) {
        std::memcpy(bytes + end, more.data(), more.size());
        end = static_cast<uint16_t>(end + more.size());
    }
    Frame Take() { return TakeMessage(bytes, start, end, out); }
    uint8_t out[kMaxMessageLength] = {};
};

// Needs a length of at least 1. The second byte is set for every longer message, though only texts
// use it as their length: Message(26, 10, 5) is 26, 5 and eight bytes of 0xAB.
std::vector<uint8_t> Message(uint8_t type, size_t length, uint8_t second = 0) {
    std::vector<uint8_t> message(length, 0xAB);
    message[0] = type;
    if (length > 1) {
        message[1] = second;
    }
    return message;
}

// expectedLength is what framing must work out from the type and, for texts, the length byte: 4 +
// 61 = 65 for a chat, 5 + 255 = 260 for a name.
struct WholeMessageCase {
    const char* name;
    std::vector<uint8_t> message;
    uint16_t expectedLength;
};

TEST(Framing, EveryTypeIsTakenOutWithItsLength) {
    const std::vector<WholeMessageCase> cases = {
        {"record", Message(11, 81), 81},
        {"unused 12", Message(12, 81), 81},
        {"position", Message(13, 7), 7},
        {"unused 14", Message(14, 7), 7},
        {"config", Message(15, 4), 4},
        {"send config", Message(16, 4), 4},
        {"attack to", Message(17, 5), 5},
        {"send attack to", Message(18, 5), 5},
        {"chat 0 bytes", Message(19, 4, 0), 4},
        {"chat 61 bytes", Message(19, 65, 61), 65},
        {"send chat 61 bytes", Message(20, 65, 61), 65},
        {"unused 21", Message(21, 15), 15},
        {"effect", Message(22, 7), 7},
        {"status", Message(23, 5), 5},
        {"watch", Message(24, 4), 4},
        {"ask name", Message(25, 3), 3},
        {"five-letter name", Message(26, 10, 5), 10},
        {"255-byte name", Message(26, 260, 255), 260},
        {"my status", Message(27, 9), 9},
        {"my status level", Message(28, 9), 9},
        {"right", Message(29, 1), 1},
        {"left", Message(30, 1), 1},
        {"down", Message(31, 1), 1},
        {"up", Message(32, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer;
        buffer.Append(c.message);
        const Frame frame = buffer.Take();
        EXPECT_EQ(frame.outcome, FrameOutcome::Taken);
        EXPECT_EQ(frame.type, c.message[0]);
        EXPECT_EQ(frame.length, c.expectedLength);
        EXPECT_EQ(0, std::memcmp(buffer.out, c.message.data(), c.expectedLength));
        // Taking the only message leaves nothing pending, and it is this second take that puts
        // start and end back to 0.
        EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Drained);
        EXPECT_EQ(buffer.start, 0);
        EXPECT_EQ(buffer.end, 0);
    }
}

TEST(Framing, TypeOutsideTheTableDiscardsEverything) {
    for (uint8_t bad : {0, 10, kLastMessageType + 1, 40, 255}) {
        SCOPED_TRACE(static_cast<int>(bad));
        Buffer buffer;
        buffer.Append({bad});
        // A step that would be taken on its own goes with the bad byte before it.
        buffer.Append(Message(29, 1));
        EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Discarded);
        EXPECT_EQ(buffer.start, 0);
        EXPECT_EQ(buffer.end, 0);
    }
}

TEST(Framing, ChatLengthOf62IsRefusedAndThenDiscardsEverythingBehindIt) {
    for (uint8_t type : {19, 20}) {
        Buffer buffer;
        buffer.Append(Message(29, 1));
        buffer.Append(Message(type, 66, 62));
        buffer.Append(Message(30, 1));
        EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Taken);
        EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Refused);
        // The refusal overwrites the message's own type byte at start with 255. As 255 is outside
        // the table, the next take discards the rest, the step of type 30 included.
        EXPECT_EQ(buffer.bytes[1], 255);
        EXPECT_EQ(buffer.start, 1);  // nothing moved
        EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Discarded);
        EXPECT_EQ(buffer.end, 0);
    }
}

TEST(Framing, SplitAndJoinedDeliveries) {
    Buffer buffer;
    // A text message of which only the type byte has arrived is incomplete.
    buffer.Append({19});
    EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Incomplete);
    buffer.Append({2, 7, 0, 'h'});
    // A two-letter chat is 4 + 2 = 6 bytes long, and five have arrived.
    EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Incomplete);
    // The last byte of the chat, and a whole step behind it, in one read.
    buffer.Append({'i', 29});
    Frame frame = buffer.Take();
    ASSERT_EQ(frame.outcome, FrameOutcome::Taken);
    EXPECT_EQ(frame.length, 6);
    EXPECT_EQ(0, std::memcmp(buffer.out + 4, "hi", 2));
    frame = buffer.Take();
    ASSERT_EQ(frame.outcome, FrameOutcome::Taken);
    EXPECT_EQ(frame.type, 29);
    EXPECT_EQ(buffer.Take().outcome, FrameOutcome::Drained);
}

TEST(Framing, PendingBytesMoveToTheFront) {
    Buffer buffer;
    buffer.Append(Message(29, 1));
    buffer.Append({13, 1, 2});
    ASSERT_EQ(buffer.Take().outcome, FrameOutcome::Taken);
    ASSERT_EQ(buffer.Take().outcome, FrameOutcome::Incomplete);
    // The step taken left start at 1 and end at 4. The three bytes of the unfinished position move
    // down to 0, so the next read has the room behind them.
    EXPECT_TRUE(MovePendingToFront(buffer.bytes, buffer.start, buffer.end));
    EXPECT_EQ(buffer.start, 0);
    EXPECT_EQ(buffer.end, 3);
    EXPECT_EQ(buffer.bytes[0], 13);
    // With start already at 0 there is nothing to move, and the call says so.
    EXPECT_FALSE(MovePendingToFront(buffer.bytes, buffer.start, buffer.end));
}

}  // namespace
}  // namespace protocol
