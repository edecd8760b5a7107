/*
 * Stores chat lines and paints part of them. The log keeps a scroll position counted back from the
 * newest line. At each draw the view turns it into a range of lines, writes them on its own
 * surface and copies that to the target.
 */
#include "client/panels/ChatLog.h"

#include <algorithm>

namespace client {

namespace {

// Palette index 0 is black in the game's palette.
constexpr uint8_t kBackgroundIndex = 0;
constexpr int32_t kTextInset = 4;

}  // namespace

void ChatLog::Add(const std::string& timeOfDay, const char* speaker, const char* text) {
    lines_.push_back(timeOfDay + " " + speaker + ": " + text);
    if (lines_.size() > kCapacity) {
        lines_.pop_front();
    }
    // The offset counts from the newest line, so a new line raises it, 5 to 6, and the same lines
    // stay in view.
    if (offset_ > 0) {
        offset_ = std::min(offset_ + 1, lines_.size() - 1);
    }
}

void ChatLog::Scroll(int32_t notches, size_t visible) {
    const size_t most = lines_.size() > visible ? lines_.size() - visible : 0;
    // Signed, so that scrolling forward past the newest line gives a negative number to clamp.
    const auto wanted = static_cast<int64_t>(offset_) + notches;
    offset_ = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(most)));
}

ChatLogView::ChatLogView() {
    panelMade_ = CreateBlankSurface(&panel_, kWidth, kHeight) && panel_.kind == Offscreen;
}

ChatLogView::~ChatLogView() {
    if (panelMade_) {
        ReleaseSurface(panel_);
    }
}

void ChatLogView::Draw(SurfaceHandle target, const ChatLog& log) {
    if (!shown_ || !panelMade_) {
        return;
    }
    FillSurface(panel_, kBackgroundIndex);
    const size_t count = log.Count();
    const size_t end = count - std::min(log.Offset(), count);
    const size_t begin = end > kVisibleLines ? end - kVisibleLines : 0;
    // The newest shown line at the bottom.
    int32_t y = kHeight - kLineHeight * static_cast<int32_t>(end - begin);
    for (size_t i = begin; i < end; ++i, y += kLineHeight) {
        DrawText(panel_, kTextInset, y, log.Line(i).c_str());
    }
    const Rect whole{0, 0, kWidth, kHeight};
    Blit(kLeft, kTop, target, &whole, panel_, 0);
}

}  // namespace client
