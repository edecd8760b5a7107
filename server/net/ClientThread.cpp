#include "server/net/ClientThread.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/WakeSignal.h"
#include "protocol/KeyProof.h"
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
    {protocol::RC_SEND_KEYPROOF, &ClientThread::OnLateKeyProof},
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
                           std::atomic<bool>& running, uint32_t requestsPerSecond, uint32_t tickMs,
                           const Keeping& keeping)
    : client_(client),
      avatar_(avatar),
      character_(avatar.GetCharacter()),
      connection_(connection),
      running_(running),
      me_(avatar.GetID()),
      writer_(connection, me_),
      steps_(kStepBurst, kStepsPerSecond, platform::NowMs()),
      requestsPerSecond_(requestsPerSecond),
      requests_(requestsPerSecond * kRequestBurstSeconds, requestsPerSecond, platform::NowMs()),
      tickMs_(tickMs),
      keeping_(keeping),
      seat_(std::make_shared<Seat>(avatar.weak_from_this())) {}

void ClientThread::Run(const Proved& proved) {
    if (LogIn(proved)) {
        Enter();
        do {
            Serve();
        } while (Linger());
        // Noted first: the next to play it reads these values. A linger
        // that ran out did both already, and the name may be another
        // connection's by now.
        if (!lingerOver_) {
            NoteValues(true);
            if (stored_ && keeping_.playing) {
                keeping_.playing->Give(kept_.foldedName);
            }
        }
    }
    platform::ConsolePrint(console::kClientThreadExit, client_);
}

void ClientThread::Serve() {
    while (running_.load() && !linkLost_) {
        platform::TcpSocket handed;
        if (seat_->TakeHandedOver(handed)) {
            TakeOver(std::move(handed));
        }
        Pass();
        // A send that failed or stalled for kSendStallMs ended the
        // connection as much as a failed receive, even with requests
        // still waiting.
        if (running_.load() && !linkLost_ && !connection_.IsAlive()) {
            LinkLost();
        }
        if (running_.load() && !linkLost_) {
            WaitForNews();
        }
    }
}

void ClientThread::LinkLost() {
    platform::ConsoleEvent(console::kConnectionFailed, me_);
    // Only a stored character is taken over: it is the key's, on one
    // connection at a time. A flood or a kick ends the thread elsewhere.
    if (stored_ && keeping_.playing && keeping_.lingerMs > 0) {
        linkLost_ = true;
    } else {
        running_.store(false);
    }
}

bool ClientThread::Linger() {
    if (!linkLost_ || !running_.load()) {
        return false;
    }
    if (lingering_) {
        lingering_->store(true);
    }
    platform::ConsoleEvent(console::kLingering, me_, keeping_.lingerMs / 1000);
    const platform::TcpSocket none;
    const uint32_t from = platform::NowMs();
    // Woken by the handover, the stop or a kick, and by the news around,
    // which wait for the player who comes back: the look then tells it all.
    while (running_.load()) {
        avatar_.Signal().Lower();
        platform::TcpSocket handed;
        if (seat_->TakeHandedOver(handed)) {
            TakeOver(std::move(handed));
            return true;
        }
        const uint32_t waited = platform::NowMs() - from;
        if (waited < keeping_.lingerMs) {
            platform::WaitForSocketOrSignal(none, avatar_.Signal(), keeping_.lingerMs - waited);
            continue;
        }
        NoteValues(true);
        // A socket handed over meanwhile is taken at the next turn.
        if (keeping_.playing->GiveUnlessHandedOver(kept_.foldedName)) {
            platform::ConsoleEvent(console::kLingerOver, me_);
            lingerOver_ = true;
            running_.store(false);
        }
    }
    return false;
}

void ClientThread::TakeOver(platform::TcpSocket socket) {
    connection_.Replace(std::move(socket));
    linkLost_ = false;
    if (lingering_) {
        lingering_->store(false);
    }
    // A fresh client: it proved the key, knows nothing of the world yet and
    // has sent nothing the old connection left unanswered.
    knowsKeys_ = true;
    heldCount_ = 0;
    correcting_ = false;
    socketReadable_ = true;
    looked_ = false;
    platform::ConsoleEvent(console::kTakenOver, me_);
    if (takenOver_) {
        takenOver_();
    }
    connection_.HoldSends();
    writer_.SendRecordInWorld(character_);
    // Everyone in sight is told at the first look, as at an arrival; the
    // players around see nothing of it.
    avatar_.SightList().Retell();
    connection_.Flush();
}

