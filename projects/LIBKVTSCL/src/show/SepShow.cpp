// CShowOp::ShowSEPOrExpander: an enclosure processor or SAS expander under its controller
// heading, as its one-line entry ("   <title>  (WWID: W, Port: P, Box: B, Configurable)") or,
// with detail, its full listing: identity, the SEP's configuration mode (read on the spot), the
// versions of its enclosure's components, the application firmware of its parent's backplane
// microcontroller, its zoning (read on the spot; a successful read reenumerates the owning
// controller first), its I/O-module and backplane records (read on the spot) and, when it
// discovers UBM backplanes, those below it (ShowUBMBackplanes).
//
// Texts come from the device as they are: the printer writes plain text and the console page
// inserts it as text.
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/show/EnclosureListing.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

// The versions of the enclosure's components, in listing order.
constexpr const char* kSepComponentVersions[] = {
    "ATTR_NAME_SEP_VERSION",
    "ATTR_NAME_BPM_VERSION",
    "ATTR_NAME_FCM_VERSION",
    "ATTR_NAME_HMM_VERSION",
    "ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION",
    "ATTR_NAME_KORLIX_VERSION",
    "ATTR_NAME_POWER_SUPPLY_VERSION",
    "ATTR_NAME_DRIVE_BAY_VERSION",
    "ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION",
    "ATTR_NAME_ENCLOSURE_VERSION",
    "ATTR_NAME_FAN_MODULE_1_VERSION",
    "ATTR_NAME_FAN_MODULE_2_VERSION",
    "ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_MIDPLANE_LOGIC_VERSION",
    "ATTR_NAME_LED_CONTROL_PSOC_VERSION",
    "ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_POWER_CONVERTER_BOX_VERSION",
};

// The I/O module's and first backplane's records the SEP information read publishes.
constexpr const char* kSepInformation[] = {
    "ATTR_NAME_IO_MODULE_BOARD_SERIAL_NUMBER", "ATTR_NAME_IO_MODULE_SERIAL_NUMBER",
    "ATTR_NAME_IO_MODULE_PART_NUMBER",         "ATTR_NAME_IO_MODULE_SPARE_PART_NUMBER",
    "ATTR_NAME_IO_MODULE_SYSTEM_SKU",          "ATTR_NAME_BACKPLANE_1_BOARD_SERIAL_NUMBER",
    "ATTR_NAME_BACKPLANE_1_SERIAL_NUMBER",     "ATTR_NAME_BACKPLANE_1_PART_NUMBER",
    "ATTR_NAME_BACKPLANE_1_SPARE_PART_NUMBER", "ATTR_NAME_BACKPLANE_1_SYSTEM_SKU",
};

// A UBM backplane's lines, in order.
constexpr const char* kUbmBackplaneLines[] = {
    "ATTR_NAME_UBM_INSTANCE",      "ATTR_NAME_VERSION_MAJOR",
    "ATTR_NAME_VERSION_MINOR",     "ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS",
    "ATTR_NAME_BOX_NUMBER",        "ATTR_NAME_BAY_COUNT",
    "ATTR_NAME_PCI_VENDOR_ID",     "ATTR_NAME_DEVICE_CODE",
    "ATTR_NAME_PRODUCT_ID",        "ATTR_NAME_PRODUCT_PART_NUMBER",
    "ATTR_NAME_BOARD_PART_NUMBER", "ATTR_NAME_FLASH_STATUS",
};

std::string SepCatalogueLabel(const char* name) {
    return KVTSCL_PRIVATE::LookupText(name) + ": ";
}

// Runs the device's read of that name; true when it is offered and succeeded.
bool RunSepRead(const Core::DevicePtr& device, const char* operationName) {
    if (!device->HasOperation(operationName)) return false;
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    return operation && device->PerformOperation(operation).IsSuccess();
}

// The attribute that names the device's port (or box): the active path's when the device has
// both, else its own; empty when it has neither.
const char* SepLocationAttribute(const Core::DevicePtr& device, const char* own,
                                 const char* active) {
    if (device->HasAttribute(own) && device->HasAttribute(active)) return active;
    if (device->HasAttribute(own)) return own;
    return nullptr;
}

}  // namespace

