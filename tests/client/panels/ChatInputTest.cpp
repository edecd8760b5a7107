#include "client/display/ChatInput.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display/Window.h"

namespace client {

namespace {

using platform::TextInputEvent;

// A Shift-JIS two-byte character whose trail byte is the ASCII backslash.
const std::string kTwoByte = "\x83\x5c";

class ChatInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The line is class-wide: start every case with an empty field, no
        // composition and no untaken line.
        ChatInput::EditProc({TextInputEvent::Composition, ""});
        ChatInput::EditProc({TextInputEvent::Enter, ""});
        char line[ChatInput::kBufferSize];
        chat_.TakeLine(line);
    }

    static void Type(const std::string& text) {
        ChatInput::EditProc({TextInputEvent::Commit, text});
    }
    static void Press(TextInputEvent::Kind key) { ChatInput::EditProc({key, ""}); }

    std::string Field() {
        char edit[ChatInput::kBufferSize];
        char composition[ChatInput::kBufferSize];
        chat_.GetText(edit, composition);
        return edit;
    }

    std::string Composition() {
        char edit[ChatInput::kBufferSize];
        char composition[ChatInput::kBufferSize];
        chat_.GetText(edit, composition);
        return composition;
    }

    // The committed line, or "(none)" when there is none to take.
    std::string Take() {
        char line[ChatInput::kBufferSize];
        return chat_.TakeLine(line) ? std::string(line) : "(none)";
    }

    ChatInput chat_;
};

TEST_F(ChatInputTest, EnterCommitsTheLineOnceAndEmptiesTheField) {
    Type("hello");
    Press(TextInputEvent::Enter);
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(Take(), "hello");
    EXPECT_EQ(Take(), "(none)");
}

TEST_F(ChatInputTest, EnterOnAnEmptyFieldCommitsNothing) {
    Press(TextInputEvent::Enter);
    EXPECT_EQ(Take(), "(none)");
    Type("x");
    EXPECT_EQ(Field(), "x");
}

TEST_F(ChatInputTest, LineBreaksNeverEnterTheField) {
    Type("a\rb\nc");
    Type("\r\n");
    EXPECT_EQ(Field(), "abc");
}

TEST_F(ChatInputTest, BackspaceRemovesOneWholeCharacter) {
    Type("a" + kTwoByte + kTwoByte);
    Press(TextInputEvent::Backspace);
    EXPECT_EQ(Field(), "a" + kTwoByte);
    Press(TextInputEvent::Backspace);
    EXPECT_EQ(Field(), "a");
    Press(TextInputEvent::Backspace);
    Press(TextInputEvent::Backspace);
    EXPECT_EQ(Field(), "");
}

TEST_F(ChatInputTest, FieldHoldsAtMost255Bytes) {
    Type(std::string(300, 'a'));
    EXPECT_EQ(Field(), std::string(255, 'a'));
    Press(TextInputEvent::Backspace);
    Press(TextInputEvent::Backspace);
    // 253 bytes: one two-byte character still fits, a second one does not.
    Type(kTwoByte + kTwoByte);
    EXPECT_EQ(Field(), std::string(253, 'a') + kTwoByte);
}

TEST_F(ChatInputTest, CommittedLineIsCutTo61BytesOnACharacterBoundary) {
    struct Case {
        std::string typed;
        std::string taken;
    };
    const Case cases[] = {
        {std::string(61, 'a'), std::string(61, 'a')},
        {std::string(62, 'a'), std::string(61, 'a')},
        {std::string(59, 'a') + kTwoByte + "b", std::string(59, 'a') + kTwoByte},
        {std::string(60, 'a') + kTwoByte, std::string(60, 'a')},
        {std::string(200, 'a'), std::string(61, 'a')},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        Press(TextInputEvent::Enter);
        EXPECT_EQ(Take(), c.taken) << c.typed.size();
    }
}

TEST_F(ChatInputTest, CompositionIsShownBehindTheTextUntilCommitted) {
    Type("ab");
    ChatInput::EditProc({TextInputEvent::Composition, kTwoByte});
    EXPECT_EQ(Field(), "ab");
    EXPECT_EQ(Composition(), kTwoByte);
    // Enter and Backspace belong to the input method while it composes.
    Press(TextInputEvent::Enter);
    Press(TextInputEvent::Backspace);
    EXPECT_EQ(Take(), "(none)");
    Type(kTwoByte);
    EXPECT_EQ(Composition(), "");
    EXPECT_EQ(Field(), "ab" + kTwoByte);
}

}  // namespace

}  // namespace client
