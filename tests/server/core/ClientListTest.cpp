#include "server/core/ClientList.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ConsoleCapture.h"
#include "platform/Tcp.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/core/Client.h"
#include "server/world/Character.h"
#include "server/world/WorldBlock.h"

namespace core {
namespace {

// Holds the block locks around a position on a thread of its own (so that
// the test's thread keeps the lock order) until Release.
class AreaHolder {
  public:
    AreaHolder(uint16_t x, uint16_t y) {
        auto isHeld = held_.get_future();
        holder_ = std::thread([this, x, y] {
            world::LockArea(x, y);
            held_.set_value();
            release_.get_future().wait();
            world::UnlockArea(x, y);
        });
        isHeld.wait();
    }
    ~AreaHolder() { Release(); }
    void Release() {
        if (holder_.joinable()) {
            release_.set_value();
            holder_.join();
        }
    }

  private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread holder_;
};

// A client thread that cannot get on with its work when the stop comes:
// the block locks of the start block are held, so the thread waits in its
// entry into the world.
TEST(ClientList, AThreadLateForTheStopIsReportedAndEndsOnItsOwn) {
    ASSERT_TRUE(protocol::InitKeys());  // the thread draws its challenge
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 1));
    platform::TcpSocket peer;
    ASSERT_EQ(platform::ConnectTcp("127.0.0.1", listener.Port(), 2000, peer),
              platform::ConnectOutcome::Connected);
    ASSERT_EQ(listener.PollAcceptable(2000), platform::Readiness::Ready);

    world::CharacterFactory characters;
    ClientList list;
    AreaHolder startBlock(15, 15);  // released before the list goes
    auto client = std::make_unique<Client>(characters.Create(), listener.Accept());
    auto thread = std::make_unique<platform::Thread>();
    ASSERT_TRUE(client->Start(*thread));
    platform::Thread* const late = thread.get();
    list.Add(std::move(client), std::move(thread));
    // The key challenge, answered at once as a guest: the login ends, and
    // the thread sends the record and goes on to the world's locks.
    uint8_t challenge[protocol::kMaxMessageLength];
    ASSERT_EQ(peer.PollReadable(2000), platform::Readiness::Ready);
    ASSERT_EQ(peer.Receive(challenge, protocol::FixedLength<protocol::RC_KEY_CHALLENGE>()),
              static_cast<long>(protocol::FixedLength<protocol::RC_KEY_CHALLENGE>()));
    protocol::KeyProofMessage guest{};
    guest.mode = protocol::kProofGuest;
    uint8_t proof[protocol::kMaxMessageLength];
    const size_t proofLength = protocol::WriteKeyProof(proof, guest);
    ASSERT_EQ(peer.Send(proof, proofLength), static_cast<long>(proofLength));
    uint8_t record[protocol::kRecordLength + 1];
    ASSERT_EQ(peer.PollReadable(2000), platform::Readiness::Ready);
    EXPECT_EQ(peer.Receive(record, sizeof record), static_cast<long>(protocol::kRecordLength));

    std::string stopped;
    {
        platform::ConsoleCapture console;
        list.StopAll();
        stopped = console.Take();
    }
    EXPECT_EQ(stopped, "TerminateThread ThreadID:" + std::to_string(late->Id()));
    // The connection is shut down at once: the peer reads the end of the
    // stream.
    ASSERT_EQ(peer.PollReadable(2000), platform::Readiness::Ready);
    EXPECT_EQ(peer.Receive(record, sizeof record), 0);
    EXPECT_EQ(late->ExitCode(), platform::Thread::kStillActive);

    startBlock.Release();
    ASSERT_TRUE(late->WaitFor(2000));
    EXPECT_EQ(late->ExitCode(), Client::kForcedExitCode);
    std::vector<uint16_t> deleted;
    std::string reaped;
    {
        platform::ConsoleCapture console;
        list.Reap([&](Client& gone) { deleted.push_back(gone.GetID()); });
        reaped = console.Take();
    }
    EXPECT_NE(reaped.find("DeleteClient Pointer="), std::string::npos);
    EXPECT_EQ(deleted, std::vector<uint16_t>{1});
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace core
