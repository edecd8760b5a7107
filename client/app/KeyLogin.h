#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/app/KeyHandshake.h"
#include "client/app/NamePrompt.h"
#include "client/app/PasswordPrompt.h"

namespace client {

class ChatInput;
class Graphics;

// Who the player is, settled on the loading screen and proved to the
// server: the name question (NamePrompt), then, on a server that knows
// keys and for a name asked on this start, the optional password question,
// and the key handshake. A name the server says belongs to another player
// is asked for again, with that reason; any other refusal turns the player
// away, as a lost connection does.
class KeyLogin {
  public:
    // What the frame loop sends for it: bytes of one whole message.
    class Sender {
      public:
        virtual void Send(const uint8_t* bytes, size_t length) = 0;

      protected:
        ~Sender() = default;
    };

    explicit KeyLogin(NamePrompt& names) : names_(names) {}

    // The key and the name's settings: a password from the command line
    // (empty: none), and whether the loading screen may ask (not for a
    // headless game, nor the password for a name given on the command line).
    void SetKeys(std::optional<protocol::KeyPair> machineKey, std::string password);
    void SetAsking(bool mayAsk, bool passwordAfterName) {
        mayAsk_ = mayAsk;
        passwordAfterName_ = passwordAfterName;
    }

    // Whether a message of this type is the login's (the challenge and the
    // refusals); such messages go to OnMessage, not to the game.
    static bool Takes(uint8_t type);
    void OnMessage(const uint8_t* message, uint8_t type, Sender& sender);
    void RecordSeen();

    // While a question is asked, once per frame, with this frame's Escape
    // and Enter presses: the question's answer, and the proof once settled.
    void Ask(bool escapePressed, bool enterPressed, ChatInput& chatInput, Sender& sender);
    bool IsAsking() const { return names_.IsAsking() || passwords_.IsAsking(); }
    void Draw(Graphics& graphics, ChatInput& chatInput) const;

    // The name to send in RC_SEND_MYNAME now, once (see NamePrompt): never
    // after a key proved it.
    const std::string* TakeNameToSend();
    bool MaySendRequests() const;
    // The server turned the player away: the reason to tell.
    bool IsTurnedAway() const { return turnedAway_; }
    const std::string& TurnedAwayReason() const { return reason_; }

    const KeyHandshake& Handshake() const { return handshake_; }

  private:
    void Prove(Sender& sender);

    NamePrompt& names_;
    PasswordPrompt passwords_;
    KeyHandshake handshake_;
    bool mayAsk_ = false;
    bool passwordAfterName_ = false;
    bool turnedAway_ = false;
    std::string reason_;
};

}  // namespace client
