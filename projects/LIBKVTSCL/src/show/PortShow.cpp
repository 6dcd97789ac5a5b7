// CShowOp::ShowPort: a controller port under its controller heading (behind an empty line in a
// configuration listing), as "   Port Name: 1I (RAID)" or, with detail, the listing of its
// identity, mode and pending mode, SAS address, location, boot role, rate limits, PHY count,
// backplane discovery protocol with its target counts and managed cable state. The lines that
// depend on a controller feature need the port's owning controller to report it.
//
// A pending mode or next-reboot protocol shows only where its text differs from the current one
// (keys of the two families share their texts); the pending target count only where the next
// protocol is direct attach and the count changes.
#include <cstddef>
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// The catalogue text of the port's raw value of name (the empty value when absent).
std::string PortValueText(const Core::DevicePtr& port, const char* name) {
    return KVTSCL_PRIVATE::LookupText(port->GetAttributeString(name));
}

// The number of a target-count value: what follows its 32-character family prefix (the current
// and the pending family's are both that long); empty when the value is absent or no longer.
std::string TargetCount(const Core::DevicePtr& port, const char* name) {
    constexpr std::size_t kFamilyPrefix = 32;
    const std::string value = port->GetAttributeString(name);
    return value.size() > kFamilyPrefix ? value.substr(kFamilyPrefix) : std::string();
}

}  // namespace

void CShowOp::ShowPort(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    if (configListing) showPrinter.PrintLine(std::string());
    if (detail) {
        ShowPortDetail(device);
        return;
    }
    PrintAttributeLine(device, "ATTR_NAME_PORT_NAME",
                       KVTSCL_PRIVATE::CatalogueLabel("ATTR_NAME_PORT_NAME"), "", 1, 0);
    if (device->HasAttribute("ATTR_NAME_PORT_MODE"))
        PrintAttributeLine(device, "ATTR_NAME_PORT_MODE", " (", ")\n", 0, 0);
    else
        showPrinter.PrintLine(std::string());
}

void CShowOp::ShowPortDetail(const Common::shared_ptr<Core::Device>& port) const {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(port);
    const auto controllerHas = [&](const char* name) {
        return controller && controller->IsAttributeTrue(name);
    };
    const auto line = [&](const char* name, std::uint32_t levels = 3) {
        PrintAttributeLine(port, name, KVTSCL_PRIVATE::CatalogueLabel(name), "\n", levels, 0);
    };
    const auto has = [&](const char* name) { return port->HasAttribute(name); };

    line("ATTR_NAME_PORT_NAME", 1);
    line("ATTR_NAME_PORT_ID");
    line("ATTR_NAME_PORT_MODE");
    line("ATTR_NAME_PORT_CONNECTION_NUMBER");
    line("ATTR_NAME_SAS_ADDRESS");
    line("ATTR_NAME_PORT_LOCATION");
    if (controllerHas("ATTR_NAME_BOOT_CONNECTOR_SUPPORTED"))
        line("ATTR_NAME_PORT_IS_BOOT_CONNECTOR");
    if (has("ATTR_NAME_PORT_MODE") && has("ATTR_NAME_PENDING_PORT_MODE") &&
        PortValueText(port, "ATTR_NAME_PENDING_PORT_MODE") !=
            PortValueText(port, "ATTR_NAME_PORT_MODE"))
        line("ATTR_NAME_PENDING_PORT_MODE");
    if (controllerHas("ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED"))
        line("ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT");
    if (controllerHas("ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED")) {
        line("ATTR_NAME_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT");
        line("ATTR_NAME_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT");
    }
    line("ATTR_NAME_PORT_PHY_COUNT");

    const bool protocolConfig =
        controllerHas("ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG");
    const std::string current = PortValueText(port, "ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL");
    if (protocolConfig && has("ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL")) {
        line("ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL");
        if (current == KVTSCL_PRIVATE::LookupText(
                           "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH"))
            line("ATTR_NAME_CURRENT_TARGET_COUNT");
    }
    if (protocolConfig && has("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL") &&
        has("ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL") &&
        PortValueText(port, "ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL") != current)
        line("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL");
    if (protocolConfig &&
        port->AttributeEquals("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL",
                              "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH") &&
        TargetCount(port, "ATTR_NAME_CURRENT_TARGET_COUNT") !=
            TargetCount(port, "ATTR_NAME_PENDING_TARGET_COUNT"))
        line("ATTR_NAME_PENDING_TARGET_COUNT");

    for (const char* name :
         {"ATTR_NAME_MANAGED_CABLE_CONNECTED", "ATTR_NAME_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED",
          "ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS",
          "ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR", "ATTR_NAME_MANAGED_CABLE_FW_DISABLED",
          "ATTR_NAME_MANAGED_CABLE_LENGTH", "ATTR_NAME_MANAGED_CABLE_SERIALNO",
          "ATTR_NAME_MANAGED_CABLE_PARTNO"})
        line(name);
}
