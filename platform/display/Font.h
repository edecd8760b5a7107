#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class FontFace;

// Text in one face at one size. The face names the client asks for are
// Windows faces in code page 932 bytes; the system finds the face or its
// stand-in (FontFace), and the text is laid out here, the same on every
// system: the em size is the largest whose cell fits the height asked for,
// glyphs stand on one baseline, each where the last one's advance ended,
// without kerning, as GDI draws.
class Font {
  public:
    // `height` is the height of the character cell in pixels; a weight of
    // 700 or more is bold.
    static Font* Create(int32_t height, int32_t weight, const char* faceName);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Which pixels a text covers, one byte per pixel (1 covered, 0 not);
    // rendered once and then kept.
    struct Mask {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> covered;
    };
    const Mask& Render(const char* text, int32_t length);
    int32_t CellHeight() const { return cellHeight_; }

  private:
    Font() = default;
    std::unique_ptr<FontFace> face_;
    int32_t cellHeight_ = 0;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    std::unordered_map<std::string, Mask> rendered_;
};

}  // namespace platform
