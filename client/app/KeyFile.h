#pragma once

#include <optional>
#include <string>

#include "protocol/KeyProof.h"

namespace client {

// The machine's own key: made at the first start and kept in the settings
// file "key" beside "name", readable by its owner only. The file is three
// lines of text, so that a damaged one is told from a good one:
//   gwa key 1
//   <the 32-byte seed, in 64 hexadecimal digits>
//   <the public key made from it, in 64 hexadecimal digits>
// A file that is there but damaged is never written over: the name it owns
// on the servers would be lost for good. The client plays as a guest and
// says so, and the player moves the file away to make a new key.
struct MachineKey {
    enum State {
        Read,         // the kept key
        Made,         // made now and kept
        Damaged,      // a file there that holds no key: a guest
        NotKept,      // no file, and none could be made: a guest
        Unavailable,  // no settings folder, or no keys in this build: a guest
    };
    State state = Unavailable;
    std::optional<protocol::KeyPair> pair;
    // For standard error: what went wrong and what the client does instead.
    std::string message;
};

// The key file's text for a key pair, and the pair back from a text; empty
// for a text that is not a whole key file of this form or whose public key
// is not the seed's.
std::string KeyFileText(const protocol::KeyPair& pair);
std::optional<protocol::KeyPair> KeyPairFromFileText(const std::string& text);

// Reads the key file at `path`, or makes it when there is none (and its
// folder with it).
MachineKey LoadMachineKey(const std::string& path);

}  // namespace client
