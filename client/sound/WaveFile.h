#pragma once

#include <cstdint>
#include <vector>

namespace client {

// Reads a PCM WAV file of 8 or 16 bits, one or two channels and any rate
// from 4000 to 96000 Hz into one channel of 16-bit samples at `rate` (two
// channels are averaged, another rate is resampled linearly). False, and
// nothing read, for anything else: another format, a short or damaged file,
// or more than kMaxSeconds of sound.
class WaveFile {
  public:
    static constexpr uint32_t kMaxSeconds = 10;

    static bool Read(const char* path, int rate, std::vector<int16_t>& samples);
    // The same from the file's bytes.
    static bool Decode(const std::vector<uint8_t>& bytes, int rate, std::vector<int16_t>& samples);
};

}  // namespace client
