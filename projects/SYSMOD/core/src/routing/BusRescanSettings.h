// The two process-wide switches for asking the system to rescan a controller's bus: AllowBusScans
// (after configuration changes, and the first condition of every rescan) and AllowDiscoveryBusScans
// (rescans of discovery and reading), both on at start. The setting texts
// ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, _DISCOVERY_DISABLED and _ALL_DISABLED set them (on, on),
// (on, off) and (off, off). OPERATION_WRITE_BUS_RESCAN_TYPE applies its parameter through Apply and
// answers from here.
// Thread-safety: both flags live in one atomic word, so a reader never sees half a setting.
#pragma once

#include <string>

namespace Operations {

class BusRescanSettings {
public:
    // The setting texts (each is the text of its own name).
    static constexpr char kAllEnabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED";
    static constexpr char kDiscoveryDisabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED";
    static constexpr char kAllDisabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED";

    // Rescans after configuration changes are allowed.
    static bool AllowBusScans();
    // Rescans during discovery and reading are allowed.
    static bool AllowDiscoveryBusScans();
    // Sets both flags from a setting text (exact, case-sensitive). Any other text keeps the flags
    // and answers false. Either way writes "Rescan flags updated. AllowBusScans: <Enabled|
    // Disabled>, AllowDiscoveryBusScans: <..>" (debug category 1) with the flags afterwards.
    static bool Apply(const std::string& value);
    // The setting text that the current flags match.
    static const char* Current();
    // Both flags on (process start; tests).
    static void Reset();
};

}  // namespace Operations
