/*
 * Runs a GwaSocketInfo over a real loopback TCP connection, with the test holding the other end as
 * a plain socket. For the incoming direction the peer writes raw bytes, Receive moves them into
 * the read buffer, and Extract then takes out one whole message per call. StartPoint and EndPoint
 * show what is left in that buffer afterwards. For the outgoing direction the connection's send
 * methods are called and the peer's end is read or closed.
 */
#include "server/net/GwaSocketInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConsoleCapture.h"
#include "platform/Tcp.h"
#include "server/world/Character.h"

namespace net {
namespace {

// A connected loopback pair: the server's end wrapped in GwaSocketInfo, the
// peer's end a plain socket the test writes to.
class LoopbackPair : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::TcpListener listener;
        // Port 0 lets the system pick a free port, so runs side by side don't collide; Port() then
        // gives the number to connect to.
        ASSERT_TRUE(listener.Listen(0, 5));
        // One thread can do both ends: the system completes the connection while it waits in the
        // listener's queue, before Accept is called.
        ASSERT_EQ(platform::ConnectTcp("127.0.0.1", listener.Port(), 2000, peer_),
                  platform::ConnectOutcome::Connected);
        ASSERT_EQ(listener.PollAcceptable(2000), platform::Readiness::Ready);
        info_ = std::make_unique<GwaSocketInfo>(listener.Accept());
    }

    void PeerSends(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(peer_.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }

    // Receives until the bytes sent so far have all arrived.
    void ReceiveAll(uint16_t expectedEnd) {
        // TCP may deliver one write in several pieces, so a single Receive proves nothing.
        // expectedEnd is a position in the buffer, not a count of new bytes: 3 bytes and then 4
        // more are waited for as 3 and then 7. The attempts bound the wait to about 2 s.
        for (int attempt = 0; attempt < 200 && info_->EndPoint() < expectedEnd; ++attempt) {
            info_->Socket().PollReadable(10);
            info_->Receive();
        }
        ASSERT_EQ(info_->EndPoint(), expectedEnd);
    }

    // Extract returns false both for an unfinished message and after a bad byte, so tests that
    // care which it was also check the buffer or the console output.
    std::vector<uint8_t> TakeAllTypes() {
        std::vector<uint8_t> types;
        uint8_t message[protocol::kMaxMessageLength];
        uint8_t type = 0;
        while (info_->Extract(message, type)) {
            types.push_back(type);
        }
        return types;
    }

    // Console lines printed while running body.
    template <typename Body>
    std::string CaptureOutput(Body body) {
        platform::ConsoleCapture console;
        body();
        return console.Take();
    }

    platform::TcpSocket peer_;
    std::unique_ptr<GwaSocketInfo> info_;
};

// Type 13 takes seven bytes: the type, then three 16-bit numbers, low byte first. The first piece
// ends after the id, so Extract must leave those three bytes where they are for the rest to join.
TEST_F(LoopbackPair, MessageInTwoPiecesIsTakenOutAfterTheSecond) {
    PeerSends({13, 1, 0});
    ReceiveAll(3);
    EXPECT_TRUE(TakeAllTypes().empty());
    EXPECT_EQ(info_->StartPoint(), 0);
    EXPECT_EQ(info_->ReadBuffer()[0], 13);

    PeerSends({2, 0, 3, 0});
    ReceiveAll(7);
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{13});
}

TEST_F(LoopbackPair, TenStepsInOneReadComeOutOneByOne) {
    PeerSends(std::vector<uint8_t>(10, protocol::RC_MOVE_RIGHT));
    ReceiveAll(10);
    std::vector<uint8_t> types;
    const std::string output = CaptureOutput([&] { types = TakeAllTypes(); });
    EXPECT_EQ(types, std::vector<uint8_t>(10, protocol::RC_MOVE_RIGHT));
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        // The number after RemoteCNT is the message's type byte, so the literal 29 also pins the
        // value of RC_MOVE_RIGHT.
        expected += "GwaSocketInfo::Recv RemoteCNT:29 ReqLength=1\n";
    }
    EXPECT_EQ(output, expected);
    // Once the last message is out, both positions return to 0, which gives the next Receive the
    // whole buffer again.
    EXPECT_EQ(info_->StartPoint(), 0);
    EXPECT_EQ(info_->EndPoint(), 0);
}

