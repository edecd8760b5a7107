#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/Direction.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace bots {

// One message as it arrived, type byte first.
struct Message {
    std::vector<uint8_t> bytes;

    uint8_t Type() const { return bytes.empty() ? 0 : bytes[0]; }
    const uint8_t* Data() const { return bytes.data(); }
};

// A player without a screen: connects to a server, answers its key
// challenge, reads its record, sends any request, and frames what the server
// sends with the protocol's length table. Every wait has a time-out. Used by
// the end-to-end tests and the benchmarks; one thread per bot.
class Bot {
  public:
    static constexpr uint32_t kDefaultTimeoutMs = 5000;

    // How the bot answers the server's challenge: at once as a guest (the
    // default, so that no test waits for the server to give up on an
    // answer), with a key and a name, or not at all, as a client that
    // predates keys.
    enum class Answer : uint8_t { Guest, Keyed, Nothing };
    void AnswerAsGuest() { answer_ = Answer::Guest; }
    void AnswerNothing() { answer_ = Answer::Nothing; }
    // The key must stay valid while the bot connects.
    void AnswerKeyed(const protocol::KeyPair& key, const std::string& name);

    // Every connection made from now on ends after about this long of a
    // silent link, as the real client's does (0: the system's own limits).
    void DetectDeadLink(uint32_t deadLinkMs) { deadLinkMs_ = deadLinkMs; }

    // Connects and reads the first message, which must be the record, after
    // the challenge and the bot's answer. A bot may connect again: each
    // connection starts afresh, with nothing of the last one left to read.
    bool Connect(const std::string& host, uint16_t port, uint32_t timeoutMs = kDefaultTimeoutMs);
    // The two halves of Connect, for making several connections at once.
    bool Open(const std::string& host, uint16_t port, uint32_t timeoutMs = kDefaultTimeoutMs);
    // Answers the challenge (when it comes) and reads the record. False on a
    // time-out, when something else comes, and on a refusal (Refusal()).
    bool ReadRecord(uint32_t timeoutMs = kDefaultTimeoutMs);
    const protocol::CharacterRecord& Record() const { return record_; }
    uint16_t Id() const { return record_.characterId; }
    // The last challenge the server sent, whether one came, and the last
    // refusal (code 0: none yet).
    const protocol::Challenge& LastChallenge() const { return challenge_; }
    bool Challenged() const { return challenged_; }
    uint8_t RefusalCode() const { return refusalCode_; }
    const std::string& RefusalText() const { return refusalText_; }
    // A proof of `name` with `key` over the last challenge, as the real
    // client sends it after a name was refused; and any proof as it is.
    bool ProveKey(const protocol::KeyPair& key, const std::string& name);
    bool SendProof(const protocol::KeyProofMessage& proof);

    // Sends the bytes as they are: whole messages, parts of one, or bytes
    // that do not frame at all.
    bool Send(const std::vector<uint8_t>& bytes);
    bool SendConfig(uint8_t requestCode);
    bool AttackTo(uint16_t targetId);
    bool Chat(const std::string& text);
    bool WatchStatus(uint16_t characterId, uint8_t watch);
    bool AskName(uint16_t characterId);
    // The player's chosen name (code page 932), cut to what the field holds.
    bool SendMyName(const std::string& name);
    bool Step(protocol::Direction direction);

    // The next message, waiting at most timeoutMs. False on time-out, when
    // the server closed the connection, or when its bytes do not frame.
    bool Next(Message& out, uint32_t timeoutMs);
    // Every message that arrives until none has come for quietMs.
    std::vector<Message> Collect(uint32_t quietMs);
    // Waits at most timeoutMs in all for a message that is `wanted` and
    // gives it in `found`, and the messages that came before it in `before`
    // (if given). False if none came.
    using Wanted = std::function<bool(const Message&)>;
    bool WaitFor(const Wanted& wanted, Message& found, std::vector<Message>* before = nullptr,
                 uint32_t timeoutMs = kDefaultTimeoutMs);

    // A round trip: asks the server for the bot's own name and gives every
    // message that arrived before the answer. The server handles requests
    // in order and within one pass, so whatever the requests sent earlier
    // caused for this player directly has arrived by then. Each further
    // round comes kNewsPauseMs after the last answer, longer than the
    // server's default tick, so that its pass also looks at this player's
    // news: each covers one more look.
    static constexpr uint32_t kNewsPauseMs = 50;
    bool Sync(std::vector<Message>& before, int rounds = 1, uint32_t timeoutMs = kDefaultTimeoutMs);

    // Closes in order (the server sees the end of the stream).
    void Close();
    // Closes with the server's answer still unread, so that the system
    // resets the connection instead of closing it in order.
    void Reset(uint32_t timeoutMs = kDefaultTimeoutMs);

    bool FramingFailed() const { return framingFailed_; }
    // The connection has ended: the server closed it, it failed, or it was
    // never made. What arrived before can still be taken out.
    bool LinkLost() const { return linkLost_; }

  private:
    bool TakePending(Message& out);
    bool AnswerChallenge();

    platform::TcpSocket socket_;
    Answer answer_ = Answer::Guest;
    const protocol::KeyPair* key_ = nullptr;
    std::string name_;
    protocol::Challenge challenge_{};
    bool challenged_ = false;
    uint8_t refusalCode_ = 0;
    std::string refusalText_;
    protocol::CharacterRecord record_;
    std::vector<uint8_t> pending_;
    bool framingFailed_ = false;
    bool linkLost_ = true;
    uint32_t deadLinkMs_ = 0;
};

// A bot's own key, the same for the same seed and number: the load
// generator's bots and the tests play keyed characters with them.
protocol::KeyPair BotKey(uint32_t seed, uint32_t number);

// Fields of the messages a bot receives, for checks.
bool IsNameOf(const Message& message, uint16_t characterId);
bool IsPositionOf(const Message& message, uint16_t characterId);
// The name the server answers for `id`, asked by `asker`; empty on no answer.
std::string NameOf(Bot& asker, uint16_t id);

// Settles two players for watching one of them, the mover, from the other:
// the watcher must not have read the mover's arrival yet (one of them came
// into the other's sight since). Waits until the watcher is told where the
// mover stands, takes the configuration codes that may go with it by a round
// trip of the watcher's, and has the mover's earlier requests handled by a
// round trip of the mover's; all that is read is dropped. From then on every
// change of the mover is news to the watcher, and nothing of the arrival is
// left to mix with it. The mover may still be told of the watcher later.
// False on a time-out, as when the watcher read the arrival before: it is
// told once.
bool SettleInSight(Bot& mover, Bot& watcher);

}  // namespace bots
