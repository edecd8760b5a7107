#include <algorithm>

#include "CharacterFixture.h"
#include "client/characters/CharaLayers.h"
#include "client/characters/CharaNames.h"
#include "client/characters/NameLines.h"
#include "client/panels/StatusPanel.h"
#include "platform/Random.h"
#include "protocol/GameRules.h"

namespace client {

namespace characters_test {
namespace {

using platform::HeadlessInput;

std::string NameWords(int count) {
    std::string words;
    for (int i = 1; i <= count; ++i) {
        // Every tenth word ends its line and the others end in a space, so names are read across
        // both separators. The number in a word is its place in the file, which lets a test tell
        // which one was picked.
        words += "w" + std::to_string(i) + (i % 10 == 0 ? "\n" : " ");
    }
    return words;
}

class CharaTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        WriteText("dat/npcname", NameWords(600));
        layers_ = std::make_unique<CharaLayers>();
    }

    void MouseTo(int32_t x, int32_t y) {
        int32_t cx = 0;
        int32_t cy = 0;
        input_->GetMousePosition(&cx, &cy);
        // MoveMouse takes a step, not a position: from (272, 272) to (372, 272) it is given (100,
        // 0).
        HeadlessInput::MoveMouse(x - cx, y - cy);
    }

    // One frame as the frame loop runs it for these characters: each takes
    // the mouse, then each is drawn.
    void Frame(std::initializer_list<Chara*> characters) {
        uint8_t buttons = 0, released = 0, pressed = 0;
        input_->ReadMouse(&buttons, &released, &pressed);
        MouseSnapshot mouse;
        input_->GetMouseState(&mouse);
        graphics_.Clear(BackBufferHandle());
        view_.Tick();
        int32_t x = 0, y = 0;
        view_.Update(&x, &y);
        for (Chara* chara : characters) {
            chara->HandleMouse(mouse);
        }
        for (Chara* chara : characters) {
            chara->Draw(*layers_);
            chara->DrawChat(*layers_);
        }
        layers_->FlushText();
        layers_->FlushCharacters();
    }

    // A character resting on cell (16, 16): its sprite at (256, 256).
    std::unique_ptr<Chara> Placed(uint16_t cellX = 16, uint16_t cellY = 16) {
        auto chara = std::make_unique<Chara>(3, names_);
        chara->MoveTo(cellX, cellY);
        clock_.Advance(300);
        Frame({chara.get()});
        return chara;
    }

    // A press on the sprite at `pressAt` ms and its release at `releaseAt`,
    // both counted from `base`.
    void ClickAt(Chara& chara, uint32_t base, uint32_t pressAt, uint32_t releaseAt) {
        // The middle of a sprite at (256, 256), so the character must come from Placed() with its
        // default cell. Press and release each get a frame of their own, with the clock set before
        // it, so the character sees them at exactly these times.
        MouseTo(272, 272);
        clock_.Set(base + pressAt);
        HeadlessInput::SetButton(0, true);
        Frame({&chara});
        clock_.Set(base + releaseAt);
        HeadlessInput::SetButton(0, false);
        Frame({&chara});
    }

