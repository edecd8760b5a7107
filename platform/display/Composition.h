#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The input method's composition in progress, in UTF-8, put together from
// what the system reports: either the whole composition at once, or a long
// composition in pieces, each placed at an offset counted in characters.
class Composition {
  public:
    // Longer compositions are cut, on a character boundary; far more than
    // the 255 code page 932 bytes the chat line shows.
    static constexpr size_t kMaxBytes = 1024;

    // A piece of `pieceLength` characters at character `start`; a negative
    // length, or a start of 0, gives the whole composition (a start of 0
    // also begins a new one). The piece replaces everything from `start` on.
    void Apply(const char* text, size_t bytes, int start, int pieceLength);
    void Clear() { text_.clear(); }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace platform
