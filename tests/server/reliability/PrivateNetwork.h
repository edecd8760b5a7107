#pragma once

#include <string>

namespace reliability {

// A network of the test's own: the calling thread (and every process it
// starts from then on) moves into a new network namespace whose only
// interface is its loopback. Taking that loopback down drops every packet on
// it without a word to either end, as a pulled cable does, while 127.0.0.1
// stays the only address anybody talks to. Needs the right to create
// namespaces (root); Enter says why when it cannot.
class PrivateNetwork {
  public:
    // False, with the reason in `why`, when the namespace cannot be made.
    bool Enter(std::string& why);
    // Loopback up (packets flow) or down (packets vanish).
    bool SetLoopback(bool up);
};

}  // namespace reliability
