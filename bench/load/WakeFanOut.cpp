/*
 * Measures how long a step takes to reach the other players when each player has a thread of its
 * own. The driver writes a time stamp to a player's socket; that player's thread stores it in its
 * slot of stamps_ and raises the others' signals, and each of them sends the changed slots back to
 * the driver, which subtracts the stamp from the arrival time. MeasureWakeFanOut builds the
 * sockets first, then starts the threads, drives them, stops them and joins them before it reads
 * their usage.
 */
#include "bench/load/WakeFanOut.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/Cpus.h"
#include "bench/load/Loopback.h"
#include "bench/load/MonotonicClock.h"
#include "platform/Tcp.h"
#include "platform/WakeSignal.h"

namespace load {
namespace {

// One delivery on the wire: whose step, and when the driver sent it.
struct News {
    // Holds any player index up to 65535.
    uint16_t player;
    // Packed, this sits at offset 2 and a News takes 10 bytes instead of 16. Drive cuts the byte
    // stream by that size.
    int64_t stampNs;
} __attribute__((packed));

// A connected loopback TCP pair with TCP_NODELAY on both ends, as the server
// and a player have.
bool LoopbackPair(int& serverEnd, int& playerEnd) {
    sockaddr_in address;
    const int listener = load::ListenOnLoopback(address);
    if (listener < 0) {
        return false;
    }
    playerEnd = load::ConnectToLoopback(ntohs(address.sin_port), false);
    // One thread can connect first and accept afterwards, because the kernel completes the
    // connection in the listener's queue.
    serverEnd = playerEnd >= 0 ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    load::SetNoDelay(serverEnd);
    load::SetNoDelay(playerEnd);
    return serverEnd >= 0;
}

struct Player {
    Player() = default;
    // A copy would close the same playerEnd twice.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() {
        if (playerEnd >= 0) {
            close(playerEnd);
        }
    }

    platform::TcpSocket socket;
    platform::WakeSignal signal;
    int playerEnd = -1;
    // The bytes of a stamp that a read cut short.
    uint8_t partial[sizeof(int64_t)] = {};
    // Between 0 and 7: eight bytes would make a whole stamp.
    size_t partialLength = 0;
    // The thread's own use over its life, written as it ends.
    int64_t cpuNs = 0;
    int64_t contextSwitches = 0;
};

class Crowd {
  public:
    // The atomics can be neither copied nor moved, so stamps_ gets its full size here and never
    // grows.
    explicit Crowd(int players) : players_(players), stamps_(players) {
        for (int i = 0; i < players; ++i) {
            auto player = std::make_unique<Player>();
            int serverEnd = -1;
            if (!LoopbackPair(serverEnd, player->playerEnd)) {
                std::fprintf(stderr, "wake_fanout: no loopback pair\n");
                std::exit(1);
            }
            player->socket = platform::TcpSocket(serverEnd);
            members_.push_back(std::move(player));
        }
    }

