/*
 * Gets a name from the player on the loading screen and releases it to the server once per
 * connection. SetName or AskAgain opens the question, and Ask closes it on a good line or Escape,
 * saving the result either way. After RecordSeen, TakeNameToSend hands the name out and sets
 * sent_, which lets MaySendRequests return true.
 */
#include "client/app/NamePrompt.h"

#include <utility>

#include "client/display/Graphics.h"
#include "client/panels/ChatInput.h"

namespace client {

namespace {

constexpr SurfaceHandle kBackBuffer{BackBuffer, 0};

}  // namespace

void NamePrompt::SetName(NameChoice name, bool askIfNone) {
    name_ = std::move(name);
    asking_ = askIfNone && name_.source == NameChoice::None;
}

void NamePrompt::AskAgain(const std::string& reason) {
    asking_ = true;
    error_ = reason;
}

const std::string* NamePrompt::TakeNameToSend() {
    if (!recordSeen_ || asking_ || sent_ || name_.cp932.empty()) {
        return nullptr;
    }
    sent_ = true;
    return &name_.cp932;
}

void NamePrompt::Ask(bool escapePressed, ChatInput& chatInput) {
    if (escapePressed) {
        name_.cp932.clear();
        asking_ = false;
        // Without the latch the same press, still held, would make KeepsGameOn return false.
        escapeLatched_ = true;
        SaveName(locations_, name_.cp932);
        return;
    }
    char line[ChatInput::kBufferSize];
    if (!chatInput.TakeLine(line)) {
        return;
    }
    std::string name;
    // The result goes to a local, so a refused line leaves name_ as it was and the question open,
    // with the reason in error_ for Draw.
    if (!NameFromCp932(line, name, error_)) {
        return;
    }
    name_.cp932 = name;
    asking_ = false;
    SaveName(locations_, name_.cp932);
}

void NamePrompt::Draw(Graphics& graphics, ChatInput& chatInput) const {
    char editText[ChatInput::kBufferSize];
    char compositionText[ChatInput::kBufferSize];
    chatInput.GetText(editText, compositionText);
    DrawQuestion(graphics, kPromptText, editText, compositionText, error_);
}

void NamePrompt::DrawQuestion(Graphics& graphics, const char* question, const char* typed,
                              const char* composition, const std::string& error) {
    graphics.DrawText(kBackBuffer, kPromptX, kPromptY, question);
    graphics.DrawText(kBackBuffer, kPromptX, kNameLineY, typed);
    TextSize size;
    graphics.MeasureText(typed, &size);
    // The composition follows the typed text: after text 40 wide it starts at 48 + 40 = 88.
    graphics.DrawText(kBackBuffer, kPromptX + size.cx, kNameLineY, composition);
    if (!error.empty()) {
        graphics.DrawText(kBackBuffer, kPromptX, kErrorY, error.c_str());
    }
}

bool NamePrompt::KeepsGameOn(bool escapeHeld) {
    if (escapeLatched_ && !escapeHeld) {
        escapeLatched_ = false;
    }
    return asking_ || escapeLatched_ || !escapeHeld;
}

}  // namespace client
