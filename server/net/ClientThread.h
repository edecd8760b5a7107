#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/Direction.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/net/Allowance.h"
#include "server/net/GwaSocketInfo.h"
#include "server/net/Login.h"
#include "server/net/MessageWriter.h"
#include "server/net/Seat.h"
#include "server/store/CharacterStore.h"
#include "server/world/Avatar.h"

namespace net {

// The character store as the client threads use it; empty with --db none,
// when nothing is kept.
struct Keeping {
    // Arrivals read and claim their characters here, one call at a time
    // (a LockedStore), and guests' names are looked up.
    store::CharacterStore* store = nullptr;
    // The stored characters in the world, each on one connection.
    PlayingNames* playing = nullptr;
    // Hands the latest values of a stored character to the saving thread
    // (Keeper::Note), which takes them without touching the disk.
    std::function<void(const store::StoredCharacter&)> note;
    // Whether a player's key is banned, and why (the operator's ban list);
    // unset: none is.
    std::function<bool(const protocol::PublicKey& key, std::string& reason)> banned;
    // How long a player who is choosing a name is waited for.
    uint32_t nameWaitMs = GwaSocketInfo::kDeadPeerMs;
    // How long a stored character whose link died stays in the world for a
    // new connection of its key to take it over; 0: it leaves at once, and
    // a character in the world is refused to another connection.
    uint32_t lingerMs = 0;
};

// The one thread that serves one player. It challenges the client to prove
// its key and waits for the login to end (see Login), sends the player's
// record, puts the character into the world, then runs passes while
// `running` is set. A
// pass carries out the player's requests, lets the character attack and
// revive, and sends the player the news of every character in its sight list
// (found by comparing change times: nobody sends on another player's
// socket). Between passes it sleeps until the socket is readable, a character
// in sight changed (the avatar's signal), the attack interval ran out, or the
// stop came; an idle player costs no processor time.
//
// News are looked at once a tick at most. For a tick after a look the thread
// waits for its own socket alone, answering the player's requests at once,
// and leaves what changed around it for the next look; after that it waits
// for the socket or the signal, so news in a quiet world are sent as soon as
// they happen. In a crowd, where every step of every neighbour would wake
// every player, each is woken once a tick for all of them; a neighbour's two
// changes of one kind within a tick reach the player as the last one.
class ClientThread {
  public:
    // Short beside the 250 ms between a player's steps and the 300 ms the
    // client glides over a cell; 0 looks at every wake-up.
    static constexpr uint32_t kDefaultTickMs = 20;
    // The pace no player can outrun. The real client steps at most once per
    // 250 ms; steps are taken at 5 a second, with a burst of 8 at once. A
    // step beyond that is held, and taken in order as soon as the pace
    // allows: a stall of the network that bunches a few seconds of walking
    // together loses none of it. The player's other requests are not held.
    static constexpr uint32_t kStepBurst = 8;
    static constexpr uint32_t kStepsPerSecond = 5;
    static constexpr uint32_t kHeldSteps = 24;
    // A step that cannot be taken (the held ones full, or a step off the
    // world's edge) is answered with the player's own RC_POSITION, and the
    // held steps are dropped: the client puts its player there, forgetting
    // the steps it made meanwhile. The steps it sent before it saw that
    // answer are dropped too, up to its kRequestPlaceTaken, or for this long
    // from a client that never sends one.
    static constexpr uint32_t kPlaceTakenWaitMs = 10000;
    // Requests of every kind, bytes that do not frame counted as one: the
    // real client, keys pressed as fast as its frames take them, sends fewer
    // than 70 a second. A connection that keeps up more than this many a
    // second, beyond a burst of kRequestBurstSeconds of them, is taken for
    // a flood and closed.
    static constexpr uint32_t kRequestsPerSecond = 200;
    static constexpr uint32_t kRequestBurstSeconds = 2;
    // A crowded player's sight list (more in sight than it is told of) is
    // brought up to date at most this often, as the players around make
    // room or step: less than a step of the real client, and it costs a
    // walk over the player's sight under its area's block locks.
    static constexpr uint32_t kRefreshMs = 200;
    // A stored character whose values changed is handed to the saving
    // thread at most this often, and once more when its player leaves.
    static constexpr uint32_t kNoteMs = 1000;
    // The server's linger time unless told otherwise (Keeping::lingerMs):
    // a phone's or a laptop's link that drops comes back within it.
    static constexpr uint32_t kDefaultLingerMs = 60000;

