/*
 * Feeds a Player with character records in message form and checks its getters, movement, chat
 * lines and the pixels it leaves in the back buffer. Time stands still until a test advances the
 * driven clock, and movement takes up the new time at the next Tick, so the order is advance,
 * tick, then update or draw. Chat lines age without a Tick. Each test has its own player, so no
 * record or chat line carries over.
 */
#include <cstring>
#include <vector>

#include "CharacterFixture.h"
#include "protocol/GameRules.h"
#include "protocol/Layouts.h"
#include "tests/support/MessageBytes.h"

namespace client {

namespace characters_test {
namespace {

class PlayerTest : public CharacterTest {
  protected:
    void SetUp() override {
        // The base setup must come first: it writes the sprite files, clears the class-wide state
        // and prepares display and input, and the first character built after it makes the sheets
        // from those files.
        CharacterTest::SetUp();
        player_ = std::make_unique<Player>();
    }

    static protocol::CharacterRecord Record() {
        protocol::CharacterRecord r;
        r.characterId = 7;
        std::strcpy(r.name, "Pirel");
        r.spriteType = 4;
        std::strcpy(r.guildName, "no guild");
        r.worldBlockX = 15;
        r.worldBlockY = 15;
        r.facing = 4;
        // The three abilities become the maxima of hp, mp and st. All six numbers differ, so a
        // getter that read the wrong field would show.
        r.str = 61;
        r.intelligence = 82;
        r.dex = 40;
        r.hp = 60;
        r.mp = 81;
        r.st = 39;
        r.alive = 1;
        return r;
    }

    void Load(const protocol::CharacterRecord& r) {
        const std::vector<uint8_t> message = testsupport::RecordMessage(r);
        ASSERT_TRUE(player_->Load(message.data()));
    }

    // The back buffer's pixels where the player is drawn.
    std::vector<uint8_t> PlayerSquare() {
        std::vector<uint8_t> pixels;
        for (int y = 224; y < 256; ++y) {
            for (int x = 224; x < 256; ++x) {
                pixels.push_back(PixelAt(BackBufferHandle(), x, y));
            }
        }
        return pixels;
    }

    void DrawFrame() {
        // Clearing first makes index 0 mean that nothing was drawn there and keeps an earlier
        // frame from passing for the new one. Tick must precede Draw, or the frame would show the
        // old position.
        graphics_.Clear(BackBufferHandle());
        player_->Tick();
        player_->Draw();
    }

