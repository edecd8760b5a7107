/*
 * Gives the local time of day on the 24-hour clock, as "09:05", or "--:--" when conversion fails.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

std::string LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return "--:--";
    }
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace platform
