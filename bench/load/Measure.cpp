/*
 * Runs one measured window of load, with a sample of the server process on either side of it, and
 * words the generator's counters for the table's notes.
 */
#include "bench/load/Measure.h"

#include <cstdio>

namespace load {

namespace {
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
}  // namespace

WindowUsage Measure(LoadGenerator& generator, int pid, int seconds) {
    generator.ResetMeasurements();
    ProcessSample first;
    ProcessSample second;
    SampleProcess(pid, first);
    generator.OpenWindow();
    generator.RunFor(seconds * kSecond);
    generator.CloseWindow();
    generator.RunFor(500 * kMs);
    generator.FinishWindow();
    // Taken after the grace, so a window of 20 s gives samples about 20.5 s apart; UsageBetween
    // divides by the time that really passed.
    SampleProcess(pid, second);
    return UsageBetween(first, second);
}

std::string DeliveryNote(const Counters& count) {
    // Five numbers of at most 20 digits and the 48 characters around them make 148, so the longest
    // note fits.
    char note[160];
    std::snprintf(note, sizeof note,
                  "%llu steps, %llu chats; %llu of %llu deliveries missing, %llu folded",
                  static_cast<unsigned long long>(count.stepsSent),
                  static_cast<unsigned long long>(count.chatsSent),
                  static_cast<unsigned long long>(count.missed),
                  static_cast<unsigned long long>(count.expected),
                  static_cast<unsigned long long>(count.folded));
    return note;
}

void Progress(const char* text) {
    std::fprintf(stderr, "-- %s\n", text);
}

}  // namespace load
