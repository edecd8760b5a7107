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
#include <iterator>
#include <string>
#include <utility>

#include "bench/load/Loopback.h"
#include "bench/load/ProcessStats.h"
#include "protocol/Framing.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "tools/bots/Bot.h"

namespace load {

namespace {

// Positions further than this from a receiver (before and after the step)
// may or may not be in its sight when the step lands, so they are not
// expected: receivers move too, one block at a time.
constexpr int kClearlyInSight = 6;
// Each mover keeps its last 8 steps. Step n is retired when step n + 8 goes out, so at 250 ms a
// step a delivery has about 2 s to arrive before it counts as missed.
constexpr int kStampCount = 8;
// Has to fit in 16 bits, as start and end of a bot's buffer do.
constexpr uint16_t kBufferSize = 16384;
constexpr int64_t kMs = 1000000;
constexpr int64_t kDoneCheckNs = 5 * kMs;

// Connecting and AwaitingRecord both hold a place in the shard's connect window. A connect that
// fails goes back to Queued and is tried again, while a connection that is lost later ends in
// Gone.
enum class State : uint8_t { Queued, Connecting, AwaitingRecord, InWorld, Gone };

constexpr uint32_t kNeverTold = 0xffffffffu;
// Bounds a bot's news of characters not yet known here (ids of no bot's).
constexpr size_t kMostToldBeforeRecord = 4096;

// A set of bot indices, one bit each.
bool Has(const std::vector<uint64_t>& set, int bot) {
    // The sets are sized for the bots that existed when the step was sent, so an index past the
    // end belongs to a bot added later and counts as absent. Bot 70 is bit 6 of word 1.
    const size_t word = static_cast<size_t>(bot) / 64;
    return word < set.size() && (set[word] >> (bot % 64) & 1) != 0;
}
// Does not grow the set: it must already have a word for this bot. Match relies on Has(expected)
// for that, since got is as long as expected.
void Put(std::vector<uint64_t>& set, int bot) {
    set[static_cast<size_t>(bot) / 64] |= uint64_t{1} << (bot % 64);
}

// What other shards read of a bot: in the world or not, its CharacterID and
// its cell, in one word.
constexpr uint64_t kShownInWorld = uint64_t{1} << 63;
// One word, so that a reader in another shard never pairs the x of one step with the y of the
// next. In world with id 5 at (100, 200) gives 0x80000005006400C8: the flag in bit 63, the id from
// bit 32, x from bit 16, y from bit 0.
uint64_t Shown(bool inWorld, uint16_t id, int x, int y) {
    return (inWorld ? kShownInWorld : 0) | uint64_t{id} << 32 |
           uint64_t{static_cast<uint16_t>(x)} << 16 | static_cast<uint16_t>(y);
}
bool ShownInWorld(uint64_t shown) {
    return (shown & kShownInWorld) != 0;
}
// The cast also cuts off the in-world flag, which lies above the 16 bits of the id.
uint16_t ShownId(uint64_t shown) {
    return static_cast<uint16_t>(shown >> 32);
}
int ShownX(uint64_t shown) {
    return static_cast<uint16_t>(shown >> 16);
}
int ShownY(uint64_t shown) {
    return static_cast<uint16_t>(shown);
}

}  // namespace

struct LoadGenerator::Bot {
    int shard = 0;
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
    // state, id, x and y for the other shards (Shown); written by this
    // bot's shard whenever one of them changes.
    std::atomic<uint64_t> shown{0};
    // The bucket that holds it (LoadGenerator::Place), -1 for none; only
    // this bot's shard changes it.
    int bucket = -1;

    void Publish() {
        shown.store(Shown(state == State::InWorld, id, x, y), std::memory_order_relaxed);
    }

    // One sent step; sentNs is 0 in a slot not used yet. The bits in expected number
    // expectedCount, and those in got number received plus folded, as a folded delivery is marked
    // in got too.
    struct Stamp {
        int64_t sentNs = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        bool measured = false;
        uint32_t received = 0;
        uint32_t folded = 0;
        uint32_t expectedCount = 0;
        std::vector<uint64_t> expected;  // bot indices
        std::vector<uint64_t> got;       // of the expected: its delivery came
    };
    // The stamps are written by this bot's shard and matched by the
    // receivers' shards, under stampLock.
    std::mutex stampLock;
    std::array<Stamp, kStampCount> stamps;
    // The slot the next step takes, which once the ring is full holds the oldest step.
    int nextStamp = 0;

