#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A face found through fontconfig and drawn by FreeType. The face names the
// client asks for are Windows faces in code page 932 bytes: "ＭＳ Ｐゴシック" maps to
// IPAPGothic and "ＭＳ ゴシック" to IPAGothic; any face that cannot be found falls
// back to DejaVu Sans.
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
    const std::string& FilePath() const { return path_; }

  private:
    Font() = default;
    void* face_ = nullptr;
    int32_t cellHeight_ = 0;
    std::string path_;
    std::unordered_map<std::string, Mask> rendered_;
};

}  // namespace platform
