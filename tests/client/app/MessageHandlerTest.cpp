// The client's handling of each message from the server, on a headless
// screen with a driven clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/GameState.h"
#include "client/app/MessageHandler.h"
#include "client/app/RemotePool.h"
#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/characters/ViewPoint.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "client/panels/StatusPanel.h"
#include "platform/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"
#include "protocol/GameRules.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/support/BmpFile.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ScratchFolder.h"

namespace client {

namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;
using testsupport::Build;
using testsupport::Config;

constexpr uint32_t kStartMs = 1000000;
constexpr uint16_t kPlayerId = 42;

struct Color {
    uint8_t red, green, blue;
};
constexpr Color kNormal{200, 10, 10};
constexpr Color kGrey{128, 128, 128};

// A palette file whose 256 entries all hold one colour.
void WritePalette(const char* path, Color color) {
    testsupport::WriteFile(path, testsupport::MakePaletteFile(std::vector<testsupport::Rgb>(
                                     256, testsupport::Rgb{color.red, color.green, color.blue})));
}

Bytes Record(uint16_t id, uint16_t x, uint16_t y) {
    CharacterRecord record;
    record.characterId = id;
    record.worldBlockX = x;
    record.worldBlockY = y;
    record.facing = kFacingDown;
    record.str = 60;
    record.intelligence = 70;
    record.dex = 80;
    record.hp = 60;
    record.mp = 70;
    record.st = 80;
    record.alive = 1;
    return testsupport::RecordMessage(record);
}

Bytes Chat(uint16_t speaker, const std::string& text) {
    return Build(WriteChat, speaker, text.data(), text.size());
}

// Each test runs in a fresh folder with the palette files, a driven clock,
// a fresh headless display layer, the player and the 100 remote slots.
class MessageHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::ScratchFolder>("client_tests");
        ASSERT_TRUE(folder_->IsReady());
        ASSERT_TRUE(std::filesystem::create_directory("dat"));
        ASSERT_TRUE(std::ofstream("dat/npcname").good());
        WritePalette("dat/0000", {0, 0, 0});
        WritePalette(MessageHandler::kNormalPalettePath, kNormal);
        WritePalette(MessageHandler::kDeadPalettePath, kGrey);
        ResetAll();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        ASSERT_TRUE(graphics_.Initialize());
        input_ = std::make_unique<Input>();
        player_ = std::make_unique<Player>();
        state_.player = player_.get();
        for (uint16_t i = 0; i < GameState::kRemoteCount; ++i) {
            remotes_.push_back(std::make_unique<Chara>(i % SpriteSet::kTypeCount, state_.names));
            state_.remotes[i] = remotes_.back().get();
        }
    }

    void TearDown() override {
        remotes_.clear();
        player_.reset();
        input_.reset();
        ResetAll();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    static void ResetAll() { testsupport::ResetClientClassState(); }

    void Apply(const Bytes& message, uint16_t playerId = kPlayerId) {
        handler_.Apply(message.data(), message[0], playerId);
    }

    // What the character in the slot looks like now: attack mode, attacking
    // the player, hidden or dead (the mouse has not come near).
    uint16_t Look(uint16_t slot) { return LookOf(*state_.remotes[slot]); }
    static uint16_t LookOf(const Chara& chara) { return chara.Appearance(); }

    std::vector<std::string> ChatOf(uint16_t slot) { return ChatOf(*state_.remotes[slot]); }
    static std::vector<std::string> ChatOf(Chara& chara) {
        char lines[Chara::kChatLineCount][Chara::kChatOutSize];
        uint32_t count = 0;
        chara.GetChatLines(lines, &count);
        return {lines, lines + count};
    }

    static platform::PaletteEntry ScreenColor() {
        return platform::Display::Current()->PrimaryPalette()->Entry(5);
    }

    bool PlayerAlive() { return player_->IsAlive(); }

    platform::DrivenClock clock_{kStartMs};
    Graphics graphics_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Player> player_;
    std::vector<std::unique_ptr<Chara>> remotes_;
    GameState state_;
    MessageHandler handler_{state_};
    std::unique_ptr<testsupport::ScratchFolder> folder_;
};

