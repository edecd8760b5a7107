/*
 * Signs and checks the Ed25519 proofs that tie a public key to a requested name on one connection.
 * One side draws a challenge; the other puts its key, name and signature into a message with
 * MakeKeyProof, and the first side passes that message and its own challenge to ProofHolds.
 * Signing and checking both build their bytes in ProofText, so the two cannot drift apart. Nothing
 * is kept here between calls.
 */
#include "protocol/KeyProof.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/PlayerName.h"

namespace protocol {
namespace {

// What a proof signs: these words, which keep the signature from meaning
// anything to another program, then the challenge and the name field.
constexpr char kProofWords[] = "gwa key proof 1";
constexpr size_t kProofWordsLength = sizeof(kProofWords) - 1;
// Without their terminating zero the words are 15 bytes, so the signed text is 15 + 12 + 20 = 47
// bytes.
constexpr size_t kProofTextLength = kProofWordsLength + kChallengeLength + kNameFieldLength;

// The salt of a derived key: a hash of these words and the folded name.
constexpr char kSaltWords[] = "gwa name salt 1";

// Argon2id's limits for derived keys. Fixed for good: every derived key
// depends on them. 64 MiB and three passes take about a quarter of a second
// on a desktop, once at the client's start.
constexpr unsigned long long kDeriveOpsLimit = 3;
constexpr size_t kDeriveMemLimit = size_t{64} * 1024 * 1024;

// libsodium takes bare pointers for keys, seeds and signatures, so a length that differed here
// would make it read or write past the arrays.
static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeyLength);
static_assert(crypto_sign_SECRETKEYBYTES == kSecretKeyLength);
static_assert(crypto_sign_SEEDBYTES == kKeySeedLength);
static_assert(crypto_sign_BYTES == kSignatureLength);
static_assert(crypto_pwhash_SALTBYTES == 16);

// The parts have fixed places and no separators: words from byte 0, challenge from 15, the whole
// name field from 27. A program with another arrangement would reject these proofs.
std::array<uint8_t, kProofTextLength> ProofText(const Challenge& challenge,
                                                const char (&nameField)[kNameFieldLength]) {
    std::array<uint8_t, kProofTextLength> text{};
    std::memcpy(text.data(), kProofWords, kProofWordsLength);
    std::memcpy(text.data() + kProofWordsLength, challenge.data(), kChallengeLength);
    std::memcpy(text.data() + kProofWordsLength + kChallengeLength, nameField, kNameFieldLength);
    return text;
}

}  // namespace

bool InitKeys() {
    // sodium_init gives 0 the first time and 1 when it has already run, so a repeated call
    // succeeds too.
    return sodium_init() >= 0;
}

KeyPair MakeKeyPair() {
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

KeyPair KeyPairFromSeed(const std::array<uint8_t, kKeySeedLength>& seed) {
    KeyPair pair;
    crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
    return pair;
}

std::array<uint8_t, kKeySeedLength> SeedOf(const KeyPair& pair) {
    std::array<uint8_t, kKeySeedLength> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), pair.secretKey.data());
    return seed;
}

std::optional<KeyPair> DeriveKeyPair(std::string_view name, std::string_view password) {
    const std::string folded = FoldName(name);
    uint8_t salt[crypto_pwhash_SALTBYTES];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof salt);
    // sizeof takes in the terminating zero here, unlike kProofWordsLength, so 16 bytes are hashed.
    // Dropping it would change every derived key.
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(kSaltWords),
                              sizeof kSaltWords);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(folded.data()),
                              folded.size());
    crypto_generichash_final(&state, salt, sizeof salt);

    std::array<uint8_t, kKeySeedLength> seed{};
    if (crypto_pwhash(seed.data(), seed.size(), password.data(), password.size(), salt,
                      kDeriveOpsLimit, kDeriveMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    KeyPair pair = KeyPairFromSeed(seed);
    sodium_memzero(seed.data(), seed.size());
    return pair;
}

Challenge MakeChallenge() {
    Challenge challenge{};
    randombytes_buf(challenge.data(), challenge.size());
    return challenge;
}

Signature SignProof(const KeyPair& pair, const Challenge& challenge,
                    const char (&nameField)[kNameFieldLength]) {
    const auto text = ProofText(challenge, nameField);
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, text.data(), text.size(),
                         pair.secretKey.data());
    return signature;
}

bool VerifyProof(const PublicKey& key, const Challenge& challenge,
                 const char (&nameField)[kNameFieldLength], const Signature& signature) {
    const auto text = ProofText(challenge, nameField);
    return crypto_sign_verify_detached(signature.data(), text.data(), text.size(), key.data()) == 0;
}

KeyProofMessage MakeKeyProof(const KeyPair& pair, const Challenge& challenge,
                             std::string_view name) {
    KeyProofMessage proof{};
    proof.mode = kProofKeyed;
    std::memcpy(proof.name, name.data(), std::min(name.size(), kMaxPlayerNameLength));
    std::memcpy(proof.publicKey, pair.publicKey.data(), kPublicKeyLength);
    // Signs the zero-padded field in the message, not `name`, so it has to follow the copy above:
    // the verifier has only the field to go by.
    const Signature signature = SignProof(pair, challenge, proof.name);
    std::memcpy(proof.signature, signature.data(), kSignatureLength);
    return proof;
}

// The key comes from the message itself, so true says only that the sender signed with that key's
// secret half. Whether the key may use the name is for the caller to decide.
bool ProofHolds(const KeyProofMessage& proof, const Challenge& challenge) {
    PublicKey key;
    Signature signature;
    std::memcpy(key.data(), proof.publicKey, kPublicKeyLength);
    std::memcpy(signature.data(), proof.signature, kSignatureLength);
    return proof.mode == kProofKeyed && VerifyProof(key, challenge, proof.name, signature);
}

}  // namespace protocol
