#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/GameData.h"

namespace datagen {

// The sound effects, synthesised from sine waves and the generator's seeded
// noise: a step, a hit given, a hit taken, a death, a revival, a chat line, an
// arrival and the lost connection (DataFormat.h names the files). The same
// bytes on every call.
std::vector<GameFile> MakeSounds();

// Samples in -1..1 as a PCM WAV file of one channel, 16 bits at kSoundRate.
std::vector<uint8_t> EncodeWave(const std::vector<double>& samples);

}  // namespace datagen
