#include "platform/display/Font.h"

#include <algorithm>
#include <cstring>

#include "platform/TextCodec.h"
#include "platform/display/FontFace.h"

namespace platform {
namespace {

// Rendered texts kept; when full the cache starts again, which costs only
// re-rendering the few texts of one frame.
constexpr size_t kMaxRendered = 512;

// A length in design units in pixels at a size, to the nearest pixel.
int32_t ToPixels(int32_t units, int32_t pixelsPerEm, int32_t unitsPerEm) {
    return static_cast<int32_t>((int64_t{units} * pixelsPerEm + unitsPerEm / 2) / unitsPerEm);
}

// The characters of UTF-8 text; a broken sequence (the converter makes
// none) ends it.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> points;
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (at + length > utf8.size() || (lead >= 0x80 && lead < 0xC0)) {
            break;
        }
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            point = (point << 6) | (static_cast<uint8_t>(utf8[at + i]) & 0x3F);
        }
        points.push_back(point);
        at += length;
    }
    return points;
}

// Windows faces the client asks for, as code page 932 bytes, and the IPA
// faces that stand in for them.
struct FaceAlias {
    const char* windowsFace;
    const char* standIn;
};
const FaceAlias kFaceAliases[] = {
    // "ＭＳ Ｐゴシック"
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAPGothic"},
    // "ＭＳ ゴシック"
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAGothic"},
};

}  // namespace

const char* FontFace::StandIn(const char* faceName) {
    for (const FaceAlias& alias : kFaceAliases) {
        if (std::strcmp(faceName, alias.windowsFace) == 0) {
            return alias.standIn;
        }
    }
    return nullptr;
}

Font* Font::Create(int32_t height, int32_t weight, const char* faceName) {
    if (height <= 0 || faceName == nullptr) {
        return nullptr;
    }
    std::unique_ptr<FontFace> face(FontFace::Open(faceName, weight));
    if (face == nullptr) {
        return nullptr;
    }
    // The height asked for is that of the whole character cell (ascent and
    // descent); the em size starts there and is cut until the cell fits.
    const FontFace::Measures& units = face->DesignMeasures();
    auto cell = [&units](int32_t size) {
        return ToPixels(units.ascent, size, units.unitsPerEm) +
               ToPixels(units.descent, size, units.unitsPerEm);
    };
    int32_t size = height;
    while (size > 1 && cell(size) > height) {
        --size;
    }
    if (!face->SetPixelsPerEm(size)) {
        return nullptr;
    }
    auto* font = new Font;
    font->ascent_ = ToPixels(units.ascent, size, units.unitsPerEm);
    font->descent_ = ToPixels(units.descent, size, units.unitsPerEm);
    font->face_ = std::move(face);
    font->cellHeight_ = height;
    return font;
}

Font::~Font() = default;

const Font::Mask& Font::Render(const char* text, int32_t length) {
    std::string key(text, static_cast<size_t>(length));
    auto found = rendered_.find(key);
    if (found != rendered_.end()) {
        return found->second;
    }
    if (rendered_.size() >= kMaxRendered) {
        rendered_.clear();
    }
    std::vector<FontFace::Glyph> glyphs;
    int32_t pen = 0;
    int32_t right = 0;
    for (uint32_t point : CodePoints(Cp932ToUtf8(text, static_cast<size_t>(length)))) {
        FontFace::Glyph glyph;
        if (face_->Draw(point, &glyph)) {
            right = std::max({right, pen + glyph.advance, pen + glyph.left + glyph.width});
            pen += glyph.advance;
            glyphs.push_back(std::move(glyph));
        }
    }
    Mask mask;
    if (right > 0) {
        mask.width = right;
        mask.height = ascent_ + descent_;
        mask.covered.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    }
    pen = 0;
    for (const FontFace::Glyph& glyph : glyphs) {
        for (int32_t row = 0; row < glyph.height; ++row) {
            const int32_t y = ascent_ - glyph.top + row;
            for (int32_t column = 0; column < glyph.width; ++column) {
                const int32_t x = pen + glyph.left + column;
                if (y >= 0 && y < mask.height && x >= 0 && x < mask.width &&
                    glyph.covered[static_cast<size_t>(row) * glyph.width + column] != 0) {
                    mask.covered[static_cast<size_t>(y) * mask.width + x] = 1;
                }
            }
        }
        pen += glyph.advance;
    }
    return rendered_.emplace(std::move(key), std::move(mask)).first->second;
}

}  // namespace platform