    // By mover's bot index: the cell of its last RC_POSITION to this bot,
    // x << 16 | y, with kNeverTold for none.
    std::vector<uint32_t> lastTold;
    // News of characters whose bots had no record here yet, by character id
    // and cell, oldest first: a player's arrival reaches those around it as
    // its record reaches it, and a shard may read the news first. Nothing
    // else tells them of one who stands still after arriving.
    std::vector<std::pair<uint16_t, uint32_t>> toldBeforeRecord;
    // The cell of its own last RC_POSITION to any bot, as lastTold's; set
    // by the receivers' shards.
    std::atomic<uint32_t> seen{kNeverTold};

    // Bytes received but not yet taken as messages lie from start up to end; recv appends at end.
    uint16_t start = 0;
    uint16_t end = 0;
    uint8_t buffer[kBufferSize];
};

LoadGenerator::LoadGenerator(uint16_t port, int connectWindow, int threads)
    : port_(port),
      botOfId_(std::make_unique<std::atomic<int>[]>(65536)),
      buckets_(std::make_unique<Bucket[]>(kBuckets * kBuckets)) {
    for (int id = 0; id < 65536; ++id) {
        botOfId_[id].store(-1, std::memory_order_relaxed);
    }
    const int count = std::max(threads, 1);
    const int window = std::max(connectWindow, 1);
    for (int i = 0; i < count; ++i) {
        auto shard = std::make_unique<Shard>();
        shard->epoll = epoll_create1(0);
        shard->connectWindow = std::max(1, (window + count - 1) / count);
        shard->random.seed(20240607u + static_cast<uint32_t>(i));
        shards_.push_back(std::move(shard));
    }
    for (size_t i = 1; i < shards_.size(); ++i) {
        Shard& shard = *shards_[i];
        shard.worker = std::thread([this, &shard] { WorkerLoop(shard); });
    }
}

LoadGenerator::~LoadGenerator() {
    {
        // Set under the lock so that a worker between testing its wait condition and going to
        // sleep cannot miss the wake-up.
        std::lock_guard<std::mutex> hold(runLock_);
        quit_ = true;
    }
    runStart_.notify_all();
    for (auto& shard : shards_) {
        if (shard->worker.joinable()) {
            shard->worker.join();
        }
    }
    // The sockets and epoll descriptors are closed only after the joins, as a running worker would
    // still be using them.
    for (auto& bot : bots_) {
        if (bot->fd >= 0) {
            close(bot->fd);
        }
    }
    for (auto& shard : shards_) {
        close(shard->epoll);
    }
}

// Gives the owner of the bot. A shard's fields have no lock, so during a round this is for bots of
// the calling thread's own shard; Match, for one, asks for the receiver's shard and not the
// mover's.
LoadGenerator::Shard& LoadGenerator::ShardOf(int bot) {
    return *shards_[static_cast<size_t>(bots_[bot]->shard)];
}

int LoadGenerator::AddBot(Group group, const Behaviour& behaviour) {
    auto bot = std::make_unique<Bot>();
    bot->group = group;
    bot->behaviour = behaviour;
    // The count before the push is the new bot's index: with 4 shards, bot 6 goes to shard 2.
    bot->shard = BotCount() % ThreadCount();
    bots_.push_back(std::move(bot));
    const int index = BotCount() - 1;
    Shard& shard = ShardOf(index);
    shard.toConnect.push_back(index);
    PumpConnects(shard);
    return index;
}

// Also called from Handle when the record arrives, to start the behaviour given earlier. Clearing
// fighting lets a new partner be attacked, and the Schedule at the end makes the timer of the old
// behaviour stale.
void LoadGenerator::SetBehaviour(int bot, const Behaviour& behaviour) {
    Bot& b = *bots_[bot];
    b.behaviour = behaviour;
    b.fighting = false;
    if (b.state != State::InWorld) {
        return;  // starts with the record
    }
    // Spread the first actions over one interval, as players do not move
    // in step with each other.
    std::mt19937& random = ShardOf(bot).random;
    const int64_t now = NowNs();
    b.nextStepNs = now + static_cast<int64_t>(random() % (behaviour.stepMs + 1)) * kMs;
    b.nextChatNs =
        behaviour.chatMs == 0 ? 0 : now + static_cast<int64_t>(random() % behaviour.chatMs) * kMs;
    // A bot that does not walk gets its first timer at nextStepNs as well, because Act needs one
    // pass to begin a fight.
    Schedule(bot, std::min(b.nextStepNs, behaviour.chatMs == 0 ? b.nextStepNs : b.nextChatNs));
}

void LoadGenerator::Leave(int bot) {
    Bot& b = *bots_[bot];
    if (b.fd >= 0) {
        close(b.fd);
        b.fd = -1;
    }
    if (b.state == State::Connecting || b.state == State::AwaitingRecord) {
        --ShardOf(bot).connecting;
    }
    if (b.id != 0) {
        botOfId_[b.id].store(-1, std::memory_order_relaxed);
    }
    b.state = State::Gone;
    b.Publish();
    Place(bot);
    ++b.generation;
}

void LoadGenerator::Place(int bot) {
    Bot& b = *bots_[bot];
    const int bucket = b.state == State::InWorld
                           ? std::clamp(b.y / kBucketCells, 0, kBuckets - 1) * kBuckets +
                                 std::clamp(b.x / kBucketCells, 0, kBuckets - 1)
                           : -1;
    if (bucket == b.bucket) {
        return;
    }
    // One bucket's lock at a time.
    if (b.bucket >= 0) {
        Bucket& old = buckets_[b.bucket];
        std::lock_guard<std::mutex> held(old.lock);
        const auto at = std::find(old.bots.begin(), old.bots.end(), bot);
        if (at != old.bots.end()) {
            *at = old.bots.back();
            old.bots.pop_back();
        }
    }
    if (bucket >= 0) {
        Bucket& now = buckets_[bucket];
        std::lock_guard<std::mutex> held(now.lock);
        now.bots.push_back(bot);
    }
    b.bucket = bucket;
}

bool LoadGenerator::InWorld(int bot) const {
    return bots_[bot]->state == State::InWorld;
}

bool LoadGenerator::InsideBox(int bot) const {
    const Bot& b = *bots_[bot];
    return b.state == State::InWorld && b.behaviour.box.Contains(b.x, b.y);
}

bool LoadGenerator::Gone(int bot) const {
    return bots_[bot]->state == State::Gone;
}

int64_t LoadGenerator::JoinNs(int bot) const {
    const Bot& b = *bots_[bot];
    return b.recordNs == 0 ? -1 : b.recordNs - b.connectNs;
}

bool LoadGenerator::SeenAt(int bot, int& x, int& y) const {
    const uint32_t seen = bots_[bot]->seen.load(std::memory_order_relaxed);
    if (seen == kNeverTold) {
        return false;
    }
    x = static_cast<int>(seen >> 16);
    y = static_cast<int>(seen & 0xffff);
    return true;
}

void LoadGenerator::ResetMeasurements() {
    for (auto& shard : shards_) {
        for (Histogram& histogram : shard->latency) {
            histogram = Histogram();
        }
        // Faults are counted over the whole run.
        Counters fresh;
        fresh.framingErrors = shard->counters.framingErrors;
        fresh.closedByServer = shard->counters.closedByServer;
        fresh.connectFailures = shard->counters.connectFailures;
        fresh.placesCorrected = shard->counters.placesCorrected;
        shard->counters = fresh;
    }
}

Histogram LoadGenerator::Latency(Group group) const {
    Histogram all;
    for (const auto& shard : shards_) {
        all.Merge(shard->latency[static_cast<int>(group)]);
    }
    return all;
}

Counters LoadGenerator::Count() const {
    Counters all;
    for (const auto& shard : shards_) {
        const Counters& c = shard->counters;
        all.stepsSent += c.stepsSent;
        all.chatsSent += c.chatsSent;
        all.positionsReceived += c.positionsReceived;
        all.chatsReceived += c.chatsReceived;
        all.expected += c.expected;
        all.missed += c.missed;
        all.folded += c.folded;
        all.hitsTaken += c.hitsTaken;
        all.deaths += c.deaths;
        all.revivals += c.revivals;
        all.framingErrors += c.framingErrors;
        all.closedByServer += c.closedByServer;
        all.connectFailures += c.connectFailures;
        all.placesCorrected += c.placesCorrected;
    }
    return all;
}

// Retire clears the measured flag, so a second call adds nothing. No stamp lock is taken, which is
// why the shards must be still.
void LoadGenerator::FinishWindow() {
    for (int bot = 0; bot < BotCount(); ++bot) {
        for (int stamp = 0; stamp < kStampCount; ++stamp) {
            Retire(bot, stamp);
        }
    }
}

// Starts waiting bots, oldest first, while the window has room. A slot is taken in StartConnect
// and freed when the record arrives, the connect fails or the bot goes.
void LoadGenerator::PumpConnects(Shard& shard) {
    while (shard.connecting < shard.connectWindow && !shard.toConnect.empty()) {
        const int bot = shard.toConnect.front();
        shard.toConnect.pop_front();
        StartConnect(bot);
    }
}

void LoadGenerator::StartConnect(int bot) {
    Bot& b = *bots_[bot];
    b.connectNs = NowNs();
    b.state = State::Connecting;
    ++ShardOf(bot).connecting;
    b.fd = ConnectToLoopback(port_, true);
    if (b.fd < 0) {
        ConnectFailed(bot);
        return;
    }
    SetNoDelay(b.fd);
    epoll_event event{};
    // A socket turns writable when its connect ends, whether it succeeded or not; ConnectDone
    // finds out which.
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<uint32_t>(bot);
    epoll_ctl(ShardOf(bot).epoll, EPOLL_CTL_ADD, b.fd, &event);
}

void LoadGenerator::ConnectDone(int bot) {
    Bot& b = *bots_[bot];
    // Being writable only says that the connect is over; SO_ERROR tells how it ended.
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(b.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        ConnectFailed(bot);
        return;
    }
    epoll_event event{};
    // From here on only input matters. With EPOLLOUT left in, epoll would report the almost always
    // writable socket at once, and the loop would spin instead of sleeping.
    event.events = EPOLLIN;
    event.data.u32 = static_cast<uint32_t>(bot);
    epoll_ctl(ShardOf(bot).epoll, EPOLL_CTL_MOD, b.fd, &event);
    b.state = State::AwaitingRecord;
}

// The bot goes to the back of the queue, so the others waiting get their turn before it is tried
// again.
void LoadGenerator::ConnectFailed(int bot) {
    Bot& b = *bots_[bot];
    Shard& shard = ShardOf(bot);
    ++shard.counters.connectFailures;
    close(b.fd);
    b.fd = -1;
    b.state = State::Queued;
    --shard.connecting;
    shard.toConnect.push_back(bot);
}

void LoadGenerator::Disconnected(int bot) {
    Bot& b = *bots_[bot];
    const bool joining = b.state == State::Connecting || b.state == State::AwaitingRecord;
    Shard& shard = ShardOf(bot);
    ++shard.counters.closedByServer;
    close(b.fd);
    b.fd = -1;
    if (joining) {
        --shard.connecting;
    }
    if (b.id != 0) {
        botOfId_[b.id].store(-1, std::memory_order_relaxed);
    }
    b.state = State::Gone;
    b.Publish();
    Place(bot);
    ++b.generation;
    PumpConnects(shard);
}

// Takes one recv per event. Epoll is level-triggered here, so bytes left in the socket bring
// another event on the next pass.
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
    // Taken once, right after recv, so that the time spent on earlier messages of the batch does
    // not add to the latency of later ones.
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
            // Keeps the part of a message that has arrived and makes room behind it for the next
            // recv.
            protocol::MovePendingToFront(b.buffer, b.start, b.end);
            return;
        } else if (frame.outcome == protocol::FrameOutcome::Drained) {
            return;
        } else {
            ++ShardOf(bot).counters.framingErrors;
        }
    }
}

