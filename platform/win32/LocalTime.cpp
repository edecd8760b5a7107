/*
 * Formats the machine's local time as zero-padded 24-hour text: nine hours and seven minutes give
 * "09:07".
 */
#include "platform/LocalTime.h"

#include <windows.h>

#include <cstdio>

namespace platform {

std::string LocalTimeOfDay() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(local.wHour) % 100,
                  static_cast<unsigned>(local.wMinute) % 100);
    return text;
}

}  // namespace platform