    // `client` names the served client in the exit line only. `running` is
    // the client's flag: cleared here when the connection has ended, and by
    // the server's stop (which also raises the avatar's signal). A
    // requestsPerSecond of 0 lets the connection send as much as it likes;
    // tickMs is the least time between two looks.
    ClientThread(const void* client, world::Avatar& avatar, GwaSocketInfo& connection,
                 std::atomic<bool>& running, uint32_t requestsPerSecond = kRequestsPerSecond,
                 uint32_t tickMs = kDefaultTickMs, const Keeping& keeping = {});
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    // `proved` is told the character of a key proved, before it enters.
    using Proved = std::function<void(const store::StoredCharacter&)>;
    void Run(const Proved& proved = {});

    // `lingering` is set while the character stands in the world with its
    // link dead, waiting for a takeover; `takenOver` is called on this
    // thread once a new connection goes on with the character.
    void ReportLinger(std::atomic<bool>* lingering, std::function<void()> takenOver) {
        lingering_ = lingering;
        takenOver_ = std::move(takenOver);
    }
    // After Run: tells a client that knows keys why its connection ends (the
    // operator's kick or ban), if the connection still carries anything.
    void SayFarewell(uint8_t code, const char* reason);

    // Run's parts: the login (false when the connection ends in it), the
    // start, and one pass without the wait that follows. Public so that a
    // test can drive a session pass by pass. A pass looks at the news when
    // a tick has passed since the last look.
    bool LogIn(const Proved& proved = {});
    void Enter();
    void Pass();

  private:
    using RequestHandler = void (ClientThread::*)(const uint8_t* message);
    using NewsHandler = void (ClientThread::*)(const world::LookEntry& entry);
    // What to do with one type of message from the player: a move message
    // (no handler) is a step in its direction. Lists exactly the messages a
    // client sends, checked against the protocol's table when this compiles.
    struct Request {
        uint8_t type;
        RequestHandler handler;
        protocol::Direction step;
    };
    // One kind of change of a character in sight, in the order they are
    // reported: what to do when it is the player's own character and when it
    // is another one (null: nothing).
    struct News {
        bool world::LookEntry::*mark;
        NewsHandler self;
        NewsHandler other;
    };
    static const Request kRequests[];
    static const News kNews[];

    // The login's parts: what the generator drew for the character, the
    // proofs and requests taken while it waits, and what it decided.
    store::StoredCharacter Drawn();
    void TakeLoginMessages(Login& login);
    void EndLogin(Login& login, const Proved& proved);
    // Hands this connection to the seat of the character the login proved
    // (TakingOver); false, the connection kept, when that character is no
    // longer in the world.
    bool HandOver(const Login& login);

    // The passes, while the thread runs and the link lives.
    void Serve();
    // The link died: the character lingers when it may, or the thread ends.
    void LinkLost();
    // Stands in the world until a new connection takes the character over
    // (true: served again), the linger time runs out, or the stop comes.
    bool Linger();
    // Goes on with the character on the connection handed over.
    void TakeOver(platform::TcpSocket socket);
    void TakeKeyedCharacter(const Login& login);
    // Hands the character's values to the saving thread: when they changed
    // and kNoteMs passed since the last time, or in any case (`leaving`).
    void NoteValues(bool leaving);
    // Whether the character moved or its status or configuration changed
    // since the last note.
    bool ChangedSinceNote(const world::Character::ChangeTimes& times) const;

    void WaitForNews();
    // How long the wait may last: until the next hit is due when attacking.
    uint32_t WaitLimitMs();
    bool LookIsDue() const;
    // Brings a crowded sight list up to date when it is wanted and due.
    void RefreshSight();

    void TakeRequests();
    // False once the connection has sent more than any player could.
    bool AllowRequests(uint32_t count);
    void HandleRequest(uint8_t type);
    // The requests' readers: each reads its message's fields and hands them
    // to the function below it, which decides what the request does.
    void OnSendConfig(const uint8_t* message);
    void Configure(uint8_t code);
    void OnSendAttackTo(const uint8_t* message);
    void ChooseTarget(uint16_t target);
    void OnSendChat(const uint8_t* message);
    // The text, zero-terminated.
    void Say(const char* text);
    void OnSendMyName(const uint8_t* message);
    // A key proof counts only while the connection waits for it, before the
    // character enters the world; one that comes later changes nothing but
    // a line for the operator.
    void OnLateKeyProof(const uint8_t* message);
    void TakeName(const protocol::MyNameMessage& chosen);
    // Why a guest may not take the name (another key owns it, or the store
    // cannot say), or null; a client that knows keys is sent the refusal.
    const char* OwnedNameRefusal(const protocol::MyNameMessage& chosen);
    void OnWatchStatus(const uint8_t* message);
    void Watch(uint16_t characterId, uint8_t flag);
    void OnAskName(const uint8_t* message);
    void AnswerName(uint16_t characterId);
    // A move message, its direction read by the request table.
    void OnStep(protocol::Direction direction);
    void TakeStep(protocol::Direction direction);
    void TakeHeldSteps();
    // Answers a step that could not be taken; see kPlaceTakenWaitMs.
    void CorrectPlace();

