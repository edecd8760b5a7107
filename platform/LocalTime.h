#pragma once

#include <string>

namespace platform {

// The local time of day as "HH:MM", for the chat log's lines. Another
// system gives this one call a body of its own.
std::string LocalTimeOfDay();

}  // namespace platform
