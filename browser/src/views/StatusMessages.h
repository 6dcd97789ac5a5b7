// Status messages of a device: the record, the set one producer run fills (counts per severity 0
// info, 1 warn, 2 fail, 3 fatal, messages in order added), and the grouped form a "STATUS" section
// shows, (code, text + "|LABEL|" + id) per severity.
// BuildStatusMessages(id, device, set, children) appends one device's messages, each carrying id:
// ":EM" ids the encryption manager's (from the controller handed in), ":CC" the controller cache's
// one message, others the rules of the device's ATTR_NAME_TYPE (StatusMessageRules.h); with
// children then a controller's ":EM" node and each child's subtree depth first, each child
// registered with the device manager. Nothing is merged: a text several rules give comes once per
// rule.
// Thread-safety: the set belongs to its caller; runs on the request thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class AttributeValue;
class Device;
}  // namespace Core

namespace KVTSAL {

inline constexpr int STATUS_INFO = 0;
inline constexpr int STATUS_WARN = 1;
inline constexpr int STATUS_FAIL = 2;
inline constexpr int STATUS_FATAL = 3;

using GroupedStatusMessages = Common::vector<Common::vector<Common::pair<int, std::string>>>;

}  // namespace KVTSAL

namespace KVTSAL_PRIVATE {

struct _StatusMessage {
    _StatusMessage(std::string text, std::string device, std::int32_t level, std::int32_t number)
        : messageText(std::move(text)),
          severity(level),
          code(number),
          deviceId(std::move(device)) {}
    std::string messageText;
    std::int32_t severity;
    std::int32_t code;
    std::string deviceId;
};

class StatusMessageSet {
public:
    StatusMessageSet() {
        for (std::int64_t severity = 0; severity < 4; ++severity) counts_[severity] = 0;
    }
    // Raises the highest severity, counts the message (a severity outside 0-3 gets its own
    // count), keeps a copy.
    void Add(const _StatusMessage& message);
    KVTSAL::GroupedStatusMessages GroupBySeverity() const;
    std::int32_t HighestSeverity() const { return highest_; }
    // Count of a severity; 0 for one never added.
    std::uint64_t Count(std::int32_t severity) const;
    const Common::vector<_StatusMessage>& Messages() const { return messages_; }

private:
    std::int32_t highest_ = 0;
    // By severity; a map, so that an odd severity (negative, large) costs one entry.
    Common::map<std::int64_t, std::uint64_t> counts_;
    Common::vector<_StatusMessage> messages_;
};

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

// Appends the messages of device under id (and, with children, of the nodes below it) to set.
void BuildStatusMessages(const std::string& id, Common::shared_ptr<Core::Device> device,
                         KVTSAL_PRIVATE::StatusMessageSet& set, bool children);

// While one is alive on this thread, the messages of a subtree (BuildStatusMessages with children,
// into an empty set) are built once per id and device: a later call for the same pair gets a copy
// of the first call's set, its children already registered. A details page asks twice (the
// entry's status overlay and the "STATUS" section), and each build walks the whole subtree. The
// tree must not change while a scope is alive: one answer's span. Scopes nest: an inner one uses
// the outer one's sets.
class StatusMessageScope {
public:
    StatusMessageScope();
    ~StatusMessageScope();
    StatusMessageScope(const StatusMessageScope&) = delete;
    StatusMessageScope& operator=(const StatusMessageScope&) = delete;

private:
    bool owner_;
};

// prefix followed by the value's display text.
std::string PrefixAttributeText(const char* prefix, const Core::AttributeValue& value);

// A primary-LUN drive of an SSD cache that may not be deleted because another drive of its cache
// array still uses it.
bool IsCachedDriveDeleteBlocked(Common::shared_ptr<Core::Device> logicalDrive);

}  // namespace KVTSAL
