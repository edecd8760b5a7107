/*
 * Synthesises the game's eight sound effects and packs each as a PCM wave file. MakeSounds runs
 * one small function per sound; each mixes tones and noise into its own Track and returns the
 * samples as doubles, which EncodeWave clips and converts. Mixing is plain addition with no limit,
 * so the clipping there is what keeps loud overlaps in range. One random generator is passed
 * through all the functions, so the order in which they run is part of the result.
 */
#include "tools/datagen/Sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"

namespace datagen {

namespace {

constexpr uint64_t kSoundSeed = 0x736f756e64;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A sound under construction: samples added on top of each other.
class Track {
  public:
    // The length is fixed here. Tone and Noise drop whatever would run past the end rather than
    // growing the track.
    explicit Track(int ms) : samples_(static_cast<size_t>(ms) * kSoundRate / 1000, 0.0) {}

    // A tone from `startMs`, gliding from one frequency to another over its
    // length, with a quick attack and an exponential decay; `overtone` adds
    // that share of the second harmonic for a brighter sound.
    void Tone(int startMs, int ms, double fromHz, double toHz, double level, double decay,
              double overtone = 0.0) {
        const size_t first = Index(startMs);
        const size_t count = Index(ms);
        double phase = 0.0;
        for (size_t i = 0; i < count && first + i < samples_.size(); ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(count);
            // The phase is summed step by step from the current frequency, so the wave stays
            // continuous while the pitch glides. Gliding from 320 to 120 Hz, it advances at 220 Hz
            // halfway through. Multiplying the changing frequency by the elapsed time instead
            // would overshoot the glide.
            phase += kTwoPi * (fromHz + (toHz - fromHz) * t) / kSoundRate;
            const double wave = std::sin(phase) + overtone * std::sin(2.0 * phase);
            // Dividing by 1 + overtone keeps the peak within `level`: with an overtone of 0.3 the
            // two sines reach at most 1.3, which is scaled back to 1.
            samples_[first + i] += level * Envelope(i, t, decay) * wave / (1.0 + overtone);
        }
    }

    // Noise through a one-pole low-pass filter (`smoothing` near 1 is
    // darker), with the same envelope as a tone.
    void Noise(Rng& rng, int startMs, int ms, double level, double decay, double smoothing) {
        // Each sample written takes one draw from `rng`, so changing a noise's length also shifts
        // the random values that later sounds receive.
        const size_t first = Index(startMs);
        const size_t count = Index(ms);
        double filtered = 0.0;
        for (size_t i = 0; i < count && first + i < samples_.size(); ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(count);
            filtered = smoothing * filtered + (1.0 - smoothing) * (rng.Unit() * 2.0 - 1.0);
            // The division cancels the weight of 1 - smoothing given to each new draw, so darker
            // noise does not fade away. `level` is therefore no upper bound: at a smoothing of
            // 0.85 the sum could in theory approach 1 / 0.15, about 6.7 times it. `smoothing` must
            // stay below 1.
            samples_[first + i] += level * Envelope(i, t, decay) * filtered / (1.0 - smoothing);
        }
    }

    const std::vector<double>& Samples() const { return samples_; }

  private:
    static size_t Index(int ms) { return static_cast<size_t>(ms) * kSoundRate / 1000; }
    // 2 ms of attack, so that no sound starts with a click.
    static double Envelope(size_t i, double t, double decay) {
        // `i` counts samples from the start of the tone, not of the track, so the attack lasts 2
        // ms however long the tone is.
        const double attack = std::min(1.0, static_cast<double>(i) / (0.002 * kSoundRate));
        // Decay is measured against the tone's length, not in seconds: a decay of 4 falls to about
        // 0.018 by the end of any tone. The cubic factor takes the rest down to zero so the end
        // does not click, yet is still 0.875 halfway.
        return attack * std::exp(-decay * t) * (1.0 - t * t * t);
    }

