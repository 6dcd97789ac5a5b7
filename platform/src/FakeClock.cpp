/*
 * Keeps a wall time and a steady time that move only when a caller sleeps, advances or sets them.
 * One mutex guards both times and the list of sleeps, so a sleep's record and its two time steps
 * appear together.
 */
#include "platform/src/FakeClock.h"

namespace Platform {

FakeClock::FakeClock()
    : wall_(std::chrono::system_clock::from_time_t(1767323045)),  // 2026-01-02 03:04:05 UTC
      steady_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)) {}

void FakeClock::SleepMilliseconds(std::uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request for 0 ms is recorded too, though it moves neither time.
    sleeps_.push_back(milliseconds);
    wall_ += std::chrono::milliseconds(milliseconds);
    steady_ += std::chrono::milliseconds(milliseconds);
}

std::chrono::system_clock::time_point FakeClock::Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point FakeClock::SteadyNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steady_;
}

std::vector<std::uint32_t> FakeClock::Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

void FakeClock::ClearSleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.clear();
}

void FakeClock::Advance(std::chrono::milliseconds by) {
    std::lock_guard<std::mutex> lock(mutex_);
    wall_ += by;
    steady_ += by;
}

// Steady time stays put, so intervals measured with SteadyNow are unaffected by a wall-time jump,
// backward ones included.
void FakeClock::SetNow(std::chrono::system_clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    wall_ = now;
}

}  // namespace Platform