void CShowOp::ShowSEPOrExpander(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    showPrinter.PrintLine(std::string());
    showPrinter.Print("   " + KVTSCL_PRIVATE::GetDeviceTitle(device, 0) + " ");
    const char* port = SepLocationAttribute(device, "ATTR_NAME_PORT", "ATTR_NAME_ACTIVE_PATH_PORT");
    const char* box = SepLocationAttribute(device, "ATTR_NAME_BOX", "ATTR_NAME_ACTIVE_PATH_BOX");

    if (!detail) {
        showPrinter.Print(" (WWID: ");
        PrintAttributeLine(device, "ATTR_NAME_WWID", std::string(), std::string(), 0, 0);
        if (port) PrintAttributeLine(device, port, ", Port: ", std::string(), 0, 0);
        if (box) PrintAttributeLine(device, box, ", Box: ", std::string(), 0, 0);
        if (device->HasOperation("OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE") ||
            device->HasOperation("OPERATION_WRITE_SET_SEP_ZONING"))
            showPrinter.Print(", Configurable");
        showPrinter.PrintLine(")");
        return;
    }

    showPrinter.PrintLine(std::string());
    const auto line = [this, &device](const char* name, const std::string& label) {
        PrintAttributeLine(device, name, label, "\n", 2, 0);
    };
    line("ATTR_NAME_DEVICE_NUMBER", "Device Number: ");
    line("ATTR_NAME_STATUS", "Status: ");
    line("ATTR_NAME_FIRMWARE_REVISION", "Firmware Version: ");
    line("ATTR_NAME_ASIC_REVISION", "Hardware Revision: ");
    line("ATTR_NAME_WWID", "WWID: ");
    if (port) line(port, "Port: ");
    if (box) line(box, "Box: ");
    line("ATTR_NAME_VENDOR_ID", SepCatalogueLabel("ATTR_NAME_VENDOR_ID"));
    line("ATTR_NAME_PRODUCT_ID", SepCatalogueLabel("ATTR_NAME_PRODUCT_ID"));
    if (RunSepRead(device, "OPERATION_READ_SEP_CONFIGURATION_MODE")) {
        line("ATTR_NAME_CURRENT_CONFIGURATION_MODE",
             SepCatalogueLabel("ATTR_NAME_CURRENT_CONFIGURATION_MODE"));
        line("ATTR_NAME_NVRAM_CONFIGURATION_MODE",
             SepCatalogueLabel("ATTR_NAME_NVRAM_CONFIGURATION_MODE"));
    }
    for (const char* name : kSepComponentVersions) line(name, SepCatalogueLabel(name));
    const Core::DevicePtr parent = device->GetParent();
    if (parent && parent->AttributeEquals("ATTR_NAME_BACKPLANE_PIC_PRESENT",
                                          "ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"))
        PrintAttributeLine(parent, "ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION",
                           SepCatalogueLabel("ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION"),
                           "\n", 2, 0);
    Core::DevicePtr current = device;
    if (RunSepRead(device, "OPERATION_READ_SEP_ZONING")) {
        // The zoning read changes what the controller reports: read it again before going on,
        // and go on with the device as the tree now holds it (a replaced one by its unique id).
        if (const Core::DevicePtr controller = KVTCOMMON::FindOwningController(device)) {
            Core::Device::ReenumeratePredicate policy;
            controller->Reenumerate(policy);
            current = KVTSCL_PRIVATE::CurrentDevice(controller, device);
        }
        line("ATTR_NAME_ENABLE_SEP_ZONING", SepCatalogueLabel("ATTR_NAME_ENABLE_SEP_ZONING"));
    }
    if (!current) return;
    if (RunSepRead(current, "OPERATION_READ_SEP_INFO"))
        for (const char* name : kSepInformation)
            PrintAttributeLine(current, name, SepCatalogueLabel(name), "\n", 2, 0);
    if (current->HasOperation("OPERATION_DISCOVER_UBM_BACKPLANE")) ShowUBMBackplanes(current);
}

void CShowOp::ShowUBMBackplanes(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    // The heading and an empty line, also when none is found.
    showPrinter.PrintLine("      UBM Backplanes:\n");
    Core::DeviceFinder finder(device);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_UBM_BACKPLANE"));
    Core::DeviceList backplanes;
    finder.FindAll(backplanes, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& backplane : backplanes) {
        if (!backplane) continue;
        showPrinter.PrintLine("         Backplane: " +
                              backplane->GetAttributeString("ATTR_NAME_UBM_INSTANCE"));
        for (const char* name : kUbmBackplaneLines)
            PrintAttributeLine(backplane, name, SepCatalogueLabel(name), "\n", 4, 0);
        showPrinter.PrintLine(std::string());
    }
}