    PlayerMotion view_;
    CharaNames names_;
    std::unique_ptr<CharaLayers> layers_;
};

TEST_F(CharaTest, InViewUpToOffset256) {
    auto chara = Placed(23, 15);  // 256 pixels right of the player
    chara->AddChatLine("hello");
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_TRUE(chara->GetScreenPosition(&x, &y));
    EXPECT_EQ(x, 480);
    EXPECT_EQ(y, 224);
    EXPECT_TRUE(chara->Draw(*layers_));
    EXPECT_TRUE(chara->DrawChat(*layers_));
    // The player glides one pixel left: the character is 257 pixels away.
    view_.MoveTo(14, 15);
    clock_.Advance(12);
    Frame({chara.get()});
    int32_t px = 0;
    int32_t py = 0;
    view_.GetPixel(&px, &py);
    ASSERT_EQ(px, 479);
    x = -1;
    y = -1;
    EXPECT_FALSE(chara->GetScreenPosition(&x, &y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_FALSE(chara->Draw(*layers_));
    EXPECT_FALSE(chara->DrawChat(*layers_));
}

TEST_F(CharaTest, MouseBoxAndSprite) {
    auto chara = Placed();
    struct Case {
        int32_t dx, dy;
        bool near, hovered;
    };
    const Case cases[] = {
        {-32, 64, true, false}, {32, 32, true, true},   {0, 0, true, true},
        {64, -32, true, false}, {-33, 0, false, false}, {0, 65, false, false},
        {33, 16, true, false},
    };
    // Near reaches 32 pixels beyond the sprite on each side, from -32 to 64 with both ends
    // counted. Hovering covers 0 to 32, so 33 is near but no longer hovered.
    for (const Case& c : cases) {
        MouseTo(256 + c.dx, 256 + c.dy);
        Frame({chara.get()});
        EXPECT_EQ(chara->IsNear(), c.near) << c.dx << "," << c.dy;
        EXPECT_EQ(chara->IsHovered(), c.hovered) << c.dx << "," << c.dy;
    }
}

// A click is a press on the sprite let go in the box around it, whether
// quick or slow: even one pressed and let go between two frames.
TEST_F(CharaTest, ClickIsAReleaseInTheBoxWhateverItsSpeed) {
    auto chara = Placed();
    ClickAt(*chara, kStartMs + 10000, 0, 499);
    EXPECT_TRUE(chara->WasClicked());
    Frame({chara.get()});
    EXPECT_FALSE(chara->WasClicked());
    ClickAt(*chara, kStartMs + 20000, 0, 3000);
    EXPECT_TRUE(chara->WasClicked()) << "a slow click";
    clock_.Set(kStartMs + 30000);
    HeadlessInput::SetButton(0, true);
    HeadlessInput::SetButton(0, false);
    Frame({chara.get()});
    EXPECT_FALSE(chara->WasClicked());
    Frame({chara.get()});
    EXPECT_TRUE(chara->WasClicked()) << "a click between two frames";
}

TEST_F(CharaTest, DoubleClickAndItsRest) {
    auto chara = Placed();
    struct Click {
        uint32_t pressAt, releaseAt;
        bool doubled;
    };
    // Releases 400 ms apart make a double click, but not within 1000 ms of
    // the last one.
    const Click clicks[] = {
        {0, 100, false},     {300, 500, true},   {700, 900, false},
        {1200, 1300, false}, {1400, 1501, true}, {2500, 2600, false},
    };
    const uint32_t base = kStartMs + 10000;
    // The release at 500 comes 400 after the one at 100 and doubles. 900 comes 400 after 500 but
    // within 1000 of that double click, as does 1300, so neither counts. 1501 is 201 after 1300
    // and 1001 after 500, so it doubles. 2600 is 1099 after 1501, past the rest, but too long
    // after the release before it.
    for (const Click& click : clicks) {
        ClickAt(*chara, base, click.pressAt, click.releaseAt);
        EXPECT_TRUE(chara->WasClicked()) << click.releaseAt;
        EXPECT_EQ(chara->WasDoubleClicked(), click.doubled) << click.releaseAt;
    }
    Frame({chara.get()});
    EXPECT_FALSE(chara->WasDoubleClicked());
}

TEST_F(CharaTest, MovingOffTheBoxCancelsTheClick) {
    auto chara = Placed();
    MouseTo(272, 272);
    HeadlessInput::SetButton(0, true);
    Frame({chara.get()});
    // The offset 400 - 256 = 144 is outside the box, which ends at 64, when the button comes up.
    // Coming back afterwards must not bring the click to life.
    MouseTo(400, 272);
    HeadlessInput::SetButton(0, false);
    Frame({chara.get()});
    MouseTo(272, 272);
    Frame({chara.get()});
    EXPECT_FALSE(chara->WasClicked());
}

TEST_F(CharaTest, DraggingOffOpensThePanelOnce) {
    auto chara = Placed();
    StatusPanel* panel = chara->GetPanel();
    ASSERT_NE(panel, nullptr);
    const uint32_t openBefore = StatusPanel::GetOpenPanelCount();
    // Held down inside the box and moved around in it: nothing opens.
    MouseTo(272, 272);
    HeadlessInput::SetButton(0, true);
    Frame({chara.get()});
    MouseTo(310, 300);
    Frame({chara.get()});
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(chara->PollPanelChange(), 0);
    // Out of the box with the button still held.
    MouseTo(372, 272);
    Frame({chara.get()});
    ASSERT_TRUE(panel->IsOpen());
    EXPECT_EQ(StatusPanel::GetOpenPanelCount(), openBefore + 1);
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), panel);
    EXPECT_EQ(panel->GetX(), 372 - StatusPanel::kWidth / 2);
    EXPECT_EQ(panel->GetY(), 272 - StatusPanel::kHeight / 2);
    EXPECT_EQ(std::string(panel->GetLine(0)), std::string("NAME: ") + chara->GetName());
    // The world cell, not the sprite's screen pixels (256, 256).
    EXPECT_STREQ(panel->GetLine(5), "X: 16");
    EXPECT_STREQ(panel->GetLine(6), "Y: 16");
    EXPECT_EQ(chara->PollPanelChange(), 1);
    EXPECT_EQ(chara->PollPanelChange(), 0);
    // A second drag-out changes nothing.
    HeadlessInput::SetButton(0, false);
    Frame({chara.get()});
    MouseTo(272, 272);
    HeadlessInput::SetButton(0, true);
    Frame({chara.get()});
    MouseTo(372, 272);
    Frame({chara.get()});
    EXPECT_EQ(StatusPanel::GetOpenPanelCount(), openBefore + 1);
    EXPECT_EQ(chara->PollPanelChange(), 0);
}

TEST_F(CharaTest, AppearanceByFlags) {
    auto chara = Placed();
    struct Case {
        uint8_t attackMode, attackingMe, alive, hidden;
        bool hover;
        uint16_t appearance;
    };
    // Rows with several flags show the order: hidden gives 5 even for a dead or hovered character,
    // and dead gives 7 despite both attack flags. Hovering changes attack mode from 4 to 3.
    const Case cases[] = {
        {0, 0, 1, 0, false, 0}, {1, 0, 1, 0, false, 4}, {1, 0, 1, 0, true, 3},
        {0, 1, 1, 0, true, 6},  {1, 1, 0, 0, true, 7},  {0, 0, 0, 1, false, 5},
        {0, 0, 1, 1, true, 5},
    };
    for (const Case& c : cases) {
        chara->SetAttackMode(c.attackMode);
        chara->SetAttackingMe(c.attackingMe);
        chara->SetAlive(c.alive);
        chara->SetHidden(c.hidden);
        MouseTo(c.hover ? 270 : 100, c.hover ? 270 : 100);
        Frame({chara.get()});
        EXPECT_EQ(chara->GetAppearance(), c.appearance)
            << int(c.attackMode) << int(c.attackingMe) << int(c.alive) << int(c.hidden) << c.hover;
        EXPECT_EQ(chara->IsAlive(), c.alive != 0);
    }
}

TEST_F(CharaTest, SpriteReachesTheScreenThroughTheLayer) {
    auto chara = Placed();
    MouseTo(0, 0);
    Frame({chara.get()});
    // Facing down after the last leg; the frame stepped on with the travel.
    uint32_t frameX = 0;
    SpriteSet probe;
    // A fresh sprite set taken over the same distance, 16 cells x 32 = 512 each way, gives the
    // walking frame to expect, so the test does not fix a frame number.
    probe.GetFrameX(512, 512, &frameX);  // the same travel from (0, 0)
    EXPECT_EQ(PixelAt(BackBufferHandle(), 256 + 8, 256 + 8), FrameMark(2, frameX / 32));
    EXPECT_EQ(PixelAt(BackBufferHandle(), 256 + 9, 256 + 9), TypeColor(3));
    EXPECT_EQ(PixelAt(BackBufferHandle(), 256, 256), 0);
    // Hidden: nothing at all.
    chara->SetHidden(1);
    Frame({chara.get()});
    EXPECT_EQ(PixelAt(BackBufferHandle(), 256 + 9, 256 + 9), 0);
}

// A name is drawn only while its figure is: not for a hidden one, nor for
// one whose sprite lies beyond the view (seven cells below the player, where
// it goes out of sight), and it comes back with the figure.
TEST_F(CharaTest, ANameShowsOnlyWithItsFigure) {
    auto chara = Placed();
    chara->SetPlayerName("Alice", 5);
    EXPECT_TRUE(chara->DrawName(*layers_));
    chara->SetHidden(1);
    EXPECT_FALSE(chara->DrawName(*layers_)) << "hidden, yet named";
    chara->SetHidden(0);
    struct Case {
        uint16_t cellX, cellY;
        bool named;
    };
    // The player stands on (15, 15); the view shows six cells each way.
    const Case cases[] = {
        {15, 21, true},  {15, 22, false}, {21, 15, true},
        {22, 15, false}, {9, 9, true},    {8, 15, false},
    };
    for (const Case& c : cases) {
        chara->MoveTo(c.cellX, c.cellY);
        clock_.Advance(300);
        Frame({chara.get()});
        EXPECT_EQ(chara->DrawName(*layers_), c.named) << c.cellX << ", " << c.cellY;
    }
}

// The names of figures on one cell fold into one line, the first added
// leading it; a figure gliding between cells counts where it mostly is.
TEST_F(CharaTest, NamesOnOneCellFoldIntoOneLine) {
    NameLines lines;
    lines.Add(224, 224, "Me", NameLines::kPlayerNameColor);
    lines.Add(256, 224, "Alice", NameLines::kPlayerNameColor);
    lines.Add(256, 224, "Bob", NameLines::kPlayerNameColor);
    lines.Add(266, 230, "Carol", NameLines::kMadeUpNameColor);
    lines.Add(224, 236, "Dave", NameLines::kPlayerNameColor);
    lines.Add(224, 192, "Eve", NameLines::kPlayerNameColor);
    EXPECT_EQ(lines.Texts(), (std::vector<std::string>{"Me +1", "Alice +2", "Eve"}));
}

TEST_F(CharaTest, BalloonsStackUpwardsNewestLowest) {
    auto chara = Placed(15, 16);  // sprite at (224, 256)
    for (const char* line : {"first", "i", "WWWW", "WWWWWWWWWWWW"}) {
        chara->AddChatLine(line);
    }
    char out[3][256];
    uint32_t count = 0;
    chara->GetChatLines(out, &count);
    // Three lines are kept, so the fourth pushes out "first"; index 0 is the newest.
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(out[0], "WWWWWWWWWWWW");
    EXPECT_STREQ(out[2], "i");
    MouseTo(0, 0);
    Frame({chara.get()});
    TextSize size;
    ASSERT_TRUE(graphics_.MeasureText("W", &size));
    ASSERT_GT(size.cy, 0);
    // The width of what was drawn in each line's band, lowest band first.
    std::vector<int32_t> widths;
    for (int32_t band = 0; band < 4; ++band) {
        // These start values lie outside the scanned columns: a band with nothing drawn keeps
        // right at -1 and counts as width 0.
        int32_t left = 640;
        int32_t right = -1;
        for (int32_t y = 256 - size.cy * (band + 1); y < 256 - size.cy * band; ++y) {
            for (int32_t x = 32; x < 448; ++x) {
                if (PixelAt(BackBufferHandle(), x, y) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        widths.push_back(right < 0 ? 0 : right - left + 1);
        if (band < 3) {
            // Centred on the sprite: the middle pixel column, a whole number.
            EXPECT_NEAR((left + right) / 2, 240, 3) << band;  // NOLINT(bugprone-integer-division)
        }
    }
    // The newest line is the widest and the oldest the narrowest, so shrinking widths prove the
    // order.
    EXPECT_GT(widths[0], widths[1]);
    EXPECT_GT(widths[1], widths[2]);
    EXPECT_GT(widths[2], 0);
    EXPECT_EQ(widths[3], 0);
    // A line lives through exactly kChatLifetimeMs and is gone one millisecond later.
    clock_.Advance(protocol::kChatLifetimeMs);
    chara->GetChatLines(out, &count);
    EXPECT_EQ(count, 3u);
    clock_.Advance(1);
    chara->GetChatLines(out, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(CharaTest, NamesAreWordsPickedByTheGenerator) {
    platform::Random expected;
    for (int i = 0; i < 3; ++i) {
        Chara chara(static_cast<uint16_t>(i), names_);
        const int r = expected.Next() % static_cast<int>(protocol::kNameDrawRange);
        EXPECT_STREQ(chara.GetName(), r == 0 ? "PIREL" : ("w" + std::to_string(r)).c_str());
    }
    WriteText("dat/npcname", "alpha beta gamma");
    Chara shortList(0, names_);
    EXPECT_STREQ(shortList.GetName(), "gamma");
}

// The highest draw names the last word the rules count as used (the
// generator writes at least that many), not the one after it.
TEST_F(CharaTest, TheHighestDrawNamesTheLastWordTheRulesUse) {
    const int used = static_cast<int>(protocol::kNameWordsUsed);
    WriteText("dat/npcname", NameWords(used + 1));
    platform::Random expected;
    constexpr int kMostDraws = 20000;
    int draw = 0;
    while (draw < kMostDraws &&
           expected.Next() % protocol::kNameDrawRange != protocol::kNameDrawRange - 1) {
        ++draw;
    }
    ASSERT_LT(draw, kMostDraws);
    for (int i = 0; i < draw; ++i) {
        Chara skipped(0, names_);
    }
    Chara highest(0, names_);
    EXPECT_STREQ(highest.GetName(), ("w" + std::to_string(used)).c_str());
}

TEST_F(CharaTest, MissingNameFileIsToldOnceAndNamesPirel) {
    std::remove("dat/npcname");
    testing::internal::CaptureStderr();
    Chara first(0, names_);
    Chara second(1, names_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing data file: dat/npcname\n");
    EXPECT_STREQ(first.GetName(), "PIREL");
    EXPECT_STREQ(second.GetName(), "PIREL");
}

TEST_F(CharaTest, LongChatLineIsCutTo63Bytes) {
    auto chara = Placed();
    chara->AddChatLine(std::string(100, 'c').c_str());
    char out[3][256];
    uint32_t count = 0;
    chara->GetChatLines(out, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(out[0]), std::string(63, 'c'));
}

}  // namespace
}  // namespace characters_test

}  // namespace client
