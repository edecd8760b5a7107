#pragma once

#include <chrono>
#include <functional>

#include "tests/support/WaitUntil.h"

namespace reliability {

inline constexpr char kHost[] = "127.0.0.1";

// What a running process holds, as the platform reads it: its threads and
// its open file descriptors; -1 when the process is gone.
int ThreadCount(int pid);
int OpenDescriptorCount(int pid);

using testsupport::WaitUntil;

// Milliseconds on a steady clock, for figures the tests print.
double NowMs();

}  // namespace reliability
