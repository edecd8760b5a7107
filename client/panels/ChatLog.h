#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "client/display/Graphics.h"

namespace client {

// The lines said within the player's sight, the player's own included, kept
// for reading back: each as "HH:MM name: text" in code page 932, the oldest
// first. The view shows a window of them that ends `offset` lines above the
// newest; a new line keeps a window that was scrolled back where it is.
class ChatLog {
  public:
    static constexpr size_t kCapacity = 200;

    void Add(const std::string& timeOfDay, const char* speaker, const char* text);
    size_t Count() const { return lines_.size(); }
    const std::string& Line(size_t index) const { return lines_[index]; }

    // Moves the window back (notches > 0) or forward in time, a line per
    // notch, never past the oldest line or the newest.
    void Scroll(int32_t notches, size_t visible);
    size_t Offset() const { return offset_; }

  private:
    std::deque<std::string> lines_;
    size_t offset_ = 0;
};

// The chat log's panel, across the screen above the chat line, shown and
// hidden by a key: as many lines as fit, the newest at the bottom, each cut
// at the panel's right edge.
class ChatLogView : public virtual Graphics {
  public:
    static constexpr int32_t kLeft = 8;
    static constexpr int32_t kTop = 280;
    static constexpr int32_t kWidth = 624;
    static constexpr int32_t kHeight = 144;
    static constexpr int32_t kLineHeight = 16;
    static constexpr size_t kVisibleLines = kHeight / kLineHeight;

    ChatLogView();
    ~ChatLogView() override;
    ChatLogView(const ChatLogView&) = delete;
    ChatLogView& operator=(const ChatLogView&) = delete;

    void Toggle() { shown_ = !shown_; }
    bool IsShown() const { return shown_; }
    // Draws the panel onto the target when shown.
    void Draw(SurfaceHandle target, const ChatLog& log);

  private:
    bool shown_ = false;
    // The panel is drawn here first, so that text stays inside it.
    SurfaceHandle panel_;
    bool panelMade_ = false;
};

}  // namespace client
