// What is heard of the server's messages: each row of the table gives what
// came before, the message, and the effect that is played with its loudness
// on either side, read back from the recording output (EffectClips.h).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/GameState.h"
#include "client/app/MessageHandler.h"
#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/display/Graphics.h"
#include "client/sound/Sound.h"
#include "platform/Clock.h"
#include "platform/audio/RecordingOutput.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/support/BmpFile.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/EffectClips.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;
using testsupport::Build;
using testsupport::Config;

// The handler is given kPlayerId as the client's own id; messages that name the other two concern
// remote characters.
constexpr uint16_t kPlayerId = 42;
constexpr uint16_t kOther = 9;
constexpr uint16_t kThird = 10;
// The player stands on the start cell.
constexpr uint16_t kX = 15;
constexpr uint16_t kY = 15;
using testsupport::Heard;

Bytes Position(uint16_t id, uint16_t x, uint16_t y) {
    return Build(WritePosition, id, x, y);
}
// The order of the ids decides what is heard: with the player as target it is HitTaken, with the
// player as attacker HitGiven.
Bytes Hit(uint16_t attacker, uint16_t target) {
    return Build(WriteEffect, attacker, target, static_cast<uint16_t>(kEffectHit));
}

// The messages in `before` set the scene unheard, waitMs then passes on the clock, and `message`
// is the one listened to. An empty `heard` means silence.
struct Row {
    const char* what;
    std::vector<Bytes> before;
    uint32_t waitMs;
    Bytes message;
    std::optional<Heard> heard;
};

// Each row on a fresh game: the player in (15, 15), the volume full, the
// test clips in the data folder.
class SoundCuesTest : public ::testing::Test {
  protected:
    // Runs once for the whole table, as the table is a single test; what must be new for each row
    // is built in Run. The window is static in Graphics and is set before Initialize.
    void SetUp() override {
        ASSERT_TRUE(folder_.IsReady());
        std::filesystem::create_directory("dat");
        std::ofstream("dat/npcname").put('\n');
        // All 256 colours are black, which will do because no row looks at pixels.
        testsupport::WriteFile("dat/0000", testsupport::MakePaletteFile(
                                               std::vector<testsupport::Rgb>(256, {0, 0, 0})));
        testsupport::WriteEffectClips();
        testsupport::ResetClientClassState();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        ASSERT_TRUE(graphics_.Initialize());
    }

    // Class-wide state would outlive the fixture, so it is reset here too, and the next test finds
    // no window left over.
    void TearDown() override {
        testsupport::ResetClientClassState();
        Graphics::SetWindow(nullptr, nullptr);
    }

    // What the row's message is heard as: nothing, or one effect.
    std::optional<Heard> Run(const Row& row) {
        Player player;
        // Before the characters, which draw their names from it.
        GameState state;
        std::vector<std::unique_ptr<Chara>> remotes;
        state.player = &player;
        for (uint16_t i = 0; i < GameState::kRemoteCount; ++i) {
            // The vector owns the characters while the state holds plain pointers to them, so both
            // live until Run returns. The sprite types repeat in turn over the remotes.
            remotes.push_back(std::make_unique<Chara>(i % SpriteSet::kTypeCount, state.names));
            state.remotes[i] = remotes.back().get();
        }
        state.playerCellX = kX;
        state.playerCellY = kY;
        MessageHandler handler(state);
        // No sound is attached yet, so the arrival or death that sets up a row cannot be mistaken
        // for the effect under test. The first byte of a message is its type.
        for (const Bytes& message : row.before) {
            handler.Apply(message.data(), message[0], kPlayerId);
        }
        // The wait separates a death that is witnessed from a body coming into sight: 1001 ms
        // after the arrival the death is heard, at 0 ms it is silent.
        clock_.Advance(row.waitMs);
        auto output = std::make_unique<platform::RecordingOutput>();
        // Taken before the pointer is moved into the sound, because the samples are read through
        // this reference at the end.
        platform::RecordingOutput& recording = *output;
        Sound sound;
        sound.SetVolume(100);
        sound.Open(std::move(output));
        state.cues.Attach(&sound);
        handler.Apply(row.message.data(), row.message[0], kPlayerId);
        sound.Pump();
        return testsupport::FirstHeard(recording.Samples());
    }

    testsupport::ScratchFolder folder_{"sound_cues"};
    // Shared by all rows and moved on by their waits, so it does not start again at 1000000 for
    // each row; the whole table advances it by 3 * 1001 ms.
    platform::DrivenClock clock_{1000000};
    Graphics graphics_;
};

// Loudness 1 / (1 + d / 4) at d cells; a side's share falls off from the
// middle to nothing 6 cells to the other side.
constexpr float kThreeCells = 1.0f / 1.75f;
// Worked out, three cells give 1 / 1.75 = 0.571 and six give 0.4. Three cells to the left, the
// right side keeps half, 0.286; six cells to the right, the left side gets 0.
constexpr float kSixCells = 1.0f / 2.5f;

