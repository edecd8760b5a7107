#include "platform/display/FontFace.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

// The em size the face's measures are read at when it has no TrueType
// tables to read them from.
constexpr int32_t kMeasuringEm = 1024;

HFONT OpenSize(int32_t emHeight, int32_t weight, const std::wstring& face) {
    // A negative height asks for the em square's size. Drawn without
    // smoothing, as the game's text always was.
    return CreateFontW(-emHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// The face GDI really chose for a font.
std::wstring ChosenFace(HDC context) {
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(context, LF_FACESIZE, face);
    return face;
}

// A big-endian number of `size` bytes from one of the selected font's
// TrueType tables.
bool ReadTable(HDC context, const char (&tag)[5], DWORD offset, int size, int32_t* value) {
    const DWORD table = static_cast<DWORD>(static_cast<uint8_t>(tag[0])) |
                        static_cast<DWORD>(static_cast<uint8_t>(tag[1])) << 8 |
                        static_cast<DWORD>(static_cast<uint8_t>(tag[2])) << 16 |
                        static_cast<DWORD>(static_cast<uint8_t>(tag[3])) << 24;
    uint8_t bytes[4] = {};
    if (GetFontData(context, table, offset, bytes, static_cast<DWORD>(size)) !=
        static_cast<DWORD>(size)) {
        return false;
    }
    *value = 0;
    for (int i = 0; i < size; ++i) {
        *value = (*value << 8) | bytes[i];
    }
    return true;
}

}  // namespace

struct FontFace::System {
    HDC context = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    std::wstring face;
    int32_t weight = 0;
    void Select(HFONT chosen) {
        HGDIOBJ old = SelectObject(context, chosen);
        if (previous == nullptr) {
            previous = old;
        }
        if (font != nullptr) {
            DeleteObject(font);
        }
        font = chosen;
    }
    ~System() {
        if (context != nullptr) {
            if (previous != nullptr) {
                SelectObject(context, previous);
            }
            DeleteDC(context);
        }
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
};

FontFace* FontFace::Open(const char* faceName, int32_t weight) {
    auto system = std::make_unique<System>();
    system->context = CreateCompatibleDC(nullptr);
    if (system->context == nullptr) {
        return nullptr;
    }
    system->weight = weight;
    // The face asked for; else its IPA stand-in; else whatever Japanese face
    // GDI picks for the name.
    const std::wstring asked = Cp932ToWide(faceName, std::strlen(faceName));
    auto tryFace = [&system, weight](const std::wstring& face, bool exact) {
        HFONT font = OpenSize(kMeasuringEm, weight, face);
        if (font == nullptr) {
            return false;
        }
        system->Select(font);
        if (exact && _wcsicmp(ChosenFace(system->context).c_str(), face.c_str()) != 0) {
            return false;
        }
        system->face = face;
        return true;
    };
    bool found = tryFace(asked, true);
    if (const char* standIn = StandIn(faceName); !found && standIn != nullptr) {
        found = tryFace(std::wstring(standIn, standIn + std::strlen(standIn)), true);
    }
    if (!found && !tryFace(asked, false)) {
        return nullptr;
    }
    // The em square from the header, the cell from the OS/2 table's Windows
    // ascent and descent; a face without them is measured at a large size.
    Measures measures;
    if (!ReadTable(system->context, "head", 18, 2, &measures.unitsPerEm) ||
        !ReadTable(system->context, "OS/2", 74, 2, &measures.ascent) ||
        !ReadTable(system->context, "OS/2", 76, 2, &measures.descent) || measures.unitsPerEm == 0) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(system->context, &metrics);
        measures.unitsPerEm = kMeasuringEm;
        measures.ascent = metrics.tmAscent;
        measures.descent = metrics.tmDescent;
    }
    auto* face = new FontFace(system.release());
    face->measures_ = measures;
    const std::wstring chosen = ChosenFace(face->system_->context);
    face->name_ = WideToUtf8(chosen.data(), static_cast<int>(chosen.size()));
    return face;
}

FontFace::FontFace(System* system) : system_(system) {}

FontFace::~FontFace() = default;

bool FontFace::SetPixelsPerEm(int32_t pixels) {
    HFONT font = OpenSize(pixels, system_->weight, system_->face);
    if (font == nullptr) {
        return false;
    }
    system_->Select(font);
    return true;
}

bool FontFace::Draw(uint32_t codePoint, Glyph* glyph) {
    // Code page 932 holds only characters of the basic plane, one UTF-16
    // unit each.
    if (codePoint > 0xFFFF) {
        return false;
    }
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    const DWORD size =
        GetGlyphOutlineW(system_->context, codePoint, GGO_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) {
        return false;
    }
    glyph->left = metrics.gmptGlyphOrigin.x;
    glyph->top = metrics.gmptGlyphOrigin.y;
    glyph->advance = metrics.gmCellIncX;
    glyph->width = 0;
    glyph->height = 0;
    glyph->covered.clear();
    if (size == 0) {
        // A glyph without pixels, such as a space: GDI still names a black
        // box of one pixel.
        return true;
    }
    std::vector<uint8_t> bits(size);
    if (GetGlyphOutlineW(system_->context, codePoint, GGO_BITMAP, &metrics, size, bits.data(),
                         &identity) == GDI_ERROR) {
        return false;
    }
    glyph->width = static_cast<int32_t>(metrics.gmBlackBoxX);
    glyph->height = static_cast<int32_t>(metrics.gmBlackBoxY);
    // One bit a pixel, the leftmost in the high bit, rows padded to 32 bits.
    const size_t pitch = (static_cast<size_t>(glyph->width) + 31) / 32 * 4;
    if (pitch * glyph->height > bits.size()) {
        return false;
    }
    glyph->covered.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
    for (int32_t row = 0; row < glyph->height; ++row) {
        const uint8_t* line = bits.data() + pitch * row;
        for (int32_t column = 0; column < glyph->width; ++column) {
            glyph->covered[static_cast<size_t>(row) * glyph->width + column] =
                (line[column / 8] >> (7 - column % 8)) & 1;
        }
    }
    return true;
}

}  // namespace platform