void ClientThread::SayFarewell(uint8_t code, const char* reason) {
    if (knowsKeys_ && !linkLost_ && connection_.IsAlive()) {
        writer_.SendRefusal(code, reason);
        connection_.Flush();
    }
}

bool ClientThread::LogIn(const Proved& proved) {
    const protocol::Challenge challenge = protocol::MakeChallenge();
    writer_.SendChallenge(challenge);
    Login login(challenge, keeping_.store, keeping_.playing, Drawn(), platform::NowMs(),
                keeping_.nameWaitMs);
    login.CheckBansWith(keeping_.banned);
    if (keeping_.lingerMs > 0) {
        login.TakeOverWith(seat_);
    }
    while (login.GetStage() == Login::Stage::Waiting) {
        // Lowered first: the stop that clears `running` raises it after.
        avatar_.Signal().Lower();
        if (!running_.load()) {
            return false;
        }
        if (!connection_.Receive() && !connection_.IsAlive()) {
            platform::ConsoleEvent(console::kConnectionFailed, me_);
            running_.store(false);
            return false;
        }
        TakeLoginMessages(login);
        if (!running_.load()) {
            return false;
        }
        login.Check(platform::NowMs());
        if (login.GetStage() == Login::Stage::Waiting) {
            platform::WaitForSocketOrSignal(connection_.Socket(), avatar_.Signal(),
                                            login.MsLeft(platform::NowMs()));
        }
    }
    EndLogin(login, proved);
    return login.GetStage() == Login::Stage::Guest || login.GetStage() == Login::Stage::Keyed;
}

store::StoredCharacter ClientThread::Drawn() {
    store::StoredCharacter drawn;
    world::Character::Values values{};
    character_.GetValues(values);
    SetValues(drawn, values);
    return drawn;
}

void ClientThread::TakeLoginMessages(Login& login) {
    now_ = platform::NowMs();
    uint8_t type = 0;
    while (login.GetStage() == Login::Stage::Waiting && connection_.Extract(message_, type)) {
        if (!AllowRequests(1)) {
            return;
        }
        if (type != protocol::RC_SEND_KEYPROOF) {
            // Only a client that predates keys sends anything else first.
            // Its request is handled once its character is in the world.
            login.OtherRequest();
            earlyRequest_ = true;
            earlyType_ = type;
            return;
        }
        login.TakeProof(message_, now_, platform::WallSeconds());
        if (login.GetStage() == Login::Stage::TakingOver && !HandOver(login)) {
            login.TakeOverMissed(now_);
        }
        uint8_t code = 0;
        std::string reason;
        if (login.TakeRefusal(code, reason)) {
            writer_.SendRefusal(code, reason.c_str());
        }
    }
    AllowRequests(connection_.TakeDropCount());
}

void ClientThread::EndLogin(Login& login, const Proved& proved) {
    knowsKeys_ = login.KnowsKeys();
    switch (login.GetStage()) {
        case Login::Stage::Guest:
            platform::ConsolePrint(console::kPlaysAsGuest, me_, login.Why().c_str());
            break;
        case Login::Stage::Keyed:
            TakeKeyedCharacter(login);
            if (proved) {
                proved(login.Character());
            }
            break;
        case Login::Stage::TakingOver:
            // The connection goes on in the character's own thread; this
            // client's character never entered.
            platform::ConsoleEvent(console::kHandedOver, me_, login.Character().name.c_str());
            running_.store(false);
            break;
        case Login::Stage::Closed:
            // What was sent goes out; the connection closes when the client
            // is deleted.
            platform::ConsoleEvent(console::kTurnedAway, me_, login.Why().c_str());
            running_.store(false);
            break;
        case Login::Stage::Waiting:
            break;
    }
}

bool ClientThread::HandOver(const Login& login) {
    platform::TcpSocket socket = connection_.Release();
    if (keeping_.playing->HandOver(login.Character().foldedName, socket)) {
        return true;
    }
    connection_.Replace(std::move(socket));
    return false;
}

void ClientThread::TakeKeyedCharacter(const Login& login) {
    const store::StoredCharacter& keyed = login.Character();
    if (login.Found()) {
        character_.Restore(ValuesOf(keyed));
    }
    character_.SetName(keyed.name.c_str());
    // The name is the key's: RC_SEND_MYNAME changes it no more.
    named_ = true;
    stored_ = login.Stored();
    kept_ = keyed;
    platform::ConsoleEvent(console::kKeyProved, me_, keyed.name.c_str(),
                           login.Found() ? "found"
                           : stored_     ? "new"
                                         : "not kept");
}

