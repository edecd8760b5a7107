/*
 * Drives one end of a connection with raw bytes from its peer and checks how messages are cut out
 * of the read buffer and how the connection ends. Bytes are received first and taken out as
 * messages in a separate step, so the tests can look at the buffer between the two.
 */
#include "server/net/GwaSocketInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopbackPair.h"

namespace net {
namespace {

TEST_F(LoopbackPair, MessageInTwoPiecesIsTakenOutAfterTheSecond) {
    PeerSends({13, 1, 0});
    ReceiveAll(3);
    // Three of the message's seven bytes are no message yet: they stay at the buffer's front, and
    // the next read must append to them.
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
        expected += "GwaSocketInfo::Recv RemoteCNT:29 ReqLength=1\n";
    }
    EXPECT_EQ(output, expected);
    // Both points return to 0 once the buffer is used up, leaving its full length for the next
    // read.
    EXPECT_EQ(info_->StartPoint(), 0);
    EXPECT_EQ(info_->EndPoint(), 0);
}

TEST_F(LoopbackPair, BadByteAfterTwoMessagesClearsTheBuffer) {
    // 32 is one byte long and 25 takes three (25, 1, 0), so 40 is the bad byte; the 29 behind it,
    // a valid step by itself, is dropped too.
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
    EXPECT_TRUE(info_->IsAlive());
}

TEST_F(LoopbackPair, OrderlyCloseEndsTheConnection) {
    PeerSends({protocol::RC_MOVE_UP});
    ReceiveAll(1);
    peer_.Close();
    // The close may arrive after the first poll, so this retries, for about two seconds at most.
    for (int attempt = 0; attempt < 200 && info_->IsAlive(); ++attempt) {
        info_->Socket().PollReadable(10);
        info_->Receive();
    }
    EXPECT_FALSE(info_->IsAlive());
    // What arrived before the close is still taken out.
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_MOVE_UP});
}

TEST_F(LoopbackPair, SendToAVanishedPeerMarksTheConnectionEndedWithoutASignal) {
    peer_.Close();
    const uint8_t step[1] = {protocol::RC_MOVE_UP};
    uint8_t big[protocol::kMaxMessageLength] = {};
    // The first sends after the peer's close can still succeed, so one failing send cannot be
    // expected at once.
    for (int attempt = 0; attempt < 1000 && info_->IsAlive(); ++attempt) {
        info_->Send(attempt % 2 ? step : big, attempt % 2 ? 1 : sizeof big);
    }
    EXPECT_FALSE(info_->IsAlive());
}

}  // namespace
}  // namespace net
