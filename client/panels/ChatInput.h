#pragma once

#include <cstddef>
#include <cstdint>

#include "client/display/Graphics.h"
#include "client/panels/EditLine.h"

namespace platform {
struct TextInputEvent;
}

namespace client {

// The chat line. Typed text and the input method's composition text arrive
// as text-input events of the window; this class edits the line with them as
// a hidden edit field would, and the frame loop draws the field's text and
// the composition behind it itself. Enter commits the line, which the frame
// loop takes once. All state is class-wide: there is one chat line.
class ChatInput : public virtual Graphics {
  public:
    // The caller's buffers hold this many bytes, terminator included.
    static constexpr size_t kBufferSize = 256;
    // Where the (never visible) edit field sits; must precede construction.
    static void SetPlacement(int32_t x, int32_t y, int32_t width, int32_t height);

    // Turns the window's text input on; typing goes to the chat line.
    ChatInput();
    // Turns the window's text input off again.
    ~ChatInput() override;

    // Takes the window's waiting text-input events, then copies the field's
    // text and the composition text into the caller's buffers.
    void GetText(char* editText, char* compositionText);
    // Takes the window's waiting text-input events, then hands out the last
    // committed line once: false when it has been taken or none exists.
    bool TakeLine(char* line);
    // Makes text the committed line, cut to the longest chat text the server
    // accepts (protocol::kMaxChatTextLength bytes) without splitting a
    // two-byte character.
    static void SetPendingLine(const char* text);

    // Applies one text-input event as the edit field would: Enter commits a
    // non-empty line and empties the field, Backspace removes a character,
    // typed text is added, and the composition text is replaced.
    static void EditProc(const platform::TextInputEvent& event);

    // How many leading bytes of text to leave undrawn so that the rest fits
    // a field `width` pixels wide: 0 when all of it fits; otherwise whole
    // characters scroll out at the left, so that the end of the text, where
    // the caret is, stays in sight.
    size_t ScrollOffset(const char* text, int32_t width);

  private:
    static void TakeWindowInput();
};

}  // namespace client
