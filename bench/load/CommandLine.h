#pragma once

#include <vector>

namespace load {

// Checked reading of option values for the bench's programs: the whole text
// must be the number, or the list, and within its range.

// A whole number from min to max.
bool ParseNumber(const char* text, long min, long max, int& out);
// Numbers from min to max separated by commas ("0,1", "50,150,300"); false
// when empty or anything but numbers and commas.
bool ParseNumberList(const char* text, long min, long max, std::vector<int>& out);

// Says on standard error which option's value is wrong and what it wants,
// then ends the program with status 2, as for any bad option.
[[noreturn]] void RefuseValue(const char* program, const char* option, const char* text,
                              const char* wanted);

}  // namespace load
