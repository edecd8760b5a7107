#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One face of a scalable font, as the system finds and rasterises it: its
// measures in design units and its glyphs, one at a time, as 1-bit pixels
// hinted for black and white. Both systems rasterise with the face's own
// hints for monochrome, so the same font file gives the same glyph pixels;
// Font lays the glyphs out the same way on both.
class FontFace {
  public:
    // The face of this name, a Windows face name in code page 932 bytes, or
    // the system's stand-in for it; null when the system has none. A weight
    // of 700 or more is bold.
    static FontFace* Open(const char* faceName, int32_t weight);
    // The IPA face that stands in for a Windows face the client asks for
    // ("ＭＳ Ｐゴシック", "ＭＳ ゴシック") where the system lacks it (Debian;
    // Windows under Wine); null for any other name.
    static const char* StandIn(const char* faceName);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The em square and the character cell above and below the baseline
    // (the face's Windows ascent and descent), in design units.
    struct Measures {
        int32_t unitsPerEm = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
    };
    const Measures& DesignMeasures() const { return measures_; }

    bool SetPixelsPerEm(int32_t pixels);

    // A glyph's pixels, one byte each (1 covered, 0 not), `top` rows above
    // the baseline and `left` columns right of the pen, which then moves
    // `advance` pixels on.
    struct Glyph {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t advance = 0;
        std::vector<uint8_t> covered;
    };
    bool Draw(uint32_t codePoint, Glyph* glyph);

    // The file (Linux) or face name (Windows) found, for messages.
    const std::string& Name() const { return name_; }

  private:
    struct System;
    explicit FontFace(System* system);
    std::unique_ptr<System> system_;
    Measures measures_;
    std::string name_;
};

}  // namespace platform
