// Controller activities.

#include "browser/src/views/Activities.h"

#include <cmath>
#include <string>
#include <string_view>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Tests the id's ending alone; CollectFrom uses it to decide where the walk stops.
bool IsControllerCacheId(std::string_view id) {
    return id.ends_with(":CC");
}

// The id is copied into the task here, so the task may outlive the text the view points at.
ActiveTask NewTask(std::string_view id, const char* type) {
    ActiveTask task;
    task.DEVICE_ID = std::string(id);
    task.TaskType = type;
    return task;
}

// Adds at most one task per drive. The order of the tests is the priority: expansion, rebuild,
// erase, then parity initialization, each ending the method once it applies.
void AddLogicalDriveActivity(std::string_view id, Core::Device& drive,
                             Common::vector<ActiveTask>& tasks) {
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING) ||
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING) ||
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION)) {
        // Without a percentage these three states give no task at all, and the later tests are
        // skipped too. Hence an expansion task has a percentage when GetActivityMessage sees it.
        if (!drive.HasAttribute(ATTR_NAME_EXPAND_PERCENT_COMPLETE)) return;
        ActiveTask task = NewTask(id, kTaskExpansion);
        SetCompletionPercentage(task, drive.GetAttributeString(ATTR_NAME_EXPAND_PERCENT_COMPLETE));
        tasks.PushBack(task);
        return;
    }
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING)) {
        ActiveTask task = NewTask(id, kTaskRebuild);
        // Unlike an expansion, a rebuild is listed even when its progress is not known.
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
        // Any erase status ends the search, so a drive that has one but is not erasing shows no
        // initialization either.
        return;
    }
    const bool rapid = drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS);
    if (!rapid && !drive.AttributeEquals(ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                                         ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS))
        return;
    ActiveTask task = NewTask(id, kTaskInitialization);
    // A rapid initialization prefers the extended percentage and falls back to the plain one. With
    // neither attribute the task is still listed, without progress.
    if (rapid && drive.HasAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED))
        SetCompletionPercentage(
            task, drive.GetAttributeString(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED));
    else if (drive.HasAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE))
        SetCompletionPercentage(
            task, drive.GetAttributeString(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE));
    tasks.PushBack(task);
}

// The names every device's activity looks up, with their keys.
const Core::KeyedAttributeName kActivityTypeName(ATTR_NAME_TYPE);
const Core::KeyedAttributeName kActivityIdName(ATTR_NAME_UNIQUE_ID);

// AddDeviceActivity with the id as a view: a walk over a subtree reads each id in place, with
// no copy for the many devices that have no task.
void AddActivity(std::string_view id, Core::Device& device, Common::vector<ActiveTask>& tasks) {
    // Devices of other types add no task themselves, but CollectFrom still goes on to their
    // children.
    const Core::AttributeText type(device, kActivityTypeName);
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {
        if (!device.AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING))
            return;
        ActiveTask task = NewTask(id, kTaskErasing);
        if (device.HasAttribute(ATTR_NAME_ERASE_PERCENT_COMPLETE))
            SetCompletionPercentage(task,
                                    device.GetAttributeString(ATTR_NAME_ERASE_PERCENT_COMPLETE));
        tasks.PushBack(task);
    } else if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
        AddLogicalDriveActivity(id, device, tasks);
    }
}

// CollectActivities of device, recursive, with its id as a view.
void CollectFrom(std::string_view id, Core::Device& device, Common::vector<ActiveTask>& tasks) {
    AddActivity(id, device, tasks);
    // The device with such an id has been examined by now; only its children are left out.
    if (IsControllerCacheId(id)) return;
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (*it) {
            // The view passed down reads from childId, which must therefore be a named local that
            // lives until the recursive call returns.
            const Core::AttributeText childId(**it, kActivityIdName);
            CollectFrom(childId.View(), **it, tasks);
        }
}

}  // namespace

// Walks the whole tree below the master device, listing a parent's task before those of its
// children. Without a master the list is empty.
Common::vector<ActiveTask> GetControllerActivities() {
    Common::vector<ActiveTask> tasks;
    const Common::shared_ptr<Core::Device> master =
        KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    if (master)
        CollectActivities(master->GetAttributeString(ATTR_NAME_UNIQUE_ID), master, tasks, true);
    return tasks;
}

// Appends to tasks without clearing it, so results of several calls can be gathered in one list. A
// null device adds nothing.
void CollectActivities(const std::string& id, const Common::shared_ptr<Core::Device>& device,
                       Common::vector<ActiveTask>& tasks, bool recursive) {
    if (!device) return;
    if (recursive)
        CollectFrom(id, *device, tasks);
    else
        AddActivity(id, *device, tasks);
}

void AddDeviceActivity(const std::string& id, const Common::shared_ptr<Core::Device>& device,
                       Common::vector<ActiveTask>& tasks) {
    if (device) AddActivity(id, *device, tasks);
}

void SetCompletionPercentage(ActiveTask& task, const std::string& percentage) {
    double x = 0;
    Common::ParseDouble(x, percentage);
    // Cuts to two decimals instead of rounding, so unfinished work does not read as complete:
    // 99.999 becomes 9999.9, then 9999, then 99.99.
    x = std::floor(x * 100) / 100;
    const std::string fixed = Common::DoubleToFixedString(x);
    const std::size_t point = fixed.find('.');
    // Keeps the point and up to two digits after it: in "45.670000" the point is at 2, so the
    // first 5 characters give "45.67". Shorter text stays whole.
    task.COMPLETION_PERCENTAGE = point == std::string::npos ? fixed : fixed.substr(0, point + 3);
    // Set together with the text, since GetActivityMessage chooses the progress form by this flag.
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
    // Expansion has one form only, with progress, and so does not look at HasPercentage.
    if (task.TaskType == kTaskExpansion)
        return "STR_MSG_DEVICE_EXPANDING_WITH_PROGRESS" + label + progress;
    const char* key = nullptr;
    if (task.TaskType == kTaskInitialization)
        key = "STR_MSG_DEVICE_INITIALIZING";
    else if (task.TaskType == kTaskErasing)
        key = "STR_MSG_DEVICE_ERASING";
    else if (task.TaskType == kTaskRebuild)
        key = "STR_MSG_DEVICE_REBUILDING";
    // A task type outside the four gives an empty message, where GetActivityOverlayIcon gives its
    // "NONE" icon.
    if (!key) return std::string();
    return task.HasPercentage ? std::string(key) + "_WITH_PROGRESS" + label + progress
                              : std::string(key) + label;
}

}  // namespace KVTSAL