    // The body of one player's thread. Each round waits, takes in the player's own steps, and
    // then, once the tick has passed, sends what the others did.
    void Serve(int me, const std::vector<int>& cpus, int tickMs) {
        load::PinCallerTo(cpus);
        Player& self = *members_[me];
        // The last stamp sent on for each player; a slot still at 0 has had no step and counts as
        // no news.
        std::vector<int64_t> seen(players_, 0);
        std::vector<News> out;
        const int64_t tickNs = int64_t{tickMs} * 1'000'000;
        int64_t lastLookNs = 0;
        while (running_.load(std::memory_order_relaxed)) {
            // The rest of the tick: the socket alone; then socket or signal.
            bool readable = false;
            const int64_t sinceLook = NowNs() - lastLookNs;
            // Never true with a tick of 0, so every round then waits for socket and signal
            // together.
            if (sinceLook < tickNs) {
                // Rounded up to whole milliseconds: with a tick of 50 ms and 20.3 ms gone, 29.7 ms
                // are left and the wait is 30. Rounded down, it would end before the tick does.
                const auto restMs =
                    static_cast<uint32_t>((tickNs - sinceLook + 999'999) / 1'000'000);
                readable = self.socket.PollReadable(restMs) == platform::Readiness::Ready;
            }
            // Stop raises no signal, so the limit on this wait is what brings a quiet thread back
            // to the check of running_.
            if (!readable) {
                readable =
                    platform::WaitForSocketOrSignal(self.socket, self.signal, 100).socketReadable;
            }
            if (readable && self.socket.PollReadable(0) == platform::Readiness::Ready) {
                uint8_t bytes[512];
                std::memcpy(bytes, self.partial, self.partialLength);
                const long count = self.socket.Receive(bytes + self.partialLength,
                                                       sizeof bytes - self.partialLength);
                // A failed read counts as no bytes and leaves the kept ones as they were.
                const size_t total = self.partialLength + static_cast<size_t>(std::max(0L, count));
                // Only whole stamps are used: 3 bytes kept and 10 received make 13, of which 8 are
                // a stamp and 5 are kept for the next read.
                const size_t whole = total / sizeof(int64_t) * sizeof(int64_t);
                self.partialLength = total - whole;
                std::memcpy(self.partial, bytes + whole, self.partialLength);
                if (whole > 0) {
                    int64_t stamp;
                    // Of several stamps read at once only the last is stored; the earlier ones are
                    // never delivered to the others.
                    std::memcpy(&stamp, bytes + whole - sizeof stamp, sizeof stamp);
                    // Stored before the signals are raised, so that a thread woken by one finds
                    // the new stamp.
                    stamps_[me].store(stamp);
                    for (int i = 0; i < players_; ++i) {
                        if (i != me) {
                            members_[i]->signal.Raise();
                        }
                    }
                }
            }
            // A step read during the tick has been passed on above, but the others' news wait. The
            // signal is left raised, so the wait after the tick returns at once.
            if (NowNs() - lastLookNs < tickNs) {
                continue;
            }
            // Lowered before the slots are read: a stamp stored during the scan raises it again
            // and is found in the next round. Lowered afterwards, that wake-up could be lost.
            self.signal.Lower();
            lastLookNs = NowNs();
            out.clear();
            for (int i = 0; i < players_; ++i) {
                const int64_t stamp = stamps_[i].load(std::memory_order_relaxed);
                if (i != me && stamp != seen[i]) {
                    seen[i] = stamp;
                    out.push_back({static_cast<uint16_t>(i), stamp});
                }
            }
            if (!out.empty()) {
                self.socket.Send(out.data(), out.size() * sizeof(News));
            }
        }
        rusage usage{};
        // Counts the calling thread alone, so each thread has to take its own figures before it
        // ends.
        getrusage(RUSAGE_THREAD, &usage);
        self.cpuNs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000'000LL +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
        self.contextSwitches = usage.ru_nvcsw + usage.ru_nivcsw;
    }

    // Steps every player every 250 ms at a random phase, and reads every
    // delivery, for `seconds`.
    load::Histogram Drive(int seconds) {
        const int events = epoll_create1(0);
        for (int i = 0; i < players_; ++i) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u32 = static_cast<uint32_t>(i);
            epoll_ctl(events, EPOLL_CTL_ADD, members_[i]->playerEnd, &e);
        }
        constexpr int64_t kPeriodNs = 250'000'000;
        // The fixed seed gives the players the same phases in every run.
        std::mt19937_64 random(1);
        std::vector<int64_t> due(players_);
        const int64_t start = NowNs();
        for (int64_t& at : due) {
            at = start + static_cast<int64_t>(random() % kPeriodNs);
        }
        // The first second only warms up.
        const int64_t measureFrom = start + 1'000'000'000;
        // The extra second is the warm-up: 20 seconds asked for make a run of 21.
        const int64_t end = start + (seconds + 1) * 1'000'000'000LL;
        load::Histogram latency;
        std::vector<uint8_t> buffer(1 << 16);
        std::vector<std::vector<uint8_t>> pending(players_);
        while (NowNs() < end) {
            const int64_t now = NowNs();
            int64_t next = end;
            for (int i = 0; i < players_; ++i) {
                if (due[i] <= now) {
                    // Taken right before the send, so a step that the driver sends late does not
                    // add its lateness to the latency.
                    const int64_t stamp = NowNs();
                    if (send(members_[i]->playerEnd, &stamp, sizeof stamp, 0) < 0) {
                        std::perror("send");
                    }
                    // Counted from the due time and not from now, which keeps each player's phase
                    // when the driver falls behind.
                    due[i] += kPeriodNs;
                }
                next = std::min(next, due[i]);
            }
            epoll_event ready[256];
            // Rounded down: with 2.7 ms left it waits 2, then polls without waiting until the step
            // is due, so that the wait does not make steps late.
            const int waitMs = static_cast<int>(std::max<int64_t>(0, (next - NowNs()) / 1'000'000));
            const int count = epoll_wait(events, ready, 256, waitMs);
            for (int r = 0; r < count; ++r) {
                const int i = static_cast<int>(ready[r].data.u32);
                // One read per event is enough: epoll is level-triggered here and reports a socket
                // again while bytes remain.
                const long got = recv(members_[i]->playerEnd, buffer.data(), buffer.size(), 0);
                // One arrival time serves every delivery in this read.
                const int64_t arrived = NowNs();
                if (got <= 0) {
                    continue;
                }
                std::vector<uint8_t>& bytes = pending[i];
                bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
                size_t used = 0;
                // A read may end inside a record: of 25 bytes two records are taken and 5 bytes
                // stay in pending.
                for (; used + sizeof(News) <= bytes.size(); used += sizeof(News)) {
                    News news;
                    std::memcpy(&news, bytes.data() + used, sizeof news);
                    // Judged by when the step was sent, so a warm-up step that arrives late is
                    // still left out.
                    if (news.stampNs >= measureFrom) {
                        latency.Add(arrived - news.stampNs);
                    }
                }
                bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(used));
            }
        }
        close(events);
        return latency;
    }

