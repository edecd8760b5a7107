#include "platform/TextCodec.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

constexpr UINT kCodePage = 932;

// One code page 932 character at `text` as UTF-16: its length in bytes, or
// 0 when the bytes there are no character.
size_t OneCharacter(const char* text, size_t length, std::wstring* out) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        out->push_back(static_cast<wchar_t>(lead));
        return 1;
    }
    const size_t bytes = IsDBCSLeadByteEx(kCodePage, lead) ? 2 : 1;
    if (bytes > length) {
        return 0;
    }
    wchar_t wide[2];
    const int count = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, text,
                                          static_cast<int>(bytes), wide, 2);
    if (count <= 0) {
        return 0;
    }
    out->append(wide, static_cast<size_t>(count));
    return bytes;
}

}  // namespace

std::string WideToUtf8(const wchar_t* text, int length) {
    std::string out;
    if (length <= 0) {
        return out;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        out.resize(static_cast<size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

// A byte that starts no character becomes "?" and the next byte is tried.
std::wstring Cp932ToWide(const char* text, size_t length) {
    std::wstring wide;
    size_t at = 0;
    while (at < length) {
        const size_t used = OneCharacter(text + at, length - at, &wide);
        if (used == 0) {
            wide.push_back(L'?');
            ++at;
        } else {
            at += used;
        }
    }
    return wide;
}

std::string Cp932ToUtf8(const char* text, size_t length) {
    const std::wstring wide = Cp932ToWide(text, length);
    return WideToUtf8(wide.data(), static_cast<int>(wide.size()));
}

std::string Utf8ToCp932(const char* text, size_t length) {
    std::string result;
    if (length == 0) {
        return result;
    }
    // Malformed UTF-8 becomes U+FFFD here, which code page 932 lacks too.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    if (units <= 0) {
        return "?";
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), units);
    for (size_t at = 0; at < wide.size();) {
        const int count = IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() ? 2 : 1;
        char bytes[8];
        BOOL lacking = FALSE;
        // No best fit: a character code page 932 lacks is "?", never a
        // look-alike.
        const int written = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data() + at,
                                                count, bytes, sizeof bytes, nullptr, &lacking);
        if (written <= 0 || lacking) {
            result.push_back('?');
        } else {
            result.append(bytes, static_cast<size_t>(written));
        }
        at += static_cast<size_t>(count);
    }
    return result;
}

}  // namespace platform
