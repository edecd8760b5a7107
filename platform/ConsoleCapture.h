#pragma once

#include <cstddef>
#include <string>

namespace platform {

// While an object of this class exists, ConsolePrint keeps its lines here
// instead of writing them out, so that a test reads exactly what was printed
// (by every thread, in order) without touching standard output. Like the
// driven clock, only one may exist at a time.
class ConsoleCapture {
  public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // What was printed since the capture began or since the last Take; the
    // capture goes on empty.
    std::string Take();
};

// For ConsolePrint: keeps the bytes and gives true while a capture exists;
// false, keeping nothing, otherwise.
bool CaptureConsoleLine(const char* bytes, size_t length);

}  // namespace platform
