#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/KeyProof.h"

namespace client {

// The client's half of the key handshake (see protocol/Messages.h). A server
// that knows keys opens with its challenge; the client answers at once: the
// proof of its name when the name is settled, else that the name is coming
// (and the proof once the player has chosen it), or that it plays as a guest
// when it has no key or no name of its own ("Pirel"). After a keyed proof
// the record carries the name, so RC_SEND_MYNAME is not sent. A server that
// sends no challenge (one that predates keys) is played on as before.
class KeyHandshake {
  public:
    static constexpr const char* kNameOwnedText = "That name belongs to another player";

    // What the player proves with: the machine's key (none: a guest), or,
    // with a password (UTF-8, non-empty), the key of the name and password.
    void SetMachineKey(const std::optional<protocol::KeyPair>& pair) { machineKey_ = pair; }
    void SetPassword(std::string utf8) { password_ = std::move(utf8); }
    bool HasPassword() const { return !password_.empty(); }

    // The server's challenge; `name` is the player's name (code page 932,
    // empty for "Pirel") once settled, null while the player chooses it.
    // Writes what to send now into `out` (protocol::kMaxMessageLength
    // bytes) and gives its length, 0 for nothing: a challenge of a
    // handshake this client does not know is not answered, and the client
    // plays as on an older server.
    size_t OnChallenge(const uint8_t* message, const std::string* name, uint8_t* out);
    // The name is settled: the proof the server waits for, once; 0 when it
    // waits for none.
    size_t OnNameSettled(const std::string& name, uint8_t* out);
    void OnRecord() { recordSeen_ = true; }
    // A new connection (a reconnect): its challenge is answered as the
    // first was, with the key and password kept.
    void NewConnection() {
        knowsKeys_ = false;
        waitsForName_ = false;
        keyed_ = false;
        recordSeen_ = false;
    }

    enum class Refused {
        AnotherName,  // the name is taken: ask for another and prove again
        TurnedAway,   // the server ends the connection
    };
    // The server's refusal; `reason` says what the player is told.
    Refused OnRefusal(const uint8_t* message, std::string& reason);

    // The server challenged in a handshake this client knows.
    bool KnowsKeys() const { return knowsKeys_; }
    // The server waits for the name's proof.
    bool WaitsForName() const { return waitsForName_; }
    // The player's name goes in RC_SEND_MYNAME after the record: not once a
    // key has proved it.
    bool SendsNameAfterRecord() const { return !keyed_; }
    // Requests go out only once the server has sent the record: a server
    // that knows keys reads nothing but a proof before it.
    bool MaySendRequests() const { return !knowsKeys_ || recordSeen_; }

  private:
    // The key to prove `name` with; empty when there is none.
    std::optional<protocol::KeyPair> KeyFor(const std::string& name);
    size_t Proof(const std::string& name, uint8_t* out);

    std::optional<protocol::KeyPair> machineKey_;
    std::string password_;
    // The key derived last, and the name it was derived for.
    std::optional<protocol::KeyPair> derivedKey_;
    std::string derivedFor_;
    protocol::Challenge challenge_{};
    bool knowsKeys_ = false;
    bool waitsForName_ = false;
    bool keyed_ = false;
    bool recordSeen_ = false;
};

}  // namespace client
