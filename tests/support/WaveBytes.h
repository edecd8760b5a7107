#pragma once

// A PCM WAV file's bytes, for tests that give the client sounds of their own.

#include <cstdint>
#include <vector>

namespace testsupport {

// Samples of `bits` (8: unsigned bytes, 16: signed words), `channels`
// interleaved, at `rate`.
inline std::vector<uint8_t> WaveBytes(const std::vector<int16_t>& samples, uint32_t rate,
                                      uint16_t channels = 1, uint16_t bits = 16) {
    std::vector<uint8_t> out;
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const auto tag = [&out](const char* four) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(four[i]));
        }
    };
    const uint32_t sampleBytes = bits / 8;
    const auto dataSize = static_cast<uint32_t>(samples.size() * sampleBytes);
    tag("RIFF");
    put(36 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * sampleBytes, 4);
    put(channels * sampleBytes, 2);
    put(bits, 2);
    tag("data");
    put(dataSize, 4);
    for (const int16_t sample : samples) {
        if (bits == 8) {
            put(static_cast<uint8_t>((sample >> 8) + 128), 1);
        } else {
            put(static_cast<uint16_t>(sample), 2);
        }
    }
    return out;
}

}  // namespace testsupport
