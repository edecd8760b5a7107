/*
 * Turns message structs into wire bytes and back, with the rows of Layouts.h deciding where each
 * field goes. Nearly every named writer and reader is a thin wrapper that picks a layout and goes
 * through WriteWhole or ReadWhole; the name readers add a step that ends the name and measures it.
 * FieldsInRange stands apart: it walks the same rows at run time to check a finished message. No
 * state is shared, and the callers own the buffers.
 */
#include "protocol/Layouts.h"

#include <algorithm>
#include <cstring>

namespace protocol {
namespace {

// The named writers' buffers hold at least the message's length: that is the
// span they write into.
template <const auto& layout>
size_t WriteWhole(uint8_t* out, const detail::MessageOf<layout>& value) {
    // The span is as long as this value needs, text included, so the size check in WriteMessage
    // cannot see how big the caller's buffer really is.
    return WriteMessage<layout>({out, LengthOf<layout>(value)}, value);
}

// The named readers' messages are whole: as long as their layout, and their
// length byte, say.
template <const auto& layout>
detail::MessageOf<layout> ReadWhole(const uint8_t* message) {
    detail::MessageOf<layout> value{};
    // The header, which holds the length byte, is there.
    ReadFields<layout>({message, LengthAt<layout>({message, layout.length})}, value);
    return value;
}

// The length a text writer's length byte can say at most; the layout cuts it
// further to what the type allows.
uint8_t TextLengthByte(size_t length) {
    // The cut comes before the cast, since a cast alone would wrap: a length of 300 would become
    // 44.
    return static_cast<uint8_t>(std::min<size_t>(length, kMaxNameTextLength));
}

// `at` is the field's first byte; the caller has already made sure that the whole field is there.
bool FieldInRange(const FieldShape& shape, const uint8_t* at) {
    switch (shape.kind) {
        case FieldKind::Byte:
        case FieldKind::TextLength:
            return *at >= shape.min && *at <= shape.max;
        case FieldKind::Word:
            return GetU16(at) >= shape.min && GetU16(at) <= shape.max;
        // The field needs a zero within its 20 bytes and nothing but zeros from there on: "Pirel"
        // and 15 zeros pass, 20 letters do not, nor does a leftover byte after the terminator.
        case FieldKind::Name: {
            const auto* end = at + kNameFieldLength;
            const auto* terminator = std::find(at, end, 0);
            return terminator != end &&
                   std::all_of(terminator, end, [](uint8_t b) { return b == 0; });
        }
        case FieldKind::Reserved:
            return std::all_of(at, at + shape.width, [](uint8_t b) { return b == 0; });
        // These kinds may hold any bytes, so there is nothing to compare.
        case FieldKind::RawName:
        case FieldKind::Text:
        case FieldKind::Bytes:
            return true;
    }
    return false;
}

}  // namespace

// Each check makes the next read possible: the type is tested before it indexes the layout table,
// and the fixed part must be present before the length byte is read. Bytes beyond the message's
// end are ignored.
bool FieldsInRange(std::span<const uint8_t> message) {
    if (message.empty() || !IsMessageType(message[0])) {
        return false;
    }
    const LayoutView& layout = LayoutOf(message[0]);
    if (message.size() < layout.length) {
        return false;
    }
    // textLength is the index of the length byte's row, negative when the type has no text. A chat
    // message has 4 fixed bytes, so a length byte of 5 asks for at least 9 bytes.
    if (layout.textLength >= 0 &&
        message.size() <
            size_t{layout.length} +
                message[layout.shapes[static_cast<size_t>(layout.textLength)].offset]) {
        return false;
    }
    return std::all_of(layout.shapes.begin(), layout.shapes.end(), [&](const FieldShape& shape) {
        return FieldInRange(shape, message.data() + shape.offset);
    });
}

// `out` is the start of the message, not of its body, because field offsets count the type byte.
void WriteRecordBody(const CharacterRecord& record, uint8_t* out) {
    WriteFields<kRecordLayout>({out, kRecordLength}, record);
}

CharacterRecord ReadRecord(const uint8_t* message) {
    return ReadWhole<kRecordLayout>(message);
}

size_t WritePosition(uint8_t* out, uint16_t characterId, uint16_t x, uint16_t y) {
    return WriteWhole<kPositionLayout>(out, {characterId, x, y});
}

size_t WriteConfig(uint8_t* out, uint16_t characterId, uint8_t configCode) {
    return WriteWhole<kConfigLayout>(out, {characterId, configCode});
}

size_t WriteAttackTo(uint8_t* out, uint16_t attackerId, uint16_t targetId) {
    return WriteWhole<kAttackToLayout>(out, {attackerId, targetId});
}

size_t WriteChat(uint8_t* out, uint16_t speakerId, const char* text, size_t length) {
    // The braces follow the order of the struct's members, not that of the wire, where the length
    // byte comes first.
    return WriteWhole<kChatLayout>(out, {speakerId, text, TextLengthByte(length)});
}

size_t WriteEffect(uint8_t* out, uint16_t sourceId, uint16_t characterId, uint16_t effect) {
    return WriteWhole<kEffectLayout>(out, {sourceId, characterId, effect});
}

size_t WriteStatus(uint8_t* out, uint16_t characterId, uint8_t hpPer, uint8_t mpPer) {
    return WriteWhole<kStatusLayout>(out, {characterId, hpPer, mpPer});
}

size_t WriteName(uint8_t* out, uint16_t characterId, const char* name, size_t length) {
    return WriteWhole<kNameLayout>(out, {characterId, name, TextLengthByte(length)});
}

size_t WriteMyStatus(uint8_t* out, uint16_t characterId, uint16_t hp, uint16_t mp, uint16_t st) {
    return WriteWhole<kMyStatusLayout>(out, {characterId, hp, mp, st});
}

size_t WriteMyStatusLevel(uint8_t* out, uint16_t characterId, uint16_t str, uint16_t intelligence,
                          uint16_t dex) {
    return WriteWhole<kMyStatusLevelLayout>(out, {characterId, str, intelligence, dex});
}

size_t WriteSendConfig(uint8_t* out, uint8_t requestCode) {
    // The 0 only fills the characterId member: this layout has no row for it and sends reserved
    // bytes in its place.
    return WriteWhole<kSendConfigLayout>(out, {0, requestCode});
}

size_t WriteSendAttackTo(uint8_t* out, uint16_t ownId, uint16_t targetId) {
    return WriteWhole<kSendAttackToLayout>(out, {ownId, targetId});
}

size_t WriteSendChat(uint8_t* out, const char* text, size_t length) {
    return WriteWhole<kSendChatLayout>(out, {0, text, TextLengthByte(length)});
}

size_t WriteWatchStatus(uint8_t* out, uint16_t characterId, uint8_t watch) {
    return WriteWhole<kWatchStatusLayout>(out, {characterId, watch});
}

size_t WriteAskName(uint8_t* out, uint16_t characterId) {
    return WriteWhole<kAskNameLayout>(out, {characterId});
}

size_t WriteSendMyName(uint8_t* out, const char* name, size_t length) {
    MyNameMessage chosen{};
    // Leaves room for a terminator: a 25-byte name goes out as its first 19 bytes. The length
    // itself is not sent, so the receiver finds it from the zeros.
    chosen.length = std::min(length, kNameFieldLength - 1);
    std::memcpy(chosen.name, name, chosen.length);
    return WriteWhole<kSendMyNameLayout>(out, chosen);
}

size_t WriteStep(uint8_t* out, Direction direction) {
    const MessageType move = StepOf(direction).move;
    static_assert(kMoveRightLayout.length == 1 && kMoveLeftLayout.length == 1 &&
                      kMoveDownLayout.length == 1 && kMoveUpLayout.length == 1,
                  "a move message is its type byte alone");
    // The type byte is the whole message, which the assertion above guards: a field added to a
    // move would otherwise go out unwritten.
    out[0] = move;
    return LayoutOf(move).length;
}

size_t WriteKeyProof(uint8_t* out, const KeyProofMessage& proof) {
    return WriteWhole<kKeyProofLayout>(out, proof);
}

size_t WriteKeyChallenge(uint8_t* out, const uint8_t (&challenge)[kChallengeLength]) {
    KeyChallengeMessage message{kKeyHandshakeVersion, {}};
    std::memcpy(message.challenge, challenge, kChallengeLength);
    return WriteWhole<kKeyChallengeLayout>(out, message);
}

size_t WriteRefusal(uint8_t* out, uint8_t code, const char* reason, size_t length) {
    return WriteWhole<kRefusalLayout>(out, {code, reason, TextLengthByte(length)});
}

size_t WriteSprite(uint8_t* out, uint16_t characterId, uint8_t spriteType) {
    return WriteWhole<kSpriteLayout>(out, {characterId, spriteType});
}

PositionMessage ReadPosition(const uint8_t* message) {
    return ReadWhole<kPositionLayout>(message);
}

// Serves two types by one layout. For RC_SEND_CONFIG the characterId is just the reserved bytes
// and names nobody; the same goes for RC_SEND_CHATDATA in ReadChat.
ConfigMessage ReadConfig(const uint8_t* message) {
    return ReadWhole<kConfigLayout>(message);
}

AttackToMessage ReadAttackTo(const uint8_t* message) {
    return ReadWhole<kAttackToLayout>(message);
}

// The text is not copied, so it must be used or copied before the message's buffer is overwritten.
TextMessage ReadChat(const uint8_t* message) {
    return ReadWhole<kChatLayout>(message);
}

TextMessage ReadName(const uint8_t* message) {
    return ReadWhole<kNameLayout>(message);
}

EffectMessage ReadEffect(const uint8_t* message) {
    return ReadWhole<kEffectLayout>(message);
}

StatusMessage ReadStatus(const uint8_t* message) {
    return ReadWhole<kStatusLayout>(message);
}

// The three values are HP, MP, ST or Str, Int, Dex depending on the type byte, which the result
// does not carry; the caller has to look at it.
ThreeValuesMessage ReadThreeValues(const uint8_t* message) {
    return ReadWhole<kMyStatusLayout>(message);
}

WatchStatusMessage ReadWatchStatus(const uint8_t* message) {
    return ReadWhole<kWatchStatusLayout>(message);
}

uint16_t ReadAskName(const uint8_t* message) {
    return ReadWhole<kAskNameLayout>(message).characterId;
}

MyNameMessage ReadSendMyName(const uint8_t* message) {
    MyNameMessage name = ReadWhole<kSendMyNameLayout>(message);
    // Measured before the last byte is overwritten, or a full field would look terminated. Twenty
    // nonzero bytes give terminated = false and a length of 19; "Pirel" gives true and 5.
    name.length = strnlen(name.name, kNameFieldLength);
    name.terminated = name.length < kNameFieldLength;
    name.name[kNameFieldLength - 1] = '\0';
    if (!name.terminated) {
        name.length = kNameFieldLength - 1;
    }
    return name;
}

KeyChallengeMessage ReadKeyChallenge(const uint8_t* message) {
    return ReadWhole<kKeyChallengeLayout>(message);
}

ReceivedKeyProof ReadKeyProof(const uint8_t* message) {
    ReceivedKeyProof received{ReadWhole<kKeyProofLayout>(message), {}};
    MyNameMessage& name = received.name;
    // Only this copy is cut and terminated. received.proof.name keeps the bytes as they arrived,
    // because the signature covers the whole field and would fail over an altered one.
    std::memcpy(name.name, received.proof.name, kNameFieldLength);
    name.length = strnlen(name.name, kNameFieldLength);
    name.terminated = name.length < kNameFieldLength;
    name.name[kNameFieldLength - 1] = '\0';
    if (!name.terminated) {
        name.length = kNameFieldLength - 1;
    }
    return received;
}

RefusalMessage ReadRefusal(const uint8_t* message) {
    return ReadWhole<kRefusalLayout>(message);
}

SpriteMessage ReadSprite(const uint8_t* message) {
    return ReadWhole<kSpriteLayout>(message);
}

}  // namespace protocol
