// The sound device through SDL's audio queue: the game pushes its mixed
// frames from the frame loop, and SDL's own thread plays them; no callback
// of ours runs on that thread.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/audio/AudioOutput.h"

namespace platform {

namespace {

// Frames SDL's device buffer holds: about 23 ms, so that a sound starts soon
// after the game queues it.
constexpr Uint16 kDeviceFrames = 512;
constexpr uint32_t kBytesPerFrame = AudioOutput::kChannels * sizeof(int16_t);

class SdlAudio : public AudioOutput {
  public:
    explicit SdlAudio(SDL_AudioDeviceID device) : device_(device) {}
    ~SdlAudio() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    uint32_t QueuedFrames() const override {
        return SDL_GetQueuedAudioSize(device_) / kBytesPerFrame;
    }
    bool Queue(const int16_t* frames, uint32_t count) override {
        return SDL_QueueAudio(device_, frames, count * kBytesPerFrame) == 0;
    }

  private:
    SDL_AudioDeviceID device_;
};

// While it lives, standard error goes nowhere: ALSA's library, which SDL
// loads, writes a screenful of its own lines there when the machine has no
// sound card, and the game says what matters in one line of its own.
class QuietStandardError {
  public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) {
            dup2(nowhere, STDERR_FILENO);
        }
        if (nowhere >= 0) {
            close(nowhere);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSystemAudio(std::string* why) {
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = AudioOutput::kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = AudioOutput::kChannels;
    wanted.samples = kDeviceFrames;
    // No changes allowed: SDL converts to whatever the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlAudio>(device);
}

}  // namespace platform