TEST_F(MessageHandlerTest, RecordLoadsThePlayerRestartsTheHoldOffAndMovesTheCell) {
    clock_.Advance(5000);
    Apply(Record(7, 20, 30), 0);
    uint16_t id = 0, hp = 0, stMax = 0;
    player_->GetCharacterId(&id);
    player_->GetHp(&hp);
    player_->GetStMax(&stMax);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(hp, 60);
    EXPECT_EQ(stMax, 80);
    EXPECT_EQ(state_.worldHoldOff, kStartMs + 5000);
    EXPECT_EQ(state_.playerCellX, 20);
    EXPECT_EQ(state_.playerCellY, 30);

    // Later messages of the same frame still compare with the identifier
    // read before the record: code 8 for 7 is news of another character.
    Apply(Config(7, kConfigDied), 0);
    EXPECT_TRUE(PlayerAlive());
    EXPECT_EQ(Look(7), SpriteSet::kDead);
}

TEST_F(MessageHandlerTest, PositionStartsTheGlideOfThatSlot) {
    Apply(Build(WritePosition, 9, 16, 17));
    clock_.Advance(301);
    player_->Tick();
    int32_t x = 0, y = 0;
    state_.remotes[9]->CharaMotion::Update(&x, &y);
    EXPECT_EQ(x, 16 * 32);
    EXPECT_EQ(y, 17 * 32);
}

// Player's cell is the start cell (15, 15); 16, 17 is in sight, 40, 40 not.
TEST_F(MessageHandlerTest, NamesAreAskedOnceInSightAndTheAnswerReplacesTheMadeUpOne) {
    Chara& other = *state_.remotes[9];
    Apply(Build(WritePosition, 9, 16, 17));
    EXPECT_TRUE(other.PollNameWanted());
    EXPECT_FALSE(other.PollNameWanted()) << "asked once";
    Apply(Build(WritePosition, 9, 40, 40));
    Apply(Build(WritePosition, 9, 16, 17));
    EXPECT_TRUE(other.PollNameWanted()) << "no answer came: asked again at the next sight";

    const std::string name = "\x83\x41\x83\x8a\x83\x58";
    Apply(Build(WriteName, 9, name.data(), name.size()));
    EXPECT_TRUE(other.HasPlayerName());
    EXPECT_EQ(std::string(other.GetName()), name);
    Apply(Build(WritePosition, 9, 40, 40));
    Apply(Build(WritePosition, 9, 16, 17));
    EXPECT_FALSE(other.PollNameWanted()) << "a known name is not asked again";

    // The player's own name, and a name for nobody known, change nothing.
    Apply(Build(WriteName, kPlayerId, "Own", 3));
    Apply(Build(WriteName, 500, "Nobody", 6));
    EXPECT_EQ(state_.pool.InUse(), 0);
    EXPECT_FALSE(state_.remotes[8]->HasPlayerName());
}

// A newcomer is seen before its chosen name reaches the server, which then
// answers with the start name: it is asked once, and the name chosen later,
// which the server tells unasked, replaces the start name.
TEST_F(MessageHandlerTest, ANameIsAskedOnceAndANameToldLaterReplacesIt) {
    Chara& newcomer = *state_.remotes[9];
    Apply(Build(WritePosition, 9, 16, 17));
    ASSERT_TRUE(newcomer.PollNameWanted());
    EXPECT_FALSE(newcomer.PollNameWanted());
    Apply(Build(WriteName, 9, protocol::kStartName, std::strlen(protocol::kStartName)));
    clock_.Advance(60000);
    EXPECT_FALSE(newcomer.PollNameWanted());
    EXPECT_STREQ(newcomer.GetName(), protocol::kStartName);
    Apply(Build(WriteName, 9, "Alice", 5));
    EXPECT_STREQ(newcomer.GetName(), "Alice");
    EXPECT_FALSE(newcomer.PollNameWanted());
}

