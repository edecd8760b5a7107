/*
 * Checks the BMP encoder and decoder against each other and against the byte layout of the format.
 * A tiny picture is encoded, its size and first stored pixel are compared with values worked out
 * by hand, and decoding must give back the same fields. A second test damages one valid file in a
 * different way per case and expects a reason instead of the empty string that means success.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bmp/BmpCodec.h"

namespace {

// 3 x 2 with an odd width, so that every row is padded.
bmp::Picture Small(int bits, bool topDown) {
    bmp::Picture p;
    p.width = 3;
    p.height = 2;
    p.bits = bits;
    p.topDown = topDown;
    // The bytes count up from 10, 10 to 15 at 8 bits and 10 to 27 at 24 bits, so no two are equal
    // and a swapped row or channel shows.
    for (int i = 0; i < 3 * 2 * bits / 8; ++i) {
        p.pixels.push_back(static_cast<uint8_t>(10 + i));
    }
    if (bits == 8) {
        p.colorTable = {1, 2, 3, 0};  // one colour given, the rest black
    }
    return p;
}

TEST(BmpCodec, WhatIsWrittenReadsBackInEitherRowOrder) {
    for (const int bits : {8, 24}) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits, top-down" : " bits"));
            const bmp::Picture written = Small(bits, topDown);
            const std::vector<uint8_t> bytes = bmp::Encode(written);
            // Rows are padded to a multiple of 4 bytes: 3 bytes become 4 at 8 bits, 9 become 12 at
            // 24 bits. The whole file is then 54 + 1024 + 8 = 1086 or 54 + 24 = 78 bytes.
            const size_t stride = (3 * bits / 8 + 3) / 4 * 4;
            const size_t table = bits == 8 ? 1024 : 0;
            ASSERT_EQ(bytes.size(), 54 + table + 2 * stride);
            // The first pixel bytes in the file are the picture's bottom row,
            // unless it is stored top-down.
            EXPECT_EQ(bytes[54 + table], written.pixels[topDown ? 0 : 3 * bits / 8]);
            bmp::Picture read;
            ASSERT_EQ(bmp::Decode(bytes, read), "");
            EXPECT_EQ(read.width, 3);
            EXPECT_EQ(read.height, 2);
            EXPECT_EQ(read.bits, bits);
            EXPECT_EQ(read.topDown, topDown);
            EXPECT_EQ(read.pixels, written.pixels);
            if (bits == 8) {
                ASSERT_EQ(read.colorTable.size(), 1024u);
                // Byte 2 was given; byte 6 lies in the second colour, which the encoder had to
                // fill with zero.
                EXPECT_EQ(read.colorTable[2], 3);
                EXPECT_EQ(read.colorTable[6], 0);
            }
        }
    }
}

TEST(BmpCodec, AFileOfAnotherFormOrCutShortIsRefusedWithAReason) {
    const std::vector<uint8_t> good = bmp::Encode(Small(8, false));
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"cut inside the headers", [](auto& b) { b.resize(30); }},
        {"no signature", [](auto& b) { b[0] = 'X'; }},
        {"a byte short", [](auto& b) { b.pop_back(); }},
        {"size field off", [](auto& b) { b[2] ^= 1; }},
        {"another info header", [](auto& b) { b[14] = 12; }},
        {"zero width", [](auto& b) { b[18] = 0; }},
        {"4 bits", [](auto& b) { b[28] = 4; }},
        {"compressed", [](auto& b) { b[30] = 1; }},
        {"pixels inside the colour table", [](auto& b) { b[11] = 0; }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Each case starts from a fresh copy, so one kind of damage is tested at a time. Clearing
        // byte 11, for instance, turns the pixel offset 1078 (0x436) into 54, which is where the
        // colour table begins.
        c.spoil(bytes);
        bmp::Picture read;
        EXPECT_NE(bmp::Decode(bytes, read), "") << c.what;
    }
}

}  // namespace
