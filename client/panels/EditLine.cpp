#include "client/panels/EditLine.h"

#include <cstring>

#include "client/panels/ShiftJis.h"

namespace client {

void EditLine::Insert(const char* text, size_t length) {
    size_t at = 0;
    while (at < length) {
        const bool twoBytes =
            IsShiftJisLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < length;
        const size_t width = twoBytes ? 2 : 1;
        const bool lineBreak = !twoBytes && (text[at] == '\r' || text[at] == '\n');
        if (!lineBreak) {
            if (length_ + width > limit_) {
                break;
            }
            std::memcpy(text_ + length_, text + at, width);
            length_ += width;
        }
        at += width;
    }
    text_[length_] = '\0';
}

void EditLine::Backspace() {
    if (length_ == 0) {
        return;
    }
    // Shift-JIS trail bytes look like single characters, so the last
    // character's start is found by walking from the front.
    length_ = ShiftJisPrefixLength(text_, length_, length_ - 1);
    text_[length_] = '\0';
}

void EditLine::Clear() {
    length_ = 0;
    text_[0] = '\0';
}

}  // namespace client