// The server sends the player's own position only after refusing a step:
// the player stands there at once, no glide, and the frame loop is to say so.
TEST_F(MessageHandlerTest, OwnPositionPutsThePlayerThereAtOnce) {
    player_->MoveTo(18, 15);
    state_.playerCellX = 18;
    Apply(Build(WritePosition, kPlayerId, 16, 15));
    int32_t x = 0, y = 0;
    player_->Update(&x, &y);
    EXPECT_EQ(x, 16 * 32);
    EXPECT_EQ(y, 15 * 32);
    EXPECT_EQ(state_.playerCellX, 16);
    EXPECT_EQ(state_.playerCellY, 15);
    EXPECT_TRUE(state_.placeCorrected);
    uint16_t targetX = 0, targetY = 0;
    state_.remotes[kPlayerId]->GetTargetCell(&targetX, &targetY);
    EXPECT_NE(targetX, 16) << "the player's own identifier moved a remote character";
}

TEST_F(MessageHandlerTest, ConfigOfAnotherCharacter) {
    struct Case {
        std::vector<uint8_t> codes;
        uint16_t look;
    };
    const Case cases[] = {
        {{kConfigAttackOn}, SpriteSet::kAttackMode},
        {{kConfigAttackOn, kConfigAttackOff}, SpriteSet::kNormal},
        {{kConfigHiddenOn}, SpriteSet::kHiddenFromView},
        {{kConfigHiddenOn, kConfigHiddenOff}, SpriteSet::kNormal},
        {{kConfigDied}, SpriteSet::kDead},
        {{kConfigDied, kConfigRevived}, SpriteSet::kNormal},
        {{kConfigMarkedOn, kConfigMarkedOff, kConfigTargetChosen, 13}, SpriteSet::kNormal},
    };
    uint16_t slot = 1;
    for (const Case& c : cases) {
        for (uint8_t code : c.codes) {
            Apply(Config(slot, code));
        }
        EXPECT_EQ(Look(slot), c.look) << "slot " << slot;
        ++slot;
    }
    // Attack mode off also ends the character's attack on the player.
    Apply(Build(WriteAttackTo, 20, kPlayerId));
    ASSERT_EQ(Look(20), SpriteSet::kAttacksPlayer);
    Apply(Config(20, kConfigAttackOff));
    EXPECT_EQ(Look(20), SpriteSet::kNormal);
}

TEST_F(MessageHandlerTest, OwnDeathAndRevivalToggleAliveAndSwitchThePalette) {
    Apply(Config(kPlayerId, kConfigAttackOn));
    EXPECT_TRUE(PlayerAlive());
    EXPECT_EQ(ScreenColor().red, 0);

    Apply(Config(kPlayerId, kConfigDied));
    EXPECT_FALSE(PlayerAlive());
    EXPECT_EQ(ScreenColor().red, kGrey.red);
    EXPECT_EQ(ScreenColor().blue, kGrey.blue);

    // A second death notice toggles alive back; the screen stays grey.
    Apply(Config(kPlayerId, kConfigDied));
    EXPECT_TRUE(PlayerAlive());
    EXPECT_EQ(ScreenColor().red, kGrey.red);

    Apply(Config(kPlayerId, kConfigRevived));
    EXPECT_FALSE(PlayerAlive());
    EXPECT_EQ(ScreenColor().red, kNormal.red);
    EXPECT_EQ(ScreenColor().blue, kNormal.blue);
    EXPECT_EQ(Look(kPlayerId), SpriteSet::kNormal);
}

// Hidden while dead (Tab), the player is shown again by its revival, as the
// server shows it to the others.
TEST_F(MessageHandlerTest, OwnRevivalEndsTheHiding) {
    Apply(Config(kPlayerId, kConfigDied));
    player_->ToggleHidden();
    player_->UpdateAppearance();
    ASSERT_EQ(player_->GetAppearance(), SpriteSet::kDeadAndHidden);
    Apply(Config(kPlayerId, kConfigRevived));
    EXPECT_TRUE(PlayerAlive());
    EXPECT_FALSE(player_->IsHidden());
    player_->UpdateAppearance();
    EXPECT_EQ(player_->GetAppearance(), SpriteSet::kNormal);
}

TEST_F(MessageHandlerTest, AttackOnThePlayerMarksTheAttackerOnly) {
    Apply(Build(WriteAttackTo, 3, kPlayerId + 1));
    EXPECT_EQ(Look(3), SpriteSet::kNormal);
    Apply(Build(WriteAttackTo, 3, kPlayerId));
    EXPECT_EQ(Look(3), SpriteSet::kAttacksPlayer);
}

