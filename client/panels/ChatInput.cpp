#include "client/panels/ChatInput.h"

#include <cstring>

#include "client/panels/ShiftJis.h"
#include "platform/display/Window.h"
#include "protocol/Constants.h"

namespace client {

namespace {

struct Placement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 1;
    int32_t height = 1;
};

// Class-wide state of the one chat line. The placement is kept as given:
// the field is never shown, and the platform places the input method's own
// windows itself.
Placement placement;
// No more than a chat message carries: what is typed is what is sent.
EditLine field(protocol::kMaxChatTextLength);
char editText[ChatInput::kBufferSize] = {};
char compositionText[ChatInput::kBufferSize] = {};
char enterText[ChatInput::kBufferSize] = {};
char pendingLine[ChatInput::kBufferSize] = {};
bool lineTaken = true;

// Copies at most kBufferSize - 1 bytes of text, ending on a character
// boundary, and terminates the copy.
void CopyText(char* destination, const char* text, size_t length, size_t maxBytes) {
    const size_t kept = ShiftJisPrefixLength(text, length, maxBytes);
    std::memcpy(destination, text, kept);
    destination[kept] = '\0';
}

}  // namespace

void ChatInput::SetPlacement(int32_t x, int32_t y, int32_t width, int32_t height) {
    placement = {x, y, width, height};
}

ChatInput::ChatInput() {
    if (platform::Window* window = GetWindowHandle()) {
        window->StartTextInput();
    }
}

ChatInput::~ChatInput() {
    if (platform::Window* window = GetWindowHandle()) {
        window->StopTextInput();
    }
}

void ChatInput::GetText(char* editTextOut, char* compositionTextOut) {
    TakeWindowInput();
    CopyText(editText, field.Text(), field.Length(), kBufferSize - 1);
    std::memcpy(editTextOut, editText, kBufferSize);
    std::memcpy(compositionTextOut, compositionText, kBufferSize);
}

bool ChatInput::TakeLine(char* line) {
    TakeWindowInput();
    if (lineTaken) {
        return false;
    }
    std::memcpy(line, pendingLine, kBufferSize);
    lineTaken = true;
    return true;
}

void ChatInput::SetPendingLine(const char* text) {
    CopyText(pendingLine, text, std::strlen(text), protocol::kMaxChatTextLength);
    lineTaken = false;
}

void ChatInput::EditProc(const platform::TextInputEvent& event) {
    const bool composing = compositionText[0] != '\0';
    switch (event.kind) {
        case platform::TextInputEvent::Enter:
            // While composing, Enter belongs to the input method.
            if (composing) {
                return;
            }
            CopyText(enterText, field.Text(), field.Length(), kBufferSize - 1);
            if (enterText[0] == '\0') {
                return;
            }
            SetPendingLine(enterText);
            field.Clear();
            return;
        case platform::TextInputEvent::Backspace:
            if (!composing) {
                field.Backspace();
            }
            return;
        case platform::TextInputEvent::Commit:
            field.Insert(event.text.data(), event.text.size());
            compositionText[0] = '\0';
            return;
        case platform::TextInputEvent::Composition:
            // A composition that starts or ends empties both copies until
            // the next read of the field.
            if (!composing || event.text.empty()) {
                editText[0] = '\0';
            }
            CopyText(compositionText, event.text.data(), event.text.size(), kBufferSize - 1);
            return;
    }
}

size_t ChatInput::ScrollOffset(const char* text, int32_t width) {
    const size_t length = std::strlen(text);
    size_t offset = 0;
    TextSize size;
    while (offset < length && MeasureText(text + offset, &size) && size.cx > width) {
        offset +=
            IsShiftJisLeadByte(static_cast<unsigned char>(text[offset])) && offset + 1 < length ? 2
                                                                                                : 1;
    }
    return offset;
}

void ChatInput::TakeWindowInput() {
    platform::Window* window = GetWindowHandle();
    if (window == nullptr) {
        return;
    }
    platform::TextInputEvent event;
    while (window->TakeTextInput(&event)) {
        EditProc(event);
    }
}

}  // namespace client
