// Waiting for an enclosure processor after it activated new firmware: it restarts, drops off its
// controller and may come back at another address. WaitForDeviceAfterReset waits 15 s, then up to
// 25 tests 15 s apart, stopping at the first true, else logs a warning; it changes no result.
// DeviceWaiter records a SEP's identity from the controller's identify data (15h: SAS address,
// connector and box, the active path's with multi-path) and Ping looks for the same SAS address or
// connector and box among the SEPs reported. Behind an HBA nothing is recorded and Ping answers
// false; an all-zero address matches nothing, a path number of 8 or more names no active path.
// Thread-safety: the flashing thread, under its device lock; pauses go to the platform clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "FLASHMOD/operations/src/sep/SEPIdentity.h"

namespace Core {
class Device;
}

namespace Operations {

inline constexpr std::uint32_t kDeviceWaitPauseMs = 15000;
inline constexpr int kDeviceWaitSeconds = 375;

void WaitForDeviceAfterReset(const std::function<bool()>& answered);

class DeviceWaiter {
public:
    explicit DeviceWaiter(Common::shared_ptr<Core::Device> sep);
    ~DeviceWaiter();
    DeviceWaiter(const DeviceWaiter&) = delete;
    DeviceWaiter& operator=(const DeviceWaiter&) = delete;

    // Whether a SEP with the recorded identity is behind the controller now.
    bool Ping();

    const SEPRecordedIdentity& GetIdentity() const { return identity_; }

private:
    Common::shared_ptr<Core::Device> device_;
    SEPRecordedIdentity identity_;
    bool behindArrayController_ = false;
};

}  // namespace Operations
