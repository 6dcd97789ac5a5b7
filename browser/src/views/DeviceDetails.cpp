// The details dispatcher and its "STATUS" section.

#include "browser/src/views/DeviceDetails.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/Activities.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/StatusMessages.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

using KVTSAL_PRIVATE::Globals;

bool HasIdSuffix(const std::string& id, const char* suffix) {
    return id.size() >= 3 && id.compare(id.size() - 3, 3, suffix) == 0;
}

DetailsPage BuildByType(const std::string& id, const Core::DevicePtr& device, std::int32_t level) {
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        if (HasIdSuffix(id, ":CC")) return BuildControllerCacheDetails(device, level);
        if (HasIdSuffix(id, ":CM")) return BuildCacheManagerDetails(device, level);
        if (HasIdSuffix(id, ":EM")) return BuildEncryptionManagerDetails(device, level);
        return BuildControllerDetails(device, level);
    }
    if (type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER)
        return BuildControllerDetails(device, level);
    if (type == ATTR_VALUE_TYPE_HBA) return BuildNVMeControllerDetails(device, level);
    if (type == ATTR_VALUE_TYPE_ARRAY) return BuildArrayDetails(device, level);
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) return BuildLogicalDriveDetails(device, level);
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE ||
        type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)
        return BuildPhysicalDriveDetails(device, level);
    if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        return BuildStorageEnclosureDetails(device, level);
    if (type == ATTR_VALUE_TYPE_UBM_BACKPLANE) return BuildUBMBackplaneDetails(device, level);
    if (type == ATTR_VALUE_TYPE_TAPE_DRIVE) return BuildTapeDriveDetails(device, level);
    if (type == ATTR_VALUE_TYPE_DISK_EXTENT) return BuildPartitionDetails(device, level);
    if (type == ATTR_VALUE_TYPE_PORT) return BuildPortDetails(device, level);
    if (type == ATTR_VALUE_TYPE_NVME_SLOT) return BuildNVMeSlotDetails(device, level);
    return DetailsPage();
}

DetailsSection BuildStatusSection(const std::string& id, const Core::DevicePtr& device,
                                  bool recursive) {
    Common::vector<ActiveTask> tasks;
    CollectActivities(id, device, tasks, recursive);
    std::string taskCodes;
    std::string taskTexts;
    unsigned int k = 0;
    for (const ActiveTask& task : tasks) {
        const std::string message = GetActivityMessage(task);
        if (message.empty()) continue;
        ++k;
        if (k > 1) {
            taskCodes += "|";
            taskTexts += "||";
        }
        taskCodes += Common::UInt32ToDecimal(k);
        taskTexts += message;
    }
    KVTSAL_PRIVATE::StatusMessageSet set;
    BuildStatusMessages(id, device, set, recursive);
    const GroupedStatusMessages grouped = set.GroupBySeverity();
    const auto taskCount = static_cast<std::uint32_t>(tasks.Size());
    std::uint32_t total = taskCount;
    for (int severity = 0; severity < 4; ++severity)
        total += static_cast<std::uint32_t>(set.Count(severity));

    DetailsSection section = MakeSection(kSectionStatus);
    AddRow(section, "STATUS_COUNT_TOTAL", Common::UInt32ToDecimal(total));
    AddRow(section, "STATUS_COUNT_TASKS", Common::UInt32ToDecimal(taskCount));
    AddRow(section, "STATUS_COUNT_INFO", Common::UInt64ToDecimal(set.Count(STATUS_INFO)));
    AddRow(section, "STATUS_COUNT_WARN", Common::UInt64ToDecimal(set.Count(STATUS_WARN)));
    AddRow(section, "STATUS_COUNT_FAIL", Common::UInt64ToDecimal(set.Count(STATUS_FAIL)));
    AddRow(section, "STATUS_COUNT_FATAL", Common::UInt64ToDecimal(set.Count(STATUS_FATAL)));
    AddStatusMessageRows(grouped, STATUS_INFO, "STATUS_CODES_INFO", "STATUS_MESSAGES_INFO",
                         section);
    AddStatusMessageRows(grouped, STATUS_WARN, "STATUS_CODES_WARN", "STATUS_MESSAGES_WARN",
                         section);
    AddStatusMessageRows(grouped, STATUS_FAIL, "STATUS_CODES_FAIL", "STATUS_MESSAGES_FAIL",
                         section);
    AddStatusMessageRows(grouped, STATUS_FATAL, "STATUS_CODES_FATAL", "STATUS_MESSAGES_FATAL",
                         section);
    AddRow(section, "STATUS_CODES_TASKS", taskCodes);
    AddRow(section, "STATUS_MESSAGES_TASKS", taskTexts);
    return section;
}

