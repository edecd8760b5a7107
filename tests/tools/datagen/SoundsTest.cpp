// The generated sound effects, read back as a WAV reader would: a plain PCM
// format record, the data's length, and a sound that is heard and short.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"

namespace {

using namespace datagen;

// Goes from the highest byte down, shifting the earlier ones up: the bytes 0x34 0x12 with count 2
// give 0x12, then 0x1234. The range is not checked, so at + count must lie within the vector.
uint32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

std::string Tag(const std::vector<uint8_t>& bytes, size_t at) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

TEST(Sounds, EveryEffectIsAShortMonoSixteenBitWaveThatIsHeard) {
    const char* names[] = {kStepSoundFile,    kHitGivenSoundFile,      kHitTakenSoundFile,
                           kDeathSoundFile,   kRevivalSoundFile,       kChatSoundFile,
                           kArrivalSoundFile, kConnectionLostSoundFile};
    std::set<std::vector<uint8_t>> distinct;
    const std::vector<GameFile> files = MakeGameData();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const GameFile* found = nullptr;
        for (const GameFile& file : files) {
            found = file.path == name ? &file : found;
        }
        ASSERT_NE(found, nullptr);
        const std::vector<uint8_t>& wave = found->bytes;
        // Fatal, because the reads below use fixed offsets into the header.
        ASSERT_GE(wave.size(), static_cast<size_t>(kWaveHeaderSize));
        EXPECT_EQ(Tag(wave, 0), "RIFF");
        // The RIFF size leaves out the tag and the size field itself, eight bytes together.
        EXPECT_EQ(LittleEndian(wave, 4, 4), wave.size() - 8);
        EXPECT_EQ(Tag(wave, 8), "WAVE");
        EXPECT_EQ(Tag(wave, 12), "fmt ");
        EXPECT_EQ(LittleEndian(wave, 16, 4), 16u);
        EXPECT_EQ(LittleEndian(wave, 20, 2), 1u);  // PCM
        EXPECT_EQ(LittleEndian(wave, 22, 2), static_cast<uint32_t>(kSoundChannels));
        EXPECT_EQ(LittleEndian(wave, 24, 4), static_cast<uint32_t>(kSoundRate));
        // Bytes per second: one channel of two-byte samples, so twice the rate. The next field is
        // the two bytes of one sample frame.
        EXPECT_EQ(LittleEndian(wave, 28, 4), static_cast<uint32_t>(kSoundRate * 2));
        EXPECT_EQ(LittleEndian(wave, 32, 2), 2u);
        EXPECT_EQ(LittleEndian(wave, 34, 2), static_cast<uint32_t>(kSoundBits));
        EXPECT_EQ(Tag(wave, 36), "data");
        const uint32_t dataSize = LittleEndian(wave, 40, 4);
        // The data must run exactly to the end of the file, so no further chunk may follow. This
        // also keeps the sample loop within the vector.
        ASSERT_EQ(dataSize, wave.size() - kWaveHeaderSize);
        const uint32_t samples = dataSize / 2;
        EXPECT_GE(samples, static_cast<uint32_t>(kSoundRate * 50 / 1000)) << "at least 50 ms";
        EXPECT_LE(samples, static_cast<uint32_t>(kSoundRate * kMaxSoundMs / 1000));
        int peak = 0;
        for (uint32_t i = 0; i < samples; ++i) {
            // The cast restores the sign: 0xFFFF becomes -1. Taking the absolute value as an int
            // lets -32768 become 32768, which then fails the clipping check.
            const auto sample =
                static_cast<int16_t>(LittleEndian(wave, kWaveHeaderSize + 2 * i, 2));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        // Loud enough to be heard, and not clipped at full scale.
        EXPECT_GT(peak, 32767 / 8);
        EXPECT_LT(peak, 32767);
        // It starts and ends in silence: no click.
        EXPECT_LT(std::abs(static_cast<int16_t>(LittleEndian(wave, kWaveHeaderSize, 2))), 64);
        // The last sample is the file's final two bytes.
        EXPECT_LT(std::abs(static_cast<int16_t>(LittleEndian(wave, wave.size() - 2, 2))), 64);
        distinct.insert(wave);
    }
    // Equal waves collapse into one entry of the set, so two effects sharing a sound make the
    // count too small.
    EXPECT_EQ(distinct.size(), std::size(names));
}

}  // namespace
