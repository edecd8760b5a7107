/*
 * Exercises the platform's TCP wrapper over real loopback sockets. The tests follow a connection
 * through its life: bytes sent both ways and an orderly end, then a listener with a named peer and
 * refused connects, and finally a reset. Each builds its own sockets, and ASSERT stops a test
 * wherever the later steps would need the failed one. Waits are bounded, so a missing event fails
 * a check instead of hanging the run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Tcp.h"
#include "platform/Thread.h"

namespace {

using platform::ConnectOutcome;
using platform::Readiness;
using platform::TcpSocket;

TEST(Tcp, PairCarriesBytesBothWaysAndReportsTheEnd) {
    TcpSocket first;
    TcpSocket second;
    ASSERT_TRUE(platform::ConnectedPair(first, second));
    // Nothing has been sent yet, so a poll with no wait must come back at once with NotReady.
    EXPECT_EQ(first.PollReadable(0), Readiness::NotReady);
    ASSERT_EQ(first.Send("hello", 5), 5);
    ASSERT_EQ(second.PollReadable(2000), Readiness::Ready);
    char buffer[16] = {};
    ASSERT_EQ(second.Receive(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_EQ(second.Send("ok", 2), 2);
    ASSERT_EQ(first.PollReadable(2000), Readiness::Ready);
    EXPECT_EQ(first.Receive(buffer, sizeof buffer), 2);

    // A closed peer reads as readable, then as the end of the stream.
    second.Close();
    EXPECT_EQ(first.PollReadable(2000), Readiness::Ready);
    EXPECT_EQ(first.Receive(buffer, sizeof buffer), 0);
}

TEST(Tcp, ConnectsToAListenerNamesThePeerAndIsRefusedWithoutOne) {
    platform::TcpListener listener;
    // Port 0 lets the system pick a free port, which is why it is read back before connecting.
    ASSERT_TRUE(listener.Listen(0, 4));
    const uint16_t port = listener.Port();
    ASSERT_NE(port, 0);
    TcpSocket client;
    ASSERT_EQ(platform::ConnectTcp("localhost", port, 5000, client), ConnectOutcome::Connected);
    ASSERT_EQ(listener.PollAcceptable(2000), Readiness::Ready);
    TcpSocket served = listener.Accept();
    ASSERT_TRUE(served.IsValid());
    // Each end names the other: loopback, at the listener's port one way.
    platform::IpAddress address;
    uint16_t peerPort = 0;
    ASSERT_TRUE(client.Peer(address, peerPort));
    EXPECT_EQ(address, platform::IpAddress::FromV4(0x7F000001));
    EXPECT_EQ(peerPort, port);
    ASSERT_TRUE(served.Peer(address, peerPort));
    EXPECT_EQ(address, platform::IpAddress::FromV4(0x7F000001));
    // The served end sees the client's own port, chosen by the system, so only its being set and
    // differing from the listener's can be checked.
    EXPECT_NE(peerPort, 0);
    EXPECT_NE(peerPort, port);
    client.WatchPeer(1000, 4000);
    EXPECT_EQ(client.Send("x", 1), 1);
    listener.Close();
    served.Close();

    TcpSocket refused;
    // The same port now has no listener, so the connect must fail and leave the socket invalid.
    // The name below fails earlier, in the lookup, since the .invalid domain is reserved never to
    // resolve.
    EXPECT_EQ(platform::ConnectTcp("127.0.0.1", port, 5000, refused), ConnectOutcome::Failed);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(platform::ConnectTcp("no-such-host.invalid", port, 5000, refused),
              ConnectOutcome::Failed);
}

TEST(Tcp, AResetPeerIsReported) {
    TcpSocket first;
    TcpSocket second;
    ASSERT_TRUE(platform::ConnectedPair(first, second));
    // Unread bytes at the close make the system reset the connection.
    ASSERT_EQ(first.Send("unread", 6), 6);
    platform::SleepMs(100);
    second.Close();
    char buffer[16];
    long result = 0;
    // The first sends after the close may still succeed, because the reset has to be noticed
    // first. The loop tries for up to 20 x 50 ms, about one second, and ends at the first negative
    // result.
    for (int i = 0; i < 20 && result >= 0; ++i) {
        result = first.Send("more", 4);
        platform::SleepMs(50);
    }
    EXPECT_LT(result, 0);
    EXPECT_EQ(first.LastFailure(), platform::TcpFailure::Reset);
    EXPECT_LT(first.Receive(buffer, sizeof buffer), 1);
}

}  // namespace
