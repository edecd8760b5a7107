#include "bench/load/LoadGenerator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bench/load/Loopback.h"
#include "bench/load/ProcessStats.h"
#include "protocol/Framing.h"
#include "protocol/Layouts.h"

namespace load {

namespace {

// Positions further than this from a receiver (before and after the step)
// may or may not be in its sight when the step lands, so they are not
// expected: receivers move too, one block at a time.
constexpr int kClearlyInSight = 6;
constexpr int kStampCount = 8;
constexpr uint16_t kBufferSize = 16384;
constexpr int64_t kMs = 1000000;
constexpr int64_t kDoneCheckNs = 5 * kMs;

enum class State : uint8_t { Queued, Connecting, AwaitingRecord, InWorld, Gone };

constexpr uint32_t kNeverTold = 0xffffffffu;

// The receiver's place among a step's expected receivers (ascending); -1
// when it is not one of them.
int ExpectedIndex(const std::vector<int>& expected, int receiver) {
    const auto at = std::lower_bound(expected.begin(), expected.end(), receiver);
    if (at == expected.end() || *at != receiver) {
        return -1;
    }
    return static_cast<int>(at - expected.begin());
}

}  // namespace

struct LoadGenerator::Bot {
    Group group = Group::Other;
    Behaviour behaviour;
    State state = State::Queued;
    int fd = -1;
    uint16_t id = 0;
    int x = 0;
    int y = 0;
    int64_t connectNs = 0;
    int64_t recordNs = 0;
    int64_t nextStepNs = 0;
    int64_t nextChatNs = 0;
    bool fighting = false;
    uint64_t generation = 0;

    struct Stamp {
        int64_t sentNs = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        bool measured = false;
        uint32_t received = 0;
        uint32_t folded = 0;
        std::vector<int> expected;  // bot indices, ascending
        std::vector<bool> got;      // per expected receiver: its delivery came
    };
    std::array<Stamp, kStampCount> stamps;
    int nextStamp = 0;

    // By mover's bot index: the cell of its last RC_POSITION to this bot,
    // x << 16 | y, with kNeverTold for none.
    std::vector<uint32_t> lastTold;

    uint16_t start = 0;
    uint16_t end = 0;
    uint8_t buffer[kBufferSize];
};

LoadGenerator::LoadGenerator(uint16_t port, int connectWindow)
    : port_(port),
      connectWindow_(std::max(connectWindow, 1)),
      epoll_(epoll_create1(0)),
      botOfId_(65536, -1) {}

LoadGenerator::~LoadGenerator() {
    for (auto& bot : bots_) {
        if (bot->fd >= 0) {
            close(bot->fd);
        }
    }
    close(epoll_);
}

int LoadGenerator::AddBot(Group group, const Behaviour& behaviour) {
    auto bot = std::make_unique<Bot>();
    bot->group = group;
    bot->behaviour = behaviour;
    bots_.push_back(std::move(bot));
    const int index = BotCount() - 1;
    toConnect_.push_back(index);
    PumpConnects();
    return index;
}

void LoadGenerator::SetBehaviour(int bot, const Behaviour& behaviour) {
    Bot& b = *bots_[bot];
    b.behaviour = behaviour;
    b.fighting = false;
    if (b.state != State::InWorld) {
        return;  // starts with the record
    }
    // Spread the first actions over one interval, as players do not move
    // in step with each other.
    const int64_t now = NowNs();
    b.nextStepNs = now + static_cast<int64_t>(random_() % (behaviour.stepMs + 1)) * kMs;
    b.nextChatNs =
        behaviour.chatMs == 0 ? 0 : now + static_cast<int64_t>(random_() % behaviour.chatMs) * kMs;
    Schedule(bot, std::min(b.nextStepNs, behaviour.chatMs == 0 ? b.nextStepNs : b.nextChatNs));
}

void LoadGenerator::Leave(int bot) {
    Bot& b = *bots_[bot];
    if (b.fd >= 0) {
        close(b.fd);
        b.fd = -1;
    }
    if (b.state == State::Connecting || b.state == State::AwaitingRecord) {
        --connecting_;
    }
    if (b.id != 0) {
        botOfId_[b.id] = -1;
    }
    b.state = State::Gone;
    ++b.generation;
}

bool LoadGenerator::InWorld(int bot) const {
    return bots_[bot]->state == State::InWorld;
}

bool LoadGenerator::InsideBox(int bot) const {
    const Bot& b = *bots_[bot];
    return b.state == State::InWorld && b.behaviour.box.Contains(b.x, b.y);
}

int64_t LoadGenerator::JoinNs(int bot) const {
    const Bot& b = *bots_[bot];
    return b.recordNs == 0 ? -1 : b.recordNs - b.connectNs;
}

void LoadGenerator::ResetMeasurements() {
    for (Histogram& histogram : latency_) {
        histogram = Histogram();
    }
    // Faults are counted over the whole run.
    Counters fresh;
    fresh.framingErrors = counters_.framingErrors;
    fresh.closedByServer = counters_.closedByServer;
    fresh.connectFailures = counters_.connectFailures;
    counters_ = fresh;
}

void LoadGenerator::FinishWindow() {
    for (int bot = 0; bot < BotCount(); ++bot) {
        for (int stamp = 0; stamp < kStampCount; ++stamp) {
            Retire(bot, stamp);
        }
    }
}

void LoadGenerator::PumpConnects() {
    while (connecting_ < connectWindow_ && !toConnect_.empty()) {
        const int bot = toConnect_.front();
        toConnect_.pop_front();
        StartConnect(bot);
    }
}

void LoadGenerator::StartConnect(int bot) {
    Bot& b = *bots_[bot];
    b.connectNs = NowNs();
    b.state = State::Connecting;
    ++connecting_;
    b.fd = ConnectToLoopback(port_, true);
    if (b.fd < 0) {
        ConnectFailed(bot);
        return;
    }
    SetNoDelay(b.fd);
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<uint32_t>(bot);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, b.fd, &event);
}

