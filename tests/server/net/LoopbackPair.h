#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConsoleCapture.h"
#include "platform/Tcp.h"
#include "protocol/Messages.h"
#include "server/net/GwaSocketInfo.h"

namespace net {

// A connected loopback pair: the server's end wrapped in GwaSocketInfo, the
// peer's end a plain socket the test writes to and reads from.
class LoopbackPair : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::TcpListener listener;
        ASSERT_TRUE(listener.Listen(0, 5));
        ASSERT_EQ(platform::ConnectTcp("127.0.0.1", listener.Port(), 2000, peer_),
                  platform::ConnectOutcome::Connected);
        ASSERT_EQ(listener.PollAcceptable(2000), platform::Readiness::Ready);
        info_ = std::make_unique<GwaSocketInfo>(listener.Accept());
    }

    void PeerSends(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(peer_.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }

    // What the server's end sent, up to count bytes; fewer when nothing more
    // came within two seconds.
    std::vector<uint8_t> PeerReceives(size_t count) {
        std::vector<uint8_t> received(count);
        size_t got = 0;
        while (got < count && peer_.PollReadable(2000) == platform::Readiness::Ready) {
            const long n = peer_.Receive(received.data() + got, count - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        received.resize(got);
        return received;
    }

    // Receives until the bytes sent so far have all arrived.
    void ReceiveAll(uint16_t expectedEnd) {
        for (int attempt = 0; attempt < 200 && info_->EndPoint() < expectedEnd; ++attempt) {
            info_->Socket().PollReadable(10);
            info_->Receive();
        }
        ASSERT_EQ(info_->EndPoint(), expectedEnd);
    }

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

}  // namespace net
