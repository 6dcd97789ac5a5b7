// NVMeSlotDiscovery: the NVMe devices the system knows, present or not, with PCI location, serving
// driver and slot (UI) number, collected once when built (ConfigManager::AllNodes; no controller
// asked). A node counts when its UI number, location and service can be read and its service is
// exactly "stornvme" (kind 1) or "talvex_vp" (kind 2). Its location reads "PCI bus %d, device %d,
// function %d" or the segment form; a segment text of only three numbers gives an all-zero
// location, another count ends the search, keeping those found. Failures are silent: the list is
// shorter.
// Built and read by one thread; the platform query is safe.
#pragma once

#include <cstdint>

#include "COMMON/inc/Containers.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class NVMeSlotDiscovery : public Core::AttributePublisher, public Core::DevicePublisher {
public:
    static constexpr std::int32_t kDriverNative = 1;  // "stornvme"
    static constexpr std::int32_t kDriverTalvex = 2;  // "talvex_vp"

    // One NVMe device.
    struct _DeviceList {
        std::int32_t busNumber = 0;
        std::int32_t deviceNumber = 0;
        std::int32_t functionNumber = 0;
        std::int32_t segmentNumber = 0;  // 0 when the location names none
        std::int32_t driverKind = 0;     // kDriverNative or kDriverTalvex
        std::int16_t slotNumber = 0;     // the UI number
    };

    // Runs the search.
    NVMeSlotDiscovery();
    ~NVMeSlotDiscovery() override;

    // A copy of the devices found, in the system's order.
    Common::vector<_DeviceList> GetDevices() const { return devices_; }

private:
    Common::vector<_DeviceList> devices_;
};
