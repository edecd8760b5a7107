#pragma once

#include <cstddef>

namespace client {

// The text of the chat line while it is being typed: at most `limit` bytes
// (255 at most) of code page 932 text, edited by whole characters. Line
// breaks never enter.
class EditLine {
  public:
    static constexpr size_t kCapacity = 255;

    explicit EditLine(size_t limit = kCapacity) : limit_(limit < kCapacity ? limit : kCapacity) {}

    // Appends the characters of text that still fit, leaving out carriage
    // returns and line feeds; a two-byte character that would not fit whole
    // is left out with everything behind it.
    void Insert(const char* text, size_t length);
    // Removes the last character, both bytes of a two-byte one.
    void Backspace();
    void Clear();

    const char* Text() const { return text_; }
    size_t Length() const { return length_; }

  private:
    size_t limit_;
    char text_[kCapacity + 1] = {};
    size_t length_ = 0;
};

}  // namespace client