TEST_F(MessageHandlerTest, ChatOfTheLivingIsShownAndTheDeadAreGarbledForTheLiving) {
    // Slot 5 is dead from here on.
    Apply(Config(5, kConfigDied));
    Apply(Chat(4, "hello"));
    EXPECT_EQ(ChatOf(4), std::vector<std::string>{"hello"});

    Apply(Chat(5, "\x82\xa0\x82\xa2"));  // two double-byte characters
    const std::vector<std::string> garbled = ChatOf(5);
    ASSERT_EQ(garbled.size(), 1u);
    EXPECT_EQ(garbled[0].size(), 2u);
    EXPECT_EQ(garbled[0].find_first_not_of("oO"), std::string::npos) << garbled[0];

    // Too short to give a letter: no line at all.
    Apply(Chat(5, "a"));
    EXPECT_EQ(ChatOf(5).size(), 1u);

    // The text ends at its first zero byte: "ab\0cd" gives one letter.
    Apply(Chat(5, std::string("ab\0cd", 5)));
    ASSERT_EQ(ChatOf(5).size(), 2u);
    EXPECT_EQ(ChatOf(5)[0].size(), 1u);

    // A dead player hears the dead as they speak.
    Apply(Config(kPlayerId, kConfigDied));
    Apply(Chat(5, "rest"));
    EXPECT_EQ(ChatOf(5)[0], "rest");
}

TEST_F(MessageHandlerTest, StatusFillsLinesTwoAndThreeOfThePanel) {
    Apply(Build(WriteStatus, 6, 100, 0));
    const StatusPanel* panel = state_.remotes[6]->GetPanel();
    EXPECT_STREQ(panel->GetLine(MessageHandler::kHpLine), "HP%    100");
    EXPECT_STREQ(panel->GetLine(MessageHandler::kMpLine), "MP%    0");
}

TEST_F(MessageHandlerTest, OwnStatusAndLevelsSetThePlayersValues) {
    // The identifier in the messages is not read.
    Apply(Build(WriteMyStatus, 999, 11, 12, 13));
    Apply(Build(WriteMyStatusLevel, 999, 21, 22, 23));
    uint16_t v[6] = {};
    player_->GetHp(&v[0]);
    player_->GetMp(&v[1]);
    player_->GetSt(&v[2]);
    player_->GetHpMax(&v[3]);
    player_->GetMpMax(&v[4]);
    player_->GetStMax(&v[5]);
    EXPECT_EQ(std::vector<uint16_t>(v, v + 6), (std::vector<uint16_t>{11, 12, 13, 21, 22, 23}));
}

TEST_F(MessageHandlerTest, IgnoredTypesChangeNothing) {
    std::vector<Bytes> messages = {
        Build(WriteEffect, 2, kPlayerId, kEffectHit),
        Build(WriteSendChat, "hi", 2),
        Build(WriteSendConfig, kConfigDied),
        Build(WriteWatchStatus, 2, 1),
        Build(WriteStep, Direction::Up),
    };
    for (uint8_t unused : {RC_SEND_MYNAME, RC_UNUSED_14, RC_KEY_CHALLENGE}) {
        Bytes message(kRecordLength, 2);
        message[0] = unused;
        messages.push_back(message);
    }
    for (const Bytes& message : messages) {
        Apply(message);
    }
    uint16_t hp = 1;
    player_->GetHp(&hp);
    EXPECT_EQ(hp, 0);
    EXPECT_TRUE(PlayerAlive());
    EXPECT_EQ(ScreenColor().red, 0);
    for (uint16_t slot = 0; slot < GameState::kRemoteCount; ++slot) {
        EXPECT_EQ(Look(slot), SpriteSet::kNormal) << slot;
        EXPECT_TRUE(ChatOf(slot).empty()) << slot;
    }
    EXPECT_EQ(state_.pool.InUse(), 0);
}

