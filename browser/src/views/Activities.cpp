// Controller activities.

#include "browser/src/views/Activities.h"

#include <cmath>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

bool IsControllerCacheId(const std::string& id) {
    return id.size() >= 3 && id.compare(id.size() - 3, 3, ":CC") == 0;
}

ActiveTask NewTask(const std::string& id, const char* type) {
    ActiveTask task;
    task.DEVICE_ID = id;
    task.TaskType = type;
    return task;
}

void AddLogicalDriveActivity(const std::string& id, Core::Device& drive,
                             Common::vector<ActiveTask>& tasks) {
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING) ||
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING) ||
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION)) {
        if (!drive.HasAttribute(ATTR_NAME_EXPAND_PERCENT_COMPLETE)) return;
        ActiveTask task = NewTask(id, kTaskExpansion);
        SetCompletionPercentage(task, drive.GetAttributeString(ATTR_NAME_EXPAND_PERCENT_COMPLETE));
        tasks.PushBack(task);
        return;
    }
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING)) {
        ActiveTask task = NewTask(id, kTaskRebuild);
        if (drive.HasAttribute(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE))
            SetCompletionPercentage(
                task, drive.GetAttributeString(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE));
        tasks.PushBack(task);
        return;
    }
    if (drive.HasAttribute(ATTR_NAME_ERASE_STATUS)) {
        if (drive.AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING)) {
            ActiveTask task = NewTask(id, kTaskErasing);
            SetCompletionPercentage(task,
                                    drive.GetAttributeString(ATTR_NAME_ERASE_PERCENT_COMPLETE));
            tasks.PushBack(task);
        }
        return;
    }
    const bool rapid = drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS);
    if (!rapid && !drive.AttributeEquals(ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                                         ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS))
        return;
    ActiveTask task = NewTask(id, kTaskInitialization);
    if (rapid && drive.HasAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED))
        SetCompletionPercentage(
            task, drive.GetAttributeString(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED));
    else if (drive.HasAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE))
        SetCompletionPercentage(
            task, drive.GetAttributeString(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE));
    tasks.PushBack(task);
}

}  // namespace

Common::vector<ActiveTask> GetControllerActivities() {
    Common::vector<ActiveTask> tasks;
    const Common::shared_ptr<Core::Device> master =
        KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    if (master)
        CollectActivities(master->GetAttributeString(ATTR_NAME_UNIQUE_ID), master, tasks, true);
    return tasks;
}

void CollectActivities(const std::string& id, Common::shared_ptr<Core::Device> device,
                       Common::vector<ActiveTask>& tasks, bool recursive) {
    if (!device) return;
    AddDeviceActivity(id, device, tasks);
    if (!recursive || IsControllerCacheId(id)) return;
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        if (*it)
            CollectActivities((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID), *it, tasks, true);
}

void AddDeviceActivity(const std::string& id, Common::shared_ptr<Core::Device> device,
                       Common::vector<ActiveTask>& tasks) {
    if (!device) return;
    const Core::AttributeText type(*device, ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {
        if (!device->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING))
            return;
        ActiveTask task = NewTask(id, kTaskErasing);
        if (device->HasAttribute(ATTR_NAME_ERASE_PERCENT_COMPLETE))
            SetCompletionPercentage(task,
                                    device->GetAttributeString(ATTR_NAME_ERASE_PERCENT_COMPLETE));
        tasks.PushBack(task);
    } else if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
        AddLogicalDriveActivity(id, *device, tasks);
    }
}

void SetCompletionPercentage(ActiveTask& task, const std::string& percentage) {
    double x = 0;
    Common::ParseDouble(x, percentage);
    x = std::floor(x * 100) / 100;
    const std::string fixed = Common::DoubleToFixedString(x);
    const std::size_t point = fixed.find('.');
    task.COMPLETION_PERCENTAGE = point == std::string::npos ? fixed : fixed.substr(0, point + 3);
    task.HasPercentage = true;
}

std::string GetActivityOverlayIcon(const ActiveTask& task) {
    if (task.TaskType == kTaskExpansion) return "ICON_OVERLAY_ACTIVITY_EXPANDING";
    if (task.TaskType == kTaskInitialization) return "ICON_OVERLAY_ACTIVITY_INITIALIZING";
    if (task.TaskType == kTaskErasing) return "ICON_OVERLAY_ACTIVITY_ERASING";
    if (task.TaskType == kTaskRebuild) return "ICON_OVERLAY_ACTIVITY_REBUILD";
    return "ICON_OVERLAY_ACTIVITY_NONE";
}

std::string GetActivityMessage(const ActiveTask& task) {
    const std::string label = "|LABEL|" + task.DEVICE_ID;
    const std::string progress = "|" + task.COMPLETION_PERCENTAGE;
    if (task.TaskType == kTaskExpansion)
        return "STR_MSG_DEVICE_EXPANDING_WITH_PROGRESS" + label + progress;
    const char* key = nullptr;
    if (task.TaskType == kTaskInitialization)
        key = "STR_MSG_DEVICE_INITIALIZING";
    else if (task.TaskType == kTaskErasing)
        key = "STR_MSG_DEVICE_ERASING";
    else if (task.TaskType == kTaskRebuild)
        key = "STR_MSG_DEVICE_REBUILDING";
    if (!key) return std::string();
    return task.HasPercentage ? std::string(key) + "_WITH_PROGRESS" + label + progress
                              : std::string(key) + label;
}

}  // namespace KVTSAL
