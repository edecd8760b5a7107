/*
 * Passes key creation, derivation and proof on to the protocol library, keeping no state except
 * whether its set-up succeeded.
 */
#include "client/app/KeyCrypto.h"

namespace client::keycrypto {

// The static runs InitKeys on the first call only; later calls repeat that result, so a failure is
// not retried.
bool Available() {
    static const bool ready = protocol::InitKeys();
    return ready;
}

protocol::KeyPair MakePair() {
    return protocol::MakeKeyPair();
}

protocol::KeyPair PairFromSeed(const std::array<uint8_t, protocol::kKeySeedLength>& seed) {
    return protocol::KeyPairFromSeed(seed);
}

std::array<uint8_t, protocol::kKeySeedLength> SeedOf(const protocol::KeyPair& pair) {
    return protocol::SeedOf(pair);
}

std::optional<protocol::KeyPair> Derive(std::string_view name, std::string_view password) {
    return protocol::DeriveKeyPair(name, password);
}

protocol::KeyProofMessage Prove(const protocol::KeyPair& pair, const protocol::Challenge& challenge,
                                std::string_view name) {
    return protocol::MakeKeyProof(pair, challenge, name);
}

}  // namespace client::keycrypto