// A character is drawn by the figure the server told for it, before its
// other news, whatever its slot; one never told (an older server) keeps its
// slot's figure, and a told type with no figure changes nothing.
TEST_F(MessageHandlerTest, ACharacterIsDrawnByTheFigureToldForIt) {
    const struct {
        uint16_t characterId;
        int told;  // -1: never told
        uint16_t drawn;
    } cases[] = {
        {3, -1, 3},
        {4, 16, 16},
        {20, 0, 0},   // its slot would give 3
        {150, 7, 7},  // a pool entry
        {151, -1, 151 % SpriteSet::kTypeCount},
        {6, SpriteSet::kTypeCount, 6},
        {kPlayerId, 1, kPlayerId % SpriteSet::kTypeCount},  // the player's own is its record's
    };
    for (const auto& c : cases) {
        if (c.told >= 0) {
            Apply({RC_CHARACTER_SPRITE, static_cast<uint8_t>(c.characterId & 0xff),
                   static_cast<uint8_t>(c.characterId >> 8), static_cast<uint8_t>(c.told)});
        }
        Apply(Build(WritePosition, c.characterId, 16, 16));
    }
    for (const auto& c : cases) {
        ASSERT_NE(state_.Remote(c.characterId), nullptr) << c.characterId;
        EXPECT_EQ(state_.Remote(c.characterId)->GetSpriteType(), c.drawn) << c.characterId;
    }
    // Out of sight and back, a character keeps the figure told.
    Apply(Build(WritePosition, 4, 16 + kSightDistance + 5, 16));
    Apply(Build(WritePosition, 4, 16, 16));
    EXPECT_EQ(state_.Remote(4)->GetSpriteType(), 16);
}

// Identifiers of 100 and more get a pool entry on their first message, of
// any kind, and everything a slot does works for them; sent out of the
// world, the entry is freed, and the next one starts afresh.
TEST_F(MessageHandlerTest, IdentifiersBeyondTheSlotsHaveAPoolEntryUntilTheyLeaveTheWorld) {
    Apply(Build(WritePosition, 150, 16, 16));
    Apply(Config(150, kConfigDied));
    Apply(Chat(65535, "hello"));
    Apply(Build(WriteStatus, 65535, 40, 50));
    Apply(Build(WriteAttackTo, 100, kPlayerId));
    ASSERT_EQ(state_.pool.InUse(), 3);
    Chara* dead = state_.Remote(150);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->GetSpriteType(), 150 % SpriteSet::kTypeCount);
    EXPECT_EQ(LookOf(*dead), SpriteSet::kDead);
    int32_t x = 0, y = 0;
    dead->CharaMotion::Update(&x, &y);  // a first position is reached at once
    EXPECT_EQ(x, 16 * 32);
    EXPECT_EQ(y, 16 * 32);
    EXPECT_EQ(ChatOf(*state_.Remote(65535)), std::vector<std::string>{"hello"});
    EXPECT_STREQ(state_.Remote(65535)->GetPanel()->GetLine(MessageHandler::kMpLine), "MP%    50");
    EXPECT_EQ(LookOf(*state_.Remote(100)), SpriteSet::kAttacksPlayer);

    Apply(Build(WritePosition, 150, 0, 0));
    EXPECT_EQ(state_.Remote(150), nullptr);
    EXPECT_EQ(state_.pool.InUse(), 2);
    Apply(Build(WritePosition, 150, 0, 0));
    EXPECT_EQ(state_.pool.InUse(), 2) << "a departure alone takes no entry";
    Apply(Build(WritePosition, 151, 17, 17));
    ASSERT_NE(state_.Remote(151), nullptr);
    EXPECT_EQ(LookOf(*state_.Remote(151)), SpriteSet::kNormal) << "a renewed entry starts afresh";
    EXPECT_EQ(state_.Remote(151)->GetSpriteType(), 151 % SpriteSet::kTypeCount);
}

