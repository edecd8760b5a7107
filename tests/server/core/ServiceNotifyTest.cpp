// The server tells its service manager how it does, over the datagram
// socket $NOTIFY_SOCKET names: ready once it listens, a watchdog ping from
// every cycle of its accept thread, and stopping at the stop. Here the test
// is the service manager: it makes the socket and reads what comes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "server/core/AcceptThread.h"
#include "server/core/Listener.h"
#include "tests/support/ServerProcess.h"

namespace core {
namespace {

using Clock = std::chrono::steady_clock;

// The manager's end: a datagram socket bound to a path of its own.
class NotifySocket {
  public:
    NotifySocket() {
        path_ = (std::filesystem::temp_directory_path() /
                 ("gwa-notify-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        std::filesystem::remove(path_);
        descriptor_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = descriptor_ >= 0 && bind(descriptor_, reinterpret_cast<const sockaddr*>(&address),
                                          sizeof address) == 0;
        const timeval wait{0, 100 * 1000};
        setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~NotifySocket() {
        close(descriptor_);
        std::filesystem::remove(path_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool Bound() const { return bound_; }
    const std::string& Path() const { return path_; }

    // The next message within timeoutMs; empty when none came.
    std::string Next(uint32_t timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            char bytes[512];
            const ssize_t count = recv(descriptor_, bytes, sizeof bytes, 0);
            if (count > 0) {
                return std::string(bytes, static_cast<size_t>(count));
            }
        } while (Clock::now() < deadline);
        return "";
    }
    // How many of the messages within ms are `text`.
    int Count(const std::string& text, uint32_t ms) {
        int count = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            count += Next(50) == text ? 1 : 0;
        }
        return count;
    }

  private:
    std::string path_;
    int descriptor_ = -1;
    bool bound_ = false;
};

TEST(ServiceNotify, TheServerIsReadyWhenItListensPingsAndSaysWhenItStops) {
    NotifySocket manager;
    ASSERT_TRUE(manager.Bound());
    e2e::ServerProcess server;
    e2e::Launch launch;
    launch.host = {"/usr/bin/env", "NOTIFY_SOCKET=" + manager.Path()};
    ASSERT_TRUE(server.Start(launch));
    // The accept thread's first ping may come before the word that it runs.
    std::string first;
    while ((first = manager.Next(5000)) == "WATCHDOG=1") {
    }
    EXPECT_EQ(first, "READY=1");
    platform::TcpSocket player;
    EXPECT_EQ(platform::ConnectTcp("127.0.0.1", server.Port(), 2000, player),
              platform::ConnectOutcome::Connected)
        << "ready before it took players in";
    // A ping each accept cycle of 300 ms.
    EXPECT_GE(manager.Count("WATCHDOG=1", 1500), 3);
    ASSERT_TRUE(server.Type("0\n"));
    std::string message;
    while (!(message = manager.Next(5000)).empty() && message == "WATCHDOG=1") {
    }
    EXPECT_EQ(message, "STOPPING=1");
    int exitCode = -1;
    EXPECT_TRUE(server.WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0);
}

// The accept thread held, as a deadlock would hold it (here by the client
// list's lock, which each of its cycles takes): the pings stop while it is
// held and come again once it goes on.
TEST(ServiceNotify, TheWatchdogPingsStopWhileTheAcceptThreadIsHeld) {
    NotifySocket manager;
    ASSERT_TRUE(manager.Bound());
    ASSERT_EQ(setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1), 0);
    Listener listener;
    ASSERT_TRUE(listener.Listen(0, 5));
    platform::Thread thread;
    ASSERT_TRUE(AcceptThread::Start(listener, {}, thread));
    platform::TcpSocket player;
    ASSERT_EQ(platform::ConnectTcp("127.0.0.1", listener.Socket().Port(), 2000, player),
              platform::ConnectOutcome::Connected);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (listener.Clients().Count() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(listener.Clients().Count(), 1);
    EXPECT_GE(manager.Count("WATCHDOG=1", 1000), 2);

    std::thread holder([&] {
        listener.Clients().ForEach(
            [](Client&) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); });
    });
    // What the cycle in progress sent; then nothing while it is held.
    manager.Count("WATCHDOG=1", 500);
    EXPECT_EQ(manager.Count("WATCHDOG=1", 1500), 0) << "pings while the accept thread was held";
    holder.join();
    EXPECT_GE(manager.Count("WATCHDOG=1", 1000), 2);

    listener.Stop();
    thread.Wait();
    unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace core