    std::unique_ptr<Player> player_;
};

TEST_F(PlayerTest, LoadFillsTheValuesAndStaysOnTheStartCell) {
    Load(Record());
    uint16_t id = 0;
    player_->GetCharacterId(&id);
    EXPECT_EQ(id, 7);
    EXPECT_STREQ(player_->GetName(), "Pirel");
    EXPECT_STREQ(player_->GetGuild(), "no guild");
    EXPECT_EQ(player_->GetSpriteType(), 4);
    uint16_t values[6] = {};
    player_->GetHpMax(&values[0]);
    player_->GetMpMax(&values[1]);
    player_->GetStMax(&values[2]);
    player_->GetHp(&values[3]);
    player_->GetMp(&values[4]);
    player_->GetSt(&values[5]);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 6),
              (std::vector<uint16_t>{61, 82, 40, 60, 81, 39}));
    EXPECT_TRUE(player_->IsAlive());
    EXPECT_FALSE(player_->IsAttackMode());
    clock_.Advance(150);
    player_->Tick();
    int32_t x = 0;
    int32_t y = 0;
    player_->Update(&x, &y);
    EXPECT_EQ(x, 480);
    EXPECT_EQ(y, 480);
}

TEST_F(PlayerTest, SecondRecordGlidesToItsCellAfterShowingItsDirection) {
    Load(Record());
    // Two cells are 64 pixels in 300 ms, so halfway the player is at 480 + 32 = 512. The record's
    // direction 0 holds only until the glide is updated, which turns the player right, direction
    // 2.
    protocol::CharacterRecord moved = Record();
    moved.worldBlockX = 17;
    moved.facing = 0;
    Load(moved);
    uint16_t direction = 9;
    player_->GetDirection(&direction);
    EXPECT_EQ(direction, 0);
    uint16_t cellX = 0;
    uint16_t cellY = 0;
    player_->GetCell(&cellX, &cellY);
    EXPECT_EQ(cellX, 17);
    clock_.Advance(150);
    player_->Tick();
    int32_t x = 0;
    int32_t y = 0;
    player_->Update(&x, &y);
    EXPECT_EQ(x, 512);
    player_->GetDirection(&direction);
    EXPECT_EQ(direction, 2);
}

TEST_F(PlayerTest, SettersAndToggles) {
    player_->SetHp(3);
    player_->SetStMax(90);
    uint16_t value = 0;
    player_->GetHp(&value);
    EXPECT_EQ(value, 3);
    player_->GetStMax(&value);
    EXPECT_EQ(value, 90);
    Load(Record());
    // Two deaths in a row toggle back: alive as before.
    player_->ToggleAlive();
    EXPECT_FALSE(player_->IsAlive());
    player_->ToggleAlive();
    EXPECT_TRUE(player_->IsAlive());
    player_->ToggleAttackMode();
    EXPECT_TRUE(player_->IsAttackMode());
    player_->ToggleHidden();
    player_->ToggleHidden();
    EXPECT_FALSE(player_->IsHidden());
}

TEST_F(PlayerTest, AppearanceByFlags) {
    struct Case {
        uint8_t attackMode, marked, alive, hidden;
        uint16_t appearance;
    };
    // Hidden outranks the rest and gives 8, then dead gives 7, marked 2 and attack mode 4; with
    // none of them it is 0. Attack and marked together give 2, and the same two on a dead player
    // give 7.
    const Case cases[] = {
        {0, 0, 1, 0, 0}, {1, 0, 1, 0, 4}, {1, 1, 1, 0, 2}, {0, 1, 1, 0, 2},
        {1, 1, 0, 0, 7}, {0, 0, 0, 1, 8}, {1, 1, 0, 1, 8}, {0, 0, 1, 1, 8},
    };
    for (const Case& c : cases) {
        protocol::CharacterRecord r = Record();
        r.attackMode = c.attackMode;
        r.marked = c.marked;
        r.alive = c.alive;
        r.hidden = c.hidden;
        Load(r);
        player_->UpdateAppearance();
        EXPECT_EQ(player_->GetAppearance(), c.appearance)
            << int(c.attackMode) << int(c.marked) << int(c.alive) << int(c.hidden);
    }
}

TEST_F(PlayerTest, ChatLinesLiveEightSecondsNewestFirst) {
    char out[3][256];
    uint32_t count = 9;
    std::strcpy(out[0], "junk");
    player_->GetChatLines(out, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(out[0], "");

    player_->AddChatLine("at t");
    clock_.Advance(1000);
    player_->AddChatLine("at t+1");
    clock_.Advance(8000);
    player_->AddChatLine("at t+9");
    clock_.Advance(500);
    std::strcpy(out[1], "junk");
    // The three lines are now 9500, 8500 and 500 ms old, so only the last is within the eight
    // seconds.
    player_->GetChatLines(out, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(out[0], "at t+9");
    EXPECT_STREQ(out[1], "");

    // At most three lines come back, so the two oldest give way. All four are added at the same
    // clock time, so their order follows the adding, not the time.
    for (const char* line : {"one", "two", "three", "four"}) {
        player_->AddChatLine(line);
    }
    player_->GetChatLines(out, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(out[0], "four");
    EXPECT_STREQ(out[1], "three");
    EXPECT_STREQ(out[2], "two");

    // Exactly the lifetime old: still shown, as the server still passes it on.
    clock_.Advance(protocol::kChatLifetimeMs);
    player_->GetChatLines(out, &count);
    EXPECT_EQ(count, 3u);
    clock_.Advance(1);
    player_->GetChatLines(out, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(PlayerTest, LongChatLineIsCut) {
    // The 256-byte slot holds 255 characters and the closing zero.
    const std::string line(300, 'x');
    player_->AddChatLine(line.c_str());
    char out[3][256];
    uint32_t count = 0;
    player_->GetChatLines(out, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(out[0]), std::string(255, 'x'));
}

TEST_F(PlayerTest, DrawsTheFrameOfItsDirectionAndType) {
    Load(Record());  // type 4, facing down
    DrawFrame();
    // The first position, (480, 480), is 30 cells of travel: frame 0.
    EXPECT_EQ(PixelAt(BackBufferHandle(), 232, 232), FrameMark(2, 0));
    EXPECT_EQ(PixelAt(BackBufferHandle(), 233, 233), TypeColor(4));
    EXPECT_EQ(PixelAt(BackBufferHandle(), 224, 224), 0);  // transparent
    // One cell right: the row turns right on the way, and the frame steps
    // on once the cell's 32 pixels are travelled.
    player_->MoveTo(16, 15);
    // Halfway, the travel is 976 pixels, still step 30 and column 0. At x = 512 it is 992, step
    // 31, and 31 mod 3 gives column 1.
    clock_.Advance(150);
    DrawFrame();
    EXPECT_EQ(PixelAt(BackBufferHandle(), 232, 232), FrameMark(1, 0));
    clock_.Advance(150);
    DrawFrame();
    EXPECT_EQ(PixelAt(BackBufferHandle(), 232, 232), FrameMark(1, 1));
    // Dead: sprite type 2's plain sheet.
    player_->ToggleAlive();
    DrawFrame();
    EXPECT_EQ(PixelAt(BackBufferHandle(), 233, 233), TypeColor(2));
}

TEST_F(PlayerTest, RefusedTypeOrDirectionDrawsNothing) {
    protocol::CharacterRecord r = Record();
    // The load accepts this type and keeps it as given; no sheet exists for it, so the frame stays
    // empty.
    r.spriteType = 200;
    Load(r);
    EXPECT_EQ(player_->GetSpriteType(), 200);
    DrawFrame();
    EXPECT_EQ(PlayerSquare(), std::vector<uint8_t>(32 * 32, 0));
    r = Record();
    // Direction 9 has no row in the sheet. The record names the cell the player already stands on,
    // so no glide replaces the direction before the draw.
    r.facing = 9;
    Load(r);
    DrawFrame();
    EXPECT_EQ(PlayerSquare(), std::vector<uint8_t>(32 * 32, 0));
}

}  // namespace
}  // namespace characters_test

}  // namespace client
