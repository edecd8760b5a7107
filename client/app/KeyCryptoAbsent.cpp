// The key operations of a client built without the key library: none is
// available, and the client plays as a guest.

#include "client/app/KeyCrypto.h"

namespace client::keycrypto {

bool Available() {
    return false;
}

protocol::KeyPair MakePair() {
    return {};
}

protocol::KeyPair PairFromSeed(const std::array<uint8_t, protocol::kKeySeedLength>&) {
    return {};
}

std::array<uint8_t, protocol::kKeySeedLength> SeedOf(const protocol::KeyPair&) {
    return {};
}

std::optional<protocol::KeyPair> Derive(std::string_view, std::string_view) {
    return std::nullopt;
}

protocol::KeyProofMessage Prove(const protocol::KeyPair&, const protocol::Challenge&,
                                std::string_view) {
    return {};
}

}  // namespace client::keycrypto
