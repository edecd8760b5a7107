/*
 * Appends queued frames to the recording and counts them as unplayed.
 */
#include "platform/audio/RecordingOutput.h"

namespace platform {

bool RecordingOutput::Queue(const int16_t* frames, uint32_t count) {
    // Three frames append six samples.
    samples_.insert(samples_.end(), frames, frames + static_cast<size_t>(count) * kChannels);
    queued_ += count;
    return true;
}

}  // namespace platform
