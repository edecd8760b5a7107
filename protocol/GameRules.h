#pragma once

// The game's rules and places that the server, the client and the tools must
// agree on without a message saying them, each named once here. (The wire's
// own facts are in Constants.h.)

#include <cstdint>

#include "protocol/Constants.h"

namespace protocol {

// A block of the world.
struct Block {
    uint16_t x;
    uint16_t y;
};

// Every character enters the world on this block; the client's view starts
// there, and the generated world keeps it walkable.
inline constexpr Block kStartBlock{15, 15};
// The shrine: a dead character who steps onto this block comes back to life.
inline constexpr Block kRevivalBlock{15, 58};

// The name every character has until its player names it (RC_SEND_MYNAME).
inline constexpr char kStartName[] = "Pirel";

// The client's screen in pixels, and so the size of its full-screen pictures.
inline constexpr int kScreenWidth = 640, kScreenHeight = 480;

// The client names another character with the r-th word of its name file,
// r drawn from 0 to kNameDrawRange - 1 (r = 0 reads no word and keeps the
// default name), so a file of kNameDrawRange - 1 words serves every draw.
inline constexpr uint32_t kNameDrawRange = 570;
inline constexpr uint32_t kNameWordsUsed = kNameDrawRange - 1;

// A chat line counts as fresh (the server passes it on, the client shows it)
// while it is at most kChatLifetimeMs old: one said exactly that long ago is
// still fresh, one a millisecond older is not. The age is a difference of
// wrapping millisecond times.
constexpr bool IsChatLineFresh(uint32_t ageMs) {
    return ageMs <= kChatLifetimeMs;
}

}  // namespace protocol
