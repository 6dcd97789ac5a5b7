// Status message set and its grouping.

#include "browser/src/views/StatusMessages.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL_PRIVATE {

void StatusMessageSet::Add(const _StatusMessage& message) {
    if (message.severity > highest_) highest_ = message.severity;
    counts_[static_cast<std::int64_t>(message.severity)] += 1;
    messages_.PushBack(message);
}

std::uint64_t StatusMessageSet::Count(std::int32_t severity) const {
    const auto found = counts_.Find(severity);
    return found == counts_.End() ? 0 : found->second;
}

KVTSAL::GroupedStatusMessages StatusMessageSet::GroupBySeverity() const {
    KVTSAL::GroupedStatusMessages grouped;
    grouped[3];  // four lists, 0 to 3
    for (const _StatusMessage& message : messages_) {
        // A severity outside 0-3 has no list on the page; it is not grouped (a negative index
        // would grow the list without bound).
        if (message.severity < 0 || message.severity > 3) continue;
        grouped[static_cast<std::uint64_t>(message.severity)].PushBack(
            Common::pair<int, std::string>(message.code,
                                           message.messageText + "|LABEL|" + message.deviceId));
    }
    return grouped;
}

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

void BuildStatusMessages(const std::string& id, Common::shared_ptr<Core::Device> device,
                         KVTSAL_PRIVATE::StatusMessageSet& set, bool recursive) {
    // The messages themselves come with the status-message producer; nothing to add yet.
    (void)id;
    (void)device;
    (void)set;
    (void)recursive;
}

bool IsCachedDriveDeleteBlocked(Common::shared_ptr<Core::Device> logicalDrive) {
    if (!logicalDrive) return false;
    if (!logicalDrive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                       ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        return false;
    if (logicalDrive->HasOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE)) return false;
    if (!logicalDrive->HasUnavailableOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE)) return false;
    const auto record = logicalDrive->GetUnavailableOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
    return record && record->AttributeEquals(
                         ATTR_NAME_UNAVAILABLE_REASON,
                         ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY);
}

}  // namespace KVTSAL