void ClientThread::NoteValues(bool leaving) {
    if (!stored_ || !keeping_.note) {
        return;
    }
    const uint32_t now = platform::NowMs();
    world::Character::ChangeTimes times{};
    character_.GetChangeTimes(times);
    if (!leaving && (now - notedAt_ < kNoteMs || !ChangedSinceNote(times))) {
        return;
    }
    noteTimes_ = times;
    notedAt_ = now;
    world::Character::Values values{};
    character_.GetValues(values);
    SetValues(kept_, values);
    kept_.lastSeen = platform::WallSeconds();
    kept_.secondsPlayed = playedBefore_ + (now - enteredAt_) / 1000;
    keeping_.note(kept_);
}

bool ClientThread::ChangedSinceNote(const world::Character::ChangeTimes& times) const {
    return times.position != noteTimes_.position || times.status != noteTimes_.status ||
           times.config != noteTimes_.config;
}

void ClientThread::Enter() {
    enteredAt_ = platform::NowMs();
    notedAt_ = enteredAt_;
    character_.GetChangeTimes(noteTimes_);
    playedBefore_ = kept_.secondsPlayed;
    writer_.SendRecord(character_);
    avatar_.EnterWorld(false);
    // The players around have a new entry for it in their sight lists, which
    // their next look tells as an arrival: where it stands and how it looks
    // then. They are woken together with those of the other newcomers of
    // these few milliseconds.
    world::ArrivalWakes::World().Arrived(avatar_.shared_from_this());
    if (earlyRequest_) {
        earlyRequest_ = false;
        now_ = platform::NowMs();
        HandleRequest(earlyType_);
    }
}

void ClientThread::Pass() {
    connection_.HoldSends();
    // A wake-up for news alone finds nothing to read: the poll is saved.
    if (socketReadable_ && !connection_.Receive() && !connection_.IsAlive()) {
        LinkLost();
    }
    TakeRequests();
    const uint32_t configBefore = character_.GetConfigTime();
    world::AttackStep(avatar_);
    world::RevivalCheck(avatar_);
    RefreshSight();
    NoteValues(false);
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
        newsWaiting_ = false;
        SendNews();
    }
    // A revival or a counter-attack (in the look) changed the character
    // after its attack step.
    passAtOnce_ = character_.GetConfigTime() != configBefore;
    connection_.Flush();
}

void ClientThread::RefreshSight() {
    if (!avatar_.WantsRefresh() || (refreshed_ && now_ - refreshedAt_ < kRefreshMs)) {
        return;
    }
    avatar_.Refresh();
    refreshed_ = true;
    refreshedAt_ = now_;
}

bool ClientThread::LookIsDue() const {
    return tickMs_ == 0 || !looked_ || now_ - lastLookAt_ >= tickMs_;
}

void ClientThread::WaitForNews() {
    if (passAtOnce_) {
        socketReadable_ = true;
        return;
    }
    uint32_t sinceLook = platform::NowMs() - lastLookAt_;
    if (tickMs_ > 0 && sinceLook < tickMs_ && !busy_ && !newsWaiting_ &&
        !avatar_.Signal().IsRaised()) {
        // Few news around: nothing waits for the tick's end, so the thread
        // sleeps until news or the player's requests come.
        const platform::WaitResult woken =
            platform::WaitForSocketOrSignal(connection_.Socket(), avatar_.Signal(), WaitLimitMs());
        newsWaiting_ = woken.signalled;
        sinceLook = platform::NowMs() - lastLookAt_;
        if (woken.socketReadable || !woken.signalled || sinceLook >= tickMs_) {
            socketReadable_ = woken.socketReadable;
            return;
        }
    }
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
        // News that came during the rest of a tick that had news waiting
        // make the thread wait for the next tick's end at once too.
        const bool raised = avatar_.Signal().IsRaised();
        if (newsWaiting_ || raised) {
            busy_ = raised;
            socketReadable_ = false;
            return;
        }
        busy_ = false;
    }
    // The news that ended an earlier wait are due now.
    if (newsWaiting_) {
        socketReadable_ = false;
        return;
    }
    // A signal raised during the tick ends this wait at once.
    socketReadable_ =
        platform::WaitForSocketOrSignal(connection_.Socket(), avatar_.Signal(), WaitLimitMs())
            .socketReadable;
}

