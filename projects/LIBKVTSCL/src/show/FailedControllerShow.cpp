// The controllers the engine cannot manage: a failed array controller as its heading (marketing
// name, " in Slot " and the slot unless "UNKNOWN", the failure reason in parentheses by its
// status; a lockup with a nonzero code adds " code: XXXXh"), in full also its driver name and
// version and its PCI address; an unmanaged host bus adapter as its name line (an NVMe adapter
// always as "Standard NVM Express Controller") and, in the SSD information mode, its SSD summary.
// Also the PCI address line these and the controller's full listing share.
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

namespace {

struct FailureReason {
    const char* status;
    const char* key;
};

// By the text of ATTR_NAME_STATUS; a status matches one row at most.
constexpr FailureReason kFailureReasons[] = {
    {"ATTR_VALUE_STATUS_LOCKED_UP", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_LOCKUP_ERROR},
    {"ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT",
     KVTSCL_PRIVATE::STR_CLI_CONTROLLER_DRIVER_CONFLICT},
    {"ATTR_VALUE_STATUS_MISSING_NODE", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_MISSING_SG_MODULE},
    {"ATTR_VALUE_STATUS_COMMUNICATION_FAILED", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_NOT_RESPONDING},
    {"ATTR_VALUE_STATUS_OFFLINE", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_OFFLINE},
    {"ATTR_VALUE_STATUS_POWEROFF", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_POWERED_OFF},
    {"ATTR_VALUE_STATUS_UNKNOWN", KVTSCL_PRIVATE::STR_CLI_CONTROLLER_UNKNOWN_STATUS},
};

// " (reason)" for the device's status, with a lockup's nonzero code; empty for another status.
std::string FailureReasonText(const Core::DevicePtr& device) {
    const std::string status = device->GetAttributeString("ATTR_NAME_STATUS");
    for (const FailureReason& reason : kFailureReasons) {
        if (status != reason.status) continue;
        std::string text = " (" + KVTSCL_PRIVATE::LookupText(reason.key);
        if (status == "ATTR_VALUE_STATUS_LOCKED_UP" &&
            device->HasAttribute("ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE")) {
            unsigned short code = 0;
            Common::ParseUInt16(
                code, device->GetAttributeString("ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE"));
            if (code != 0) text += " code: " + Common::WordToHex(code) + "h";
        }
        return text + ")";
    }
    return std::string();
}

}  // namespace

namespace KVTSCL_PRIVATE {

std::string KeyLabel(const std::string& key) {
    return LookupText(key) + ": ";
}

std::string PciAddressLine(const Common::shared_ptr<Core::Device>& device) {
    if (!device || !device->HasAttribute("ATTR_NAME_PCI_BUS") ||
        !device->HasAttribute("ATTR_NAME_PCI_DEVICE") ||
        !device->HasAttribute("ATTR_NAME_PCI_FUNCTION"))
        return std::string();
    const unsigned char bus =
        Common::ParseUInt8Value(device->GetAttributeString("ATTR_NAME_PCI_BUS"));
    const unsigned char slot =
        Common::ParseUInt8Value(device->GetAttributeString("ATTR_NAME_PCI_DEVICE"));
    const unsigned char function =
        Common::ParseUInt8Value(device->GetAttributeString("ATTR_NAME_PCI_FUNCTION"));
    const std::string address = Common::ByteToHex(bus) + ":" + Common::ByteToHex(slot) + "." +
                                Common::ToLower(Common::ByteToHex(function & 0x0F).substr(1));
    if (!device->HasAttribute("ATTR_NAME_PCI_DOMAIN"))
        return "   " + KeyLabel("STR_PCI_ADDRESS") + address;
    const unsigned short domain =
        Common::ParseUInt16Value(device->GetAttributeString("ATTR_NAME_PCI_DOMAIN"));
    return "   " + KeyLabel("STR_PCI_ADDRESS_WITH_DOMAIN") +
           Common::ToLower(Common::WordToHex(domain)) + ":" + address;
}

}  // namespace KVTSCL_PRIVATE

void CShowOp::ShowFailedController(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    // Without a marketing name there is no heading, not even the reason.
    if (device->HasAttribute("ATTR_NAME_MARKETING_NAME")) {
        std::string heading = device->GetAttributeString("ATTR_NAME_MARKETING_NAME");
        if (device->HasAttribute("ATTR_NAME_SLOT")) {
            const std::string slot = device->GetAttributeString("ATTR_NAME_SLOT");
            if (slot != "UNKNOWN") heading += " in Slot " + slot;
        }
        heading += FailureReasonText(device);
        if (!heading.empty()) showPrinter.PrintLine(heading);
    }
    if (!detail) return;
    PrintAttributeLine(device, "ATTR_NAME_DRIVER_NAME",
                       KVTSCL_PRIVATE::KeyLabel("ATTR_NAME_DRIVER_NAME"), "\n", 1, 0);
    PrintAttributeLine(device, "ATTR_NAME_DRIVER_VERSION",
                       KVTSCL_PRIVATE::KeyLabel("ATTR_NAME_DRIVER_VERSION"), "\n", 1, 0);
    const std::string pci = KVTSCL_PRIVATE::PciAddressLine(device);
    if (!pci.empty()) showPrinter.PrintLine(pci);
}

void CShowOp::ShowUnmanagedHBA(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    if (!ssdSummary) {
        std::string name = device->GetAttributeString("ATTR_NAME_MARKETING_NAME");
        if (device->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_NVME"))
            name = "Standard NVM Express Controller";
        showPrinter.PrintIndentedLines(name, "Unmanaged Host Bus Adapter: ", "\n");
    }
    if (ssdInfo) ShowSSDWearoutSummary(device, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
}
