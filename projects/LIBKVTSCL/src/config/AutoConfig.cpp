// autoconfig: the first logical drive of an empty boot controller, in the offline environment
// only (StorageCLI::HandleAutoConfig).
//
// With no target the boot controller is taken. After a reenumeration of the controller the
// checks below refuse a locked, diagnostic, configured, drive-less or over-full, cable-swapped or
// non-boot controller, each with its own error. The drives chosen are those of the smallest
// drive's type less than 10 % larger than it; the RAID level follows from their number (1: 0,
// 2: 1, 3 to 6: 5 with parity RAID, else 0 for an odd and 1 for an even count). The parameters
// the user typed are replaced by drives= and raid=, and the logical drive is created as the
// create command creates it (its questions, messages and outcome included).

#include <cfloat>
#include <string>

#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

// The devices of the type at or below under, in finder order.
Core::DeviceList FindOfType(const Core::DevicePtr& under, const char* type) {
    return KVTSCL_PRIVATE::FindTargetDevices(under, {{"ATTR_NAME_TYPE", type}});
}

double SizeInMiB(const Core::DevicePtr& drive) {
    const std::int64_t blocks =
        KVTSCL_PRIVATE::ParseInteger(drive->GetAttributeString("ATTR_NAME_TOTAL_BLOCKS"));
    return KVTSCL_PRIVATE::ConvertSize(static_cast<std::uint64_t>(blocks < 0 ? 0 : blocks),
                                       KVTSCL_PRIVATE::kSizeMiB);
}

// "port:box:bay" of a drive, each part present only when the drive has it.
std::string DriveLocation(const Core::DevicePtr& drive) {
    std::string text = drive->GetAttributeString("ATTR_NAME_PORT");
    if (drive->HasAttribute("ATTR_NAME_BOX"))
        text += ":" + drive->GetAttributeString("ATTR_NAME_BOX");
    if (drive->HasAttribute("ATTR_NAME_BAY"))
        text += ":" + drive->GetAttributeString("ATTR_NAME_BAY");
    return text;
}

// The first refusal of the controller's state, empty when it may be auto-configured.
const char* AutoConfigRefusal(const Core::DevicePtr& controller, std::size_t drives) {
    if (controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT"))
        return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_ENCRYPTION_LOCKOUT;
    if (controller->IsAttributeTrue("ATTR_NAME_DIAGNOSTIC_MODE_ENABLED"))
        return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_DIAGNOSTICS_MODE;
    if (!FindOfType(controller, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").Empty())
        return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_HAS_LOGICAL_DRIVES;
    if (drives == 0 || drives > 6) return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_DRIVE_COUNT;
    if (controller->IsAttributeTrue("ATTR_NAME_HAS_SWAPPED_CABLE_FLAGS"))
        return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_SWAPPED_CABLE;
    if (!controller->IsAttributeTrue("ATTR_NAME_IS_BOOT_CONTROLLER"))
        return KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_NOT_BOOT_CONTROLLER;
    return "";
}

}  // namespace

namespace KVTSCL_PRIVATE {
namespace {

// The RAID level auto-configuration gives count drives; empty when none applies.
std::string AutoConfigRaidLevel(std::size_t count, bool parityRaid) {
    if (count == 1) return "0";
    if (count == 2) return "1";
    if (count >= 3 && count <= 6) return parityRaid ? "5" : count % 2 == 1 ? "0" : "1";
    return std::string();
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleAutoConfig() {
    StorageUTILS& context = *context_;
    if (!KVTSCL_PRIVATE::g_cliOfflineMode) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_AUTOCONFIG_OFFLINE_ONLY),
                            std::string(), 1);
        return;
    }
    if (context.targets.Empty()) {
        if (const Core::DevicePtr root = KVTCOMMON::DiscoveredRoot())
            for (const Core::DevicePtr& controller :
                 FindOfType(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
                if (controller->IsAttributeTrue("ATTR_NAME_IS_BOOT_CONTROLLER")) {
                    context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
                    break;
                }
    }
    if (context.targets.Empty() ||
        !KVTSCL_PRIVATE::IsDeviceType(context.targets[0].first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER),
                            std::string(), 1);
        return;
    }
    const Core::DevicePtr controller = context.targets[0].first;
    Core::Device::ReenumeratePredicate everything;
    controller->Reenumerate(everything);

    const Core::DeviceList drives = FindOfType(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    const char* refusal = AutoConfigRefusal(controller, drives.Size());
    if (*refusal != '\0') {
        printer_.PrintError(LookupText(refusal), std::string(), 1);
        return;
    }

    double smallest = DBL_MAX;
    std::string type;
    for (const Core::DevicePtr& drive : drives) {
        const double size = SizeInMiB(drive);
        if (size >= smallest) continue;
        smallest = size;
        if (drive->HasAttribute("ATTR_NAME_DRIVE_TYPE"))
            type = drive->GetAttributeString("ATTR_NAME_DRIVE_TYPE");
    }
    std::string chosen;
    std::size_t count = 0;
    for (const Core::DevicePtr& drive : drives) {
        if (drive->GetAttributeString("ATTR_NAME_DRIVE_TYPE") != type) continue;
        if (!(0.1 * smallest > SizeInMiB(drive) - smallest)) continue;
        chosen += (count++ == 0 ? "" : ",") + DriveLocation(drive);
    }

    // What the user typed gives way to the chosen drives and level.
    context.parameters.Clear();
    context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("drives", chosen));
    const std::string raid = KVTSCL_PRIVATE::AutoConfigRaidLevel(
        count, controller->IsAttributeTrue("ATTR_NAME_PARITY_RAID_SUPPORTED"));
    if (!raid.empty()) context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("raid", raid));
    context.CreateLogicalDrive(false);
}