    std::vector<double> samples_;
};

std::vector<double> Step(Rng& rng) {
    Track track(70);
    track.Noise(rng, 0, 70, 0.25, 6.0, 0.85);
    track.Tone(0, 50, 140, 90, 0.25, 5.0);
    return track.Samples();
}

std::vector<double> HitGiven(Rng& rng) {
    Track track(160);
    track.Noise(rng, 0, 60, 0.35, 5.0, 0.4);
    track.Tone(0, 160, 320, 120, 0.5, 4.0, 0.3);
    return track.Samples();
}

std::vector<double> HitTaken(Rng& rng) {
    Track track(240);
    track.Noise(rng, 0, 120, 0.4, 4.0, 0.7);
    track.Tone(0, 240, 190, 55, 0.55, 3.0, 0.6);
    return track.Samples();
}

std::vector<double> Death(Rng& rng) {
    Track track(1000);
    track.Tone(0, 1000, 440, 98, 0.45, 2.0, 0.4);
    // A second tone slightly off the first makes the pair beat, 5 times a second at the start (445
    // against 440 Hz), slowing towards once a second at 99 against 98.
    track.Tone(0, 1000, 445, 99, 0.2, 2.0);
    track.Noise(rng, 0, 400, 0.08, 3.0, 0.95);
    return track.Samples();
}

// A rising arpeggio of bell-like notes (C, E, G, C).
std::vector<double> Revival(Rng&) {
    Track track(800);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) {
        // Every note rings on to the end of the track, so they overlap: the last starts at 360 ms
        // and lasts 440.
        track.Tone(i * 120, 800 - i * 120, notes[i], notes[i], 0.3, 4.0, 0.2);
    }
    return track.Samples();
}

std::vector<double> Chat(Rng&) {
    Track track(150);
    track.Tone(0, 60, 880, 880, 0.3, 3.0);
    // Starts 10 ms after the first note has ended, so the two are heard apart, and ends exactly
    // with the track.
    track.Tone(70, 80, 1175, 1175, 0.3, 3.0);
    return track.Samples();
}

std::vector<double> Arrival(Rng&) {
    Track track(350);
    track.Tone(0, 200, 660, 660, 0.25, 3.0, 0.1);
    // Starts 80 ms before the first note ends, so the two blend.
    track.Tone(120, 230, 990, 990, 0.25, 3.0, 0.1);
    return track.Samples();
}

// Three falling beeps.
std::vector<double> ConnectionLost(Rng&) {
    Track track(900);
    const double notes[] = {660, 520, 400};
    for (int i = 0; i < 3; ++i) {
        // Each beep fills 260 of its 300 ms, leaving a 40 ms pause.
        track.Tone(i * 300, 260, notes[i], notes[i], 0.35, 1.0, 0.5);
    }
    return track.Samples();
}

// Shifting makes the order independent of the machine: 0x1234 in two bytes gives 0x34, then 0x12.
// `bytes` may be at most 4, the width of the value.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<uint8_t> EncodeWave(const std::vector<double>& samples) {
    constexpr int kBytesPerSample = kSoundBits / 8;
    const auto dataSize = static_cast<uint32_t>(samples.size() * kBytesPerSample);
    std::vector<uint8_t> out;
    out.reserve(kWaveHeaderSize + dataSize);
    // One byte at a time: GCC 12 takes a range insert here for an overflow.
    const auto text = [&out](const char* four) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(four[i]));
        }
    };
    text("RIFF");
    // A RIFF size leaves out the tag and the size field itself, hence the 8 bytes less.
    PutLittleEndian(out, kWaveHeaderSize - 8 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    PutLittleEndian(out, 16, 4);  // the size of a plain PCM format record
    PutLittleEndian(out, 1, 2);   // PCM
    PutLittleEndian(out, kSoundChannels, 2);
    PutLittleEndian(out, kSoundRate, 4);
    // Bytes per second, followed by the bytes of one sample across all channels. Both must agree
    // with the fields around them.
    PutLittleEndian(out, kSoundRate * kSoundChannels * kBytesPerSample, 4);
    PutLittleEndian(out, kSoundChannels * kBytesPerSample, 2);
    PutLittleEndian(out, kSoundBits, 2);
    text("data");
    PutLittleEndian(out, dataSize, 4);
    for (const double sample : samples) {
        // Clamping comes before the conversion, since a larger value would not fit 16 bits. Full
        // scale maps to 32767 and -32767.
        const double clipped = std::clamp(sample, -1.0, 1.0);
        const auto value = static_cast<int16_t>(std::lround(clipped * 32767.0));
        // Two bytes are written whatever kSoundBits says, so the sizes in the header hold only
        // while it is 16. The unsigned cast keeps the bit pattern of negative values: -1 is stored
        // as 0xFF 0xFF.
        PutLittleEndian(out, static_cast<uint16_t>(value), 2);
    }
    return out;
}

std::vector<GameFile> MakeSounds() {
    Rng rng(kSoundSeed);
    using Synth = std::vector<double> (*)(Rng&);
    // Table order is drawing order. A sound with noise added in the middle changes the noise of
    // those after it; one added at the end leaves the others as they were.
    const struct {
        const char* path;
        Synth synth;
    } sounds[] = {
        {kStepSoundFile, Step},         {kHitGivenSoundFile, HitGiven},
        {kHitTakenSoundFile, HitTaken}, {kDeathSoundFile, Death},
        {kRevivalSoundFile, Revival},   {kChatSoundFile, Chat},
        {kArrivalSoundFile, Arrival},   {kConnectionLostSoundFile, ConnectionLost},
    };
    std::vector<GameFile> files;
    for (const auto& sound : sounds) {
        files.push_back({sound.path, EncodeWave(sound.synth(rng))});
    }
    return files;
}

}  // namespace datagen
