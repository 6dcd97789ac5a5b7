// Devices behind a controller, with an address text each: the physical devices (drives, tape
// drives, expanders, SEPs, external array controllers) and a RAID controller's logical devices from
// its LUN reports, and a CSMI HBA's devices from its phys and an SMP walk of its expanders; and
// addresses for a drive known by index or a logical drive by number.
// Report entries are read only as far as the reply holds them; the CSMI walk handles each SAS
// address once (wide ports, expander loops) and stops at a bounded cascade depth.
// Thread-safety: no state between calls; the caller serialises per controller.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"

namespace Core::SysMod {

// One SAS address found behind a CSMI adapter.
struct CSMIPhysicalDeviceInfo {
    std::uint8_t kind = 0;           // 10h end device, 1Dh SES device, 20h/30h expander
    std::uint8_t phyIdentifier = 0;  // adapter phy through which it is reached
    std::uint8_t sasAddress[8] = {};
    std::uint8_t parentPhyIdentifier = 0;
    std::uint8_t parentSasAddress[8] = {};
};

}  // namespace Core::SysMod

namespace Interface::SysMod::Discovery {

// Kind code -> addresses, and logical-drive number -> address.
using PhysicalDeviceResult = Common::map<std::uint16_t, Common::list<std::string>>;
using LocalLogicalDeviceMap = Common::map<std::uint16_t, std::string>;

// Physical devices of a controller ("ARRAY_CONTROLLER": its report) or CSMI adapter (its phys).
// answered (when given) tells a device that reported none from one whose query failed.
unsigned DiscoverUnmaskedPhysicalDevices(const std::string& controller,
                                         PhysicalDeviceResult& result, bool* answered = nullptr);
unsigned DiscoverCISSPhysicalDevices(const std::string& controller, PhysicalDeviceResult& result,
                                     bool* answered = nullptr);
unsigned DiscoverCSMIPhysicalDevices(const std::string& adapter, PhysicalDeviceResult& result,
                                     bool* answered = nullptr);
// Logical devices: external ones to the list, local ones by number. Answers the report's entries.
unsigned DiscoverLogicalDevices(const std::string& controller, Common::list<std::string>& external,
                                LocalLogicalDeviceMap& local);
// A "BMIC:<n>" address for a logical drive missing from `local`; true when one was added.
bool LogicalDeviceAddressForNumber(const std::string& controller, std::uint16_t number,
                                   LocalLogicalDeviceMap& local);
// A "CISS:" address (protocol 9) for a drive known by its index; true when one was appended.
bool PhysicalDeviceAddressForIndex(const std::string& controller, std::uint16_t index,
                                   Common::list<std::string>& list);

// Field 1 of the controller model whose external logical devices report their volume
// identifier with reversed 4-byte groups (setting of the implementation).
extern const char kReversedVolumeIdSubsystem[];
// Most expanders deep a CSMI walk follows.
inline constexpr int kMaxExpanderDepth = 16;

}  // namespace Interface::SysMod::Discovery
