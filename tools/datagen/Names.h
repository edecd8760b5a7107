#pragma once

#include <string>
#include <vector>

namespace datagen {

// Made-up fantasy names for the other characters, most in Latin letters and
// some in katakana (code page 932 bytes), all different, in a fixed
// shuffled order.
std::vector<std::string> MakeNames();
// The name file: the names separated by spaces, a few to a line.
std::string NameFileText(const std::vector<std::string>& names);

}  // namespace datagen