uint32_t ClientThread::WaitLimitMs() {
    // Held steps are due when the pace allows the next one.
    uint32_t stepDue = heldCount_ > 0 ? steps_.WaitMs(platform::NowMs()) : platform::kWaitForever;
    // So is a refresh of the sight list that was wanted too soon.
    if (avatar_.WantsRefresh()) {
        const uint32_t since = platform::NowMs() - refreshedAt_;
        stepDue = std::min(stepDue, since < kRefreshMs ? kRefreshMs - since : 0);
    }
    // A change to a stored character is noted when kNoteMs have passed
    // since the last note, even if nothing wakes the thread then.
    if (stored_ && keeping_.note) {
        world::Character::ChangeTimes times{};
        character_.GetChangeTimes(times);
        if (ChangedSinceNote(times)) {
            const uint32_t since = platform::NowMs() - notedAt_;
            stepDue = std::min(stepDue, since < kNoteMs ? kNoteMs - since : 0);
        }
    }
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
    Configure(protocol::ReadConfig(message).code);
}

void ClientThread::Configure(uint8_t code) {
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
    ChooseTarget(protocol::ReadAttackTo(message).targetId);
}

void ClientThread::ChooseTarget(uint16_t target) {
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
    Say(text);
}

void ClientThread::Say(const char* text) {
    avatar_.Change([&text](world::Character& c) {
        c.AddChatLine(text);
        return true;
    });
    platform::ConsolePrint(console::kChatReceived, me_, text);
}

void ClientThread::OnSendMyName(const uint8_t* message) {
    TakeName(protocol::ReadSendMyName(message));
}

void ClientThread::TakeName(const protocol::MyNameMessage& chosen) {
    const protocol::NameProblem problem =
        chosen.terminated ? protocol::CheckPlayerName(chosen.name, chosen.length)
                          : protocol::NameProblem::TooLong;
    const char* owned = nullptr;
    if (named_) {
        platform::ConsolePrint(console::kMyNameRefused, me_, "the character has a name already");
    } else if (problem != protocol::NameProblem::None) {
        platform::ConsolePrint(console::kMyNameRefused, me_, protocol::NameProblemText(problem));
    } else if ((owned = OwnedNameRefusal(chosen)) != nullptr) {
        platform::ConsolePrint(console::kMyNameRefused, me_, owned);
    } else {
        avatar_.Change([&chosen](world::Character& c) {
            c.SetName(chosen.name);
            return true;
        });
        named_ = true;
        platform::ConsoleEvent(console::kMyNameReceived, me_, chosen.name);
    }
}

void ClientThread::OnLateKeyProof(const uint8_t* message) {
    if (protocol::ReadKeyProof(message).proof.mode == protocol::kProofKeyed) {
        platform::ConsolePrint(console::kLateKeyProof, me_);
    }
}

const char* ClientThread::OwnedNameRefusal(const protocol::MyNameMessage& chosen) {
    if (!keeping_.store) {
        return nullptr;
    }
    store::StoredCharacter stored;
    switch (keeping_.store->Load(protocol::FoldName({chosen.name, chosen.length}), stored)) {
        case store::LoadResult::Missing:
            return nullptr;
        case store::LoadResult::Found:
            if (knowsKeys_) {
                writer_.SendRefusal(protocol::kRefusedNameOwned, kNameOwnedText);
            }
            return "the name belongs to another player";
        case store::LoadResult::Unreachable:
            break;
    }
    // Whose it is cannot be known now: it may be a keyed player's.
    return "the store cannot be read to see whose the name is";
}

void ClientThread::OnWatchStatus(const uint8_t* message) {
    const protocol::WatchStatusMessage watch = protocol::ReadWatchStatus(message);
    Watch(watch.characterId, watch.watch);
}

void ClientThread::Watch(uint16_t characterId, uint8_t flag) {
    avatar_.SightList().SetWatch(characterId, flag);
    const world::AvatarRef watched = avatar_.SightList().Find(characterId);
    if (watched) {
        SendStatus(watched->GetCharacter(), characterId);
    }
}

void ClientThread::OnAskName(const uint8_t* message) {
    AnswerName(protocol::ReadAskName(message));
}