    void SendNews();
    void ArrivalOfOther(const world::LookEntry& entry);
    void DepartureOfOther(const world::LookEntry& entry);
    void PositionOfOther(const world::LookEntry& entry);
    void ChatOfOther(const world::LookEntry& entry);
    void NameOfOther(const world::LookEntry& entry);
    void OwnConfig(const world::LookEntry& entry);
    void ConfigOfOther(const world::LookEntry& entry);
    void OwnStatus(const world::LookEntry& entry);
    void StatusOfOther(const world::LookEntry& entry);

    // Reads what the message tells from the character and has the writer
    // send it.
    void SendStatus(world::Character& c, uint16_t characterId);
    void SendName(world::Character& c, uint16_t characterId);

    const void* client_;
    world::Avatar& avatar_;
    world::Character& character_;
    GwaSocketInfo& connection_;
    std::atomic<bool>& running_;
    const uint16_t me_;
    // Every message to the player goes out through it.
    MessageWriter writer_;
    // The pass's time, for the allowances.
    uint32_t now_ = 0;
    Allowance steps_;
    uint32_t requestsPerSecond_;  // 0: no limit
    Allowance requests_;
    // Steps beyond the pace, oldest at heldFirst_, taken as it allows.
    protocol::Direction held_[kHeldSteps] = {};
    uint32_t heldFirst_ = 0;
    uint32_t heldCount_ = 0;
    // The player's own position was sent at correctedAt_ and the client has
    // not said yet that it stands there.
    bool correcting_ = false;
    uint32_t correctedAt_ = 0;
    // The player named its character: a later name is refused, as the
    // players around keep the one they were told.
    bool named_ = false;
    // Whether the last wait found the socket readable (bytes, an end or an
    // error); the first pass reads in any case.
    bool socketReadable_ = true;
    const uint32_t tickMs_;
    // When the last look was due (its time, for one that came more than a
    // tick after the one before); none yet before the first pass.
    bool looked_ = false;
    uint32_t lastLookAt_ = 0;
    // Whether news came during the rest of the last tick that ended with
    // news waiting (a crowd around): then the next tick's end is waited for
    // at once, as the news come anyway. Else the thread sleeps until news
    // or the player's requests come, not until the tick's end, which would
    // wake it for nothing.
    bool busy_ = true;
    // A wait ended by news within the tick, which lowered the signal: the
    // news are told at the tick's end.
    bool newsWaiting_ = false;
    // A revival or a counter-attack came after the pass's attack step: a
    // hit may be due at once, so the next pass comes without waiting.
    bool passAtOnce_ = false;
    // When the sight list was last brought up to date; none yet.
    bool refreshed_ = false;
    uint32_t refreshedAt_ = 0;
    uint8_t message_[protocol::kMaxMessageLength];
    const Keeping keeping_;
    // The client answered the challenge: it frames the types that older
    // programs do not, and is told the figures of the characters in sight.
    bool knowsKeys_ = false;
    // A request that came during the login (from an older client), to be
    // handled once the character is in the world.
    bool earlyRequest_ = false;
    uint8_t earlyType_ = 0;
    // The character as the store keeps it, while it does; its change times
    // at the last note to the saving thread, and when that was; when it
    // entered the world, and the time it had played before.
    bool stored_ = false;
    store::StoredCharacter kept_;
    world::Character::ChangeTimes noteTimes_{};
    uint32_t notedAt_ = 0;
    uint32_t enteredAt_ = 0;
    int64_t playedBefore_ = 0;
    // A look's news are taken this many entries at a time: a crowd's
    // arrivals in several, with room on each thread's stack for a few.
    static constexpr int kLookChunk = 64;
    world::LookEntry looks_[kLookChunk];
    // Where a new connection of the character's key hands its socket.
    std::shared_ptr<Seat> seat_;
    // The link died while the character may linger.
    bool linkLost_ = false;
    // The linger ran out: the character was noted and its name given.
    bool lingerOver_ = false;
    std::atomic<bool>* lingering_ = nullptr;
    std::function<void()> takenOver_;
};

}  // namespace net
