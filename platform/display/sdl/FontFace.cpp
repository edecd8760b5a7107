/*
 * Turns a font name into an installed font file through fontconfig, opens that file with FreeType
 * and renders single characters as masks of one byte a pixel. Open does the search and reads the
 * face's vertical measures; SetPixelsPerEm then has to set a size before Draw, which loads its
 * outlines at whatever size the face holds at that moment. Draw works in the face's single glyph
 * slot, so each call overwrites the outline of the one before, and results are copied out into the
 * caller's Glyph.
 */
#include "platform/display/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <strings.h>

#include <cstring>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/TextCodec.h"

namespace platform {
namespace {

// Tried when the wanted family is not installed. If this one is missing too, the path stays empty
// and Open returns null.
constexpr const char* kFallbackFamily = "DejaVu Sans";

// The file of an installed face of exactly this family, or "".
std::string FindFamily(const std::string& family) {
    std::string path;
    if (FcInit() == FcFalse) {
        return path;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Matching expects a pattern that has been through both substitutions: the configuration's
    // rules first, then defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch gives the nearest font it has, even one of a quite different family, so a match
    // alone proves nothing and its family names are compared below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* found = nullptr;
        bool sameFamily = false;
        // A font may carry several family names, for instance one per language; any of them may be
        // the one asked for.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
            if (strcasecmp(reinterpret_cast<const char*>(found), family.c_str()) == 0) {
                sameFamily = true;
            }
        }
        FcChar8* file = nullptr;
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // The string belongs to the match, so it is copied before the match is destroyed.
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

std::string FindFace(const char* faceName) {
    const char* standIn = FontFace::StandIn(faceName);
    const std::string family =
        standIn != nullptr ? standIn : Cp932ToUtf8(faceName, std::strlen(faceName));
    std::string path = FindFamily(family);
    if (path.empty()) {
        path = FindFamily(kFallbackFamily);
    }
    // Nothing else uses fontconfig; its configuration goes once the file is
    // known.
    FcFini();
    return path;
}

}  // namespace

// Owns both FreeType handles. The face goes before the library, which would otherwise free the
// face itself and leave a dead handle. The null checks let a half-opened System be destroyed on
// Open's failure paths.
struct FontFace::System {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool bold = false;
    ~System() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

FontFace* FontFace::Open(const char* faceName, int32_t weight) {
    const std::string path = FindFace(faceName);
    if (path.empty()) {
        return nullptr;
    }
    auto system = std::make_unique<System>();
    // The order matters: each test relies on the one before having succeeded. Only scalable faces
    // pass because Draw needs outlines, and the measures are in font units, which mean nothing
    // without an em size.
    if (FT_Init_FreeType(&system->library) != 0 ||
        FT_New_Face(system->library, path.c_str(), 0, &system->face) != 0 ||
        !FT_IS_SCALABLE(system->face) || system->face->units_per_EM == 0) {
        return nullptr;
    }
    // The search asks for a family only, not a weight, so boldness is made in Draw by thickening
    // the outline: 700 is bold, 699 is not.
    system->bold = weight >= 700;
    Measures measures;
    measures.unitsPerEm = system->face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(system->face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; the face's general ascender and
    // descender serve then.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        measures.ascent = os2->usWinAscent;
        measures.descent = os2->usWinDescent;
    } else {
        measures.ascent = system->face->ascender;
        // FreeType's descender is negative below the baseline while usWinDescent is positive, so
        // -200 becomes 200 to agree.
        measures.descent = -system->face->descender;
    }
    auto* face = new FontFace(system.release());
    face->measures_ = measures;
    face->name_ = path;
    return face;
}

FontFace::FontFace(System* system) : system_(system) {}

FontFace::~FontFace() = default;

// A width of 0 means the same as the height. The size stays with the face for later Draw calls.
bool FontFace::SetPixelsPerEm(int32_t pixels) {
    return FT_Set_Pixel_Sizes(system_->face, 0, static_cast<FT_UInt>(pixels)) == 0;
}

// A character the face lacks still draws, as the face's missing-glyph shape. False means the load
// or the rendering failed, or the glyph has no outline.
bool FontFace::Draw(uint32_t codePoint, Glyph* glyph) {
    FT_Face face = system_->face;
    if (FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    if (system_->bold) {
        // This changes the slot's metrics as well as its outline, so it comes before the box is
        // measured.
        FT_GlyphSlot_Embolden(face->glyph);
    }
    // The glyph's box is its metrics rounded out to whole pixels, as GDI
    // gives a glyph's black box, and the outline is filled into it whole:
    // FreeType's own renderer cuts the box to the pixel centres the outline
    // covers, losing the pixels its dropout control adds at the edges.
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    // Metrics are in 64ths of a pixel, and masking with -64 rounds down for negative values too. A
    // bearing of -10 and a width of 500 give left -64 and right 512: the box starts at pixel -1
    // and is 9 wide.
    const FT_Pos left = metrics.horiBearingX & -64;
    const FT_Pos right = (metrics.horiBearingX + metrics.width + 63) & -64;
    const FT_Pos top = (metrics.horiBearingY + 63) & -64;
    const FT_Pos bottom = (metrics.horiBearingY - metrics.height) & -64;
    glyph->left = static_cast<int32_t>(left / 64);
    glyph->top = static_cast<int32_t>(top / 64);
    glyph->width = static_cast<int32_t>((right - left) / 64);
    glyph->height = static_cast<int32_t>((top - bottom) / 64);
    glyph->advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    // One bit a pixel, the leftmost in the high bit, rows of whole bytes.
    const int pitch = (glyph->width + 7) / 8;
    // A blank glyph such as a space has an empty box: nothing is rendered, but the call succeeds
    // and the advance still counts.
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * glyph->height, 0);
    if (!bits.empty()) {
        FT_Bitmap bitmap{};
        bitmap.width = static_cast<unsigned>(glyph->width);
        bitmap.rows = static_cast<unsigned>(glyph->height);
        bitmap.pitch = pitch;
        bitmap.buffer = bits.data();
        bitmap.num_grays = 2;
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        // The bitmap's lower left corner is the outline's origin, so the box is moved there. The
        // shift is in whole pixels and leaves the hinted shape alone.
        FT_Outline_Translate(&face->glyph->outline, -left, -bottom);
        if (FT_Outline_Get_Bitmap(system_->library, &face->glyph->outline, &bitmap) != 0) {
            return false;
        }
    }
    glyph->covered.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
    for (int32_t row = 0; row < glyph->height; ++row) {
        const uint8_t* line = bits.data() + static_cast<size_t>(row) * pitch;
        for (int32_t column = 0; column < glyph->width; ++column) {
            // Column 10, for example, is bit 5 of the row's byte 1.
            glyph->covered[static_cast<size_t>(row) * glyph->width + column] =
                (line[column / 8] >> (7 - column % 8)) & 1;
        }
    }
    return true;
}

}  // namespace platform