// The entry's status overlay of a device whose refresh read nothing: its state is not known.
void MarkUnreadable(DetailsPage& page) {
    for (DetailsSection& section : page) {
        if (section.first != kSectionEntry) continue;
        bool found = false;
        for (auto& row : section.second)
            if (row.first == "ICON_OVERLAY_STATUS") {
                row.second = kOverlayStatusUnknown;
                found = true;
            }
        if (!found) AddRow(section, "ICON_OVERLAY_STATUS", kOverlayStatusUnknown);
    }
}

DetailsPage SingleDevicePage(const std::string& id, std::int32_t level, bool refresh,
                             DetailsRefresh& outcome) {
    KVTSAL_PRIVATE::_SALDeviceManager& manager = Globals().deviceManager;
    const Core::DevicePtr device = manager.FindDevice(id);
    if (!device) return DetailsPage();
    if (refresh) {
        outcome = manager.RefreshDevice(device) ? DetailsRefresh::Read
                  : device->IsValid()           ? DetailsRefresh::Unreadable
                                                : DetailsRefresh::Gone;
        if (outcome == DetailsRefresh::Gone) return DetailsPage();
    }
    if (level >= 10) level -= 10;
    // The tree stands still from here on: the devices of each type below the device are found in
    // one walk, and its subtree's status messages are built once for the entry's overlay and the
    // status section.
    const Core::TypeSnapshotScope types;
    const StatusMessageScope messages;
    DetailsPage page = BuildByType(id, device, level);
    if (page.Empty()) return page;
    if (outcome == DetailsRefresh::Unreadable) MarkUnreadable(page);

    Common::vector<ActiveTask> own;
    CollectActivities(id, device, own, false);
    std::string activity = "ICON_OVERLAY_ACTIVITY_NONE";
    if (!own.Empty()) {
        activity = GetActivityOverlayIcon(own[0]);
        if (!own[0].COMPLETION_PERCENTAGE.empty())
            AddRow(page[0], "COMPLETION_PERCENTAGE", own[0].COMPLETION_PERCENTAGE);
    }
    AddRow(page[0], "ICON_OVERLAY_ACTIVITY", activity);
    if (level > 0) page.PushBack(BuildStatusSection(id, device, level >= 2));
    return page;
}

bool AllUnassignedDrives(const Common::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        const Core::DevicePtr device = Globals().deviceManager.FindDevice(id);
        if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
            !Schema::IsUnassignedDrive(device))
            return false;
    }
    return true;
}

}  // namespace

DetailsPage GetDeviceDetails(const std::string& id, std::int32_t level, bool refresh) {
    DetailsRefresh outcome = DetailsRefresh::NotAsked;
    return GetDeviceDetails(id, level, refresh, outcome);
}

DetailsPage GetDeviceDetails(const std::string& id, std::int32_t level, bool refresh,
                             DetailsRefresh& outcome) {
    outcome = DetailsRefresh::NotAsked;
    refresh = refresh || level >= 10;
    // One page: the drives' ports are looked up in one walk of the master device.
    const DrivePortIdScope ports;
    const Common::vector<std::string> selected = Globals().SelectedDeviceIds;
    DetailsPage page;
    if (!id.empty() || selected.Size() == 1) {
        page = SingleDevicePage(id.empty() ? selected[0] : id, level, refresh, outcome);
    } else if (selected.Size() > 1) {
        if (AllUnassignedDrives(selected)) {
            KVTSAL_PRIVATE::_SALDeviceManager& manager = Globals().deviceManager;
            if (refresh && manager.GetMasterDevice())
                outcome = manager.RefreshDevice(manager.GetMasterDevice())
                              ? DetailsRefresh::Read
                              : DetailsRefresh::Unreadable;
            page = BuildUnassignedDrivesDetails();
        }
        if (page.Empty()) {
            DetailsSection section = MakeSection(kSectionLessInfo);
            AddRow(section, "STR_SELECTED",
                   Common::UInt64ToDecimal(static_cast<std::uint64_t>(selected.Size())));
            page.PushBack(section);
        }
    }
    KVTSAL_PRIVATE::LogSALEvent(Common::list<Common::shared_ptr<Core::Device>>(), 4);
    return page;
}

bool SelectDevice(const std::string& id) {
    return Globals().deviceManager.SelectDevice(id);
}

void AddStatusMessageRows(const GroupedStatusMessages& grouped, int severity,
                          const std::string& codesKey, const std::string& messagesKey,
                          DetailsSection& section) {
    std::string codes;
    std::string texts;
    if (severity >= 0 && static_cast<std::size_t>(severity) < grouped.Size()) {
        bool first = true;
        for (const auto& entry : grouped[static_cast<std::uint64_t>(severity)]) {
            if (!first) {
                codes += "|";
                texts += "||";
            }
            codes += Common::Int32ToDecimal(entry.first);
            texts += entry.second;
            first = false;
        }
    }
    AddRow(section, codesKey, codes);
    AddRow(section, messagesKey, texts);
}

}  // namespace KVTSAL
