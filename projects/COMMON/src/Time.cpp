/*
 * Breaks a time_t down to local time once, at construction, and prints from that stored form.
 */
#include "COMMON/src/Time.h"

#include <cstdio>

namespace Common {

time::time() : time(std::time(nullptr)) {}

time::time(std::time_t when) : time_(when), local_() {
    // After a failed conversion every field is zero, and ToString gives 1900:01:00:00:00:00.
    if (localtime_r(&time_, &local_) == nullptr) local_ = std::tm();
}

std::string time::ToString() const {
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", local_.tm_year + 1900,
                  local_.tm_mon + 1, local_.tm_mday, local_.tm_hour, local_.tm_min, local_.tm_sec);
    return text;
}

}  // namespace Common
