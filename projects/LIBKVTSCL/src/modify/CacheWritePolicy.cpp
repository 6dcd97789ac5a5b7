// modify writepolicy=writethrough|writeback|? maxlureadcmds=#|? maxluwritecmds=#|?: the SSD
// caching parameters of a logical drive that is the cached (primary) drive or the cache drive of
// a caching pair, all given ones in one run of the drive's
// OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS (write policy, read limit, write limit, in that
// order). Write-back on a pair whose cache volume is RAID 0 asks first unless forced: losing that
// volume loses the writes it holds. Words of other settings left on the line are ignored.

#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// The cache logical drive of the pair that shares drive's ATTR_NAME_CACHE_LUN (drive itself when
// it is the cache drive); empty when none is found.
Core::DevicePtr FindCacheVolumeOf(const Core::DevicePtr& drive) {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
    if (!controller) return Core::DevicePtr();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.AddAttribute(ATTR_NAME_CACHING_ASSOCIATION,
                        Core::AttributeValue(ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN));
    finder.AddAttribute("ATTR_NAME_CACHE_LUN",
                        Core::AttributeValue(drive->GetAttributeString("ATTR_NAME_CACHE_LUN")));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyCacheWritePolicy(ModifyRun& run) {
    StorageUTILS& context = run.context;
    bool failed = false;
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    if (failed) return;
    const Core::DevicePtr drive = context.targets[0].first;
    if (!drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN) &&
        !drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
        context.printer.PrintError(LookupText(STR_CLI_NO_CACHE_LUN), std::string(), 1);
        return;
    }
    const std::string policy = TakeParameter(context.parameters, "writepolicy", std::string());
    const std::string reads = TakeParameter(context.parameters, "maxlureadcmds", std::string());
    const std::string writes = TakeParameter(context.parameters, "maxluwritecmds", std::string());
    AttributePairs values;
    for (const ParameterEntry& argument :
         {ParameterEntry("ATTR_NAME_CACHE_WRITE_POLICY", policy),
          ParameterEntry("ATTR_NAME_MAX_LU_READ_COMMANDS", reads),
          ParameterEntry("ATTR_NAME_MAX_LU_WRITE_COMMANDS", writes)})
        if (!argument.second.empty()) values.PushBack(argument);
    if (!drive->HasAttribute("ATTR_NAME_CACHE_LUN")) {
        context.printer.PrintError(LookupText(STR_CLI_NO_CACHE_LUN), std::string(), 1);
        return;
    }
    const Core::DevicePtr cacheVolume = FindCacheVolumeOf(drive);
    if (policy == "writeback" && cacheVolume &&
        cacheVolume->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"))
        context.ConfirmUnlessForced(failed, run.forced,
                                    LookupText(STR_CLI_CREATE_CACHE_RAID0_WRITEBACK_QUESTION));
    if (failed) return;
    context.PerformWithAttributes("OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS", values, false);
}

}  // namespace KVTSCL_PRIVATE