void LoadGenerator::Handle(int bot, const uint8_t* message, uint8_t type, int64_t now) {
    Bot& b = *bots_[bot];
    Shard& shard = ShardOf(bot);
    Counters& counters = shard.counters;
    switch (type) {
        case protocol::RC_KEY_CHALLENGE:
            if (b.state == State::AwaitingRecord) {
                AnswerChallenge(bot, message);
            }
            return;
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
            b.Publish();
            Place(bot);
            botOfId_[b.id].store(bot, std::memory_order_relaxed);
            --shard.connecting;
            PumpConnects(shard);
            SetBehaviour(bot, b.behaviour);
            return;
        }
        case protocol::RC_POSITION: {
            ++counters.positionsReceived;
            const protocol::PositionMessage position = protocol::ReadPosition(message);
            const int mover = botOfId_[position.characterId].load(std::memory_order_relaxed);
            const uint32_t cell = uint32_t{position.x} << 16 | position.y;
            if (mover >= 0) {
                bots_[mover]->seen.store(cell, std::memory_order_relaxed);
            }
            if (mover == bot) {
                // A step the server refused (it fell behind, and the steps
                // came bunched beyond the pace): it says where the player
                // stands, and the bot stands there from now on. It says so,
                // as the client does: until then the server drops its steps
                // as made from the wrong cell, for seconds.
                b.x = position.x;
                b.y = position.y;
                b.Publish();
                Place(bot);
                ++counters.placesCorrected;
                uint8_t bytes[8];
                Send(bot, bytes, protocol::WriteSendConfig(bytes, protocol::kRequestPlaceTaken));
                return;
            }
            if (mover < 0 && b.toldBeforeRecord.size() < kMostToldBeforeRecord) {
                b.toldBeforeRecord.emplace_back(position.characterId, cell);
            }
            if (mover >= 0) {
                if (b.lastTold.size() <= static_cast<size_t>(mover)) {
                    b.lastTold.resize(static_cast<size_t>(mover) + 1, kNeverTold);
                }
                b.lastTold[mover] = cell;
                Match(mover, bot, position.x, position.y, now);
            }
            return;
        }
        case protocol::RC_CHATDATA:
            ++counters.chatsReceived;
            return;
        case protocol::RC_EFFECT_COMMAND: {
            const protocol::EffectMessage effect = protocol::ReadEffect(message);
            if (effect.characterId == b.id && effect.effect == protocol::kEffectHit) {
                ++counters.hitsTaken;
            }
            return;
        }
        case protocol::RC_CONFIG: {
            const protocol::ConfigMessage config = protocol::ReadConfig(message);
            if (config.characterId == b.id && config.code == protocol::kConfigDied) {
                ++counters.deaths;
            } else if (config.characterId == b.id && config.code == protocol::kConfigRevived) {
                ++counters.revivals;
            }
            return;
        }
        default:
            return;
    }
}

