/*
 * Turns option text into checked integers. Both parsers go through NumberAt, which converts one
 * number and reports where it ended; each parser then decides which character may follow.
 */
#include "bench/load/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace load {

namespace {

// One number from `at` on: its end in `next`.
bool NumberAt(const char* at, long min, long max, long& value, const char*& next) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an error left from an earlier call
    // would reject a good number.
    errno = 0;
    value = std::strtol(at, &end, 10);
    next = end;
    return end != at && errno == 0 && value >= min && value <= max;
}

}  // namespace

bool ParseNumber(const char* text, long min, long max, int& out) {
    long value = 0;
    const char* next = nullptr;
    if (!NumberAt(text, min, max, value, next) || *next != '\0') {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// "0,1" gives 0 and 1; "0," fails, because no digits follow the comma. After a failure, out keeps
// the numbers read before it.
bool ParseNumberList(const char* text, long min, long max, std::vector<int>& out) {
    out.clear();
    for (const char* at = text;;) {
        long value = 0;
        const char* next = nullptr;
        if (!NumberAt(at, min, max, value, next)) {
            return false;
        }
        out.push_back(static_cast<int>(value));
        if (*next == '\0') {
            return true;
        }
        if (*next != ',') {
            return false;
        }
        at = next + 1;
    }
}

void RefuseValue(const char* program, const char* option, const char* text, const char* wanted) {
    std::fprintf(stderr, "%s: --%s wants %s, not \"%s\"\n", program, option, wanted, text);
    std::exit(2);
}

}  // namespace load
