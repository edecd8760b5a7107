#include "client/panels/ChatInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/display/Graphics.h"
#include "platform/TextCodec.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"
#include "tests/support/HeadlessScreen.h"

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

// What is typed is what is sent: the field takes no byte beyond the 61 of
// a chat message, and a two-byte character that would not fit is refused
// whole.
TEST_F(ChatInputTest, FieldHoldsAtMostTheBytesOfAChatMessage) {
    Type(std::string(70, 'a'));
    EXPECT_EQ(Field(), std::string(61, 'a'));
    Press(TextInputEvent::Backspace);
    EXPECT_EQ(Field(), std::string(60, 'a'));
    Type(kTwoByte);
    EXPECT_EQ(Field(), std::string(60, 'a'));
    Type("b" + kTwoByte);
    EXPECT_EQ(Field(), std::string(60, 'a') + "b");
    Press(TextInputEvent::Backspace);
    Press(TextInputEvent::Backspace);
    Type(kTwoByte + kTwoByte);
    EXPECT_EQ(Field(), std::string(59, 'a') + kTwoByte);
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

// The composition as the system reports it to the window, in UTF-8 pieces
// through the headless input, read back as the chat line shows it.
class ChatComposition : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::HeadlessInput::Reset();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        chat_ = std::make_unique<ChatInput>();
        Report("", 0, 0);
    }
    void TearDown() override {
        Report("", 0, 0);
        chat_.reset();
        Graphics::SetWindow(nullptr, nullptr);
    }

    void Report(const std::string& text, int start, int length) {
        platform::HeadlessInput::EditText(text, start, length);
        while (testsupport::HeadlessWindow()->PumpOneEvent() == platform::WindowEvent::Handled) {
        }
    }
    // The text as the input method's backends cut it: pieces of at most 31
    // bytes, each at the character offset where it starts.
    void ReportInPieces(const std::vector<std::string>& characters) {
        std::string piece;
        int start = 0;
        int count = 0;
        for (const std::string& c : characters) {
            if (piece.size() + c.size() > 31) {
                Report(piece, start, count);
                start += count;
                piece.clear();
                count = 0;
            }
            piece += c;
            ++count;
        }
        Report(piece, start, count);
    }
    std::string Shown() {
        char edit[ChatInput::kBufferSize];
        char composition[ChatInput::kBufferSize];
        chat_->GetText(edit, composition);
        return composition;
    }

    std::unique_ptr<ChatInput> chat_;
};

// Kana, three bytes each in UTF-8 and two in code page 932.
std::vector<std::string> Kana(int count) {
    const std::string all[] = {"\u3042", "\u3044", "\u3046", "\u3048", "\u304a",
                               "\u304b", "\u304d", "\u304f", "\u3051", "\u3053"};
    std::vector<std::string> kana;
    for (int i = 0; i < count; ++i) {
        kana.push_back(all[i % 10]);
    }
    return kana;
}

std::string Cp932(const std::vector<std::string>& characters) {
    std::string utf8;
    for (const std::string& c : characters) {
        utf8 += c;
    }
    return platform::Utf8ToCp932(utf8.data(), utf8.size());
}

TEST_F(ChatComposition, LongCompositionInPiecesIsShownWhole) {
    const std::vector<std::string> kana = Kana(25);
    ReportInPieces(kana);
    EXPECT_EQ(Shown(), Cp932(kana));
    EXPECT_EQ(Shown().size(), 50u);
    // The input method changes the end of it: the pieces from there on.
    std::vector<std::string> changed(kana.begin(), kana.begin() + 20);
    Report("\u3093\u3093", 20, 2);
    changed.push_back("\u3093");
    changed.push_back("\u3093");
    EXPECT_EQ(Shown(), Cp932(changed));
    // A new composition starts at offset 0; one reported whole replaces it.
    Report("\u3042", 0, 1);
    EXPECT_EQ(Shown(), Cp932({"\u3042"}));
    Report("\u304b\u304d", 1, -1);
    EXPECT_EQ(Shown(), Cp932({"\u304b", "\u304d"}));
}

TEST_F(ChatComposition, CompositionIsCutTo255BytesOnACharacterBoundary) {
    const std::vector<std::string> kana = Kana(200);
    ReportInPieces(kana);
    const std::string shown = Shown();
    EXPECT_EQ(shown, Cp932(std::vector<std::string>(kana.begin(), kana.begin() + 127)));
    EXPECT_EQ(shown.size(), 254u);
}

}  // namespace

}  // namespace client