// Pairs a position that the receiver was told with the mover's newest step to that cell. The
// latency goes into the receiver's shard, the one running this, so only the stamps need the lock.
void LoadGenerator::Match(int mover, int receiver, uint16_t x, uint16_t y, int64_t now) {
    Bot& m = *bots_[mover];
    Histogram& latency = ShardOf(receiver).latency[static_cast<int>(m.group)];
    // No thread holds two stamp locks at once, so two bots matching each other's steps cannot
    // deadlock.
    std::lock_guard<std::mutex> hold(m.stampLock);
    // Walks the ring from newest to oldest, so a cell visited twice matches the later visit. With
    // nextStamp 2, back = 1 looks at slot 1 and back = 3 at slot 7.
    for (int back = 1; back <= kStampCount; ++back) {
        Bot::Stamp& stamp = m.stamps[(m.nextStamp - back + kStampCount) % kStampCount];
        if (stamp.sentNs == 0 || stamp.x != x || stamp.y != y) {
            continue;
        }
        // Only the first position of the step at each receiver that was
        // clearly in sight of it counts: one a receiver is sent because it
        // came into the mover's sight later (an arrival, where the mover has
        // stood since) is no delivery of the step.
        if (stamp.measured && Has(stamp.expected, receiver) && !Has(stamp.got, receiver)) {
            Put(stamp.got, receiver);
            ++stamp.received;
            latency.Add(now - stamp.sentNs);
        }
        // The mover's earlier steps this receiver has not been told of are
        // folded into this one: it will not be told of them any more.
        for (int older = back + 1; older <= kStampCount; ++older) {
            Bot::Stamp& earlier = m.stamps[(m.nextStamp - older + kStampCount) % kStampCount];
            if (earlier.sentNs == 0 || earlier.sentNs > stamp.sentNs || !earlier.measured) {
                continue;
            }
            // If steps A and B leave close together and the receiver hears only of B, B counts as
            // received and A as folded. Marking A in got also keeps a later match from counting it
            // again.
            if (Has(earlier.expected, receiver) && !Has(earlier.got, receiver)) {
                Put(earlier.got, receiver);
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
            uint32_t told =
                mover < watcher->lastTold.size() ? watcher->lastTold[mover] : kNeverTold;
            if (told == kNeverTold) {
                for (const auto& [id, cell] : watcher->toldBeforeRecord) {
                    told = id == m.id ? cell : told;
                }
            }
            result.wrong += told != (static_cast<uint32_t>(m.x) << 16 | static_cast<uint32_t>(m.y));
        }
    }
    return result;
}

// Called with the mover's stamp lock held, or with every shard still.
void LoadGenerator::Retire(int mover, int index) {
    // Adds a measured step to the counters of the mover's shard, once. With 10 expected, 7
    // received and 2 folded, 1 is missed.
    Bot::Stamp& stamp = bots_[mover]->stamps[index];
    if (stamp.measured) {
        Counters& counters = ShardOf(mover).counters;
        // Capped so that the unsigned subtraction below cannot wrap around.
        const uint64_t told =
            std::min<uint64_t>(stamp.received + stamp.folded, stamp.expectedCount);
        counters.expected += stamp.expectedCount;
        counters.folded += stamp.folded;
        counters.missed += stamp.expectedCount - told;
        // From now on Match takes no further delivery for this step, and retiring it again does
        // nothing.
        stamp.measured = false;
    }
}

void LoadGenerator::Schedule(int bot, int64_t dueNs) {
    Bot& b = *bots_[bot];
    // Raising the generation outdates any earlier timer, so a bot has at most one that still
    // counts.
    ShardOf(bot).timers.push(Timer{dueNs, bot, ++b.generation});
}

// The next time of something done every intervalMs, counted from when it
// was due, not from when the timer loop came to it: the loop takes every
// timer due in the same pass at the same `now`, so counting from `now` would
// let the bots' phases fall together, pass after pass, into bunches that
// step at the same moment, which players who do not move in step with each
// other never do. One that fell a whole interval behind starts afresh.
int64_t NextDue(int64_t dueNs, uint32_t intervalMs, int64_t now) {
    // With an interval of 250 ms, something due at 1000 ms and handled at 1010 is next due at
    // 1250; handled at 1300 it is due at 1550, since 1250 has already passed.
    const int64_t next = dueNs + int64_t{intervalMs} * kMs;
    return next > now ? next : now + int64_t{intervalMs} * kMs;
}

// Does what is due, then sets one timer for the earliest thing still to come. The step time moves
// on even if Step sent nothing, so a blocked bot tries again an interval later.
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
    // INT64_MAX stands for nothing left to do: the bot then gets no timer and only reads until
    // SetBehaviour gives it one.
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
    const Direction move = choices[ShardOf(bot).random() % count];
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
    ++ShardOf(bot).counters.stepsSent;
    b.x = x;
    b.y = y;
    b.Publish();
    Place(bot);

    // Who is clearly in sight, from where the others' shards last said
    // they stand: a receiver a step further than that still is (the margin
    // of kClearlyInSight).
    const size_t words = (bots_.size() + 63) / 64;
    std::vector<uint64_t> expected;
    uint32_t expectedCount = 0;
    if (windowOpen_) {
        expected.assign(words, 0);
        // The buckets around hold everyone who may be in sight; one moving
        // between two of them just now may be passed over, as one a step
        // too far would be.
        const int bx = x / kBucketCells;
        const int by = y / kBucketCells;
        for (int j = std::max(by - 1, 0); j <= std::min(by + 1, kBuckets - 1); ++j) {
            for (int i = std::max(bx - 1, 0); i <= std::min(bx + 1, kBuckets - 1); ++i) {
                Bucket& bucket = buckets_[j * kBuckets + i];
                std::lock_guard<std::mutex> held(bucket.lock);
                for (int other : bucket.bots) {
                    const uint64_t o = bots_[other]->shown.load(std::memory_order_relaxed);
                    // One that moved from a bucket gone through to one not
                    // yet is met twice, and counts once.
                    if (other == bot || !ShownInWorld(o) || Has(expected, other)) {
                        continue;
                    }
                    const int ox = ShownX(o);
                    const int oy = ShownY(o);
                    const int far = std::max({std::abs(ox - x), std::abs(oy - y),
                                              std::abs(ox - oldX), std::abs(oy - oldY)});
                    if (far <= kClearlyInSight) {
                        Put(expected, other);
                        ++expectedCount;
                    }
                }
            }
        }
    }

    std::lock_guard<std::mutex> hold(b.stampLock);
    Retire(bot, b.nextStamp);
    Bot::Stamp& stamp = b.stamps[b.nextStamp];
    b.nextStamp = (b.nextStamp + 1) % kStampCount;
    stamp.sentNs = sentNs;
    stamp.x = static_cast<uint16_t>(x);
    stamp.y = static_cast<uint16_t>(y);
    stamp.received = 0;
    stamp.folded = 0;
    stamp.measured = windowOpen_;
    stamp.expectedCount = expectedCount;
    stamp.expected.swap(expected);
    stamp.got.assign(stamp.measured ? words : 0, 0);
}

