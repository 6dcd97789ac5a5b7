#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"

#include <map>
#include <mutex>
#include <string_view>

#include "COMMON/src/Synchronization.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace KVTCOMMON {

namespace {

const Core::KeyedAttributeName kTaskStatusName(ATTR_NAME_STATUS);
const Core::KeyedAttributeName kTaskEraseName(ATTR_NAME_ERASE_STATUS);
const Core::KeyedAttributeName kTaskParityName(ATTR_NAME_PARITY_INITIALIZATION_STATUS);

// The states of a logical or physical drive whose task the controller moves on by itself, queued
// ones among them (the controller starts them when the one before ends).
bool IsTaskStatus(std::string_view status) {
    for (const char* task :
         {ATTR_VALUE_STATUS_EXPANDING, ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,
          ATTR_VALUE_STATUS_RECOVERING, ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
          ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
          ATTR_VALUE_STATUS_RPI_IN_PROGRESS, ATTR_VALUE_STATUS_RPI_QUEUED,
          ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE})
        if (status == task) return true;
    return false;
}

bool RunsTask(const Core::Device& device) {
    if (IsTaskStatus(Core::AttributeText(device, kTaskStatusName).View())) return true;
    const Core::AttributeText erase(device, kTaskEraseName);
    if (erase == ATTR_VALUE_ERASE_STATUS_ERASING || erase == ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE)
        return true;
    return Core::AttributeText(device, kTaskParityName) ==
           ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS;
}

bool TaskAtOrBelow(Core::Device& device) {
    if (RunsTask(device)) return true;
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (*it && TaskAtOrBelow(**it)) return true;
    return false;
}

// Per operation name: whether every run that sent something sent the controller's own settings
// alone.
std::mutex g_operationReachMutex;
std::map<std::string, bool, std::less<>> g_operationReach;

}  // namespace

Reread RereadAfterWrite(const Common::shared_ptr<Core::Device>& controller,
                        const WriteReach& reach, const Core::OperationReturn& result) {
    if (Core::WroteNothing(result)) return Reread::Nothing;
    if (controller && reach.sent && reach.controllerOwnSettings && !TaskRunsBelow(controller))
        return Reread::ControllerAlone;
    return Reread::InFull;
}

bool TaskRunsBelow(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return false;
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *controller->GetTreeMutex());
    for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it)
        if (*it && TaskAtOrBelow(**it)) return true;
    return false;
}

void NoteOperationReach(const std::string& operationName, const WriteReach& reach) {
    if (!reach.sent) return;
    const std::lock_guard<std::mutex> lock(g_operationReachMutex);
    bool& ownSettings = g_operationReach.try_emplace(operationName, true).first->second;
    ownSettings = ownSettings && reach.controllerOwnSettings;
}

bool OperationWritesControllerOwnSettings(const std::string& operationName) {
    const std::lock_guard<std::mutex> lock(g_operationReachMutex);
    const auto entry = g_operationReach.find(operationName);
    return entry != g_operationReach.end() && entry->second;
}

}  // namespace KVTCOMMON
