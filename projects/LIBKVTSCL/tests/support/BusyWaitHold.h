// kvt_test::BusyWaitHold: holds a request that waits on a busy device for as long as a test needs,
// to show what other requests do meanwhile.
//
// It stands between the library and the platform's device I/O and clock: a thread whose I/O
// control the device answered busy (ERROR_BUSY) is marked, and while the hold is closed every
// sleep of a marked thread blocks (the busy retries' pauses) until Release. Other sleeps, and all
// of them once released, return at once, advancing the fake clock as Platform::FakeClock does.
//
//   BusyWaitHold hold(machine.Services().deviceIo);
//   services.deviceIo = &hold;  services.clock = &hold;
//   ... start the write that meets the busy device ...
//   ASSERT_TRUE(hold.WaitUntilHolding());
//   ... requests that must not wait on it ...
//   hold.Release();
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/src/DeviceIo.h"
#include "platform/src/FakeClock.h"
#include "platform/src/WinErrors.h"
#include "sim/tests/ForwardingDeviceIo.h"

namespace kvt_test {

class BusyWaitHold final : public simtest::ForwardingDeviceIo, public Platform::Clock {
public:
    explicit BusyWaitHold(Platform::DeviceIo* io) : ForwardingDeviceIo(io) {}

    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        const bool answered =
            ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
        if (!answered && error == Platform::kErrorBusy) t_metBusyDevice = true;
        return answered;
    }

    void SleepMilliseconds(std::uint32_t milliseconds) override {
        if (t_metBusyDevice) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++holding_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            --holding_;
        }
        clock_.SleepMilliseconds(milliseconds);
    }
    std::chrono::system_clock::time_point Now() override { return clock_.Now(); }
    std::chrono::steady_clock::time_point SteadyNow() override { return clock_.SteadyNow(); }

    // Waits until a thread that met the busy device sleeps in the hold; false after `limit`.
    bool WaitUntilHolding(std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return holding_ > 0; });
    }
    // Lets every held sleep, and every later one, return.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static inline thread_local bool t_metBusyDevice = false;

    Platform::FakeClock clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;
    bool released_ = false;
};

}  // namespace kvt_test
