// Waiting for an enclosure processor after it activated new firmware: it restarts, drops off its
// controller and comes back, perhaps at another address.
//
// WaitForDeviceAfterReset: 15 s, then up to 25 tests 15 s apart (the last 390 s after the start);
// it stops at the first test that answers true, else writes "WARNING: Device did not answer ping
// after 375 seconds!" (category 2). It changes no result.
//
// DeviceWaiter records a SEP's identity before the flash from the controller's identify data (15h:
// SAS address, connector and box, and with multi-path support the active path's connector and
// box) and Ping looks for it afterwards among the SEPs the controller reports: the same SAS
// address, or the same connector and box (the active path's when recorded). Behind a host bus
// adapter nothing is recorded and Ping answers false. An address of sixteen zeros (a failed
// identify read) matches nothing, and a path number of 8 or more (the identify data keep eight
// paths) names no active path.
//
// Thread-safety: the thread that performs the flash, under its device lock; the pauses go to the
// platform clock.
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
