/*
 * Runs ServerConnection against real loopback sockets, from parsing the address text to telling a
 * lost link from a quiet one. In the fixture tests, bytes written on server_ are pulled into the
 * connection's buffer by Receive and taken out again, message by message, by NextMessage. Since
 * TCP may deliver one write in pieces, a test first waits until the end offset has the expected
 * value and then takes messages. The start and end offsets are checked as well, because they show
 * whether leftovers were moved to the front or the buffer was emptied.
 */
#include "client/app/ServerConnection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/Messages.h"

namespace client {

namespace {

// A "connection" file of the test's own, removed when the test ends.
class ConnectionFile {
  public:
    // The process id keeps test processes that run in the same directory apart. Two objects alive
    // at once in one process would share one path, so a test holds one at a time.
    explicit ConnectionFile(const std::string& text)
        : path_("connection_test_" + std::to_string(getpid())) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a connection reads the path.
        std::ofstream(path_) << text;
    }
    ~ConnectionFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string LoopbackAddress(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port) + "\n";
}

// The client's connection to a loopback listener of the test's own, and the
// listener's end of it, which plays the server.
class Connected : public ::testing::Test {
  protected:
    // Port 0 lets the system pick a free port, which Port() then reports. One thread can play both
    // sides because the system completes the handshake in the listener's backlog before Accept is
    // called. The connection file is a local and is gone when SetUp returns, so a test that
    // connects again needs a file of its own.
    void SetUp() override {
        ASSERT_TRUE(listener_.Listen(0, 5));
        ConnectionFile file(LoopbackAddress(listener_.Port()));
        connection_ = std::make_unique<ServerConnection>(file.Path(), 0);
        ASSERT_EQ(connection_->ConnectResult(), ServerConnection::ConnectOk);
        ASSERT_EQ(listener_.PollAcceptable(2000), platform::Readiness::Ready);
        server_ = listener_.Accept();
        ASSERT_TRUE(server_.IsValid());
    }

    // A failed ASSERT here leaves just this helper, not the test that called it.
    void ServerSends(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(server_.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }

    // Receives, one read per round as a frame does, until the end offset
    // reaches expectedEnd.
    void ReceiveUntil(uint16_t expectedEnd) {
        // An offset in the buffer is awaited, not a count of new bytes: with 3 bytes left over and
        // 4 more sent, expectedEnd is 7. Rounds without success sleep 5 ms, so 400 of them wait
        // about 2 seconds before the check below fails. Running past expectedEnd fails too.
        for (int round = 0; round < 400 && connection_->EndPoint() < expectedEnd; ++round) {
            if (!connection_->Receive()) {
                usleep(5000);
            }
        }
        ASSERT_EQ(connection_->EndPoint(), expectedEnd);
    }

    // The last call, the one that returns false, matters as well: it moves an unfinished message
    // to the front or sets both offsets back to 0.
    std::vector<uint8_t> TakeAllTypes() {
        std::vector<uint8_t> types;
        uint8_t message[protocol::kMaxMessageLength];
        uint8_t type = 0;
        while (connection_->NextMessage(message, type)) {
            types.push_back(type);
        }
        return types;
    }

    platform::TcpListener listener_;
    platform::TcpSocket server_;
    std::unique_ptr<ServerConnection> connection_;
};

// Four bytes come before the text, so Chat(5) is 9 bytes long and Chat(61) is 65.
std::vector<uint8_t> Chat(uint8_t textLength) {
    std::vector<uint8_t> message{protocol::RC_CHATDATA, textLength, 1, 0};
    message.resize(message.size() + textLength, 'a');
    return message;
}

TEST(ServerAddress, FirstWordGivesHostAndPort) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        uint16_t port;
    };
    // Without a port the result is 18070. A port that is empty, 0, above 65535 or followed by
    // letters refuses the whole address; "host:12ab" does not become port 12. After a refusal host
    // and port are not looked at.
    const Case cases[] = {
        {"localhost", true, "localhost", 18070},
        {"  game.example.org  other words\n", true, "game.example.org", 18070},
        {"127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"", false, "", 0},
        {" \n\t", false, "", 0},
        {"host:", false, "", 0},
        {":4000", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12ab", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(ServerConnection::ParseServerAddress(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(ServerAddress, LongWordIsCutTo255Characters) {
    std::string host;
    uint16_t port = 0;
    ASSERT_TRUE(ServerConnection::ParseServerAddress(std::string(300, 'h'), host, port));
    EXPECT_EQ(host, std::string(255, 'h'));
}

// Closing the listener leaves a port on which nobody listens, so the system refuses the attempt at
// once. That has to come out as ConnectFailed, distinct from the ConnectTimedOut of an unanswered
// host.
TEST(Connecting, FailsWithoutFileOrListener) {
    ServerConnection missingFile("no_such_connection_file", 0);
    EXPECT_EQ(missingFile.ConnectResult(), ServerConnection::ConnectFailed);

    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 5));
    const uint16_t port = listener.Port();
    listener.Close();
    ConnectionFile file(LoopbackAddress(port));
    ServerConnection refused(file.Path(), 0);
    EXPECT_EQ(refused.ConnectResult(), ServerConnection::ConnectFailed);
}

// A listener that never accepts, with its backlog filled, lets further
// connection attempts go unanswered: the attempt must give up after 5000 ms.
TEST(Connecting, UnansweredHostTimesOutAfterFiveSeconds) {
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 0));
    ConnectionFile file(LoopbackAddress(listener.Port()));
    std::vector<platform::TcpSocket> fillers;
    // The first filler that fails to connect within 300 ms shows that the queue is full. Those
    // that did connect stay open in the vector until the test ends.
    for (int i = 0; i < 8; ++i) {
        platform::TcpSocket filler;
        if (platform::ConnectTcp("127.0.0.1", listener.Port(), 300, filler) !=
            platform::ConnectOutcome::Connected) {
            break;
        }
        fillers.push_back(std::move(filler));
    }
    // The constructor itself connects and blocks meanwhile, so timing it measures the connect
    // limit. The steady clock is not disturbed when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    ServerConnection connection(file.Path(), 0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    EXPECT_EQ(connection.ConnectResult(), ServerConnection::ConnectTimedOut);
    EXPECT_GE(elapsed, 4900);
    EXPECT_LE(elapsed, 6500);
}

