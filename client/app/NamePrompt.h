#pragma once

#include <string>

#include "client/app/GameLocations.h"
#include "client/app/PlayerName.h"

namespace client {

class ChatInput;
class Graphics;

// The player's name on its way to the server. The first game without a name
// asks for one on the loading screen: the chat line takes it, Enter takes a
// good name, Escape keeps "Pirel"; either is kept in the settings file, so
// the question comes once. The name goes out once, right after the server's
// record, and until then no other request may: a server that does not know
// the name request must find nothing behind it. (On a server that knows
// keys, the key's proof carries the name instead; see KeyLogin.)
class NamePrompt {
  public:
    static constexpr const char* kPromptText = "Your name (Enter: take it, Escape: stay Pirel):";
    // The prompt's lines start further left than the loading text, so that a
    // reason for refusing a name fits inside the view.
    static constexpr int32_t kPromptX = 48;
    static constexpr int32_t kPromptY = 260;
    static constexpr int32_t kNameLineY = 280;
    static constexpr int32_t kErrorY = 300;

    // The settings file the answer is kept in is found through `locations`,
    // which must outlive the prompt.
    explicit NamePrompt(const GameLocations& locations) : locations_(locations) {}

    // The name to tell the server right after the record. With none chosen
    // yet and askIfNone, the loading screen asks for one first.
    void SetName(NameChoice name, bool askIfNone);

    bool IsAsking() const { return asking_; }
    // The name chosen (code page 932), empty for "Pirel".
    const std::string& Name() const { return name_.cp932; }
    // Asks again, the reason shown under the question: the server refused
    // the name.
    void AskAgain(const std::string& reason);
    bool MaySendRequests() const { return !asking_ && (sent_ || name_.cp932.empty()); }
    // The name shown for the player's own lines in the chat log.
    const char* SpeakerName() const { return name_.cp932.empty() ? "Pirel" : name_.cp932.c_str(); }

    // The server's record has come.
    void RecordSeen() { recordSeen_ = true; }
    // A new connection (a reconnect): the name goes out again after its
    // record, and no question is asked on it.
    void NewConnection() {
        recordSeen_ = false;
        sent_ = false;
    }
    // The name to send now, once: after the record, with the question
    // answered and a name chosen. Null otherwise.
    const std::string* TakeNameToSend();

    // While asking, once per frame: Escape pressed keeps "Pirel"; a line
    // taken from the chat input is the answer, or the reason it is refused
    // is shown.
    void Ask(bool escapePressed, ChatInput& chatInput);
    // The question, the line typed so far and the reason for the last
    // refusal, on the back buffer.
    void Draw(Graphics& graphics, ChatInput& chatInput) const;
    // A question of the loading screen on the back buffer, as the name's
    // is drawn: the question, the line typed so far with the composition,
    // and the reason the last answer was refused.
    static void DrawQuestion(Graphics& graphics, const char* question, const char* typed,
                             const char* composition, const std::string& error);

    // Whether the game goes on at the end of a frame with Escape held as
    // given: Escape that ended the prompt ends the game only once let go and
    // pressed again.
    bool KeepsGameOn(bool escapeHeld);

  private:
    const GameLocations& locations_;
    NameChoice name_;
    bool asking_ = false;
    bool recordSeen_ = false;
    bool sent_ = false;
    std::string error_;
    bool escapeLatched_ = false;
};

}  // namespace client