TEST_F(LoopbackPair, BadByteAfterTwoMessagesClearsTheBuffer) {
    // One message of 1 byte, one of 3, then 40, which starts no message. The 29 behind it would be
    // a valid step, but it is dropped with the rest, since nothing after a bad byte can be framed
    // reliably.
    PeerSends({protocol::RC_MOVE_UP, protocol::RC_ASK_CHARACTERNAME, 1, 0, 40, 29});
    ReceiveAll(6);
    std::vector<uint8_t> types;
    const std::string output = CaptureOutput([&] { types = TakeAllTypes(); });
    EXPECT_EQ(types, (std::vector<uint8_t>{protocol::RC_MOVE_UP, protocol::RC_ASK_CHARACTERNAME}));
    // The line shows the byte now at the read position: the buffer's first.
    EXPECT_EQ(output,
              "GwaSocketInfo::Recv RemoteCNT:32 ReqLength=1\n"
              "GwaSocketInfo::Recv RemoteCNT:25 ReqLength=3\n"
              "AllClearBuffer GwSi_ReadBuffer[GwSi_wStartPoint]:32\n");
    EXPECT_EQ(info_->EndPoint(), 0);
    // Bad bytes cost the buffered data, not the connection.
    EXPECT_TRUE(info_->IsAlive());
}

TEST_F(LoopbackPair, OrderlyCloseEndsTheConnection) {
    PeerSends({protocol::RC_MOVE_UP});
    // The step must be in the buffer before the peer closes, or the last check would depend on
    // timing.
    ReceiveAll(1);
    peer_.Close();
    for (int attempt = 0; attempt < 200 && info_->IsAlive(); ++attempt) {
        info_->Socket().PollReadable(10);
        info_->Receive();
    }
    EXPECT_FALSE(info_->IsAlive());
    // What arrived before the close is still taken out.
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_MOVE_UP});
}

// On POSIX systems, writing to a connection whose peer is gone raises SIGPIPE by default, which
// would end the whole test program; reaching the last line shows that it did not.
TEST_F(LoopbackPair, SendToAVanishedPeerMarksTheConnectionEndedWithoutASignal) {
    peer_.Close();
    const uint8_t step[1] = {protocol::RC_MOVE_UP};
    uint8_t big[protocol::kMaxMessageLength] = {};
    // The first sends can still succeed, because the peer's reset comes back only after data has
    // reached it. Long and one-byte sends alternate until one fails.
    for (int attempt = 0; attempt < 1000 && info_->IsAlive(); ++attempt) {
        info_->Send(attempt % 2 ? step : big, attempt % 2 ? 1 : sizeof big);
    }
    EXPECT_FALSE(info_->IsAlive());
}

TEST_F(LoopbackPair, BuiltMessagesArriveWhole) {
    platform::Random random;
    world::Character character(5, random);
    character.AddChatLine("hi");
    info_->SendPosition(5, 15, 15);
    info_->SendChat(character, 5, character.GetChatTime());
    info_->SendConfig(5, 9);
    info_->SendAttacking(5, 6);
    const std::vector<uint8_t> expected = {13, 5, 0, 15, 0,   15,  0,  //
                                           19, 2, 5, 0,  'h', 'i',     //
                                           15, 5, 0, 9,                //
                                           17, 5, 0, 6,  0};
    std::vector<uint8_t> received(expected.size());
    size_t got = 0;
    // The four messages arrive as one stream without boundaries, so reads are joined until all 22
    // bytes are there. A count of 0 means the connection closed, and the assertion keeps that from
    // looping forever.
    while (got < received.size() && peer_.PollReadable(2000) == platform::Readiness::Ready) {
        const long count = peer_.Receive(received.data() + got, received.size() - got);
        ASSERT_GT(count, 0);
        got += static_cast<size_t>(count);
    }
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace net
