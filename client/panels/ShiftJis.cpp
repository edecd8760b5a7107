/*
 * Measures text from the front in whole characters, because a trail byte alone can look like a
 * lead byte.
 */
#include "client/panels/ShiftJis.h"

namespace client {

size_t ShiftJisPrefixLength(const char* text, size_t length, size_t maxBytes) {
    size_t end = 0;
    while (end < length) {
        const size_t width =
            IsShiftJisLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < length ? 2 : 1;
        if (end + width > maxBytes) {
            break;
        }
        end += width;
    }
    return end;
}

}  // namespace client
