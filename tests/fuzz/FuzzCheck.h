#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/Framing.h"
#include "protocol/Messages.h"

// A broken invariant in a fuzz target: report it and abort, which libFuzzer
// records as a crash together with the input that caused it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// What every message handed out by a receiver must be: a known type, exactly
// as long as the length table says, and a text no longer than its type allows.
inline void CheckTakenMessage(const uint8_t* message, uint8_t type, uint16_t length) {
    FUZZ_CHECK(protocol::IsMessageType(type));
    FUZZ_CHECK(message[0] == type);
    FUZZ_CHECK(length >= 1 && length <= protocol::kMaxMessageLength);
    FUZZ_CHECK(protocol::FramedLength(message, length) == length);
    if (protocol::SpecOf(type).sizing == protocol::Sizing::Text) {
        FUZZ_CHECK(message[1] <= protocol::SpecOf(type).maxText);
    }
}
