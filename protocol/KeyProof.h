#pragma once

// A player's key and how it proves itself on a connection. The client has an
// Ed25519 key pair: made at random on its first start and kept, or derived
// from the player's name and password with Argon2id, so that the same
// character can be played from another machine. The server sends a fresh
// challenge on every connection (RC_KEY_CHALLENGE); the client signs it
// together with the name it asks for (RC_SEND_KEYPROOF). A recorded proof
// is worth nothing on another connection, whose challenge differs, and the
// server only ever holds public keys.
//
// Built on libsodium; InitKeys must have succeeded before anything else here
// is called.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Layouts.h"

namespace protocol {

inline constexpr size_t kSecretKeyLength = 64;
inline constexpr size_t kKeySeedLength = 32;

using PublicKey = std::array<uint8_t, kPublicKeyLength>;
using Signature = std::array<uint8_t, kSignatureLength>;
using Challenge = std::array<uint8_t, kChallengeLength>;

struct KeyPair {
    PublicKey publicKey{};
    std::array<uint8_t, kSecretKeyLength> secretKey{};
};

// Readies libsodium; false when it cannot run here.
bool InitKeys();

// A fresh key pair from the system's random source.
KeyPair MakeKeyPair();
// The key pair of a 32-byte seed, as a key file keeps it.
KeyPair KeyPairFromSeed(const std::array<uint8_t, kKeySeedLength>& seed);
// The seed a key pair was made from (the first half of the secret key).
std::array<uint8_t, kKeySeedLength> SeedOf(const KeyPair& pair);

// The key pair of a name and password: Argon2id (crypto_pwhash) over the
// password, salted with a hash of the case-folded name (FoldName), with
// limits fixed here, since a change would change every derived key. Empty
// when the memory it needs cannot be had.
std::optional<KeyPair> DeriveKeyPair(std::string_view name, std::string_view password);

// A fresh challenge from the system's random source.
Challenge MakeChallenge();

// The signature of `challenge` and the name field as RC_SEND_KEYPROOF carries
// it (kNameFieldLength bytes: the name, zeros after it).
Signature SignProof(const KeyPair& pair, const Challenge& challenge,
                    const char (&nameField)[kNameFieldLength]);
bool VerifyProof(const PublicKey& key, const Challenge& challenge,
                 const char (&nameField)[kNameFieldLength], const Signature& signature);

// A keyed proof of `name` (at most kMaxPlayerNameLength bytes, cut there).
KeyProofMessage MakeKeyProof(const KeyPair& pair, const Challenge& challenge,
                             std::string_view name);
// True when a received keyed proof is signed by its own key over `challenge`.
bool ProofHolds(const KeyProofMessage& proof, const Challenge& challenge);

}  // namespace protocol
