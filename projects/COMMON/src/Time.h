// Common::time: a moment as the C library's time_t with its local broken-down form, printed as
// "YYYY:MM:DD:HH:MM:SS" (month 1-12), e.g. 2026:05:26:14:03:09. The event stamps of the tree-change
// events use it.
//
// Thread-safety: a value; localtime_r keeps conversions on several threads apart.
#pragma once

#include <ctime>
#include <string>

#include "COMMON/inc/Convertible.h"

namespace Common {

class time : public Convertible {
public:
    // The current time.
    time();
    // when, broken down as local time.
    explicit time(std::time_t when);

    std::time_t GetTime() const { return time_; }
    // The local broken-down form (tm_year from 1900, tm_mon from 0, as the C library keeps them).
    const std::tm& GetLocal() const { return local_; }
    // "%04d:%02d:%02d:%02d:%02d:%02d" of year, month, day, hour, minute, second.
    std::string ToString() const override;

private:
    std::time_t time_;
    std::tm local_;
};

}  // namespace Common
