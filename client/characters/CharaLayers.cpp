/*
 * Keeps two colour-keyed off-screen surfaces for a frame's characters and text; either flush
 * copies the view square of its layer to the back buffer and then clears the layer for the next
 * frame.
 */
#include "client/characters/CharaLayers.h"

#include <initializer_list>

namespace client {

CharaLayers::CharaLayers() {
    CreateBlankSurface(&characters_, kCharacterLayerSize, kCharacterLayerSize);
    SetColorKey(characters_, kLayerKey);
    CreateBlankSurface(&text_, Graphics::kScreenWidth, Graphics::kScreenHeight);
    SetColorKey(text_, kLayerKey);
}

CharaLayers::~CharaLayers() {
    for (SurfaceHandle layer : {text_, characters_}) {
        if (IsMade(layer)) {
            ReleaseSurface(layer);
        }
    }
}

bool CharaLayers::FlushText() {
    return Flush(text_);
}

bool CharaLayers::FlushCharacters() {
    return Flush(characters_);
}

bool CharaLayers::Flush(SurfaceHandle layer) {
    if (!IsMade(layer)) {
        return true;
    }
    // One pair of bounds serves both axes: a square from (32, 32) to (448, 448), 416 pixels a
    // side.
    const Rect view{kViewLeft, kViewLeft, kViewRight, kViewRight};
    Blit(kViewLeft, kViewLeft, SurfaceHandle{BackBuffer, 0}, &view, layer, 1);
    Clear(layer);
    return true;
}

}  // namespace client