// After a reconnect the new connection's identifiers name other characters:
// every remote one is forgotten (not drawn, no name, no lines, no pool
// entry), the chat log is kept, and the arrivals that follow draw them anew.
TEST_F(MessageHandlerTest, ForgottenRemotesAreDrawnAgainFromTheArrivalsAndTheLogIsKept) {
    Apply(Record(kPlayerId, 16, 16));
    Apply(Build(WritePosition, 5, 17, 16));
    Apply(Build(WriteName, 5, "Bob", size_t{3}));
    Apply(Config(5, kConfigAttackOn));
    Apply(Chat(5, "hello"));
    Apply(Build(WritePosition, 300, 15, 16));
    ASSERT_TRUE(GameState::IsShown(*state_.remotes[5]));
    ASSERT_EQ(state_.pool.InUse(), 1);
    ASSERT_EQ(state_.chatLog.Count(), 1u);

    state_.ForgetRemotes();
    EXPECT_FALSE(GameState::IsShown(*state_.remotes[5]));
    EXPECT_FALSE(state_.remotes[5]->HasPlayerName());
    EXPECT_TRUE(ChatOf(5).empty());
    EXPECT_EQ(Look(5), SpriteSet::kNormal);
    EXPECT_EQ(state_.pool.InUse(), 0);
    EXPECT_EQ(state_.Remote(300), nullptr);
    EXPECT_EQ(state_.chatLog.Count(), 1u) << "the log is the player's, kept";

    Apply(Build(WritePosition, 5, 18, 16));
    EXPECT_TRUE(GameState::IsShown(*state_.remotes[5]));
    Apply(Build(WritePosition, 300, 15, 15));
    EXPECT_NE(state_.Remote(300), nullptr);
}

// With every entry in use by characters in sight, a newcomer has none; once
// one has walked out of sight, its entry is taken over.
TEST_F(MessageHandlerTest, AFullPoolGivesTheEntryOfOneOutOfSight) {
    constexpr uint16_t kFirst = 1000;
    for (uint16_t i = 0; i < RemotePool::kCapacity; ++i) {
        Apply(Build(WritePosition, kFirst + i, 16, 16));
    }
    Apply(Build(WritePosition, 5000, 16, 16));
    EXPECT_EQ(state_.Remote(5000), nullptr);
    Apply(Build(WritePosition, kFirst + 7, 30, 16));
    Apply(Build(WritePosition, 5000, 16, 16));
    EXPECT_NE(state_.Remote(5000), nullptr);
    EXPECT_EQ(state_.Remote(kFirst + 7), nullptr);
    EXPECT_EQ(state_.pool.InUse(), RemotePool::kCapacity);
}

// Placed outside the player's sight (or outside the world), a character has
// walked off: it looks as a new one until the server says otherwise.
TEST_F(MessageHandlerTest, OneSentOutOfSightIsForgottenAsItLooked) {
    Apply(Record(kPlayerId, 15, 15), 0);
    Apply(Config(9, kConfigAttackOn));
    Apply(Config(9, kConfigHiddenOn));
    Apply(Build(WritePosition, 9, 22, 15));
    EXPECT_EQ(Look(9), SpriteSet::kHiddenFromView) << "7 cells away is still in sight";
    Apply(Build(WritePosition, 9, 23, 15));
    EXPECT_EQ(Look(9), SpriteSet::kNormal);
    Apply(Config(10, kConfigDied));
    Apply(Build(WritePosition, 10, 0, 0));
    EXPECT_EQ(Look(10), SpriteSet::kNormal);
}

// One that has gone out of sight is not shown, nor clicked, nor named, even
// once the player walks to where it was last told to be, until the server
// places it in sight again.
TEST_F(MessageHandlerTest, OneGoneOutOfSightIsShownAgainOnlyWhenPlacedInSight) {
    Apply(Record(kPlayerId, 15, 15), 0);
    const auto shown = [&] {
        bool found = false;
        state_.ForEachShownRemote([&](uint16_t id, Chara&) { found = found || id == 9; });
        return found;
    };
    Apply(Build(WritePosition, 9, 15, 22));
    EXPECT_TRUE(shown());
    Apply(Build(WritePosition, 9, 15, 23));
    EXPECT_FALSE(shown()) << "gone downwards out of sight";
    state_.playerCellY = 20;
    EXPECT_FALSE(shown()) << "shown where it was last seen going";
    Apply(Build(WritePosition, 9, 16, 24));
    EXPECT_TRUE(shown());
}

TEST_F(MessageHandlerTest, APlayerIdentifierOf100OrMoreStillNamesThePlayer) {
    constexpr uint16_t kHighId = 150;
    Apply(Config(kHighId, kConfigDied), kHighId);
    EXPECT_FALSE(PlayerAlive());
    Apply(Build(WriteAttackTo, 3, kHighId), kHighId);
    EXPECT_EQ(Look(3), SpriteSet::kAttacksPlayer);
}

}  // namespace

}  // namespace client
