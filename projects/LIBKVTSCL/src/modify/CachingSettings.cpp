// modify arrayaccelerator=|caching=enable|disable|default|? on logical drives, and
// nobatterywritecache=enable|disable|default|? on a controller: the controller cache of the
// target logical drives, and write caching on a cache module without charged backup power.
//
// Both check the target and the line first, ask their questions unless forced (a no ends the
// command silently), then hand each target to the setting's own routine, which maps the word,
// answers "?" and performs the controller's OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR:
// - caching: turning it off on every logical drive that still has it, while the controller
//   counts no cache logical drive, first asks whether the ratio may go to 100 % read;
// - nobatterywritecache: enabling asks the data-loss question (its wording by whether there is a
//   backup power source at all); disabling on a cache that writes more than its backed part may
//   hold asks the ratio adjustment question.

#include <cstddef>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// The logical drives below controller that are not SSD cache volumes and have the controller
// cache on.
std::size_t CountCachedLogicalDrives(const Core::DevicePtr& controller) {
    if (!controller) return 0;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    std::size_t count = 0;
    for (const Core::DevicePtr& drive : drives)
        if (!drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                    "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN") &&
            drive->AttributeEquals("ATTR_NAME_ARRAY_ACCELERATOR",
                                   "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"))
            ++count;
    return count;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyLogicalDriveCaching(ModifyRun& run) {
    StorageUTILS& context = run.context;
    std::string value = TakeParameter(context.parameters, "arrayaccelerator", std::string());
    if (value.empty()) value = TakeParameter(context.parameters, "caching", std::string());
    bool failed = false;
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    context.CheckUnknownParameters(failed);
    if (failed) return;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(context.targets[0].first);
    // The last cached logical drives going off: the cache ratio goes to all read.
    if (value == "disable" && controller &&
        CountCachedLogicalDrives(controller) == context.targets.Size() &&
        Common::StringToInt(
            controller->GetAttributeString("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT")) == 0)
        context.ConfirmUnlessForced(failed, run.forced,
                                    LookupText(STR_CLI_CACHING_LAST_DISABLE_QUESTION));
    if (failed) return;
    for (std::size_t i = 0; i < context.targets.Size(); ++i) {
        const Core::DevicePtr target = context.targets[i].first;
        context.SetLogicalDriveCaching(target, value);
        target->Refresh();
    }
}

void ModifyNoBatteryWriteCache(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string value =
        TakeParameter(context.parameters, "nobatterywritecache", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->IsAttributeTrue("ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE")) {
        context.printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER),
                                   std::string(), 1);
        return;
    }
    if (value == "enable")
        context.ConfirmUnlessForced(
            failed, run.forced,
            LookupText(controller->AttributeEquals("ATTR_NAME_BACKUP_POWER_TYPE",
                                                   "ATTR_VALUE_BACKUP_POWER_TYPE_NONE")
                           ? STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING_BACKUP_POWER_TYPE_NONE
                           : STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING));
    if (value == "disable" && IsCacheWriteRatioAboveMax(controller))
        context.ConfirmUnlessForced(failed, run.forced, BuildCacheRatioPrompt(controller));
    if (failed) return;
    for (std::size_t i = 0; i < context.targets.Size(); ++i)
        run.parser.SetNoBatteryWriteCache(context.targets[i].first, value);
}

}  // namespace KVTSCL_PRIVATE
