/*
 * Answers yes/no questions about a controller's mode, boot placement and cache volumes by reading
 * attributes of devices in the tree, and turns free and used space into text. The questions about
 * ports and logical drives go through DevicesOfTypeBelow, which collects devices by type below a
 * starting point. Two functions also act through the facade: the boot connector check can print an
 * error, and TryDeleteArray runs an operation and hands its outcome to PrintOperationReturn. A
 * null device is answered with a fallback rather than dereferenced.
 */
#include "LIBKVTSCL/src/perform/ArrayState.h"

#include <cstdint>
#include <cstdlib>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

// A missing device and a missing attribute give the same unknown text; an attribute that is
// present is only trimmed, not checked to be a number.
std::string TrimmedOrUnknown(const Common::shared_ptr<Core::Device>& device, const char* name) {
    if (!device || !device->HasAttribute(name)) return LookupText(STR_CLI_UNKNOWN_VALUE);
    return Common::Trim(device->GetAttributeString(name));
}

}  // namespace

Core::DeviceList DevicesOfTypeBelow(const Common::shared_ptr<Core::Device>& under,
                                    const char* type) {
    Core::DeviceList found;
    // The empty list lets callers loop over the result without testing the start device
    // themselves.
    if (!under) return found;
    Core::DeviceFinder finder(under);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

// The question is asked of the owning controller, so a drive or an array may be passed as well.
// Without such a controller the answer is false.
bool IsInHBAMode(const Common::shared_ptr<Core::Device>& device) {
    const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(device);
    if (!controller) return false;
    if (controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                    "ATTR_VALUE_CONTROLLER_MODE_HBA") ||
        controller->AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                    "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"))
        return true;
    // The ports are searched only when the controller's own attributes did not settle the
    // question; one matching port is enough.
    for (const Common::shared_ptr<Core::Device>& port :
         DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_PORT"))
        if (port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA") ||
            port->AttributeEquals("ATTR_NAME_PENDING_PORT_MODE",
                                  "ATTR_VALUE_PENDING_PORT_MODE_HBA"))
            return true;
    return false;
}

bool CheckBootConnectorDrives(const CMFacade& facade, const Common::shared_ptr<Core::Device>& array,
                              const Core::DeviceList& drives, bool& error) {
    // A null array counts as not being on the boot connector.
    const bool arrayOnBoot = array && array->IsAttributeTrue("ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR");
    // Starting from true makes an empty drive list count as all on boot: no error is printed, and
    // the result is then true only for an array on the boot connector.
    bool allOnBoot = true;
    bool anyOnBoot = false;
    for (const Common::shared_ptr<Core::Device>& drive : drives) {
        const bool onBoot = drive->IsAttributeTrue("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR");
        allOnBoot = allOnBoot && onBoot;
        anyOnBoot = anyOnBoot || onBoot;
    }
    if (anyOnBoot && !allOnBoot) {
        facade.printer.PrintError(LookupText(STR_CLI_MIXED_PORT_TYPES), std::string(), 1);
        // The flag is only ever raised here, never cleared, so the caller must set it to false
        // first.
        error = true;
    }
    return arrayOnBoot == allOnBoot;
}

bool HasCacheLogicalDrive(const Common::shared_ptr<Core::Device>& device) {
    for (const Common::shared_ptr<Core::Device>& drive :
         DevicesOfTypeBelow(device, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"))
        if (drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                   "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"))
            return true;
    return false;
}

void TryDeleteArray(const CMFacade& facade, const Common::shared_ptr<Core::Device>& array) {
    if (!array || !array->HasOperation("OPERATION_WRITE_DELETE_ARRAY")) return;
    const Common::shared_ptr<Core::DeviceOperation> remove =
        array->GetOperation("OPERATION_WRITE_DELETE_ARRAY");
    if (remove) facade.PrintOperationReturn(PerformChosenOperation(array, remove));
}

std::string GetPercentFree(const Common::shared_ptr<Core::Device>& device) {
    return TrimmedOrUnknown(device, "ATTR_NAME_PERCENT_FREE");
}

std::string GetPercentUsed(const Common::shared_ptr<Core::Device>& device) {
    return TrimmedOrUnknown(device, "ATTR_NAME_PERCENT_USED");
}

std::string GetFreeSpaceMB(const Common::shared_ptr<Core::Device>& device) {
    if (!device || !device->HasAttribute("ATTR_NAME_FREE_KB")) return "0";
    const double kilobytes =
        std::strtod(device->GetAttributeString("ATTR_NAME_FREE_KB").c_str(), nullptr);
    // Written as a negation so that NaN is caught along with zero and negatives; converting those
    // to an unsigned integer would not be defined.
    if (!(kilobytes > 0)) return "0";
    // The cast drops the fraction: 1536 KiB gives "1" and 1023 KiB gives "0".
    return Common::UInt64ToString(static_cast<std::uint64_t>(kilobytes / 1024));
}

std::string GetUsedSpace(const Common::shared_ptr<Core::Device>& device) {
    if (!device || !device->HasAttribute("ATTR_NAME_USED_KB"))
        return LookupText(STR_CLI_UNKNOWN_VALUE);
    return FormatAttributeValue("ATTR_NAME_USED_KB",
                                device->GetAttributeString("ATTR_NAME_USED_KB"), std::string());
}

}  // namespace KVTSCL_PRIVATE