void ClientThread::AnswerName(uint16_t characterId) {
    const world::AvatarRef named = avatar_.SightList().Find(characterId);
    if (named) {
        SendName(named->GetCharacter(), characterId);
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
    writer_.SendPosition(me_, x, y);
    platform::ConsolePrint(console::kPlaceCorrected, me_, x, y);
}

void ClientThread::SendNews() {
    // Enough chunks for every entry a look goes through; more can only be
    // news noted meanwhile, left for the next pass.
    constexpr int kMostChunks = world::kCopyLimit / kLookChunk + 1;
    bool more = true;
    for (int chunk = 0; more && chunk < kMostChunks; ++chunk) {
        more = false;
        const int count = avatar_.SightList().Look(looks_, kLookChunk, &more);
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
        // The look shared the avatars it had news of. Kept until the next
        // look, one of a player who left since would stay alive, descriptors
        // and all, for as long as nothing woke this thread: maybe until the
        // server stops.
        for (int i = 0; i < count; ++i) {
            looks_[i].avatar.reset();
        }
    }
    if (more) {
        avatar_.Wake();
    }
}

// The figure, where the character stands, then the configuration codes that
// make it look as it does: the client draws a new character alive, visible and out
// of attack mode.
void ClientThread::ArrivalOfOther(const LookEntry& entry) {
    const world::Character::Appearance& look = entry.appearance;
    // Its figure, to a client that frames the message: the one everybody
    // draws it with.
    if (knowsKeys_) {
        writer_.SendSprite(entry.characterId, look.spriteType);
    }
    writer_.SendPosition(entry.characterId, look.x, look.y);
    if (!look.alive) {
        writer_.SendRelayedConfig(entry.characterId, protocol::kConfigDied);
    }
    if (look.hidden) {
        writer_.SendRelayedConfig(entry.characterId, protocol::kConfigHiddenOn);
    }
    if (look.attackMode) {
        writer_.SendRelayedConfig(entry.characterId, protocol::kConfigAttackOn);
    }
}

// Out of sight: the cell it went to, outside the player's view, or (0, 0)
// when it left the world, a cell no view shows.
void ClientThread::DepartureOfOther(const LookEntry& entry) {
    writer_.SendPosition(entry.characterId, entry.departX, entry.departY);
}

void ClientThread::PositionOfOther(const LookEntry& entry) {
    writer_.SendPosition(entry.characterId, entry.x, entry.y);
}

// A name chosen after the player came into sight: told unasked, as the
// answer to the question asked when it came.
void ClientThread::NameOfOther(const LookEntry& entry) {
    SendName(entry.avatar->GetCharacter(), entry.characterId);
}

// The very line whose chat time the look saw: a newer one is the next
// look's news.
void ClientThread::ChatOfOther(const LookEntry& entry) {
    char line[world::Character::kChatLineLength];
    const bool fresh = entry.avatar->GetCharacter().GetChatLineSaidAt(entry.chatTime, line);
    writer_.SendChat(entry.characterId, fresh ? line : nullptr);
}

void ClientThread::OwnConfig(const LookEntry&) {
    const uint32_t code = character_.GetConfigComand();
    if (code == protocol::kConfigRevived || code == protocol::kConfigDied) {
        writer_.SendRelayedConfig(me_, code);
    }
}

void ClientThread::ConfigOfOther(const LookEntry& entry) {
    world::Character& c = entry.avatar->GetCharacter();
    bool revivalShowed = false;
    const uint32_t code = c.GetConfigComand(revivalShowed);
    if (code == protocol::kConfigTargetChosen) {
        world::AttackNotice(avatar_, c, entry.characterId, writer_);
    } else if (IsRelayedConfig(code) && !entry.arrived) {
        // An arrival has told how the character looks already.
        writer_.SendRelayedConfig(entry.characterId, code);
        // A revival that ended the hiding: visible again, after alive.
        if (revivalShowed) {
            writer_.SendRelayedConfig(entry.characterId, protocol::kConfigHiddenOff);
        }
    }
}

// The kind, the values and the effect are read in one copy: the messages
// tell the change that the kind names, whatever hit lands meanwhile.
void ClientThread::OwnStatus(const LookEntry&) {
    world::Character::Status own;
    character_.GetStatus(own);
    if (IsOwnStatusValue(own.kind)) {
        writer_.SendMyStatus(own);
        writer_.SendEffect(me_, own);
    } else if (IsOwnStatusLevel(own.kind)) {
        writer_.SendMyStatusLevel(own);
    }
}

void ClientThread::StatusOfOther(const LookEntry& entry) {
    world::Character::Status status;
    entry.avatar->GetCharacter().GetStatus(status);
    if (entry.watch) {
        writer_.SendStatus(entry.characterId, status);
    }
    writer_.SendEffect(entry.characterId, status);
}

void ClientThread::SendStatus(world::Character& c, uint16_t characterId) {
    world::Character::Status status;
    c.GetStatus(status);
    writer_.SendStatus(characterId, status);
}

void ClientThread::SendName(world::Character& c, uint16_t characterId) {
    char name[world::Character::kNameLength];
    c.GetName(name);
    writer_.SendName(characterId, name);
}

}  // namespace net
