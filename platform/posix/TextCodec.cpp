#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Converts with iconv, putting "?" for each sequence that cannot be
// converted and for an incomplete sequence at the end.
std::string Convert(const char* to, const char* from, const char* text, size_t length) {
    std::string result;
    if (length == 0) {
        return result;
    }
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1, an integer made a pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return std::string(text, length);
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<size_t>(out - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: skip the byte that does not convert.
            result.push_back('?');
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return result;
}

}  // namespace

std::string Cp932ToUtf8(const char* text, size_t length) {
    return Convert("UTF-8", "CP932", text, length);
}

std::string Utf8ToCp932(const char* text, size_t length) {
    return Convert("CP932", "UTF-8", text, length);
}

}  // namespace platform
