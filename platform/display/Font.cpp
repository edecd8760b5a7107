#include "platform/display/Font.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstring>

#include "platform/TextCodec.h"

namespace platform {
namespace {

// Windows faces the client asks for, as code page 932 bytes, and the faces
// Debian ships in their place.
struct FaceAlias {
    const char* windowsFace;
    const char* family;
};
const FaceAlias kFaceAliases[] = {
    // "ＭＳ Ｐゴシック"
    {"\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAPGothic"},
    // "ＭＳ ゴシック"
    {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAGothic"},
};
constexpr const char* kFallbackFamily = "DejaVu Sans";

// Rendered texts kept; when full the cache starts again, which costs only
// re-rendering the few texts of one frame.
constexpr size_t kMaxRendered = 512;

// The file of an installed face of exactly this family, or "".
std::string FindFamily(const std::string& family) {
    std::string path;
    if (FcInit() == FcFalse) {
        return path;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* found = nullptr;
        bool sameFamily = false;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
            if (strcasecmp(reinterpret_cast<const char*>(found), family.c_str()) == 0) {
                sameFamily = true;
            }
        }
        FcChar8* file = nullptr;
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

std::string FindFace(const char* faceName) {
    std::string family = Cp932ToUtf8(faceName, std::strlen(faceName));
    for (const FaceAlias& alias : kFaceAliases) {
        if (std::strcmp(faceName, alias.windowsFace) == 0) {
            family = alias.family;
        }
    }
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

Font* Font::Create(int32_t height, int32_t weight, const char* faceName) {
    if (height <= 0 || faceName == nullptr || (TTF_WasInit() == 0 && TTF_Init() != 0)) {
        return nullptr;
    }
    const std::string path = FindFace(faceName);
    if (path.empty()) {
        return nullptr;
    }
    // The height asked for is that of the whole character cell (ascent and
    // descent); the face's size is cut until its cell fits.
    TTF_Font* face = TTF_OpenFont(path.c_str(), height);
    if (face == nullptr) {
        return nullptr;
    }
    for (int size = height; size > 1 && TTF_FontHeight(face) > height; --size) {
        TTF_SetFontSize(face, size - 1);
    }
    TTF_SetFontHinting(face, TTF_HINTING_MONO);
    if (weight >= 700) {
        TTF_SetFontStyle(face, TTF_STYLE_BOLD);
    }
    auto* font = new Font;
    font->face_ = face;
    font->cellHeight_ = height;
    font->path_ = path;
    return font;
}

Font::~Font() {
    TTF_CloseFont(static_cast<TTF_Font*>(face_));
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
    const std::string utf8 = Cp932ToUtf8(text, static_cast<size_t>(length));
    // Solid rendering: 8-bit pixels, 0 for the background, no anti-aliasing.
    SDL_Surface* drawn = utf8.empty()
                             ? nullptr
                             : TTF_RenderUTF8_Solid(static_cast<TTF_Font*>(face_), utf8.c_str(),
                                                    SDL_Color{255, 255, 255, 255});
    if (drawn != nullptr) {
        mask.width = drawn->w;
        mask.height = drawn->h;
        mask.covered.assign(static_cast<size_t>(drawn->w) * drawn->h, 0);
        SDL_LockSurface(drawn);
        for (int y = 0; y < drawn->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(drawn->pixels) + y * drawn->pitch;
            for (int x = 0; x < drawn->w; ++x) {
                mask.covered[static_cast<size_t>(y) * drawn->w + x] = row[x] != 0 ? 1 : 0;
            }
        }
        SDL_UnlockSurface(drawn);
        SDL_FreeSurface(drawn);
    }
    return rendered_.emplace(std::move(key), std::move(mask)).first->second;
}

}  // namespace platform
