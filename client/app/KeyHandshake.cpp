/*
 * Works out the client's answers to a key challenge and sorts the server's refusals. It sends
 * nothing itself: answers are written into the caller's buffer and their length returned. The
 * challenge is stored, so that the proof can be made at once, later when the name is settled, or
 * again after a name was refused.
 */
#include "client/app/KeyHandshake.h"

#include <cstring>

#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace client {

namespace {

using namespace protocol;

// What the player is told when the server gives no reason of its own.
const char* DefaultReason(uint8_t code) {
    switch (code) {
        case kRefusedNameOwned:
            return KeyHandshake::kNameOwnedText;
        case kRefusedStoreDown:
            return "The server cannot read your character now; try again later";
        case kRefusedKicked:
            return "The server's operator sent you away";
        case kRefusedBanned:
            return "You are banned from this server";
        default:
            return "The server turned you away";
    }
}

}  // namespace

size_t KeyHandshake::OnChallenge(const uint8_t* message, const std::string* name, uint8_t* out) {
    const KeyChallengeMessage challenge = ReadKeyChallenge(message);
    // Returns before any state changes, so an unknown version leaves the client as if no challenge
    // had come. One that comes after the record is ignored too.
    if (challenge.version != kKeyHandshakeVersion || recordSeen_) {
        return 0;
    }
    knowsKeys_ = true;
    // Copied because the message belongs to the caller, and the proof may be made in a later call.
    std::memcpy(challenge_.data(), challenge.challenge, kChallengeLength);
    if (name == nullptr) {
        waitsForName_ = true;
        KeyProofMessage coming{};
        coming.mode = kProofNameComing;
        return WriteKeyProof(out, coming);
    }
    return Proof(*name, out);
}

size_t KeyHandshake::OnNameSettled(const std::string& name, uint8_t* out) {
    if (!waitsForName_) {
        return 0;
    }
    // Cleared before the proof is written, so repeated calls send one proof and then nothing.
    waitsForName_ = false;
    return Proof(name, out);
}

KeyHandshake::Refused KeyHandshake::OnRefusal(const uint8_t* message, std::string& reason) {
    const RefusalMessage refusal = ReadRefusal(message);
    // The text is taken by its length, with no need of a null at its end.
    reason = refusal.length > 0 ? std::string(refusal.text, refusal.length)
                                : DefaultReason(refusal.code);
    // Only a name proved by a key, before its record, can be asked again.
    if (refusal.code == kRefusedNameOwned && keyed_ && !recordSeen_) {
        // Opens the handshake again: the next OnNameSettled answers the same stored challenge with
        // the new name.
        keyed_ = false;
        waitsForName_ = true;
        return Refused::AnotherName;
    }
    return Refused::TurnedAway;
}

// A password takes precedence over the machine's key, and a failed derivation does not fall back
// to that key.
std::optional<KeyPair> KeyHandshake::KeyFor(const std::string& name) {
    if (password_.empty()) {
        return machineKey_;
    }
    if (!protocol::InitKeys()) {
        return std::nullopt;
    }
    // The slow derivation is skipped when the name is the one it last ran for and it gave a key;
    // after a failure it is tried again.
    if (!derivedKey_ || derivedFor_ != name) {
        derivedKey_ = protocol::DeriveKeyPair(name, password_);
        derivedFor_ = name;
    }
    return derivedKey_;
}

// A player without a name of its own, or without a key, is a guest.
size_t KeyHandshake::Proof(const std::string& name, uint8_t* out) {
    const std::optional<KeyPair> key = name.empty() ? std::nullopt : KeyFor(name);
    if (!key) {
        KeyProofMessage guest{};
        guest.mode = kProofGuest;
        return WriteKeyProof(out, guest);
    }
    // Set only for a keyed proof. It keeps the name from being sent after the record, and lets a
    // refusal for an owned name lead to another question.
    keyed_ = true;
    return WriteKeyProof(out, protocol::MakeKeyProof(*key, challenge_, name));
}

}  // namespace client
