#include "platform/display/Font.h"

#include <windows.h>

#include <cstring>

#include "platform/display/win32/NativeWindow.h"

namespace platform {
namespace {

// Windows faces the client asks for, as code page 932 bytes, and the IPA
// faces that stand in for them where Windows lacks them (under Wine).
struct FaceAlias {
    const char* windowsFace;
    const wchar_t* standIn;
};
const FaceAlias kFaceAliases[] = {
    // "ＭＳ Ｐゴシック"
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", L"IPAPGothic"},
    // "ＭＳ ゴシック"
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", L"IPAGothic"},
};

// Rendered texts kept; when full the cache starts again, which costs only
// re-rendering the few texts of one frame.
constexpr size_t kMaxRendered = 512;

// The face GDI really chose for a font.
std::wstring ChosenFace(HFONT font) {
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(context, LF_FACESIZE, face);
    SelectObject(context, previous);
    DeleteDC(context);
    return face;
}

// The cell height of a font, ascent and descent.
int32_t CellHeightOf(HFONT font) {
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    DeleteDC(context);
    return metrics.tmHeight;
}

HFONT OpenSize(int32_t emHeight, int32_t weight, const std::wstring& face) {
    // A negative height asks for the em square's size.
    return CreateFontW(-emHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// A font of exactly this face, or null when the system lacks it. Drawn
// without smoothing, as the game's text always was. The height asked for is
// that of the whole character cell (ascent and descent): the em size starts
// there and is cut until the cell fits, as the Linux client sizes its faces,
// so that both draw their text alike.
HFONT OpenFace(int32_t height, int32_t weight, const std::wstring& face, bool exact) {
    HFONT font = OpenSize(height, weight, face);
    if (font != nullptr && exact && _wcsicmp(ChosenFace(font).c_str(), face.c_str()) != 0) {
        DeleteObject(font);
        return nullptr;
    }
    for (int32_t size = height; font != nullptr && size > 1 && CellHeightOf(font) > height;
         --size) {
        HFONT smaller = OpenSize(size - 1, weight, face);
        if (smaller == nullptr) {
            break;
        }
        DeleteObject(font);
        font = smaller;
    }
    return font;
}

}  // namespace

Font* Font::Create(int32_t height, int32_t weight, const char* faceName) {
    if (height <= 0 || faceName == nullptr) {
        return nullptr;
    }
    // The face asked for; else its IPA stand-in; else whatever Japanese face
    // GDI picks for the name.
    const std::wstring asked = Cp932ToWide(faceName, std::strlen(faceName));
    HFONT font = OpenFace(height, weight, asked, true);
    for (const FaceAlias& alias : kFaceAliases) {
        if (font == nullptr && std::strcmp(faceName, alias.windowsFace) == 0) {
            font = OpenFace(height, weight, alias.standIn, true);
        }
    }
    if (font == nullptr) {
        font = OpenFace(height, weight, asked, false);
    }
    if (font == nullptr) {
        return nullptr;
    }
    auto* created = new Font;
    created->face_ = font;
    created->cellHeight_ = height;
    const std::wstring chosen = ChosenFace(font);
    created->path_ = WideToUtf8(chosen.data(), static_cast<int>(chosen.size()));
    return created;
}

Font::~Font() {
    DeleteObject(static_cast<HFONT>(face_));
}

const Font::Mask& Font::Render(const char* text, int32_t length) {
    std::string key(text, static_cast<size_t>(length));
    auto found = rendered_.find(key);
    if (found != rendered_.end()) {
        return found->second;
    }
    if (rendered_.size() >= kMaxRendered) {
        rendered_.clear();
    }
    Mask mask;
    const std::wstring wide = Cp932ToWide(text, static_cast<size_t>(length));
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previousFont = SelectObject(context, static_cast<HFONT>(face_));
    SIZE extent{};
    TEXTMETRICW metrics{};
    if (!wide.empty() && context != nullptr &&
        GetTextExtentPoint32W(context, wide.data(), static_cast<int>(wide.size()), &extent) &&
        GetTextMetricsW(context, &metrics) && extent.cx > 0) {
        // A 32-bit picture, top row first, black; the text goes on in white
        // and every pixel it lights counts as covered.
        const int width = static_cast<int>(extent.cx + metrics.tmOverhang);
        const int height = static_cast<int>(metrics.tmHeight);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP picture = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (picture != nullptr && bits != nullptr) {
            HGDIOBJ previousPicture = SelectObject(context, picture);
            std::memset(bits, 0, static_cast<size_t>(width) * height * 4);
            SetBkMode(context, TRANSPARENT);
            SetTextColor(context, RGB(255, 255, 255));
            TextOutW(context, 0, 0, wide.data(), static_cast<int>(wide.size()));
            GdiFlush();
            mask.width = width;
            mask.height = height;
            mask.covered.assign(static_cast<size_t>(width) * height, 0);
            const auto* pixels = static_cast<const uint32_t*>(bits);
            for (size_t i = 0; i < mask.covered.size(); ++i) {
                // Green at half or more: covered, should smoothing be forced
                // on by the system.
                mask.covered[i] = ((pixels[i] >> 8) & 0xFF) >= 0x80 ? 1 : 0;
            }
            SelectObject(context, previousPicture);
        }
        if (picture != nullptr) {
            DeleteObject(picture);
        }
    }
    if (context != nullptr) {
        SelectObject(context, previousFont);
        DeleteDC(context);
    }
    return rendered_.emplace(std::move(key), std::move(mask)).first->second;
}

}  // namespace platform
