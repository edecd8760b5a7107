// The sound device through the system's waveOut: a ring of buffers handed to
// the device in turn. The device marks a buffer done once played; no
// callback of ours runs on the system's thread.
#include <windows.h>
// mmsystem.h needs windows.h before it.
#include <mmsystem.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace platform {

namespace {

constexpr uint32_t kBytesPerFrame = AudioOutput::kChannels * sizeof(int16_t);
// As many frames as the game keeps queued, and more.
constexpr size_t kBufferCount = 16;
constexpr uint32_t kBufferFrames = 1024;

class WaveOutAudio : public AudioOutput {
  public:
    explicit WaveOutAudio(HWAVEOUT device) : device_(device) {
        // Each sample buffer gets its full size once, and Queue only copies into it, so the
        // pointer placed in a header stays valid while the device plays from it.
        for (Buffer& buffer : buffers_) {
            buffer.samples.resize(static_cast<size_t>(kBufferFrames) * kChannels);
        }
    }
    ~WaveOutAudio() override {
        // The reset stops playback and marks the waiting buffers done; a header still in the
        // device's queue can't be unprepared, and the device refuses to close while one is there.
        waveOutReset(device_);
        for (Buffer& buffer : buffers_) {
            if (buffer.prepared) {
                waveOutUnprepareHeader(device_, &buffer.header, sizeof buffer.header);
            }
        }
        waveOutClose(device_);
    }

    // A buffer counts in full until the device marks it done, so the figure falls a buffer at a
    // time: 1500 frames fill buffers of 1024 and 476, and the result goes from 1500 to 476 to 0.
    uint32_t QueuedFrames() const override {
        uint32_t frames = 0;
        for (const Buffer& buffer : buffers_) {
            if (buffer.prepared && (buffer.header.dwFlags & WHDR_DONE) == 0) {
                frames += buffer.header.dwBufferLength / kBytesPerFrame;
            }
        }
        return frames;
    }

    // Copies the frames in pieces of at most kBufferFrames, so the caller may reuse its memory on
    // return. 2500 frames take three buffers, of 1024, 1024 and 452; a call with 100 still uses up
    // a whole buffer.
    bool Queue(const int16_t* frames, uint32_t count) override {
        bool queued = false;
        while (count > 0) {
            Buffer* buffer = FreeBuffer();
            if (buffer == nullptr) {
                return queued;
            }
            const uint32_t part = count < kBufferFrames ? count : kBufferFrames;
            std::memcpy(buffer->samples.data(), frames, part * kBytesPerFrame);
            // Clears the flags of the buffer's last turn, WHDR_DONE among them. Address and length
            // must be in place before the header is prepared, and it must be prepared before it is
            // written.
            buffer->header = WAVEHDR{};
            buffer->header.lpData = reinterpret_cast<LPSTR>(buffer->samples.data());
            buffer->header.dwBufferLength = part * kBytesPerFrame;
            waveOutPrepareHeader(device_, &buffer->header, sizeof buffer->header);
            buffer->prepared = true;
            waveOutWrite(device_, &buffer->header, sizeof buffer->header);
            queued = true;
            frames += static_cast<size_t>(part) * kChannels;
            count -= part;
        }
        return queued;
    }

  private:
    struct Buffer {
        WAVEHDR header{};
        bool prepared = false;
        std::vector<int16_t> samples;
    };

    // A buffer never handed over, or one the device has played (it is
    // taken back first).
    Buffer* FreeBuffer() {
        // Searching from the front is enough, since the device plays in the order of the writes,
        // not of the array.
        for (Buffer& buffer : buffers_) {
            if (!buffer.prepared) {
                return &buffer;
            }
            if ((buffer.header.dwFlags & WHDR_DONE) != 0) {
                waveOutUnprepareHeader(device_, &buffer.header, sizeof buffer.header);
                buffer.prepared = false;
                return &buffer;
            }
        }
        return nullptr;
    }

    HWAVEOUT device_;
    std::array<Buffer, kBufferCount> buffers_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSystemAudio(std::string* why) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = AudioOutput::kChannels;
    format.nSamplesPerSec = AudioOutput::kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(kBytesPerFrame);
    format.nAvgBytesPerSec = AudioOutput::kRate * kBytesPerFrame;
    HWAVEOUT device = nullptr;
    // CALLBACK_NULL asks for no notice when a buffer ends; QueuedFrames and FreeBuffer read
    // WHDR_DONE instead.
    const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        char text[MAXERRORLENGTH] = {};
        waveOutGetErrorTextA(result, text, sizeof text);
        *why = text;
        return nullptr;
    }
    return std::make_unique<WaveOutAudio>(device);
}

}  // namespace platform
