/*
 * Turns a WAV file into one channel of 16-bit samples at a wanted rate. Read checks the file's
 * size and loads its bytes; Decode walks the chunks to find the format and the sample data,
 * averages the channels and then interpolates to the new rate. The caller's vector is written only
 * after the last check has passed, so a refused file leaves it as it was.
 */
#include "client/sound/WaveFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace client {

namespace {

constexpr uint32_t kMinRate = 4000;
constexpr uint32_t kMaxRate = 96000;
constexpr uint16_t kPcm = 1;

// Works from the last byte down, so the first byte ends up lowest: 0x10 0x27 gives 0x2710, or
// 10000. The result holds four bytes at most.
uint32_t LittleEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

struct Format {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

// The 16 bytes are the fixed part of a PCM format chunk. The byte rate and block size in bytes 8
// to 13 are passed over, as Decode works out the frame size from channels and bits.
bool ReadFormat(const uint8_t* chunk, uint32_t size, Format& format) {
    if (size < 16 || LittleEndian(chunk, 2) != kPcm) {
        return false;
    }
    format.channels = static_cast<uint16_t>(LittleEndian(chunk + 2, 2));
    format.rate = LittleEndian(chunk + 4, 4);
    format.bits = static_cast<uint16_t>(LittleEndian(chunk + 14, 2));
    return (format.channels == 1 || format.channels == 2) &&
           (format.bits == 8 || format.bits == 16) && format.rate >= kMinRate &&
           format.rate <= kMaxRate;
}

// Sample `index` of one channel as 16 bits: 8-bit samples are unsigned.
int32_t SampleAt(const uint8_t* data, const Format& format, size_t index) {
    if (format.bits == 8) {
        // Silence is 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
        return (static_cast<int32_t>(data[index]) - 128) * 256;
    }
    return static_cast<int16_t>(LittleEndian(data + 2 * index, 2));
}

}  // namespace

bool WaveFile::Read(const char* path, int rate, std::vector<int16_t>& samples) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    // Bounded before reading: the largest file Decode takes, and its header.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1, which has to be caught before the cast to unsigned. The limit is
    // 96000 * 4 * 10 + 4096 = 3844096 bytes.
    if (size < 0 || static_cast<uint64_t>(size) > uint64_t{kMaxRate} * 4 * kMaxSeconds + 4096) {
        return false;
    }
    file.seekg(0);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    return Decode(bytes, rate, samples);
}

bool WaveFile::Decode(const std::vector<uint8_t>& bytes, int rate, std::vector<int16_t>& samples) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 || rate <= 0) {
        return false;
    }
    Format format;
    bool formatSeen = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    // The chunks one after another, each padded to an even length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = LittleEndian(chunk + 4, 4);
        // The loop condition guarantees eight bytes at this place, so the subtraction cannot wrap,
        // and a chunk that claims more than what is left is refused.
        if (size > bytes.size() - at - 8) {
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!ReadFormat(chunk + 8, size, format)) {
                return false;
            }
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Only noted here: the samples are read after the walk, so the format chunk may come
            // before or after them.
            data = chunk + 8;
            dataSize = size;
        }
        // A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    if (!formatSeen || data == nullptr) {
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(format.channels) * format.bits / 8;
    // Two 16-bit channels make 4 bytes a frame; an incomplete frame at the end is dropped by the
    // division.
    const size_t frames = dataSize / frameBytes;
    if (frames == 0 || frames > static_cast<size_t>(format.rate) * kMaxSeconds) {
        return false;
    }
    // One channel at the file's rate first, then resampled.
    std::vector<int32_t> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        int32_t sum = 0;
        for (size_t c = 0; c < format.channels; ++c) {
            sum += SampleAt(data, format, i * format.channels + c);
        }
        mono[i] = sum / format.channels;
    }
    const size_t outFrames = frames * static_cast<size_t>(rate) / format.rate;
    samples.assign(outFrames, 0);
    for (size_t i = 0; i < outFrames; ++i) {
        // Position i of the output in the file's samples, in 1/65536ths.
        const uint64_t place = (uint64_t{i} * format.rate << 16) / static_cast<uint64_t>(rate);
        // From 11025 to 22050 Hz, output sample 3 has place 98304: k is 1 and fraction 32768,
        // halfway between samples 1 and 2. Rounding outFrames down keeps k below frames.
        const size_t k = static_cast<size_t>(place >> 16);
        const auto fraction = static_cast<int64_t>(place & 0xffff);
        const int64_t a = mono[k];
        // The last sample has no successor, so its value is held.
        const int64_t b = k + 1 < frames ? mono[k + 1] : a;
        samples[i] = static_cast<int16_t>(a + (b - a) * fraction / 65536);
    }
    return true;
}

}  // namespace client
