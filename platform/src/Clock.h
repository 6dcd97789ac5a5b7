// Clock: sleeping and reading the time, behind an interface so tests replace the real clock with
// one that records sleeps and returns at once (FakeClock.h).
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Blocks the calling thread for `milliseconds`.
    virtual void SleepMilliseconds(std::uint32_t milliseconds) = 0;

    // Wall-clock time (for stamps).
    virtual std::chrono::system_clock::time_point Now() = 0;

    // Monotonic time (for durations).
    virtual std::chrono::steady_clock::time_point SteadyNow() = 0;

    // Now() broken down as local time (localtime_r).
    std::tm LocalTime();
};

}  // namespace Platform
