// NVMeSlotDiscovery: the NVMe devices the operating system knows, present or not, with their PCI
// location, the driver that serves them and their slot (UI) number, collected once when the object
// is built (Platform::ConfigManager::AllNodes; no controller is asked).
//
// A node counts when its UI number, location text and service name can all be read (else it is
// skipped) and its service is exactly "stornvme" (driver kind 1, the system's NVMe driver) or
// "talvex_vp" (kind 2, the port service of the Talvex NVMe RAID driver); letter case counts. Its
// location reads "PCI bus %d, device %d, function %d", or "PCI segment %d bus %d, device %d,
// function %d" when the text names a segment; a segment text of which only three numbers can be
// read gives an all-zero location. A location that gives any other count of numbers ends the
// search, keeping the devices found before it. Failures are silent: the list is shorter.
//
// Thread-safety: built and read by one thread (a discovery pass); the platform query is safe.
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
