// The rule tables of the status messages, one function per kind of node, and the vocabulary they
// share.
//
// Every rule of a table is evaluated, in table order, unless its rule says "otherwise" or
// "exactly one of"; a rule that holds appends one message (text, severity, code) carrying the id
// of the call. "A = V" is an exact text match of a present attribute (an absent A makes it and
// every test on A false); "A is true" is Core::AttributeSource::IsAttributeTrue. Device and user
// texts that go into a message's arguments are escaped (Param), so none can add markup or a "|".
//
// Thread-safety: as BuildStatusMessages (request thread; reads through the locked accessors).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/views/StatusMessages.h"

namespace KVTSAL_PRIVATE {

// The device one call reads, the id its messages carry and the set they go to.
class StatusTarget {
public:
    StatusTarget(const std::string& id, const Common::shared_ptr<Core::Device>& device,
                 StatusMessageSet& set)
        : id_(id), device_(device), set_(set) {}

    const Common::shared_ptr<Core::Device>& Device() const { return device_; }
    void Add(const std::string& text, std::int32_t severity, std::int32_t code) const {
        set_.Add(_StatusMessage(text, id_, severity, code));
    }
    bool Is(const char* name, const char* value) const {
        return device_->AttributeEquals(name, value);
    }
    bool Is(const Core::KeyedAttributeName& name, const char* value) const {
        return device_->AttributeEquals(name.name, name.key, value);
    }
    bool IsTrue(const char* name) const { return device_->IsAttributeTrue(name); }
    bool Has(const char* name) const { return device_->HasAttribute(name); }
    bool Has(const Core::KeyedAttributeName& name) const {
        return device_->FindAttribute(name.name, name.key) != nullptr;
    }
    std::string Text(const char* name) const { return device_->GetAttributeString(name); }

private:
    const std::string& id_;
    // The caller's handle, which outlives the target: no share count per node.
    const Common::shared_ptr<Core::Device>& device_;
    StatusMessageSet& set_;
};

// A row of a "value of A" table: A = value gives the message.
struct StatusValueRule {
    const char* value;
    const char* text;
    std::int32_t severity;
    std::int32_t code;
};

// A row of a condition table: name = value gives the message.
struct StatusConditionRule {
    const char* name;
    const char* value;
    const char* text;
    std::int32_t severity;
    std::int32_t code;
};

// Appends the message of every row whose value the attribute name has (in row order).
void AddStatusValueRules(const StatusTarget& target, const char* name,
                         std::span<const StatusValueRule> rows);
// The same for the attribute's text, read by the caller (empty when it is absent).
void AddStatusValueRulesOf(const StatusTarget& target, std::string_view text,
                           std::span<const StatusValueRule> rows);
// Appends the message of every row whose condition holds (in row order).
void AddStatusConditionRules(const StatusTarget& target, std::span<const StatusConditionRule> rows);

// The rules of one kind of node.
void AddControllerStatusMessages(const StatusTarget& target);
void AddFailedControllerStatusMessages(const StatusTarget& target);
void AddHostBusAdapterStatusMessages(const StatusTarget& target);
void AddControllerCacheStatusMessages(const StatusTarget& target);
void AddArrayStatusMessages(const StatusTarget& target);
void AddLogicalDriveStatusMessages(const StatusTarget& target);
void AddPhysicalDriveStatusMessages(const StatusTarget& target);
void AddNonRaidDriveStatusMessages(const StatusTarget& target);
void AddStorageEnclosureStatusMessages(const StatusTarget& target);
void AddTapeDriveStatusMessages(const StatusTarget& target);
void AddEncryptionManagerStatusMessages(const StatusTarget& target);

// The key of a tape drive's boot-recovery mode message (no other message says it).
inline constexpr char kTapeDriveBootRecoveryMessage[] = "STR_MSG_TAPE_DRIVE_BOOT_RECOVERY_MODE";

}  // namespace KVTSAL_PRIVATE
