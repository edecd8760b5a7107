#pragma once

// A message's layout as rows of fields. Each row names a field, says what
// kind of value it holds (and so how many bytes it takes), the range a sender
// keeps it in, and which member of the message's struct it fills. The offset
// of a field is not written anywhere: it follows from the rows before it,
// starting after the type byte. Layouts.h declares the rows of every message;
// the writers, the readers and the range check all walk those rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "protocol/Bytes.h"
#include "protocol/Messages.h"

namespace protocol {

// The width of a record's name and guild fields, terminator included.
inline constexpr size_t kNameFieldLength = 20;

enum class FieldKind : uint8_t {
    Byte,        // one unsigned byte
    Word,        // unsigned 16 bits, little-endian
    Name,        // kNameFieldLength bytes: text, a terminator, zeros after it
    RawName,     // kNameFieldLength bytes as the sender had them
    Reserved,    // bytes sent as 0 and ignored on receipt
    TextLength,  // the byte that says how many text bytes follow the header
    Text,        // the text after the header: no bytes of its own in the header
    Bytes,       // a fixed number of bytes of any value (a key, a signature)
};

// A field as every layout's rows have it, whatever the message's struct.
struct FieldShape {
    const char* name;
    FieldKind kind;
    uint16_t width;
    uint16_t min;
    uint16_t max;
    uint16_t offset = 0;  // from the type byte; set by MakeLayout
};

// The member of the message's struct a field fills; the one that fits the
// field's kind is set, none for a reserved field.
template <typename M>
struct Member {
    uint8_t M::*byte = nullptr;
    uint16_t M::*word = nullptr;
    char (M::*chars)[kNameFieldLength] = nullptr;
    const char* M::*text = nullptr;
    // A byte array member of any length, reached through these two, so that
    // one member type serves every length.
    uint8_t* (*bytes)(M&) = nullptr;
    const uint8_t* (*constBytes)(const M&) = nullptr;
};

// One row: a field and where its value lives.
template <typename M>
struct Field {
    constexpr Field(FieldShape shape_) : shape(shape_) {}  // NOLINT: a reserved row converts
    constexpr Field(FieldShape shape_, Member<M> member_) : shape(shape_), member(member_) {}
    FieldShape shape;
    Member<M> member;
};

inline constexpr uint16_t kAnyWord = 0xFFFF;
inline constexpr uint16_t kAnyByte = 0xFF;

// The rows, one function per kind of field: field::Word("wWorldBlockX",
// &PositionMessage::x, 0, 999) is a 16-bit field kept within 0..999.
namespace field {

template <typename M>
constexpr Field<M> Byte(const char* name, uint8_t M::*member, uint16_t min = 0,
                        uint16_t max = kAnyByte) {
    return {{name, FieldKind::Byte, 1, min, max}, {.byte = member}};
}

template <typename M>
constexpr Field<M> Word(const char* name, uint16_t M::*member, uint16_t min = 0,
                        uint16_t max = kAnyWord) {
    return {{name, FieldKind::Word, 2, min, max}, {.word = member}};
}

template <typename M>
constexpr Field<M> Name(const char* name, char (M::*member)[kNameFieldLength]) {
    return {{name, FieldKind::Name, kNameFieldLength, 0, 0}, {.chars = member}};
}

template <typename M>
constexpr Field<M> RawName(const char* name, char (M::*member)[kNameFieldLength]) {
    return {{name, FieldKind::RawName, kNameFieldLength, 0, 0}, {.chars = member}};
}

constexpr FieldShape Reserved(const char* name, uint16_t width) {
    return {name, FieldKind::Reserved, width, 0, 0};
}

// A writer cuts longer text to `max` bytes, so the message always frames.
template <typename M>
constexpr Field<M> TextLength(const char* name, uint8_t M::*member, uint16_t max) {
    return {{name, FieldKind::TextLength, 1, 0, max}, {.byte = member}};
}

template <typename M>
constexpr Field<M> Text(const char* name, const char* M::*member) {
    return {{name, FieldKind::Text, 0, 0, 0}, {.text = member}};
}

namespace detail {
template <typename T>
struct ByteArrayMember;
template <typename M, size_t N>
struct ByteArrayMember<uint8_t (M::*)[N]> {
    using Message = M;
    static constexpr size_t kLength = N;
};
}  // namespace detail

// field::Bytes<&KeyProofMessage::publicKey>("PublicKey"): the member's bytes
// as they are.
template <auto member>
constexpr auto Bytes(const char* name) {
    using Traits = detail::ByteArrayMember<decltype(member)>;
    using M = typename Traits::Message;
    static_assert(Traits::kLength <= kAnyWord);
    return Field<M>{{name, FieldKind::Bytes, static_cast<uint16_t>(Traits::kLength), 0, 0},
                    {.bytes = [](M& m) -> uint8_t* { return m.*member; },
                     .constBytes = [](const M& m) -> const uint8_t* { return m.*member; }}};
}

}  // namespace field

// The rows of one message type, with the offsets they give.
template <typename M, size_t N>
struct Layout {
    using Message = M;
    MessageType type;
    std::array<FieldShape, N> shapes;
    std::array<Member<M>, N> members;
    uint16_t length = 1;  // the type byte and every field with bytes of its own
    int textLength = -1;  // the row of the text's length byte, if any
};

template <typename M, size_t N>
constexpr Layout<M, N> MakeLayout(MessageType type, const Field<M> (&rows)[N]) {
    Layout<M, N> layout{type, {}, {}};
    for (size_t i = 0; i < N; ++i) {
        layout.shapes[i] = rows[i].shape;
        layout.shapes[i].offset = layout.length;
        layout.members[i] = rows[i].member;
        layout.length = static_cast<uint16_t>(layout.length + rows[i].shape.width);
        if (rows[i].shape.kind == FieldKind::TextLength) {
            layout.textLength = static_cast<int>(i);
        }
    }
    return layout;
}

// A message that is its type byte alone.
template <typename M>
constexpr Layout<M, 0> MakeLayout(MessageType type) {
    return {type, {}, {}};
}

// A layout seen without its struct, as the range check and the checks
// against the message table walk it.
struct LayoutView {
    MessageType type;
    std::span<const FieldShape> shapes;
    uint16_t length;
    int textLength;

