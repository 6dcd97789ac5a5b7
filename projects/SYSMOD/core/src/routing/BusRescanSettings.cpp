#include "SYSMOD/core/src/routing/BusRescanSettings.h"

#include <atomic>
#include <cstdint>

#include "COMMON/src/DebugLog.h"

namespace Operations {

namespace {

constexpr std::uint8_t kBusScans = 0x01;
constexpr std::uint8_t kDiscoveryBusScans = 0x02;

std::atomic<std::uint8_t>& Flags() {
    static std::atomic<std::uint8_t> flags{kBusScans | kDiscoveryBusScans};
    return flags;
}

const char* Word(bool on) {
    return on ? "Enabled" : "Disabled";
}

}  // namespace

bool BusRescanSettings::AllowBusScans() {
    return (Flags().load() & kBusScans) != 0;
}

bool BusRescanSettings::AllowDiscoveryBusScans() {
    return (Flags().load() & kDiscoveryBusScans) != 0;
}

bool BusRescanSettings::Apply(const std::string& value) {
    bool known = true;
    if (value == kAllEnabled) {
        Flags().store(kBusScans | kDiscoveryBusScans);
    } else if (value == kAllDisabled) {
        Flags().store(0);
    } else if (value == kDiscoveryDisabled) {
        Flags().store(kBusScans);
    } else {
        known = false;
    }
    const std::uint8_t now = Flags().load();
    Common::DebugLog::Printf(Common::DebugLog::CategoryGeneral,
                             "Rescan flags updated. AllowBusScans: %s, AllowDiscoveryBusScans: %s",
                             Word((now & kBusScans) != 0), Word((now & kDiscoveryBusScans) != 0));
    return known;
}

const char* BusRescanSettings::Current() {
    switch (Flags().load()) {
        case 0:
            return kAllDisabled;
        case kBusScans:
            return kDiscoveryDisabled;
        default:
            return kAllEnabled;
    }
}

void BusRescanSettings::Reset() {
    Flags().store(kBusScans | kDiscoveryBusScans);
}

}  // namespace Operations
