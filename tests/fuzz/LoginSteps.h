#pragma once

// How an input of fuzz_login is laid out, for the target that reads it and
// the seed writer that writes its seeds. Numbers are little-endian; the bytes
// an input lacks at its end read as zeros.
//
// First the connection's settings: a byte of kWith* flags, the server's
// --dead-peer-seconds as 16 bits (0: its default), the clock at the
// connection as 32 bits, a byte whose bit i bans key i (with kWithBans), and
// a byte giving the length of the ban's reason as the operator typed it,
// followed by the reason. Then steps, each a LoginStep byte (taken modulo
// kLoginSteps) and the bytes it takes, listed beside it. A proof that leaves
// the login taking a character over takes one byte more, after it: bit 0
// set when the character leaves the world before the connection is handed
// to its seat.

#include <cstddef>
#include <cstdint>

#include "protocol/Layouts.h"

namespace loginfuzz {

enum SettingFlag : uint8_t {
    kWithStore = 1,  // an SQLite store and the names in the world (else --db none)
    kWithSeat = 2,   // a character in the world may be taken over (linger)
    kWithBans = 4,   // the ban list is asked about every proved key
};

// The keys the target signs with, made from fixed seeds.
inline constexpr int kKeys = 3;

enum LoginStep : uint8_t {
    // The RC_SEND_KEYPROOF message after its type byte, as it came:
    // kRawProofBytes bytes.
    kRawProof,
    // A proof signed with a key of the target's over this connection's
    // challenge: the mode byte, the key's number, the name field
    // (protocol::kNameFieldLength bytes).
    kSignedProof,
    // Another request came first.
    kOtherRequest,
    // The clock moves on by 32 bits (the top one dropped) and the login
    // checks its wait; then the time left is asked at a moment 32 bits more
    // or less away.
    kTime,
    // Another connection proves a name and plays it: the key's number, a
    // byte with bit 0 set when it has a seat, the name field.
    kOtherArrives,
    // The other connection of this number (a byte) leaves the world.
    kOtherLeaves,
    // The other connection's character moves: its number (a byte), x and y
    // (16 bits each), a sprite byte, and a byte with bit 0 set when the
    // saving thread wrote it (else it is only noted, as remembered).
    kOtherMoves,
    kLoginSteps,
};

inline constexpr size_t kRawProofBytes =
    1 + protocol::kNameFieldLength + protocol::kPublicKeyLength + protocol::kSignatureLength;

}  // namespace loginfuzz
