#pragma once

#include <cstdint>

#include "client/display/Graphics.h"

namespace client {

// The two off-screen layers the other characters draw on: their sprites on
// the character layer, their names and balloons on the text layer. Whoever
// draws the characters owns one, hands it to each character's drawing, and
// composes both onto the back buffer once per frame, text first. Only the
// view square of either layer reaches the screen.
class CharaLayers : public virtual Graphics {
  public:
    static constexpr int32_t kCharacterLayerSize = 480;
    static constexpr uint8_t kLayerKey = 0;
    static constexpr int32_t kViewLeft = 32;
    static constexpr int32_t kViewRight = 448;

    // Makes both layers, keyed with index 0; their content is undefined
    // until the first flush clears them. They go with the object.
    CharaLayers();
    ~CharaLayers() override;
    CharaLayers(const CharaLayers&) = delete;
    CharaLayers& operator=(const CharaLayers&) = delete;

    // A layer that could not be made is neither drawn on nor composed: its
    // handle would name the screen itself.
    bool HasCharacters() const { return IsMade(characters_); }
    bool HasText() const { return IsMade(text_); }
    SurfaceHandle Characters() const { return characters_; }
    SurfaceHandle Text() const { return text_; }

    // Compose a layer onto the back buffer and clear it.
    bool FlushText();
    bool FlushCharacters();

  private:
    static bool IsMade(SurfaceHandle layer) { return layer.kind == Offscreen; }
    bool Flush(SurfaceHandle layer);

    SurfaceHandle characters_;
    SurfaceHandle text_;
};

}  // namespace client