TEST_F(Connected, SplitMessageWaitsForItsLastByteAtTheFront) {
    // A whole RC_CONFIG, then the first three bytes of an RC_POSITION.
    ServerSends({protocol::RC_CONFIG, 2, 0, 1, protocol::RC_POSITION, 2, 0});
    ReceiveUntil(7);
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_CONFIG});
    // The unfinished message was moved to offset 0.
    EXPECT_EQ(connection_->StartPoint(), 0);
    EXPECT_EQ(connection_->EndPoint(), 3);
    EXPECT_EQ(connection_->ReadBuffer()[0], protocol::RC_POSITION);

    // The missing four bytes go in behind the three that were moved, so the end is 7 again;
    // without the move it would have been 11.
    ServerSends({15, 0, 15, 0});
    ReceiveUntil(7);
    uint8_t message[protocol::kMaxMessageLength];
    uint8_t type = 0;
    ASSERT_TRUE(connection_->NextMessage(message, type));
    EXPECT_EQ(type, protocol::RC_POSITION);
    EXPECT_EQ(std::vector<uint8_t>(message, message + 7),
              (std::vector<uint8_t>{protocol::RC_POSITION, 2, 0, 15, 0, 15, 0}));
    // Drained: both offsets go back to 0, so the next read starts at the front.
    EXPECT_FALSE(connection_->NextMessage(message, type));
    EXPECT_EQ(connection_->StartPoint(), 0);
    EXPECT_EQ(connection_->EndPoint(), 0);
}

// The length of a chat stands in its second byte, so with the type alone the size is not yet known
// and the message must wait. The byte stays at offset 0, and the other 8 bring the end to 9.
TEST_F(Connected, TextMessageWithOnlyItsTypeByteIsIncomplete) {
    ServerSends({protocol::RC_CHATDATA});
    ReceiveUntil(1);
    EXPECT_TRUE(TakeAllTypes().empty());
    const std::vector<uint8_t> chat = Chat(5);
    ServerSends(std::vector<uint8_t>(chat.begin() + 1, chat.end()));
    ReceiveUntil(static_cast<uint16_t>(chat.size()));
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_CHATDATA});
}

// The buffer holds 65 + 66 + 1 = 132 bytes. The first call takes the good chat and leaves the
// start at 65. The second refuses the long one and overwrites its type byte with 0xFF, leaving the
// start where it is; the third empties the buffer.
TEST_F(Connected, ChatOf61BytesPassesAnd62EmptiesTheBuffer) {
    std::vector<uint8_t> bytes = Chat(61);
    const std::vector<uint8_t> tooLong = Chat(62);
    bytes.insert(bytes.end(), tooLong.begin(), tooLong.end());
    bytes.push_back(protocol::RC_CONFIG);  // behind the refused message: lost too
    ServerSends(bytes);
    ReceiveUntil(static_cast<uint16_t>(bytes.size()));

    uint8_t message[protocol::kMaxMessageLength];
    uint8_t type = 0;
    ASSERT_TRUE(connection_->NextMessage(message, type));
    EXPECT_EQ(type, protocol::RC_CHATDATA);
    EXPECT_FALSE(connection_->NextMessage(message, type));
    EXPECT_EQ(connection_->StartPoint(), 65);
    EXPECT_EQ(connection_->ReadBuffer()[65], 0xFF);
    EXPECT_FALSE(connection_->NextMessage(message, type));
    EXPECT_EQ(connection_->StartPoint(), 0);
    EXPECT_EQ(connection_->EndPoint(), 0);
}

