#pragma once

#include <chrono>
#include <functional>

namespace reliability {

inline constexpr char kHost[] = "127.0.0.1";

// What a running process holds, read from /proc: its threads and its open
// file descriptors; -1 when the process is gone.
int ThreadCount(int pid);
int OpenDescriptorCount(int pid);

// Polls `done` every 20 ms until it holds or timeoutMs passed; gives its last
// value.
bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs);

// Milliseconds on a steady clock, for figures the tests print.
double NowMs();

}  // namespace reliability
