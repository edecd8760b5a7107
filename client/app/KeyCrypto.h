#pragma once

#include <optional>
#include <string_view>

#include "protocol/KeyProof.h"

namespace client {

// The few key operations the client needs, apart from the rest so that a
// build without the key library (libsodium) still plays: KeyCrypto.cpp
// hands them to protocol_keys, KeyCryptoAbsent.cpp stands in where that
// library is not built, and such a client plays as a guest.
namespace keycrypto {

// True when keys can be made and used here (once ready, stays so).
bool Available();
protocol::KeyPair MakePair();
protocol::KeyPair PairFromSeed(const std::array<uint8_t, protocol::kKeySeedLength>& seed);
std::array<uint8_t, protocol::kKeySeedLength> SeedOf(const protocol::KeyPair& pair);
// Argon2id of the name and password (about 0.3 s); empty when it cannot run.
std::optional<protocol::KeyPair> Derive(std::string_view name, std::string_view password);
protocol::KeyProofMessage Prove(const protocol::KeyPair& pair, const protocol::Challenge& challenge,
                                std::string_view name);

}  // namespace keycrypto
}  // namespace client