TEST_F(Connected, BadFirstByteEmptiesTheBufferInOneCall) {
    uint16_t expectedEnd = 0;
    // The two values lie just outside the valid types, one below and one above. Each round begins
    // with an empty buffer, so the end is 3 both times; the two valid moves behind the bad byte
    // are lost with it.
    for (uint8_t bad : {uint8_t{0}, uint8_t{protocol::kLastMessageType + 1}}) {
        ServerSends({bad, protocol::RC_MOVE_UP, protocol::RC_MOVE_UP});
        expectedEnd = 3;
        ReceiveUntil(expectedEnd);
        uint8_t message[protocol::kMaxMessageLength];
        uint8_t type = 0;
        EXPECT_FALSE(connection_->NextMessage(message, type)) << int(bad);
        EXPECT_EQ(connection_->StartPoint(), 0);
        EXPECT_EQ(connection_->EndPoint(), 0);
    }
}

TEST_F(Connected, FullBufferReadsNothingMoreUntilDrained) {
    // RC_MOVE_UP is a message of one byte, so the number of messages taken equals the number of
    // bytes received.
    ServerSends(std::vector<uint8_t>(protocol::kReceiveBufferSize + 10, protocol::RC_MOVE_UP));
    ReceiveUntil(protocol::kReceiveBufferSize);
    // More bytes wait on the socket, but there is no room: a read of 0 bytes.
    EXPECT_TRUE(connection_->Receive());
    EXPECT_EQ(connection_->EndPoint(), protocol::kReceiveBufferSize);
    EXPECT_FALSE(connection_->IsConnectionLost()) << "a full buffer is not the end of the stream";
    EXPECT_EQ(TakeAllTypes().size(), protocol::kReceiveBufferSize);
    // Draining set the offsets back to 0, so the ten bytes that had waited on the socket end at
    // offset 10.
    ReceiveUntil(10);
    EXPECT_EQ(TakeAllTypes().size(), 10u);
}

TEST_F(Connected, OrderlyCloseKeepsTheSocketOkAndIsALostConnection) {
    ServerSends({protocol::RC_CONFIG, 2, 0, 1});
    server_.ShutdownBoth();
    server_.Close();
    ReceiveUntil(4);
    // At the end of the stream Receive keeps returning true and adds nothing, so its result alone
    // does not reveal the close; IsConnectionLost does.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(connection_->Receive());
        EXPECT_EQ(connection_->EndPoint(), 4);
    }
    EXPECT_TRUE(connection_->IsSocketOk());
    EXPECT_TRUE(connection_->IsConnectionLost());
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_CONFIG});
}

TEST_F(Connected, ResetConnectionIsLostWithItsBytesStillToTake) {
    EXPECT_FALSE(connection_->IsConnectionLost());
    ServerSends({protocol::RC_CONFIG, 2, 0, 1});
    ReceiveUntil(4);
    EXPECT_FALSE(connection_->IsConnectionLost());
    // Closing with the client's step still unread makes the system reset
    // the connection instead of ending it in order.
    const uint8_t step[] = {protocol::RC_MOVE_RIGHT};
    connection_->Send(step, 1);
    // The step must have reached the server's socket before Close, or there would be nothing
    // unread to cause the reset.
    ASSERT_EQ(server_.PollReadable(2000), platform::Readiness::Ready);
    server_.Close();
    // The reset arrives some time after Close, so reading goes on until the socket reports it.
    for (int round = 0; round < 400 && connection_->IsSocketOk(); ++round) {
        connection_->Receive();
        usleep(5000);
    }
    EXPECT_FALSE(connection_->IsSocketOk());
    EXPECT_TRUE(connection_->IsConnectionLost());
    EXPECT_EQ(TakeAllTypes(), std::vector<uint8_t>{protocol::RC_CONFIG});
}

TEST_F(Connected, SendWritesTheWholeMessageAndClosingEndsTheStream) {
    const uint8_t step[] = {protocol::RC_MOVE_RIGHT};
    const std::vector<uint8_t> chat = Chat(61);
    EXPECT_TRUE(connection_->Send(step, 1));
    EXPECT_TRUE(connection_->Send(chat.data(), static_cast<uint16_t>(chat.size())));
    // Destroying the connection closes its socket, which the server sees as a read of 0 bytes once
    // everything sent has been read.
    connection_.reset();

    std::vector<uint8_t> received;
    uint8_t chunk[256];
    // The two messages may arrive joined or in pieces, so the reads are collected and the 1 + 65
    // bytes compared as a whole.
    while (server_.PollReadable(2000) == platform::Readiness::Ready) {
        const long count = server_.Receive(chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), chunk, chunk + count);
    }
    std::vector<uint8_t> expected{protocol::RC_MOVE_RIGHT};
    expected.insert(expected.end(), chat.begin(), chat.end());
    EXPECT_EQ(received, expected);
}

}  // namespace

}  // namespace client