void LoadGenerator::Chat(int bot) {
    char text[protocol::kMaxChatTextLength + 1];
    // The number is shared by all shards, so no two chat lines of a run are alike.
    const int length = std::snprintf(text, sizeof text, "load line %llu",
                                     static_cast<unsigned long long>(++chatNumber_));
    uint8_t bytes[protocol::kMaxChatTextLength + protocol::kChatHeaderLength];
    const size_t size = protocol::WriteSendChat(bytes, text, static_cast<size_t>(length));
    if (Send(bot, bytes, size)) {
        ++ShardOf(bot).counters.chatsSent;
    }
}

void LoadGenerator::StartFight(int bot) {
    Bot& b = *bots_[bot];
    const uint64_t partner = bots_[b.behaviour.fightPartner]->shown.load(std::memory_order_relaxed);
    // Leaves fighting false, so Act comes back to try again.
    if (!ShownInWorld(partner)) {
        return;
    }
    uint8_t bytes[8];
    Send(bot, bytes, protocol::WriteSendConfig(bytes, protocol::kConfigAttackOn));
    // The partner may belong to another shard, so its id comes from the shown word and not from
    // its Bot fields.
    Send(bot, bytes, protocol::WriteSendAttackTo(bytes, b.id, ShownId(partner)));
    b.fighting = true;
}

