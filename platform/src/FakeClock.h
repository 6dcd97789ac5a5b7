// FakeClock: a Clock for tests. Sleeping returns at once, records the requested milliseconds and
// advances both times by them; wall time starts at a fixed instant (settable).
//
// Thread-safety: all members may be called from several threads.
#pragma once

#include <mutex>
#include <vector>

#include "platform/src/Clock.h"

namespace Platform {

class FakeClock final : public Clock {
public:
    // Wall time starts at 2026-01-02 03:04:05 UTC.
    FakeClock();

    void SleepMilliseconds(std::uint32_t milliseconds) override;
    std::chrono::system_clock::time_point Now() override;
    std::chrono::steady_clock::time_point SteadyNow() override;

    // Every sleep requested so far, in milliseconds, in order.
    std::vector<std::uint32_t> Sleeps() const;
    // Forgets the recorded sleeps.
    void ClearSleeps();
    // Moves both times forward without recording a sleep.
    void Advance(std::chrono::milliseconds by);
    // Sets the wall time.
    void SetNow(std::chrono::system_clock::time_point now);

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> sleeps_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point steady_;
};

}  // namespace Platform
