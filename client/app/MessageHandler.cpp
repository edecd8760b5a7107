#include "client/app/MessageHandler.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/panels/StatusPanel.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace client {

namespace {

using namespace protocol;

// One handler per message type; the arguments are the shared state, the
// whole message and the player's CharacterID of this frame.
using Handler = void (*)(GameState&, const uint8_t*, uint16_t);

void OnMyCharacter(GameState& state, const uint8_t* message, uint16_t) {
    state.player->Load(message);
    // The world shows again only after its hold-off from this record on.
    state.worldHoldOff = platform::NowMs();
    state.player->GetCell(&state.playerCellX, &state.playerCellY);
}

// A position outside the world is a character that left it: its pool entry
// is freed, and a slot's character stands there undrawn. One outside the
// player's sight has walked out of it: the server tells how it looks anew
// when it comes back, so it is forgotten here. Either way its status panel
// closes, and the frame loop stops the server's reports, as a click does.
void OnPosition(GameState& state, const uint8_t* message, uint16_t playerId) {
    const PositionMessage position = ReadPosition(message);
    // The player's own position comes only when the server could not take
    // a step: the player jumps to where the server has him.
    if (position.characterId == playerId && playerId != 0) {
        if (GameState::IsInWorld(position.x, position.y)) {
            state.player->JumpTo(position.x, position.y);
            state.playerCellX = position.x;
            state.playerCellY = position.y;
        }
        state.placeCorrected = true;
        return;
    }
    const bool inWorld = GameState::IsInWorld(position.x, position.y);
    Chara* chara =
        inWorld ? state.RemoteFor(position.characterId) : state.Remote(position.characterId);
    if (chara == nullptr) {
        return;
    }
    uint16_t fromX = 0;
    uint16_t fromY = 0;
    chara->GetTargetCell(&fromX, &fromY);
    state.cues.Moved(state, position.characterId, fromX, fromY, position.x, position.y);
    const bool left = !inWorld || !state.IsInSight(position.x, position.y);
    chara->SetLeftSight(left);
    if (left) {
        chara->ClearFlags();
        chara->ClosePanel();
        // A name asked for and not answered is asked for again next time.
        chara->ForgetNameRequest();
    }
    chara->MoveTo(position.x, position.y);
    if (!inWorld) {
        state.pool.Release(position.characterId);
    }
}

// For the player, codes 7 and 8 toggle alive (they never set it), while the
// palette follows the code: grey on death, the normal colours on revival. A
// revival also ends the hiding, as it does on the server: the living cannot
// hide, and Tab toggles attack mode again.
void OnOwnConfig(GameState& state, uint8_t code) {
    if (code == kConfigRevived || code == kConfigDied) {
        state.player->ToggleAlive();
        state.player->LoadScreenPalette(code == kConfigRevived ? MessageHandler::kNormalPalettePath
                                                               : MessageHandler::kDeadPalettePath);
    }
    if (code == kConfigRevived && state.player->IsHidden()) {
        state.player->ToggleHidden();
    }
}

void OnOtherConfig(Chara& chara, uint8_t code) {
    switch (code) {
        case kConfigAttackOn:
            chara.SetAttackMode(1);
            break;
        case kConfigAttackOff:
            chara.SetAttackMode(0);
            chara.SetAttackingMe(0);
            break;
        case kConfigHiddenOn:
            chara.SetHidden(1);
            break;
        case kConfigHiddenOff:
            chara.SetHidden(0);
            break;
        case kConfigRevived:
            chara.SetAlive(1);
            break;
        case kConfigDied:
            chara.SetAlive(0);
            break;
        default:
            break;
    }
}

void OnConfig(GameState& state, const uint8_t* message, uint16_t playerId) {
    const ConfigMessage config = ReadConfig(message);
    state.cues.Config(state, config.characterId, config.code, playerId);
    if (config.characterId == playerId) {
        OnOwnConfig(state, config.code);
    } else if (Chara* chara = state.RemoteFor(config.characterId)) {
        OnOtherConfig(*chara, config.code);
    }
}

void OnAttackTo(GameState& state, const uint8_t* message, uint16_t playerId) {
    const AttackToMessage attack = ReadAttackTo(message);
    if (attack.targetId != playerId) {
        return;
    }
    if (Chara* attacker = state.RemoteFor(attack.attackerId)) {
        attacker->SetAttackingMe(1);
    }
}

// A living player hears a dead speaker as a row of "o" and "O", one letter
// for every two bytes of the text.
std::string Garbled(const char* text, platform::Random& random) {
    const size_t letters = std::strlen(text) / 2;
    std::string row;
    for (size_t i = 0; i < letters; ++i) {
        row += random.Next() % 2 == 0 ? 'o' : 'O';
    }
    return row;
}

// The log names a speaker whose name has not come yet by its identifier.
std::string SpeakerName(const Chara& speaker, uint16_t characterId) {
    if (speaker.HasPlayerName()) {
        return speaker.GetName();
    }
    // Appended rather than "#" + ..., which GCC 12's -O3 takes for an
    // overlapping copy (a false -Wrestrict).
    std::string name = "#";
    name += std::to_string(characterId);
    return name;
}

void OnChat(GameState& state, const uint8_t* message, uint16_t) {
    const TextMessage chat = ReadChat(message);
    Chara* speaker = state.RemoteFor(chat.characterId);
    if (speaker == nullptr) {
        return;
    }
    char text[kMaxChatTextLength + 1];
    std::memcpy(text, chat.text, chat.length);
    text[chat.length] = '\0';
    std::string heard = text;
    if (state.player->IsAlive() && !speaker->IsAlive()) {
        heard = Garbled(text, state.random);
        if (heard.empty()) {
            return;
        }
    }
    speaker->AddChatLine(heard.c_str());
    state.cues.Chat(state, *speaker);
    state.chatLog.Add(platform::LocalTimeOfDay(), SpeakerName(*speaker, chat.characterId).c_str(),
                      heard.c_str());
}

// Hits are heard; nothing is drawn for them.
void OnEffect(GameState& state, const uint8_t* message, uint16_t playerId) {
    state.cues.Hit(state, ReadEffect(message), playerId);
}

// The answer to the name request the frame loop sent when the character
// came into sight.
void OnName(GameState& state, const uint8_t* message, uint16_t playerId) {
    const TextMessage name = ReadName(message);
    if (name.characterId == playerId) {
        return;
    }
    if (Chara* chara = state.Remote(name.characterId)) {
        chara->SetPlayerName(name.text, name.length);
    }
}

void OnStatus(GameState& state, const uint8_t* message, uint16_t) {
    const StatusMessage status = ReadStatus(message);
    Chara* chara = state.RemoteFor(status.characterId);
    if (chara == nullptr) {
        return;
    }
    chara->GetPanel()->ShowPercentages(status.hpPer, status.mpPer);
}

// The identifier in bytes 1 and 2 is the player's own and is not read.
void OnMyStatus(GameState& state, const uint8_t* message, uint16_t) {
    const ThreeValuesMessage values = ReadThreeValues(message);
    state.player->SetHp(values.first);
    state.player->SetMp(values.second);
    state.player->SetSt(values.third);
}

void OnMyStatusLevel(GameState& state, const uint8_t* message, uint16_t) {
    const ThreeValuesMessage values = ReadThreeValues(message);
    state.player->SetHpMax(values.first);
    state.player->SetMpMax(values.second);
    state.player->SetStMax(values.third);
}

// The figure of a character arriving in sight, told before its other news:
// it is drawn with it from now on, in place of its slot's.
void OnSprite(GameState& state, const uint8_t* message, uint16_t playerId) {
    const SpriteMessage sprite = ReadSprite(message);
    if (sprite.characterId == playerId) {
        return;
    }
    if (Chara* chara = state.RemoteFor(sprite.characterId)) {
        chara->SetSpriteType(sprite.spriteType);
    }
}

struct ClientMessage {
    MessageType type;
    Handler handler;  // null: taken out of the stream and ignored
};

// Every message a server sends, exactly once (checked below against the
// protocol's table). Everything else the framing lets through (the unused
// types, and a client's requests echoed by a broken server) is ignored.
constexpr ClientMessage kHandlers[] = {
    {RC_RECV_MYCHARACTER, OnMyCharacter},
    {RC_POSITION, OnPosition},
    {RC_CONFIG, OnConfig},
    {RC_ATTACKTO, OnAttackTo},
    {RC_CHATDATA, OnChat},
    {RC_EFFECT_COMMAND, OnEffect},
    {RC_SEND_STATUS, OnStatus},
    {RC_SEND_CHARACTERNAME, OnName},
    {RC_RECV_MYSTATUS, OnMyStatus},
    {RC_RECV_MYSTATUSLEVEL, OnMyStatusLevel},
    {RC_CHARACTER_SPRITE, OnSprite},
    // The login's (KeyLogin), which the frame loop hands to it instead.
    {RC_KEY_CHALLENGE, nullptr},
    {RC_REFUSAL, nullptr},
};
static_assert(ListsExactlyTheRoute(kHandlers, Route::ServerToClient),
              "one entry for each message a server sends");

// kHandlers indexed by type - kFirstMessageType, for the dispatch.
constexpr auto kHandlerByType = [] {
    std::array<Handler, kLastMessageType - kFirstMessageType + 1> byType{};
    for (const ClientMessage& entry : kHandlers) {
        byType[entry.type - kFirstMessageType] = entry.handler;
    }
    return byType;
}();

}  // namespace

void MessageHandler::Apply(const uint8_t* message, uint8_t type, uint16_t playerId) {
    if (!IsMessageType(type)) {
        return;
    }
    if (Handler handler = kHandlerByType[type - kFirstMessageType]) {
        handler(state_, message, playerId);
    }
}

}  // namespace client
