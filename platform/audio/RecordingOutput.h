#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace platform {

// An output that plays nothing and keeps every frame queued, for tests: what
// it holds is exactly what a device would have played. Nothing is played
// until the test says so, as if the device had caught up.
class RecordingOutput : public AudioOutput {
  public:
    uint32_t QueuedFrames() const override { return queued_; }
    bool Queue(const int16_t* frames, uint32_t count) override;

    // The device has played everything queued so far.
    void PlayQueued() { queued_ = 0; }
    // Every sample queued since the start (or the last Clear), left and
    // right in turn.
    const std::vector<int16_t>& Samples() const { return samples_; }
    uint32_t RecordedFrames() const { return static_cast<uint32_t>(samples_.size() / kChannels); }
    void Clear() {
        samples_.clear();
        queued_ = 0;
    }

  private:
    std::vector<int16_t> samples_;
    uint32_t queued_ = 0;
};

}  // namespace platform
