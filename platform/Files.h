#pragma once

#include <string>

namespace platform {

// True when this process can create a file in the folder now (it makes one
// and removes it at once).
bool CanWriteInFolder(const std::string& folder);

}  // namespace platform