// At once, so that no bot waits for the server to give up on an answer.
void LoadGenerator::AnswerChallenge(int bot, const uint8_t* message) {
    protocol::KeyProofMessage proof{};
    proof.mode = protocol::kProofGuest;
    if (keySeed_ != 0) {
        const protocol::KeyChallengeMessage sent = protocol::ReadKeyChallenge(message);
        protocol::Challenge challenge;
        std::copy(std::begin(sent.challenge), std::end(sent.challenge), challenge.begin());
        proof = protocol::MakeKeyProof(bots::BotKey(keySeed_, static_cast<uint32_t>(bot)),
                                       challenge, "bot" + std::to_string(bot));
    }
    uint8_t bytes[protocol::kMaxMessageLength];
    Send(bot, bytes, protocol::WriteKeyProof(bytes, proof));
}

// MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of ending the
// process with SIGPIPE. A bot without a socket simply gives false.
bool LoadGenerator::Send(int bot, const uint8_t* bytes, size_t length) {
    Bot& b = *bots_[bot];
    // A few bytes into a socket whose buffer holds kilobytes: all or nothing.
    return b.fd >= 0 && send(b.fd, bytes, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

void LoadGenerator::PollOnce(Shard& shard, int64_t untilNs) {
    int64_t now = NowNs();
    // All due timers are run against the same now. With a stepMs above 0, Act sets the next timer
    // later than that, so the loop comes to an end.
    while (!shard.timers.empty() && shard.timers.top().dueNs <= now) {
        const Timer timer = shard.timers.top();
        shard.timers.pop();
        Bot& b = *bots_[timer.bot];
        // Drops timers replaced by a newer one and those of bots that have gone.
        if (timer.generation == b.generation && b.state == State::InWorld) {
            Act(timer.bot, now);
        }
    }
    int64_t wake = untilNs;
    if (!shard.timers.empty()) {
        wake = std::min(wake, shard.timers.top().dueNs);
    }
    // Rounded up to whole milliseconds: 0.3 ms left waits 1 ms, where 0 would make the loop spin
    // until the timer is due. A wait is at most 10 ms.
    const int timeoutMs =
        static_cast<int>(std::clamp<int64_t>((wake - now + kMs - 1) / kMs, 0, 10));
    epoll_event events[512];
    // On an error such as an interrupted wait the count is negative, and the loop below handles
    // nothing.
    const int count = epoll_wait(shard.epoll, events, 512, timeoutMs);
    for (int i = 0; i < count; ++i) {
        const int bot = static_cast<int>(events[i].data.u32);
        Bot& b = *bots_[bot];
        if (b.state == State::Connecting) {
            ConnectDone(bot);
        } else if (b.state == State::AwaitingRecord || b.state == State::InWorld) {
            Readable(bot);
        }
    }
    // Fills slots freed without starting a new connection, as ConnectFailed and Leave do.
    PumpConnects(shard);
}

void LoadGenerator::WorkerLoop(Shard& shard) {
    // The last round this worker has served. Comparing it with round_ keeps a worker from running
    // a round twice, and one that starts waiting after the notify still sees the new round.
    uint64_t done = 0;
    for (;;) {
        int64_t until = 0;
        {
            std::unique_lock<std::mutex> hold(runLock_);
            runStart_.wait(hold, [&] { return quit_ || round_ != done; });
            if (quit_) {
                return;
            }
            done = round_;
            until = runUntilNs_;
        }
        while (NowNs() < until) {
            PollOnce(shard, until);
        }
        std::lock_guard<std::mutex> hold(runLock_);
        // Only the last worker to finish wakes the caller.
        if (--running_ == 0) {
            runDone_.notify_one();
        }
    }
}

// One round: wakes the workers, polls shard 0 on this thread, then waits for the others. Passing
// runLock_ at the end also makes what the workers wrote visible to the caller, which then reads it
// without locks.
void LoadGenerator::RunAllUntil(int64_t untilNs) {
    {
        std::lock_guard<std::mutex> hold(runLock_);
        runUntilNs_ = untilNs;
        // Shard 0 is not counted, as it runs here. With a single thread this is 0 and the wait at
        // the end returns at once.
        running_ = ThreadCount() - 1;
        ++round_;
    }
    runStart_.notify_all();
    Shard& first = *shards_[0];
    while (NowNs() < untilNs) {
        PollOnce(first, untilNs);
    }
    std::unique_lock<std::mutex> hold(runLock_);
    runDone_.wait(hold, [&] { return running_ == 0; });
}

void LoadGenerator::RunFor(int64_t ns) {
    RunAllUntil(NowNs() + ns);
}

// The condition is tested before the first round, so one that already holds returns without
// running anything, and once more when the deadline has come.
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
        // Short rounds, cut off at the deadline, so that done() can read the bots of all shards
        // between them.
        RunAllUntil(std::min(deadline, now + kDoneCheckNs));
    }
}

}  // namespace load
