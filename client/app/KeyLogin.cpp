/*
 * Joins the name question, the password question and the key handshake into one login. The
 * challenge is answered at once, either with a proof or with word that the name is coming; Ask
 * then runs the open question each frame and sends the proof when none is left. SetKeys and
 * SetAsking have to come before the challenge, since its answer depends on them. What may be sent
 * after the record depends on whether a key proved the name.
 */
#include "client/app/KeyLogin.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "protocol/KeyProof.h"
#include "protocol/Messages.h"

namespace client {

using namespace protocol;

void KeyLogin::SetKeys(const std::optional<KeyPair>& machineKey, std::string password) {
    handshake_.SetMachineKey(machineKey);
    handshake_.SetPassword(std::move(password));
}

void KeyLogin::SetAsking(bool mayAsk, NameChoice::Source source) {
    mayAsk_ = mayAsk;
    // Where the key library cannot run a password proves nothing, so none
    // is asked for.
    passwordAfterName_ = mayAsk && source != NameChoice::CommandLine && protocol::InitKeys();
    std::error_code unknown;
    // Needs the name to come from the settings file and the note to exist; an error while looking
    // counts as no note.
    passwordAtStart_ = passwordAfterName_ && source == NameChoice::SettingsFile &&
                       !locations_.askPasswordFile.empty() &&
                       std::filesystem::exists(locations_.askPasswordFile, unknown);
}

bool KeyLogin::Takes(uint8_t type) {
    return type == RC_KEY_CHALLENGE || type == RC_REFUSAL;
}

void KeyLogin::OnMessage(const uint8_t* message, uint8_t type, Sender& sender) {
    uint8_t out[kMaxMessageLength];
    if (type == RC_KEY_CHALLENGE) {
        // The noted password is asked for first: the name is coming.
        const bool passwordFirst =
            passwordAtStart_ && !handshake_.HasPassword() && !names_.Name().empty();
        // A null name makes the handshake say that the name is coming, which holds the proof back
        // until the questions are answered.
        const std::string* name = IsAsking() || passwordFirst ? nullptr : &names_.Name();
        if (const size_t length = handshake_.OnChallenge(message, name, out)) {
            sender.Send(out, length);
        }
        // A challenge in an unknown version leaves nothing waiting, and then no password is asked
        // for.
        if (passwordFirst && handshake_.WaitsForName()) {
            passwords_.Start();
        }
        return;
    }
    std::string reason;
    // OnRefusal runs first whatever mayAsk_ says, so the reason is filled in for both outcomes.
    // When asking is not allowed, an owned name ends in being turned away.
    if (handshake_.OnRefusal(message, reason) == KeyHandshake::Refused::AnotherName && mayAsk_) {
        names_.AskAgain(reason);
        return;
    }
    turnedAway_ = true;
    reason_ = reason;
}

void KeyLogin::RecordSeen() {
    handshake_.OnRecord();
    names_.RecordSeen();
}

void KeyLogin::NewConnection() {
    // Without these three no question can open on the new connection; a password already typed
    // stays in the handshake and is used again.
    mayAsk_ = false;
    passwordAfterName_ = false;
    passwordAtStart_ = false;
    handshake_.NewConnection();
    names_.NewConnection();
}

void KeyLogin::Ask(bool escapePressed, bool enterPressed, ChatInput& chatInput, Sender& sender) {
    if (names_.IsAsking()) {
        names_.Ask(escapePressed, chatInput);
        // A password belongs to a name: it is asked for one just chosen.
        if (!names_.IsAsking() && passwordAfterName_ && !handshake_.HasPassword() &&
            handshake_.KnowsKeys() && !names_.Name().empty()) {
            passwords_.Start();
        }
    } else if (passwords_.IsAsking()) {
        std::string password;
        if (passwords_.Ask(enterPressed, chatInput, password)) {
            // Comes before the move below, after which the string's content can no longer be
            // relied on.
            NotePassword(!password.empty());
            handshake_.SetPassword(std::move(password));
        }
    }
    // Harmless in every frame: it does nothing while a question is open, and the handshake gives
    // length 0 when no proof is waited for.
    Prove(sender);
}

// Argon2id of a typed password runs here, on the loading screen, once the
// question is answered: the screen stands still for its third of a second.
void KeyLogin::Prove(Sender& sender) {
    if (IsAsking()) {
        return;
    }
    uint8_t out[kMaxMessageLength];
    if (const size_t length = handshake_.OnNameSettled(names_.Name(), out)) {
        sender.Send(out, length);
    }
}

void KeyLogin::NotePassword(bool used) const {
    if (locations_.askPasswordFile.empty()) {
        return;
    }
    // An empty answer removes the note, so the next start does not ask at once; that there may be
    // no note to remove does not matter.
    if (!used) {
        std::error_code ignored;
        std::filesystem::remove(locations_.askPasswordFile, ignored);
        return;
    }
    // SetAsking looks only at whether the file exists; the text is for a player who opens it.
    std::ofstream note(locations_.askPasswordFile, std::ios::trunc);
    note << "This name is played with a password: the loading screen asks for it at each start.\n"
            "The password is not kept. Remove this file to be asked no more.\n";
}

void KeyLogin::Draw(Graphics& graphics, ChatInput& chatInput) const {
    if (names_.IsAsking()) {
        names_.Draw(graphics, chatInput);
    } else if (passwords_.IsAsking()) {
        passwords_.Draw(graphics, chatInput);
    }
}

const std::string* KeyLogin::TakeNameToSend() {
    // Returns before asking the prompt, which gives the name only once, so a name held back here
    // is not used up.
    if (IsAsking() || !handshake_.SendsNameAfterRecord()) {
        return nullptr;
    }
    return names_.TakeNameToSend();
}

bool KeyLogin::MaySendRequests() const {
    if (IsAsking() || !handshake_.MaySendRequests()) {
        return false;
    }
    // After a keyed proof the record is enough. A guest, or a client on a server without keys,
    // also waits for the name prompt's consent.
    return !handshake_.SendsNameAfterRecord() || names_.MaySendRequests();
}

}  // namespace client