    void Stop() { running_.store(false); }

    // Summed over the player threads, once they have ended.
    int64_t CpuNs() const {
        // The threads write cpuNs without a lock; only the join makes it sound to read here.
        int64_t sum = 0;
        for (const auto& member : members_) {
            sum += member->cpuNs;
        }
        return sum;
    }
    int64_t ContextSwitches() const {
        int64_t sum = 0;
        for (const auto& member : members_) {
            sum += member->contextSwitches;
        }
        return sum;
    }

  private:
    const int players_;
    std::vector<std::unique_ptr<Player>> members_;
    // Slot i is written by player i's thread alone and read by all the others.
    std::vector<std::atomic<int64_t>> stamps_;
    std::atomic<bool> running_{true};
};

}  // namespace

FanOutResult MeasureWakeFanOut(int players, int seconds, const std::vector<int>& serverCpus,
                               int tickMs) {
    const std::vector<int> driverCpus = load::AllowedCpusBut(serverCpus);
    // Declared before the threads, which hold a reference to it until they are joined.
    Crowd crowd(players);
    const int64_t startNs = NowNs();
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back(
            [&crowd, i, &serverCpus, tickMs] { crowd.Serve(i, serverCpus, tickMs); });
    }
    // Empty when the server's processors are all there are; the driver then runs unpinned.
    if (!driverCpus.empty()) {
        load::PinCallerTo(driverCpus);
    }
    FanOutResult result;
    result.latency = crowd.Drive(seconds);
    crowd.Stop();
    const double wallNs = static_cast<double>(NowNs() - startNs);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Relative to one core, so several threads can pass 100: 42 s of CPU in 21 s of wall time give
    // 200 %. The warm-up is included in both.
    result.cpuPercent = 100.0 * static_cast<double>(crowd.CpuNs()) / wallNs;
    result.wakeupsPerSecond = static_cast<double>(crowd.ContextSwitches()) / (wallNs / 1e9);
    return result;
}

}  // namespace load