TEST_F(SoundCuesTest, EachMessageIsHeardAsItsEffectFromWhereItHappens) {
    // One cell to the right of the player, where the formula would give 0.8. The rows with a hit
    // taken or given still expect 1 on both sides: the player's own fights are heard at full
    // loudness.
    const Bytes arrivedRight = Position(kOther, kX + 1, kY);
    // In the row with the others' hit the target stands three cells down and the attacker two. The
    // expected 0.571 is that of the target's cell, and both sides are equal because a vertical
    // distance shifts nothing sideways.
    const std::vector<Row> rows = {
        {"an arrival three cells left",
         {},
         0,
         Position(kOther, kX - 3, kY),
         Heard{Effect::Arrival, kThreeCells, kThreeCells / 2}},
        {"a step in sight",
         {Position(kOther, kX + 2, kY)},
         0,
         Position(kOther, kX + 3, kY),
         Heard{Effect::Step, kThreeCells / 2, kThreeCells}},
        {"a step out of sight", {}, 0, Position(kOther, kX + 8, kY), std::nullopt},
        {"a jump within sight", {arrivedRight}, 0, Position(kOther, kX + 3, kY + 3), std::nullopt},
        {"leaving the world", {arrivedRight}, 0, Position(kOther, 0, 0), std::nullopt},
        {"a hit taken", {arrivedRight}, 0, Hit(kOther, kPlayerId), Heard{Effect::HitTaken, 1, 1}},
        {"a hit given", {arrivedRight}, 0, Hit(kPlayerId, kOther), Heard{Effect::HitGiven, 1, 1}},
        {"others' hit three cells down",
         {Position(kOther, kX, kY + 3), Position(kThird, kX, kY + 2)},
         0,
         Hit(kThird, kOther),
         Heard{Effect::HitGiven, kThreeCells, kThreeCells}},
        {"a revival's effect",
         {},
         0,
         Build(WriteEffect, kPlayerId, kPlayerId, uint16_t{0}),
         std::nullopt},
        {"the player dies", {}, 0, Config(kPlayerId, kConfigDied), Heard{Effect::Death, 1, 1}},
        {"the player comes back",
         {Config(kPlayerId, kConfigDied)},
         0,
         Config(kPlayerId, kConfigRevived),
         Heard{Effect::Revival, 1, 1}},
        {"another dies six cells right",
         {Position(kOther, kX + 6, kY)},
         1001,
         Config(kOther, kConfigDied),
         Heard{Effect::Death, 0, kSixCells}},
        {"another comes back",
         {Position(kOther, kX + 6, kY), Config(kOther, kConfigDied)},
         1001,
         Config(kOther, kConfigRevived),
         Heard{Effect::Revival, 0, kSixCells}},
        {"a dead one coming into sight looks dead",
         {Position(kOther, kX + 6, kY)},
         0,
         Config(kOther, kConfigDied),
         std::nullopt},
        {"attack mode", {arrivedRight}, 1001, Config(kOther, kConfigAttackOn), std::nullopt},
        {"a chat line six cells right",
         {Position(kOther, kX + 6, kY)},
         0,
         Build(WriteChat, kOther, "hello", size_t{5}),
         Heard{Effect::Chat, 0, kSixCells}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<Heard> heard = Run(row);
        // Ends the table at the first row that is heard when it should be silent, or the reverse.
        // Past it both values are present or both absent, so checking one of them is enough.
        ASSERT_EQ(heard.has_value(), row.heard.has_value());
        if (heard) {
            EXPECT_EQ(heard->effect, row.heard->effect);
            EXPECT_NEAR(heard->left, row.heard->left, 0.01);
            EXPECT_NEAR(heard->right, row.heard->right, 0.01);
        }
    }
}

// Any cell the server may name, however far: the sound is faint and at one
// side, never a number out of range.
TEST(SoundCuesPlacement, FarCellsAreFaintAndAtOneSide) {
    struct Case {
        uint16_t x, y, playerX, playerY;
        float pan;
    };
    // The coordinates span the whole 16-bit range. Differences must keep their sign: 0 - 65535
    // wrapped to 16 bits would be 1, a near cell on the right instead of a far one on the left.
    const Case cases[] = {
        {65535, 65535, 0, 0, 1.0f},
        {0, 0, 65535, 65535, -1.0f},
        {65535, 15, 15, 15, 1.0f},
    };
    for (const Case& c : cases) {
        const Placement placement = SoundCues::At(c.x, c.y, c.playerX, c.playerY);
        EXPECT_TRUE(std::isfinite(placement.gain));
        // In the last case the distance is 65520 cells, so the gain is 1 / 16381, about 0.00006:
        // tiny, yet above 0.
        EXPECT_GT(placement.gain, 0.0f);
        EXPECT_LT(placement.gain, 0.01f);
        // Compared exactly, since at such distances the pan has to stop at the end of its range.
        EXPECT_EQ(placement.pan, c.pan);
    }
}

}  // namespace
}  // namespace client
