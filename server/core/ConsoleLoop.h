#pragma once

#include <cstddef>
#include <string>

namespace core {

// Finds the 0 that stops the server in what is typed on the console: words
// separated by white space, each a whole number (an optional sign and
// digits) or skipped. A word may arrive in several pieces.
class ConsoleNumbers {
  public:
    // Takes the next bytes typed; true once a word that is the number 0 ended.
    bool Feed(const char* bytes, size_t count);
    // At the end of the input the last word ends too.
    bool Finish();

  private:
    bool EndWord();

    std::string word_;
};

// The main thread's loop: reads the console until 0 is typed or SIGINT or
// SIGTERM arrives. The end of the input does not stop the server (it may run
// without a terminal); from then on only a stop signal does, and the loop
// sleeps until one comes.
void RunConsoleLoop();

}  // namespace core
