// One player's server session fed arbitrary client bytes: the real client
// thread's passes (receive, request dispatch, attack, revival, news) run one
// at a time against a world of four characters, on a driven clock so that
// hits land and chat lines go stale. Around the player: one character that
// attacks it, one that said a line, one out of sight. Whatever the server
// sends back must frame, be of the types a server sends, starting with the
// player's record, and keep every field in its layout's range; afterwards
// every character has left the world.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "ReadSplits.h"
#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "protocol/Layouts.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/Avatar.h"
#include "server/world/Combat.h"

namespace {

// Driven time between two passes: a few passes make an attack interval
// (1120..3400 ms) and a dozen outlast a chat line's freshness (8000 ms).
constexpr uint32_t kPassMs = 700;

// The types a server sends, written out on their own; the protocol's table
// must agree.
constexpr protocol::MessageType kServerMessages[] = {
    protocol::RC_RECV_MYCHARACTER,   protocol::RC_POSITION,           protocol::RC_CONFIG,
    protocol::RC_ATTACKTO,           protocol::RC_CHATDATA,           protocol::RC_EFFECT_COMMAND,
    protocol::RC_SEND_STATUS,        protocol::RC_SEND_CHARACTERNAME, protocol::RC_RECV_MYSTATUS,
    protocol::RC_RECV_MYSTATUSLEVEL, protocol::RC_KEY_CHALLENGE,      protocol::RC_REFUSAL,
    protocol::RC_CHARACTER_SPRITE,
};
static_assert(protocol::ListsExactlyTheRoute(kServerMessages, protocol::Route::ServerToClient));

bool IsServerMessage(uint8_t type) {
    return std::find(std::begin(kServerMessages), std::end(kServerMessages), type) !=
           std::end(kServerMessages);
}

// The player's end of the connection: reads everything the server sent and
// checks it message by message.
class PlayerEnd {
  public:
    explicit PlayerEnd(platform::TcpSocket socket) : socket_(std::move(socket)) {}

    void Drain() {
        uint8_t chunk[4096];
        while (socket_.PollReadable(0) == platform::Readiness::Ready) {
            const long count = socket_.Receive(chunk, sizeof chunk);
            if (count <= 0) {
                return;
            }
            pending_.insert(pending_.end(), chunk, chunk + count);
        }
        size_t offset = 0;
        while (offset < pending_.size()) {
            const uint8_t type = pending_[offset];
            FUZZ_CHECK(IsServerMessage(type));
            FUZZ_CHECK(messages_ > 0 || type == protocol::RC_RECV_MYCHARACTER);
            const auto available = static_cast<uint16_t>(
                std::min<size_t>(pending_.size() - offset, protocol::kMaxMessageLength));
            const uint16_t length = protocol::FramedLength(&pending_[offset], available);
            if (length == 0 || length > available) {
                break;
            }
            CheckTakenMessage(&pending_[offset], type, length);
            FUZZ_CHECK(protocol::FieldsInRange({&pending_[offset], length}));
            offset += length;
            ++messages_;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(offset));
    }

    platform::TcpSocket& Socket() { return socket_; }

  private:
    platform::TcpSocket socket_;
    std::vector<uint8_t> pending_;
    long messages_ = 0;
};

world::AvatarRef Join(world::CharacterFactory& characters) {
    world::AvatarRef avatar = world::Avatar::Create(characters.Create());
    avatar->EnterWorld(false);
    return avatar;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The server's log lines would cost more than the work they describe.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::DrivenClock clock(1000000);
    world::CharacterFactory characters;
    platform::TcpSocket serverSide;
    platform::TcpSocket playerSide;
    FUZZ_CHECK(platform::ConnectedPair(serverSide, playerSide));
    PlayerEnd player(std::move(playerSide));

    world::AvatarRef me = world::Avatar::Create(characters.Create());
    world::AvatarRef attacker = Join(characters);
    world::AvatarRef speaker = Join(characters);
    world::AvatarRef distant = Join(characters);
    for (int i = 0; i < 2 * world::kSightDistance; ++i) {
        distant->Step(protocol::Direction::Right);
    }
    attacker->GetCharacter().SetAttackMode(true);
    attacker->GetCharacter().SetTarget(me->GetID());
    speaker->GetCharacter().AddChatLine("hello");
    const world::AvatarRef others[] = {attacker, speaker, distant};

    {
        net::GwaSocketInfo connection(std::move(serverSide));
        std::atomic<bool> running{true};
        net::ClientThread thread(nullptr, *me, connection, running);
        thread.Enter();
        ReadSplits splits(size);
        size_t offset = 0;
        while (offset < size && running.load()) {
            const size_t length = std::min(splits.Next(), size - offset);
            FUZZ_CHECK(player.Socket().Send(data + offset, length) == static_cast<long>(length));
            offset += length;
            thread.Pass();
            for (const world::AvatarRef& other : others) {
                world::AttackStep(*other);
                world::RevivalCheck(*other);
            }
            player.Drain();
            clock.Advance(kPassMs);
        }
        player.Socket().Close();
        thread.Pass();
    }

    me->LeaveWorld(true);
    for (const world::AvatarRef& other : others) {
        other->LeaveWorld(true);
    }
    return 0;
}
