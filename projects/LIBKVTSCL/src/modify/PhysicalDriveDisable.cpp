// modify disablepd|failpd [forced] on physical drives of arrays: each drive is taken out of
// service (OPERATION_WRITE_FAIL_PHYSICAL_DRIVE) until the next reboot, its replacement or a hot
// plug.
//
// A drive that belongs to no array of a controller is refused before the question. When the
// controller's write cache serves a target's array (a cache board, some write share in the
// ratio, the controller cache on for one of the array's logical drives), the setcache command
// flushes and disables that controller's cache first, once per controller; a flush that fails
// stops the command before any drive is disabled. The cache of every controller a flush was
// tried on is enabled again afterwards, whatever the drives' outcome.

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SettingPattern.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// The controller's write cache serves the array, and the controller can flush and disable it.
bool WriteCacheServesArray(const Core::DevicePtr& controller, const Core::DevicePtr& array) {
    if (!controller->AttributeEquals("ATTR_NAME_CACHE_BOARD_PRESENT",
                                     "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE") ||
        !controller->HasAttribute("ATTR_NAME_CACHE_RATIO") ||
        controller->AttributeEquals("ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_100_0") ||
        !controller->HasOperation("OPERATION_WRITE_FLUSH_DISABLE_CACHE"))
        return false;
    Core::DeviceFinder finder(array);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.AddAttribute("ATTR_NAME_ARRAY_ACCELERATOR",
                        Core::AttributeValue("ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"));
    return static_cast<bool>(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN));
}

// The setcache command with action on the controller alone; the command's targets are put back.
void RunSetCacheOnController(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                             const std::string& action) {
    StorageUTILS& context = run.context;
    const KVTSCL_PRIVATE::TargetList saved = context.targets;
    context.targets = KVTSCL_PRIVATE::TargetList();
    context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
    context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("action", action));
    run.parser.HandleSetCache();
    context.parameters = KVTSCL_PRIVATE::ParameterList();
    context.targets = saved;
}

bool ListsDeviceObject(const KVTSCL_PRIVATE::DeviceVector& devices, const Core::DevicePtr& device) {
    for (const Core::DevicePtr& entry : devices)
        if (entry.Get() == device.Get()) return true;
    return false;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyDisablePhysicalDrive(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    TakeFlag(context.parameters, "failpd");
    TakeFlag(context.parameters, "disablepd");
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE);
    if (failed) return;

    // Every drive must belong to an array of a controller; the caches that serve those arrays.
    DeviceVector caches;
    for (std::size_t i = 0; i < context.targets.Size(); ++i) {
        const Core::DevicePtr drive = context.targets[i].first;
        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
        const Core::DevicePtr array = FindArrayOfDevice(drive);
        if (!controller || !IsDeviceType(array, "ATTR_VALUE_TYPE_ARRAY")) {
            printer.PrintOperationUnavailable(
                drive, Operations::MaintenanceReadKeys::OPERATION_WRITE_FAIL_PHYSICAL_DRIVE);
            return;
        }
        if (!ListsDeviceObject(caches, controller) && WriteCacheServesArray(controller, array))
            caches.PushBack(controller);
    }
    context.ConfirmUnlessForced(failed, run.forced,
                                LookupText(STR_CLI_DISABLE_PHYSICAL_DRIVE_QUESTION));
    if (failed) return;

    DeviceVector flushed;
    bool flushFailed = false;
    for (const Core::DevicePtr& controller : caches) {
        flushed.PushBack(controller);
        RunSetCacheOnController(run, controller, "flushdisable");
        if (g_cliErrorCode != 0) {
            flushFailed = true;
            break;
        }
    }
    if (!flushFailed) {
        for (std::size_t i = 0; i < context.targets.Size(); ++i) {
            const Core::DevicePtr drive = context.targets[i].first;
            if (!drive->HasOperation(
                    Operations::MaintenanceReadKeys::OPERATION_WRITE_FAIL_PHYSICAL_DRIVE)) {
                printer.PrintError(
                    FormatString(STR_CLI_NO_POWER_DOWN_CAPABILITY, {GetDeviceTitle(drive, 0)}),
                    std::string(), 1);
                continue;
            }
            const Common::shared_ptr<Core::DeviceOperation> operation = TakeSettingOperation(
                printer, drive,
                Operations::MaintenanceReadKeys::OPERATION_WRITE_FAIL_PHYSICAL_DRIVE);
            if (!operation) continue;
            const SettingArguments arguments(operation);
            PerformSetting(context.facade, drive, operation);
        }
    }
    // The caches go back on even after a failure: the enable runs with a clear code, then the
    // command keeps the error it had.
    for (const Core::DevicePtr& controller : flushed) {
        const std::int32_t code = g_cliErrorCode;
        SetErrorCode(0);
        RunSetCacheOnController(run, controller, "flushenable");
        if (code != 0) SetErrorCode(code);
    }
}

}  // namespace KVTSCL_PRIVATE
