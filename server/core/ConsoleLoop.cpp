#include "server/core/ConsoleLoop.h"

#include <cctype>

#include "platform/StopSignals.h"

namespace core {
namespace {

// Whether the word is a whole number, an optional sign and digits, of value 0.
bool IsZero(const std::string& word) {
    const size_t sign = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    if (word.size() == sign) {
        return false;
    }
    for (size_t i = sign; i < word.size(); ++i) {
        if (word[i] != '0') {
            return false;  // another number, or no number at all
        }
    }
    return true;
}

}  // namespace

bool ConsoleNumbers::Feed(const char* bytes, size_t count) {
    bool zero = false;
    for (size_t i = 0; i < count; ++i) {
        if (std::isspace(static_cast<unsigned char>(bytes[i]))) {
            zero = EndWord() || zero;
        } else {
            word_ += bytes[i];
        }
    }
    return zero;
}

bool ConsoleNumbers::Finish() {
    return EndWord();
}

bool ConsoleNumbers::EndWord() {
    const bool zero = IsZero(word_);
    word_.clear();
    return zero;
}

void RunConsoleLoop() {
    ConsoleNumbers numbers;
    bool inputOpen = true;
    char bytes[256];
    for (;;) {
        size_t count = 0;
        switch (platform::WaitForConsoleInput(bytes, sizeof bytes, count, inputOpen)) {
            case platform::ConsoleInput::Bytes:
                if (numbers.Feed(bytes, count)) {
                    return;
                }
                break;
            case platform::ConsoleInput::EndOfInput:
                if (numbers.Finish()) {
                    return;
                }
                inputOpen = false;
                break;
            case platform::ConsoleInput::StopSignal:
                return;
        }
    }
}

}  // namespace core