    template <typename M, size_t N>
    constexpr LayoutView(const Layout<M, N>& layout)  // NOLINT: every layout is a view
        : type(layout.type),
          shapes(layout.shapes),
          length(layout.length),
          textLength(layout.textLength) {}
};

// The offset of the field that fills `member`; -1 when no row names it.
template <typename M, size_t N, typename T>
constexpr int OffsetOf(const Layout<M, N>& layout, T M::*member) {
    for (size_t i = 0; i < N; ++i) {
        const Member<M>& m = layout.members[i];
        bool same = false;
        if constexpr (std::is_same_v<T, uint8_t>) {
            same = m.byte == member;
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            same = m.word == member;
        } else if constexpr (std::is_same_v<T, char[kNameFieldLength]>) {
            same = m.chars == member;
        } else if constexpr (std::is_array_v<T>) {
            static_assert(std::is_same_v<std::remove_extent_t<T>, uint8_t>);
            // A byte array's row keeps no member pointer to compare.
            same = false;
        } else {
            same = m.text == member;
        }
        if (same) {
            return layout.shapes[i].offset;
        }
    }
    return -1;
}

namespace detail {

template <const auto& layout>
using MessageOf = typename std::remove_cvref_t<decltype(layout)>::Message;

template <const auto& layout>
constexpr size_t RowCount() {
    return layout.shapes.size();
}

// The text bytes `value` puts in its message: what it has, cut to what the
// length byte may say.
template <const auto& layout>
constexpr uint8_t TextBytes(const MessageOf<layout>& value) {
    constexpr auto row = static_cast<size_t>(layout.textLength);
    constexpr uint16_t most = layout.shapes[row].max;
    const uint8_t wanted = value.*(layout.members[row].byte);
    return wanted < most ? wanted : static_cast<uint8_t>(most);
}

template <const auto& layout, size_t row>
void WriteField(uint8_t* out, const MessageOf<layout>& value) {
    constexpr FieldShape shape = layout.shapes[row];
    constexpr auto member = layout.members[row];
    uint8_t* at = out + shape.offset;
    if constexpr (shape.kind == FieldKind::Byte) {
        *at = value.*(member.byte);
    } else if constexpr (shape.kind == FieldKind::Word) {
        PutU16(at, value.*(member.word));
    } else if constexpr (shape.kind == FieldKind::Name) {
        std::memset(at, 0, kNameFieldLength);
        std::memcpy(at, value.*(member.chars),
                    strnlen(value.*(member.chars), kNameFieldLength - 1));
    } else if constexpr (shape.kind == FieldKind::RawName) {
        std::memcpy(at, value.*(member.chars), kNameFieldLength);
    } else if constexpr (shape.kind == FieldKind::Reserved) {
        std::memset(at, 0, shape.width);
    } else if constexpr (shape.kind == FieldKind::TextLength) {
        *at = TextBytes<layout>(value);
    } else if constexpr (shape.kind == FieldKind::Bytes) {
        std::memcpy(at, member.constBytes(value), shape.width);
    } else {
        static_assert(shape.kind == FieldKind::Text && shape.offset == layout.length,
                      "the text follows the header");
        std::memcpy(at, value.*(member.text), TextBytes<layout>(value));
    }
}

template <const auto& layout, size_t row>
void ReadField(const uint8_t* message, MessageOf<layout>& value) {
    constexpr FieldShape shape = layout.shapes[row];
    constexpr auto member = layout.members[row];
    const uint8_t* at = message + shape.offset;
    if constexpr (shape.kind == FieldKind::Byte || shape.kind == FieldKind::TextLength) {
        value.*(member.byte) = *at;
    } else if constexpr (shape.kind == FieldKind::Word) {
        value.*(member.word) = GetU16(at);
    } else if constexpr (shape.kind == FieldKind::Name) {
        std::memcpy(value.*(member.chars), at, kNameFieldLength);
        (value.*(member.chars))[kNameFieldLength - 1] = '\0';
    } else if constexpr (shape.kind == FieldKind::RawName) {
        std::memcpy(value.*(member.chars), at, kNameFieldLength);
    } else if constexpr (shape.kind == FieldKind::Text) {
        value.*(member.text) = reinterpret_cast<const char*>(at);
    } else if constexpr (shape.kind == FieldKind::Bytes) {
        std::memcpy(member.bytes(value), at, shape.width);
    }
}

}  // namespace detail

// The whole message `value` makes: the header, and the text cut to what its
// length byte may say.
template <const auto& layout>
constexpr size_t LengthOf(const detail::MessageOf<layout>& value) {
    if constexpr (layout.textLength >= 0) {
        return layout.length + detail::TextBytes<layout>(value);
    } else {
        return layout.length;
    }
}

// The length of the message at the start of `message` by its layout (the
// header, and the text its length byte says); 0 while the length byte lies
// beyond `message`.
template <const auto& layout>
constexpr size_t LengthAt(std::span<const uint8_t> message) {
    if constexpr (layout.textLength >= 0) {
        constexpr uint16_t at = layout.shapes[static_cast<size_t>(layout.textLength)].offset;
        return message.size() > at ? layout.length + message[at] : 0;
    } else {
        return layout.length;
    }
}

// Writes every field of `value` after the type byte, which is left alone.
// Gives the message's length, or 0 and writes nothing when `out` is shorter.
template <const auto& layout>
size_t WriteFields(std::span<uint8_t> out, const detail::MessageOf<layout>& value) {
    const size_t length = LengthOf<layout>(value);
    if (out.size() < length) {
        return 0;
    }
    [&]<size_t... row>(std::index_sequence<row...>) {
        (detail::WriteField<layout, row>(out.data(), value), ...);
    }
    (std::make_index_sequence<detail::RowCount<layout>()>{});
    return length;
}

// The type byte and every field.
template <const auto& layout>
size_t WriteMessage(std::span<uint8_t> out, const detail::MessageOf<layout>& value) {
    const size_t length = WriteFields<layout>(out, value);
    if (length > 0) {
        out[0] = layout.type;
    }
    return length;
}

// Reads every field of a message into `value`; the type byte is the caller's
// to have checked. A name comes out zero-terminated; text points into the
// message. False, and `value` untouched, when the message is shorter than
// its layout (and, for text, its length byte) says.
template <const auto& layout>
bool ReadFields(std::span<const uint8_t> message, detail::MessageOf<layout>& value) {
    const size_t length = LengthAt<layout>(message);
    if (length == 0 || message.size() < length) {
        return false;
    }
    [&]<size_t... row>(std::index_sequence<row...>) {
        (detail::ReadField<layout, row>(message.data(), value), ...);
    }
    (std::make_index_sequence<detail::RowCount<layout>()>{});
    return true;
}

}  // namespace protocol
