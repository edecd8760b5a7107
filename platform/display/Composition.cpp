/*
 * Keeps the composition's text valid at character boundaries while pieces replace its tail. Apply
 * turns a character offset into a byte offset, cuts there, appends, and then enforces the size
 * limit.
 */
#include "platform/display/Composition.h"

namespace platform {
namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The byte offset of character `count` of text, or its size when it has
// fewer characters.
size_t OffsetOfCharacter(const std::string& text, int count) {
    size_t at = 0;
    for (int seen = 0; at < text.size(); ++at) {
        if (!IsContinuation(static_cast<unsigned char>(text[at]))) {
            if (seen == count) {
                return at;
            }
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

void Composition::Apply(const char* text, size_t bytes, int start, int pieceLength) {
    if (pieceLength < 0 || start <= 0) {
        text_.clear();
    } else {
        text_.resize(OffsetOfCharacter(text_, start));
    }
    text_.append(text, bytes);
    if (text_.size() > kMaxBytes) {
        size_t end = kMaxBytes;
        // text_[end] is the first byte dropped. If a three-byte character starts at 1023, end
        // steps back from 1024 to 1023 and the whole character goes.
        while (end > 0 && IsContinuation(static_cast<unsigned char>(text_[end]))) {
            --end;
        }
        text_.resize(end);
    }
}

}  // namespace platform
