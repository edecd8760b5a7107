/*
 * Takes a password line from the chat input and draws the question with its text masked. The
 * caller repeats Ask each frame until it returns true, which also clears asking_. Draw shares its
 * layout with the name's question.
 */
#include "client/app/PasswordPrompt.h"

#include <cstring>

#include "client/app/NamePrompt.h"
#include "client/panels/ChatInput.h"
#include "client/panels/ShiftJis.h"
#include "platform/TextCodec.h"

namespace client {

bool PasswordPrompt::Ask(bool enterPressed, ChatInput& chatInput, std::string& password) {
    char line[ChatInput::kBufferSize];
    char typed[ChatInput::kBufferSize];
    char composition[ChatInput::kBufferSize];
    // The chat line hands out no empty line: Enter on an empty one is read
    // from the keyboard.
    chatInput.GetText(typed, composition);
    if (chatInput.TakeLine(line)) {
        password = platform::Cp932ToUtf8(line, std::strlen(line));
        std::memset(line, 0, sizeof line);
    } else if (enterPressed && typed[0] == '\0' && composition[0] == '\0') {
        // Both buffers must be empty, so Enter during an open composition does not count as
        // choosing no password.
        password.clear();
    } else {
        return false;
    }
    asking_ = false;
    return true;
}

void PasswordPrompt::Draw(Graphics& graphics, ChatInput& chatInput) const {
    char typed[ChatInput::kBufferSize];
    char composition[ChatInput::kBufferSize];
    chatInput.GetText(typed, composition);
    NamePrompt::DrawQuestion(graphics, kPromptText, Masked(typed).c_str(),
                             Masked(composition).c_str(), "");
}

std::string PasswordPrompt::Masked(const char* cp932) {
    std::string stars;
    for (size_t i = 0; cp932[i] != '\0'; ++i) {
        // A two-byte character gives one star: the bytes 82 A0 41 give two. A lead byte at the
        // very end counts alone, so the index never steps past the terminator.
        if (IsShiftJisLeadByte(static_cast<unsigned char>(cp932[i])) && cp932[i + 1] != '\0') {
            ++i;
        }
        stars += '*';
    }
    return stars;
}

}  // namespace client