void LoadGenerator::ConnectDone(int bot) {
    Bot& b = *bots_[bot];
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(b.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        ConnectFailed(bot);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = static_cast<uint32_t>(bot);
    epoll_ctl(epoll_, EPOLL_CTL_MOD, b.fd, &event);
    b.state = State::AwaitingRecord;
}

void LoadGenerator::ConnectFailed(int bot) {
    Bot& b = *bots_[bot];
    ++counters_.connectFailures;
    close(b.fd);
    b.fd = -1;
    b.state = State::Queued;
    --connecting_;
    toConnect_.push_back(bot);
}

void LoadGenerator::Disconnected(int bot) {
    Bot& b = *bots_[bot];
    const bool joining = b.state == State::Connecting || b.state == State::AwaitingRecord;
    ++counters_.closedByServer;
    close(b.fd);
    b.fd = -1;
    if (joining) {
        --connecting_;
    }
    if (b.id != 0) {
        botOfId_[b.id] = -1;
    }
    b.state = State::Gone;
    ++b.generation;
    PumpConnects();
}

void LoadGenerator::Readable(int bot) {
    Bot& b = *bots_[bot];
    const ssize_t got = recv(b.fd, b.buffer + b.end, kBufferSize - b.end, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        Disconnected(bot);
        return;
    }
    const int64_t now = NowNs();
    b.end = static_cast<uint16_t>(b.end + got);
    uint8_t message[protocol::kMaxMessageLength];
    for (;;) {
        const protocol::Frame frame = protocol::TakeMessage(b.buffer, b.start, b.end, message);
        if (frame.outcome == protocol::FrameOutcome::Taken) {
            Handle(bot, message, frame.type, now);
            if (b.state == State::Gone) {
                return;
            }
        } else if (frame.outcome == protocol::FrameOutcome::Incomplete) {
            protocol::MovePendingToFront(b.buffer, b.start, b.end);
            return;
        } else if (frame.outcome == protocol::FrameOutcome::Drained) {
            return;
        } else {
            ++counters_.framingErrors;
        }
    }
}

void LoadGenerator::Handle(int bot, const uint8_t* message, uint8_t type, int64_t now) {
    Bot& b = *bots_[bot];
    switch (type) {
        case protocol::RC_RECV_MYCHARACTER: {
            const protocol::CharacterRecord record = protocol::ReadRecord(message);
            if (b.state != State::AwaitingRecord) {
                return;
            }
            b.id = record.characterId;
            b.x = record.worldBlockX;
            b.y = record.worldBlockY;
            b.recordNs = now;
            b.state = State::InWorld;
            botOfId_[b.id] = bot;
            --connecting_;
            PumpConnects();
            SetBehaviour(bot, b.behaviour);
            return;
        }
        case protocol::RC_POSITION: {
            ++counters_.positionsReceived;
            const protocol::PositionMessage position = protocol::ReadPosition(message);
            const int mover = botOfId_[position.characterId];
            if (mover >= 0) {
                if (b.lastTold.size() <= static_cast<size_t>(mover)) {
                    b.lastTold.resize(static_cast<size_t>(mover) + 1, kNeverTold);
                }
                b.lastTold[mover] = uint32_t{position.x} << 16 | position.y;
                Match(mover, bot, position.x, position.y, now);
            }
            return;
        }
        case protocol::RC_CHATDATA:
            ++counters_.chatsReceived;
            return;
        case protocol::RC_EFFECT_COMMAND: {
            const protocol::EffectMessage effect = protocol::ReadEffect(message);
            if (effect.characterId == b.id && effect.effect == protocol::kEffectHit) {
                ++counters_.hitsTaken;
            }
            return;
        }
        case protocol::RC_CONFIG: {
            const protocol::ConfigMessage config = protocol::ReadConfig(message);
            if (config.characterId == b.id && config.code == protocol::kConfigDied) {
                ++counters_.deaths;
            } else if (config.characterId == b.id && config.code == protocol::kConfigRevived) {
                ++counters_.revivals;
            }
            return;
        }
        default:
            return;
    }
}

void LoadGenerator::Match(int mover, int receiver, uint16_t x, uint16_t y, int64_t now) {
    Bot& m = *bots_[mover];
    for (int back = 1; back <= kStampCount; ++back) {
        Bot::Stamp& stamp = m.stamps[(m.nextStamp - back + kStampCount) % kStampCount];
        if (stamp.sentNs == 0 || stamp.x != x || stamp.y != y) {
            continue;
        }
        // Only the first position of the step at each receiver that was
        // clearly in sight of it counts: one a receiver is sent because it
        // came into the mover's sight later (an arrival, where the mover has
        // stood since) is no delivery of the step.
        if (stamp.measured) {
            const int index = ExpectedIndex(stamp.expected, receiver);
            if (index >= 0 && !stamp.got[index]) {
                stamp.got[index] = true;
                ++stamp.received;
                latency_[static_cast<int>(m.group)].Add(now - stamp.sentNs);
            }
        }
        // The mover's earlier steps this receiver has not been told of are
        // folded into this one: it will not be told of them any more.
        for (int older = back + 1; older <= kStampCount; ++older) {
            Bot::Stamp& earlier = m.stamps[(m.nextStamp - older + kStampCount) % kStampCount];
            if (earlier.sentNs == 0 || earlier.sentNs > stamp.sentNs || !earlier.measured) {
                continue;
            }
            const int index = ExpectedIndex(earlier.expected, receiver);
            if (index >= 0 && !earlier.got[index]) {
                earlier.got[index] = true;
                ++earlier.folded;
            }
        }
        return;
    }
}

LoadGenerator::LastPositions LoadGenerator::CheckLastPositions() const {
    LastPositions result;
    for (const auto& watcher : bots_) {
        if (watcher->state != State::InWorld) {
            continue;
        }
        for (size_t mover = 0; mover < bots_.size(); ++mover) {
            const Bot& m = *bots_[mover];
            if (&m == watcher.get() || m.state != State::InWorld ||
                std::abs(m.x - watcher->x) > protocol::kSightDistance ||
                std::abs(m.y - watcher->y) > protocol::kSightDistance) {
                continue;
            }
            ++result.checked;
            const uint32_t told =
                mover < watcher->lastTold.size() ? watcher->lastTold[mover] : kNeverTold;
            result.wrong += told != (static_cast<uint32_t>(m.x) << 16 | static_cast<uint32_t>(m.y));
        }
    }
    return result;
}

void LoadGenerator::Retire(int mover, int index) {
    Bot::Stamp& stamp = bots_[mover]->stamps[index];
    if (stamp.measured) {
        const size_t told = std::min<size_t>(stamp.received + stamp.folded, stamp.expected.size());
        counters_.expected += stamp.expected.size();
        counters_.folded += stamp.folded;
        counters_.missed += stamp.expected.size() - told;
        stamp.measured = false;
    }
}

void LoadGenerator::Schedule(int bot, int64_t dueNs) {
    Bot& b = *bots_[bot];
    timers_.push(Timer{dueNs, bot, ++b.generation});
}

// The next time of something done every intervalMs, counted from when it
// was due, not from when the timer loop came to it: the loop takes every
// timer due in the same pass at the same `now`, so counting from `now` would
// let the bots' phases fall together, pass after pass, into bunches that
// step at the same moment, which players who do not move in step with each
// other never do. One that fell a whole interval behind starts afresh.
int64_t NextDue(int64_t dueNs, uint32_t intervalMs, int64_t now) {
    const int64_t next = dueNs + int64_t{intervalMs} * kMs;
    return next > now ? next : now + int64_t{intervalMs} * kMs;
}

void LoadGenerator::Act(int bot, int64_t now) {
    Bot& b = *bots_[bot];
    const Behaviour& behaviour = b.behaviour;
    if (behaviour.walk && now >= b.nextStepNs) {
        Step(bot);
        b.nextStepNs = NextDue(b.nextStepNs, behaviour.stepMs, now);
    }
    if (behaviour.chatMs != 0 && now >= b.nextChatNs) {
        Chat(bot);
        b.nextChatNs = NextDue(b.nextChatNs, behaviour.chatMs, now);
    }
    if (behaviour.fightPartner >= 0 && !b.fighting && behaviour.box.Contains(b.x, b.y)) {
        StartFight(bot);
    }
    int64_t due = behaviour.walk ? b.nextStepNs : INT64_MAX;
    if (behaviour.chatMs != 0) {
        due = std::min(due, b.nextChatNs);
    }
    if (behaviour.fightPartner >= 0 && !b.fighting) {
        due = std::min(due, now + 50 * kMs);  // the partner may not have arrived yet
    }
    if (due != INT64_MAX) {
        Schedule(bot, due);
    }
}

void LoadGenerator::Step(int bot) {
    Bot& b = *bots_[bot];
    const Box& box = b.behaviour.box;
    // Toward the box while outside it (either axis that is off, at random,
    // so the way is roughly straight); inside, any step that stays inside.
    using protocol::Direction;
    Direction choices[4];
    int count = 0;
    if (b.x < box.x0)
        choices[count++] = Direction::Right;
    if (b.x > box.x1)
        choices[count++] = Direction::Left;
    if (b.y < box.y0)
        choices[count++] = Direction::Down;
    if (b.y > box.y1)
        choices[count++] = Direction::Up;
    if (count == 0) {
        if (b.x + 1 <= box.x1)
            choices[count++] = Direction::Right;
        if (b.x - 1 >= box.x0)
            choices[count++] = Direction::Left;
        if (b.y + 1 <= box.y1)
            choices[count++] = Direction::Down;
        if (b.y - 1 >= box.y0)
            choices[count++] = Direction::Up;
    }
    if (count == 0) {
        return;
    }
    const Direction move = choices[random_() % count];
    if (!protocol::MayStep(b.x, b.y, move)) {
        return;  // the server would refuse it
    }
    const int oldX = b.x;
    const int oldY = b.y;
    int x = b.x + protocol::StepOf(move).dx;
    int y = b.y + protocol::StepOf(move).dy;
    uint8_t bytes[protocol::kMaxMessageLength];
    const size_t length = protocol::WriteStep(bytes, move);
    // Stamped as it leaves, not at the timer pass's start, since one pass
    // may send many steps.
    const int64_t sentNs = NowNs();
    if (!Send(bot, bytes, length)) {
        return;
    }
    ++counters_.stepsSent;
    b.x = x;
    b.y = y;

    Retire(bot, b.nextStamp);
    Bot::Stamp& stamp = b.stamps[b.nextStamp];
    b.nextStamp = (b.nextStamp + 1) % kStampCount;
    stamp.sentNs = sentNs;
    stamp.x = static_cast<uint16_t>(x);
    stamp.y = static_cast<uint16_t>(y);
    stamp.received = 0;
    stamp.folded = 0;
    stamp.measured = windowOpen_;
    stamp.expected.clear();
    if (!stamp.measured) {
        return;
    }
    for (int other = 0; other < BotCount(); ++other) {
        const Bot& o = *bots_[other];
        if (other == bot || o.state != State::InWorld) {
            continue;
        }
        const int far = std::max(
            {std::abs(o.x - x), std::abs(o.y - y), std::abs(o.x - oldX), std::abs(o.y - oldY)});
        if (far <= kClearlyInSight) {
            stamp.expected.push_back(other);
        }
    }
    stamp.got.assign(stamp.expected.size(), false);
}

void LoadGenerator::Chat(int bot) {
    char text[protocol::kMaxChatTextLength + 1];
    const int length = std::snprintf(text, sizeof text, "load line %llu",
                                     static_cast<unsigned long long>(++chatNumber_));
    uint8_t bytes[protocol::kMaxChatTextLength + protocol::kChatHeaderLength];
    const size_t size = protocol::WriteSendChat(bytes, text, static_cast<size_t>(length));
    if (Send(bot, bytes, size)) {
        ++counters_.chatsSent;
    }
}

void LoadGenerator::StartFight(int bot) {
    Bot& b = *bots_[bot];
    const Bot& partner = *bots_[b.behaviour.fightPartner];
    if (partner.state != State::InWorld) {
        return;
    }
    uint8_t bytes[8];
    Send(bot, bytes, protocol::WriteSendConfig(bytes, protocol::kConfigAttackOn));
    Send(bot, bytes, protocol::WriteSendAttackTo(bytes, b.id, partner.id));
    b.fighting = true;
}

bool LoadGenerator::Send(int bot, const uint8_t* bytes, size_t length) {
    Bot& b = *bots_[bot];
    // A few bytes into a socket whose buffer holds kilobytes: all or nothing.
    return b.fd >= 0 && send(b.fd, bytes, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

void LoadGenerator::PollOnce(int64_t untilNs) {
    int64_t now = NowNs();
    while (!timers_.empty() && timers_.top().dueNs <= now) {
        const Timer timer = timers_.top();
        timers_.pop();
        Bot& b = *bots_[timer.bot];
        if (timer.generation == b.generation && b.state == State::InWorld) {
            Act(timer.bot, now);
        }
    }
    int64_t wake = untilNs;
    if (!timers_.empty()) {
        wake = std::min(wake, timers_.top().dueNs);
    }
    const int timeoutMs =
        static_cast<int>(std::clamp<int64_t>((wake - now + kMs - 1) / kMs, 0, 10));
    epoll_event events[512];
    const int count = epoll_wait(epoll_, events, 512, timeoutMs);
    for (int i = 0; i < count; ++i) {
        const int bot = static_cast<int>(events[i].data.u32);
        Bot& b = *bots_[bot];
        if (b.state == State::Connecting) {
            ConnectDone(bot);
        } else if (b.state == State::AwaitingRecord || b.state == State::InWorld) {
            Readable(bot);
        }
    }
    PumpConnects();
}

void LoadGenerator::RunFor(int64_t ns) {
    const int64_t until = NowNs() + ns;
    while (NowNs() < until) {
        PollOnce(until);
    }
}

bool LoadGenerator::RunUntil(const std::function<bool()>& done, int64_t timeoutNs) {
    const int64_t deadline = NowNs() + timeoutNs;
    for (;;) {
        if (done()) {
            return true;
        }
        const int64_t now = NowNs();
        if (now >= deadline) {
            return false;
        }
        const int64_t until = std::min(deadline, now + kDoneCheckNs);
        while (NowNs() < until) {
            PollOnce(until);
        }
    }
}

}  // namespace load
