#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/app/GameLocations.h"
#include "client/app/KeyHandshake.h"
#include "client/app/NamePrompt.h"
#include "client/app/PasswordPrompt.h"

namespace client {

class ChatInput;
class Graphics;

// Who the player is, settled on the loading screen and proved to the
// server: the name question (NamePrompt), then, on a server that knows
// keys and for a name asked on this start, the optional password question,
// and the key handshake. A password typed there leaves a note in the
// settings folder (GameLocations::askPasswordFile, which holds no secret):
// the name is played with a password, so later starts ask for it too, right
// away, until a start where it is answered with Enter alone. A name the
// server says belongs to another player is asked for again, with that
// reason; any other refusal turns the player away, as a lost connection
// does.
class KeyLogin {
  public:
    // What the frame loop sends for it: bytes of one whole message.
    class Sender {
      public:
        virtual void Send(const uint8_t* bytes, size_t length) = 0;

      protected:
        ~Sender() = default;
    };

    // The note is found through `locations`; both must outlive the login.
    KeyLogin(NamePrompt& names, const GameLocations& locations)
        : names_(names), locations_(locations) {}

    // The key, and a password from the command line (empty: none).
    void SetKeys(const std::optional<protocol::KeyPair>& machineKey, std::string password);
    // Whether the loading screen may ask (not in a headless game), and where
    // the name came from: none asks for a password after it, the settings
    // file asks for one if the note says so, the command line never.
    void SetAsking(bool mayAsk, NameChoice::Source source);

    // Whether a message of this type is the login's (the challenge and the
    // refusals); such messages go to OnMessage, not to the game.
    static bool Takes(uint8_t type);
    void OnMessage(const uint8_t* message, uint8_t type, Sender& sender);
    void RecordSeen();
    // A new connection (a reconnect): its challenge is answered with the
    // name and key settled before, without a question; a name refused on it
    // turns the player away like any other refusal.
    void NewConnection();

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
    // Keeps or removes the note that this name is played with a password.
    void NotePassword(bool used) const;

    NamePrompt& names_;
    const GameLocations& locations_;
    PasswordPrompt passwords_;
    KeyHandshake handshake_;
    bool mayAsk_ = false;
    bool passwordAfterName_ = false;
    bool passwordAtStart_ = false;
    bool turnedAway_ = false;
    std::string reason_;
};

}  // namespace client
