#include "server/net/ClientThread.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/WakeSignal.h"
#include "protocol/Layouts.h"
#include "protocol/PlayerName.h"
#include "server/ConsoleText.h"
#include "server/world/ArrivalWakes.h"
#include "server/world/Combat.h"

namespace net {
namespace {

using protocol::MessageType;
using world::LookEntry;

// RC_SEND_CONFIG request codes.
constexpr uint8_t kRequestAttackOn = protocol::kConfigAttackOn;
constexpr uint8_t kRequestAttackOff = protocol::kConfigAttackOff;
constexpr uint8_t kRequestHide = protocol::kConfigHiddenOn;
constexpr uint8_t kRequestShow = protocol::kConfigHiddenOff;

// Configuration codes another character's news passes on as RC_CONFIG; 9
// (a target chosen) is an attack notice instead.
bool IsRelayedConfig(uint32_t code) {
    return code >= protocol::kConfigAttackOn && code <= protocol::kConfigLastRelayed &&
           code != protocol::kConfigTargetChosen;
}

bool IsOwnStatusValue(uint16_t kind) {
    return kind == world::kStatusHP || kind == world::kStatusMP || kind == world::kStatusST;
}

bool IsOwnStatusLevel(uint16_t kind) {
    return kind == world::kStatusStr || kind == world::kStatusInt || kind == world::kStatusDex;
}

// Every move message's entry steps in the direction of that message.
template <typename Entry, size_t N>
constexpr bool StepsAreTheirMoves(const Entry (&requests)[N]) {
    for (const Entry& request : requests) {
        for (const protocol::StepRule& rule : protocol::kStepRules) {
            if (rule.move == request.type && rule.direction != request.step) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

constexpr ClientThread::Request ClientThread::kRequests[] = {
    {protocol::RC_SEND_MYNAME, &ClientThread::OnSendMyName},
    {protocol::RC_SEND_CONFIG, &ClientThread::OnSendConfig},
    {protocol::RC_SEND_ATTACKTO, &ClientThread::OnSendAttackTo},
    {protocol::RC_SEND_CHATDATA, &ClientThread::OnSendChat},
    {protocol::RC_WATCH_STATUS, &ClientThread::OnWatchStatus},
    {protocol::RC_ASK_CHARACTERNAME, &ClientThread::OnAskName},
    {protocol::RC_MOVE_RIGHT, nullptr, protocol::Direction::Right},
    {protocol::RC_MOVE_LEFT, nullptr, protocol::Direction::Left},
    {protocol::RC_MOVE_DOWN, nullptr, protocol::Direction::Down},
    {protocol::RC_MOVE_UP, nullptr, protocol::Direction::Up},
};

// An arrival comes first, as it tells where the character stands and how it
// looks before anything it did since; a departure ends the entry's news.
const ClientThread::News ClientThread::kNews[] = {
    {&LookEntry::arrived, nullptr, &ClientThread::ArrivalOfOther},
    {&LookEntry::departed, nullptr, &ClientThread::DepartureOfOther},
    {&LookEntry::positionChanged, nullptr, &ClientThread::PositionOfOther},
    {&LookEntry::chatChanged, nullptr, &ClientThread::ChatOfOther},
    {&LookEntry::configChanged, &ClientThread::OwnConfig, &ClientThread::ConfigOfOther},
    {&LookEntry::statusChanged, &ClientThread::OwnStatus, &ClientThread::StatusOfOther},
    {&LookEntry::nameChanged, nullptr, &ClientThread::NameOfOther},
};

ClientThread::ClientThread(const void* client, world::Avatar& avatar, GwaSocketInfo& connection,
                           std::atomic<bool>& running, uint32_t requestsPerSecond, uint32_t tickMs)
    : client_(client),
      avatar_(avatar),
      character_(avatar.GetCharacter()),
      connection_(connection),
      running_(running),
      steps_(kStepBurst, kStepsPerSecond, platform::NowMs()),
      requestsPerSecond_(requestsPerSecond),
      requests_(requestsPerSecond * kRequestBurstSeconds, requestsPerSecond, platform::NowMs()),
      tickMs_(tickMs) {}

void ClientThread::Run() {
    Enter();
    while (running_.load()) {
        Pass();
        // A send that failed or stalled for kSendStallMs ended the connection
        // as much as a failed receive, even with requests still waiting.
        if (running_.load() && !connection_.IsAlive()) {
            platform::ConsoleEvent(console::kConnectionFailed, me_);
            running_.store(false);
        }
        if (running_.load()) {
            WaitForNews();
        }
    }
    platform::ConsolePrint(console::kClientThreadExit, client_);
}

void ClientThread::Enter() {
    SendRecord();
    avatar_.EnterWorld(false);
    me_ = character_.GetID();
    // The players around have a new entry for it in their sight lists, which
    // their next look tells as an arrival: where it stands and how it looks
    // then. They are woken together with those of the other newcomers of
    // these few milliseconds.
    world::ArrivalWakes::World().Arrived(avatar_.shared_from_this());
}

void ClientThread::Pass() {
    connection_.HoldSends();
    // A wake-up for news alone finds nothing to read: the poll is saved.
    if (socketReadable_ && !connection_.Receive() && !connection_.IsAlive()) {
        platform::ConsoleEvent(console::kConnectionFailed, me_);
        running_.store(false);
    }
    TakeRequests();
    const uint32_t configBefore = character_.GetConfigTime();
    world::AttackStep(avatar_);
    world::RevivalCheck(avatar_);
    if (LookIsDue()) {
        // Lowered first: whatever was raised before is in this look, and
        // whatever is raised from now on wakes the wait for the next.
        avatar_.Signal().Lower();
        // A look that a busy moment made late by less than a tick keeps the
        // tick it was due in: the next is due a tick after this one was.
        // Threads that a busy moment held up together then spread out
        // again, each on its own beat, instead of looking together from
        // then on and each time making the next busy moment.
        const uint32_t due = lastLookAt_ + tickMs_;
        lastLookAt_ = looked_ && tickMs_ > 0 && now_ - due < tickMs_ ? due : now_;
        looked_ = true;
        SendNews();
    }
    // A revival or a counter-attack (in the look) changed the character
    // after its attack step.
    passAtOnce_ = character_.GetConfigTime() != configBefore;
    connection_.Flush();
}

bool ClientThread::LookIsDue() const {
    return tickMs_ == 0 || !looked_ || now_ - lastLookAt_ >= tickMs_;
}

void ClientThread::WaitForNews() {
    if (passAtOnce_) {
        socketReadable_ = true;
        return;
    }
    const uint32_t sinceLook = platform::NowMs() - lastLookAt_;
    if (tickMs_ > 0 && sinceLook < tickMs_) {
        // The rest of the tick: the player's own requests, or a hit that is
        // due, end it early; the news are left for its end.
        const uint32_t rest = tickMs_ - sinceLook;
        const uint32_t limit = WaitLimitMs();
        const platform::Readiness readiness =
            connection_.Socket().PollReadable(limit < rest ? limit : rest);
        if (readiness != platform::Readiness::NotReady || limit < rest) {
            socketReadable_ = readiness != platform::Readiness::NotReady;
            return;
        }
        // The tick is over and the socket was empty a moment ago. In a crowd
        // the signal is raised by then: the look is due at once, with no
        // wait and no receive that would find nothing (the pass lowers it).
        if (avatar_.Signal().IsRaised()) {
            socketReadable_ = false;
            return;
        }
    }
    // A signal raised during the tick ends this wait at once.
    socketReadable_ =
        platform::WaitForSocketOrSignal(connection_.Socket(), avatar_.Signal(), WaitLimitMs())
            .socketReadable;
}

uint32_t ClientThread::WaitLimitMs() {
    // Held steps are due when the pace allows the next one.
    const uint32_t stepDue =
        heldCount_ > 0 ? steps_.WaitMs(platform::NowMs()) : platform::kWaitForever;
    if (!character_.AttackMode() || !character_.Alive()) {
        return stepDue;
    }
    // Once the interval has passed and no hit landed, only a change can let
    // one land (a step, a revival, a new target), and every such change wakes
    // this thread.
    const uint32_t interval = world::AttackIntervalMs(character_.GetDex());
    const uint32_t elapsed = platform::NowMs() - character_.GetLastHitTime();
    return std::min(stepDue, elapsed < interval ? interval - elapsed : platform::kWaitForever);
}

void ClientThread::TakeRequests() {
    now_ = platform::NowMs();
    TakeHeldSteps();
    uint8_t type = 0;
    while (connection_.Extract(message_, type)) {
        if (!AllowRequests(1)) {
            return;
        }
        HandleRequest(type);
    }
    AllowRequests(connection_.TakeDropCount());
}

bool ClientThread::AllowRequests(uint32_t count) {
    for (uint32_t i = 0; i < count && requestsPerSecond_ != 0; ++i) {
        if (!requests_.Take(now_)) {
            // Closed as a failed receive would close it: this pass is the
            // last, and the client is deleted at the next reap.
            platform::ConsoleEvent(console::kFlooding, me_);
            connection_.EndForFlooding();
            running_.store(false);
            return false;
        }
    }
    return true;
}

void ClientThread::HandleRequest(uint8_t type) {
    static_assert(protocol::ListsExactlyTheRoute(kRequests, protocol::Route::ClientToServer),
                  "one request entry for each message a client sends");
    static_assert(StepsAreTheirMoves(kRequests), "each move message steps in its own direction");
    for (const Request& request : kRequests) {
        if (request.type != type) {
            continue;
        }
        if (request.handler) {
            (this->*request.handler)(message_);
        } else {
            OnStep(request.step);
        }
        return;
    }
}

void ClientThread::OnSendConfig(const uint8_t* message) {
    const uint8_t code = protocol::ReadConfig(message).code;
    switch (code) {
        case kRequestAttackOn:
            avatar_.Change([](world::Character& c) {
                if (c.AttackMode()) {
                    return false;
                }
                c.SetAttackMode(true);
                return true;
            });
            break;
        case kRequestAttackOff:
            avatar_.Change([&](world::Character& c) {
                if (!c.AttackMode()) {
                    return false;
                }
                platform::ConsolePrint(console::kAttackOffReceived, me_, code, c.Target());
                c.SetTarget(world::kNoCharacter);
                c.SetAttackMode(false);
                return true;
            });
            break;
        case protocol::kRequestPlaceTaken:
            correcting_ = false;
            break;
        case kRequestHide:
        case kRequestShow:
            // Only the dead may hide.
            avatar_.Change([&](world::Character& c) {
                if (c.Alive()) {
                    return false;
                }
                c.SetHidden(code == kRequestHide);
                return true;
            });
            break;
        default:
            break;
    }
}

void ClientThread::OnSendAttackTo(const uint8_t* message) {
    const uint16_t target = protocol::ReadAttackTo(message).targetId;
    // A player may not choose itself, or its character would hit itself to
    // death: that target is refused, and leads to no hit, as one naming
    // nobody does.
    avatar_.Change([target, this](world::Character& c) {
        if (target == c.Target() || target == me_) {
            return false;
        }
        c.SetTarget(target);
        return true;
    });
    platform::ConsolePrint(console::kAttackToReceived, me_, target);
}

void ClientThread::OnSendChat(const uint8_t* message) {
    const protocol::TextMessage chat = protocol::ReadChat(message);
    if (protocol::HasControlByte(chat.text, chat.length)) {
        platform::ConsolePrint(console::kChatRefused, me_);
        return;
    }
    char text[protocol::kMaxChatTextLength + 1];
    std::memcpy(text, chat.text, chat.length);
    text[chat.length] = '\0';
    avatar_.Change([&text](world::Character& c) {
        c.AddChatLine(text);
        return true;
    });
    platform::ConsolePrint(console::kChatReceived, me_, text);
}

void ClientThread::OnSendMyName(const uint8_t* message) {
    const protocol::MyNameMessage chosen = protocol::ReadSendMyName(message);
    const protocol::NameProblem problem =
        chosen.terminated ? protocol::CheckPlayerName(chosen.name, chosen.length)
                          : protocol::NameProblem::TooLong;
    if (named_) {
        platform::ConsolePrint(console::kMyNameRefused, me_, "the character has a name already");
    } else if (problem != protocol::NameProblem::None) {
        platform::ConsolePrint(console::kMyNameRefused, me_, protocol::NameProblemText(problem));
    } else {
        avatar_.Change([&chosen](world::Character& c) {
            c.SetName(chosen.name);
            return true;
        });
        named_ = true;
        platform::ConsoleEvent(console::kMyNameReceived, me_, chosen.name);
    }
}

void ClientThread::OnWatchStatus(const uint8_t* message) {
    const protocol::WatchStatusMessage watch = protocol::ReadWatchStatus(message);
    avatar_.SightList().SetWatch(watch.characterId, watch.watch);
    const world::AvatarRef watched = avatar_.SightList().Find(watch.characterId);
    if (watched) {
        SendStatus(watched->GetCharacter(), watch.characterId);
    }
}

void ClientThread::OnAskName(const uint8_t* message) {
    const uint16_t id = protocol::ReadAskName(message);
    const world::AvatarRef named = avatar_.SightList().Find(id);
    if (named) {
        SendName(named->GetCharacter(), id);
    }
}

void ClientThread::OnStep(protocol::Direction direction) {
    if (correcting_) {
        if (now_ - correctedAt_ < kPlaceTakenWaitMs) {
            // Made by the client before it put its player where the server
            // has him, and forgotten by it there.
            return;
        }
        correcting_ = false;
    }
    if (heldCount_ == 0 && steps_.Take(now_)) {
        TakeStep(direction);
    } else if (heldCount_ < kHeldSteps) {
        held_[(heldFirst_ + heldCount_) % kHeldSteps] = direction;
        ++heldCount_;
    } else {
        CorrectPlace();
    }
}

void ClientThread::TakeStep(protocol::Direction direction) {
    if (!avatar_.Step(direction)) {
        CorrectPlace();
    }
}

void ClientThread::TakeHeldSteps() {
    while (heldCount_ > 0 && steps_.Take(now_)) {
        const protocol::Direction direction = held_[heldFirst_];
        heldFirst_ = (heldFirst_ + 1) % kHeldSteps;
        --heldCount_;
        TakeStep(direction);
    }
}

void ClientThread::CorrectPlace() {
    heldCount_ = 0;
    correcting_ = true;
    correctedAt_ = now_;
    uint16_t x = 0;
    uint16_t y = 0;
    character_.GetPosition(x, y);
    connection_.SendPosition(me_, x, y);
    platform::ConsolePrint(console::kPlaceCorrected, me_, x, y);
}

void ClientThread::SendNews() {
    const int count = avatar_.SightList().Look(looks_);
    for (int i = 0; i < count; ++i) {
        const LookEntry& entry = looks_[i];
        const bool self = entry.characterId == me_;
        for (const News& news : kNews) {
            const NewsHandler handler = self ? news.self : news.other;
            if (entry.*news.mark && handler) {
                (this->*handler)(entry);
            }
        }
    }
    // The look shared the avatars it had news of. Kept until the next look,
    // one of a player who left since would stay alive, descriptors and all,
    // for as long as nothing woke this thread: maybe until the server stops.
    for (int i = 0; i < count; ++i) {
        looks_[i].avatar.reset();
    }
}

// Where the character stands, then the configuration codes that make it
// look as it does: the client draws a new character alive, visible and out
// of attack mode.
void ClientThread::ArrivalOfOther(const LookEntry& entry) {
    const world::Character::Appearance& look = entry.appearance;
    connection_.SendPosition(entry.characterId, look.x, look.y);
    if (!look.alive) {
        SendConfig(entry.characterId, protocol::kConfigDied);
    }
    if (look.hidden) {
        SendConfig(entry.characterId, protocol::kConfigHiddenOn);
    }
    if (look.attackMode) {
        SendConfig(entry.characterId, protocol::kConfigAttackOn);
    }
}

// Out of sight: the cell it went to, outside the player's view, or (0, 0)
// when it left the world, a cell no view shows.
void ClientThread::DepartureOfOther(const LookEntry& entry) {
    connection_.SendPosition(entry.characterId, entry.departX, entry.departY);
}

void ClientThread::PositionOfOther(const LookEntry& entry) {
    connection_.SendPosition(entry.characterId, entry.x, entry.y);
}

// A name chosen after the player came into sight: told unasked, as the
// answer to the question asked when it came.
void ClientThread::NameOfOther(const LookEntry& entry) {
    SendName(entry.avatar->GetCharacter(), entry.characterId);
}

void ClientThread::ChatOfOther(const LookEntry& entry) {
    SendChat(entry);
}

void ClientThread::OwnConfig(const LookEntry&) {
    const uint32_t code = character_.GetConfigComand();
    if (code == protocol::kConfigRevived || code == protocol::kConfigDied) {
        SendConfig(me_, code);
    }
}

void ClientThread::ConfigOfOther(const LookEntry& entry) {
    world::Character& c = entry.avatar->GetCharacter();
    bool revivalShowed = false;
    const uint32_t code = c.GetConfigComand(revivalShowed);
    if (code == protocol::kConfigTargetChosen) {
        world::AttackNotice(avatar_, c, entry.characterId, connection_);
    } else if (IsRelayedConfig(code) && !entry.arrived) {
        // An arrival has told how the character looks already.
        SendConfig(entry.characterId, code);
        // A revival that ended the hiding: visible again, after alive.
        if (revivalShowed) {
            SendConfig(entry.characterId, protocol::kConfigHiddenOff);
        }
    }
}

void ClientThread::OwnStatus(const LookEntry&) {
    const uint16_t kind = character_.GetStatusKind();
    if (IsOwnStatusValue(kind)) {
        SendMyStatus();
        SendEffect(character_, me_);
    } else if (IsOwnStatusLevel(kind)) {
        SendMyStatusLevel();
    }
}

void ClientThread::StatusOfOther(const LookEntry& entry) {
    world::Character& c = entry.avatar->GetCharacter();
    if (entry.watch) {
        SendStatus(c, entry.characterId);
    }
    SendEffect(c, entry.characterId);
}

void ClientThread::SendRecord() {
    uint8_t record[protocol::kRecordLength];
    character_.FillRecord(record);
    record[0] = protocol::RC_RECV_MYCHARACTER;
    Send(record, sizeof record);
}

void ClientThread::SendChat(const LookEntry& entry) {
    connection_.SendChat(entry.avatar->GetCharacter(), entry.characterId, entry.chatTime);
    // Printed whether or not the line was still fresh enough to go out.
    platform::ConsolePrint(console::kChatSent, me_);
}

void ClientThread::SendConfig(uint16_t characterId, uint32_t code) {
    connection_.SendConfig(characterId, static_cast<uint8_t>(code));
    // Only the player's own death or revival is sent with its own
    // identifier: an event. The rest is traffic.
    if (characterId == me_) {
        platform::ConsoleEvent(console::kConfigSent, me_, console::kRelayedConfig, characterId,
                               code);
    } else {
        platform::ConsolePrint(console::kConfigSent, me_, console::kRelayedConfig, characterId,
                               code);
    }
}

void ClientThread::SendStatus(world::Character& c, uint16_t characterId) {
    const uint16_t hpPer = c.GetHPPer();
    const uint16_t mpPer = c.GetMPPer();
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteStatus(message, characterId, static_cast<uint8_t>(hpPer),
                                        static_cast<uint8_t>(mpPer)));
    platform::ConsolePrint(console::kStatusSent, me_, characterId, hpPer, mpPer);
}

void ClientThread::SendName(world::Character& c, uint16_t characterId) {
    char name[world::Character::kNameLength];
    c.GetName(name);
    uint8_t message[protocol::kMaxMessageLength];
    const size_t length =
        protocol::WriteName(message, characterId, name, strnlen(name, sizeof name));
    Send(message, length);
    platform::ConsolePrint(console::kNameSent, me_, name, static_cast<int>(length));
}

void ClientThread::SendMyStatus() {
    const uint16_t hp = character_.GetHP();
    const uint16_t mp = character_.GetMP();
    const uint16_t st = character_.GetST();
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteMyStatus(message, me_, hp, mp, st));
    platform::ConsolePrint(console::kMyStatusSent, me_, me_, hp, mp, st);
}

void ClientThread::SendMyStatusLevel() {
    const uint16_t str = character_.GetStr();
    const uint16_t intelligence = character_.GetInt();
    const uint16_t dex = character_.GetDex();
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteMyStatusLevel(message, me_, str, intelligence, dex));
    platform::ConsolePrint(console::kMyStatusLevelSent, me_, me_, str, intelligence, dex);
}

void ClientThread::SendEffect(world::Character& c, uint16_t characterId) {
    const uint16_t source = c.GetEffectSource();
    const uint16_t effect = c.GetEffectCommand();
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteEffect(message, source, characterId, effect));
    platform::ConsolePrint(characterId == me_ ? console::kOwnEffectSent : console::kEffectSent, me_,
                           source, characterId, effect);
}

void ClientThread::Send(const uint8_t* message, size_t length) {
    connection_.Send(message, static_cast<uint16_t>(length));
}

}  // namespace net
