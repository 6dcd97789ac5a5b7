// Status message set and its grouping; the frame of the status messages.

#include "browser/src/views/StatusMessages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/ReuseFields.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/StatusMessageRules.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL_PRIVATE {

namespace {

// The id names a controller's pseudo-node of that three-character suffix.
bool HasNodeSuffix(std::string_view id, std::string_view suffix) {
    return id.ends_with(suffix);
}

// The names every node's build looks up, with their keys.
const Core::KeyedAttributeName kStatusNodeTypeName(ATTR_NAME_TYPE);
const Core::KeyedAttributeName kStatusNodeIdName(ATTR_NAME_UNIQUE_ID);

// A condition row as a lookup needs it: the name's key (Core::AttributeNameKey) and the lengths
// of name and value, made once per table and thread (every device of a kind goes through the same
// tables), so a row costs no key and no strlen per device.
struct PreparedConditionRow {
    std::string_view name;
    std::uint64_t key;
    std::string_view value;
};

const std::vector<PreparedConditionRow>& PreparedConditionRows(
    std::span<const StatusConditionRule> rows) {
    thread_local std::vector<
        std::pair<const StatusConditionRule*, std::vector<PreparedConditionRow>>>
        tables;
    for (const auto& [table, prepared] : tables)
        if (table == rows.data() && prepared.size() == rows.size()) return prepared;
    std::vector<PreparedConditionRow> prepared;
    for (const StatusConditionRule& row : rows)
        prepared.push_back({row.name, Core::AttributeNameKey(row.name), row.value});
    tables.emplace_back(rows.data(), std::move(prepared));
    return tables.back().second;
}

}  // namespace

void AddStatusValueRules(const StatusTarget& target, const char* name,
                         std::span<const StatusValueRule> rows) {
    const Core::AttributeValue* value = target.Device()->FindAttribute(name);
    if (value == nullptr) return;
    if (const std::string* held = value->Get<std::string>())
        return AddStatusValueRulesOf(target, *held, rows);
    AddStatusValueRulesOf(target, value->ToString(), rows);
}

void AddStatusValueRulesOf(const StatusTarget& target, std::string_view text,
                           std::span<const StatusValueRule> rows) {
    for (const StatusValueRule& row : rows)
        if (text == row.value) target.Add(row.text, row.severity, row.code);
}

void AddStatusConditionRules(const StatusTarget& target,
                             std::span<const StatusConditionRule> rows) {
    const std::vector<PreparedConditionRow>& prepared = PreparedConditionRows(rows);
    const Core::Device& device = *target.Device();
    const Core::AttributeValue* value = nullptr;
    std::string made;
    std::string_view text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PreparedConditionRow& row = prepared[i];
        // Rows on one name sit together: the name is looked up once for them.
        if (i == 0 || rows[i].name != rows[i - 1].name) {
            value = device.FindAttribute(row.name, row.key);
            if (value == nullptr) continue;
            const std::string* held = value->Get<std::string>();
            if (held == nullptr) made = value->ToString();
            text = held ? std::string_view(*held) : std::string_view(made);
        }
        if (value != nullptr && text == row.value)
            target.Add(rows[i].text, rows[i].severity, rows[i].code);
    }
}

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
    // Four lists, 0 to 3, each stored under its index.
    KVTSAL::GroupedStatusMessages grouped;
    for (int severity = 0; severity <= 3; ++severity)
        grouped.PushBack(Common::vector<Common::pair<int, std::string>>());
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

namespace {

// BuildStatusMessages with the master device at or above device (empty when none) and its unique
// id, so that registering each child needs no walk up the tree; registers is false when the
// device manager holds every child's entry as this walk would enter it.
void BuildStatusMessagesWithMaster(const std::string& id,
                                   const Common::shared_ptr<Core::Device>& device,
                                   StatusMessageSet& set, bool children,
                                   const Core::DevicePtr& master, const std::string& masterId,
                                   bool registers);

}  // namespace

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

namespace {

// The subtree sets a StatusMessageScope keeps: one per (id, device).
struct SubtreeMessages {
    std::string id;
    Common::shared_ptr<Core::Device> device;
    KVTSAL_PRIVATE::StatusMessageSet set;
};
thread_local std::vector<SubtreeMessages>* g_subtreeMessages = nullptr;

// The device manager's entries of every device below a device, as the verify mode compares those
// a walk registered with those it registers again: for each id whether it names that device (its
// handle), and its master id. A test's stale value changes both in the manager, at the first
// device two levels below (else one), which registering it sets again.
struct RegisteredBelow {
    KVTSAL_PRIVATE::_SALDeviceManager* manager;
    Core::Device* device;
};

template <class Append>
void AppendBelow(const RegisteredBelow& below, Core::Device& device, std::string& text,
                 Append append) {
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
        if (!*it) continue;
        append(*below.manager, *it, (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID), text);
        AppendBelow(below, **it, text, append);
    }
}

// The first device two levels below device, else its first child; null when it has none.
Core::DevicePtr DeepestFirstBelow(Core::Device& device) {
    Core::DevicePtr first;
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
        if (!*it) continue;
        if (!first) first = *it;
        for (auto child = (*it)->ChildrenBegin(); child != (*it)->ChildrenEnd(); ++child)
            if (*child) return *child;
    }
    return first;
}

const Common::Reuse::Fields<RegisteredBelow, 2> kRegisteredFields = {{
    {"handles", nullptr,
     [](const RegisteredBelow& below, std::string& text) {
         AppendBelow(below, *below.device, text,
                     [](const KVTSAL_PRIVATE::_SALDeviceManager& manager,
                        const Core::DevicePtr& child, const std::string& id, std::string& out) {
                         out += id + (manager.FindDevice(id).Get() == child.Get() ? " this device\n"
                                                                                  : " another\n");
                     });
     },
     [](RegisteredBelow& below, const Common::Reuse::Stale&) {
         const Core::DevicePtr at = DeepestFirstBelow(*below.device);
         if (!at) return false;
         const std::string id = at->GetAttributeString(ATTR_NAME_UNIQUE_ID);
         below.manager->AddChildDevice(id, below.device->GetSelf(),
                                       below.manager->GetRegisteredMasterId(id));
         return true;
     }},
    {"masters", nullptr,
     [](const RegisteredBelow& below, std::string& text) {
         AppendBelow(below, *below.device, text,
                     [](const KVTSAL_PRIVATE::_SALDeviceManager& manager, const Core::DevicePtr&,
                        const std::string& id, std::string& out) {
                         out += id + " master " + manager.GetRegisteredMasterId(id) + "\n";
                     });
     },
     [](RegisteredBelow& below, const Common::Reuse::Stale& stale) {
         const Core::DevicePtr at = DeepestFirstBelow(*below.device);
         if (!at) return false;
         const std::string id = at->GetAttributeString(ATTR_NAME_UNIQUE_ID);
         std::string master = below.manager->GetRegisteredMasterId(id);
         stale.Change(master);
         below.manager->AddChildDevice(id, below.manager->FindDevice(id), master);
         return true;
     }},
}};

}  // namespace

StatusMessageScope::StatusMessageScope() : owner_(g_subtreeMessages == nullptr) {
    if (owner_) g_subtreeMessages = new std::vector<SubtreeMessages>;
}

StatusMessageScope::~StatusMessageScope() {
    if (!owner_) return;
    delete g_subtreeMessages;
    g_subtreeMessages = nullptr;
}

void BuildStatusMessages(const std::string& id, Common::shared_ptr<Core::Device> device,
                         KVTSAL_PRIVATE::StatusMessageSet& set, bool children) {
    using namespace KVTSAL_PRIVATE;
    if (!device) return;
    const bool kept = children && g_subtreeMessages != nullptr && set.Messages().Empty();
    if (kept)
        for (const SubtreeMessages& entry : *g_subtreeMessages)
            if (entry.device.Get() == device.Get() && entry.id == id) {
                set = entry.set;
                return;
            }
    const Core::DevicePtr master = _SALDeviceManager::MasterAboveChildrenOf(device);
    // A page builds the messages of the same subtree request after request: while nothing
    // changed, its devices are registered already. The verify mode registers them all the same
    // and compares the entries.
    _SALDeviceManager& manager = Globals().deviceManager;
    const bool registered = children && manager.SubtreeRegistered(id, *device);
    // Registered from the tree alone: nothing excuses a difference.
    std::optional<Common::Reuse::Use> use;
    if (registered)
        use.emplace(Common::Reuse::Kind::RegisteredSubtree, Common::Reuse::Made{},
                    [&] { return id; });
    const bool verifying = use && !use->Serves();
    RegisteredBelow below{&manager, device.Get()};
    Common::Reuse::FieldTexts<2> entries;
    if (verifying) {
        Common::Reuse::Plant(*use, kRegisteredFields, below);
        entries = Common::Reuse::Texts(kRegisteredFields, below);
    }
    const bool registers = children && (!registered || verifying);
    BuildStatusMessagesWithMaster(
        id, device, set, children, master,
        master ? master->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string(), registers);
    if (registers) manager.NoteSubtreeRegistered(id, *device);
    if (verifying)
        Common::Reuse::Judge(*use, kRegisteredFields, entries,
                             Common::Reuse::Texts(kRegisteredFields, below));
    if (kept) g_subtreeMessages->push_back(SubtreeMessages{id, device, set});
}

}  // namespace KVTSAL

namespace KVTSAL_PRIVATE {

namespace {

void BuildStatusMessagesWithMaster(const std::string& id,
                                   const Common::shared_ptr<Core::Device>& device,
                                   StatusMessageSet& set, bool children,
                                   const Core::DevicePtr& master, const std::string& masterId,
                                   bool registers) {
    using KVTSAL::BuildStatusMessages;
    if (!device) return;
    // The drives of a controller's page look up their ports once for the whole page.
    const KVTSAL::DrivePortIdScope ports;
    const StatusTarget target(id, device, set);
    if (HasNodeSuffix(id, ":EM")) {
        AddEncryptionManagerStatusMessages(target);
        return;
    }
    if (HasNodeSuffix(id, ":CC")) {
        AddControllerCacheStatusMessages(target);
        return;
    }
    const Core::AttributeText type(*device, kStatusNodeTypeName);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        AddControllerStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_ARRAY)
        AddArrayStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE)
        AddLogicalDriveStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
        AddPhysicalDriveStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)
        AddNonRaidDriveStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        AddStorageEnclosureStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_TAPE_DRIVE)
        AddTapeDriveStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER)
        AddFailedControllerStatusMessages(target);
    else if (type == ATTR_VALUE_TYPE_HBA)
        AddHostBusAdapterStatusMessages(target);
    if (!children) return;

    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
        (device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED) ||
         device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED)))
        BuildStatusMessagesWithMaster(id + ":EM", device, set, false, master, masterId, false);
    // A copy of the handles: registering and recursing must not walk a list that changes.
    const std::vector<Common::shared_ptr<Core::Device>> below(device->ChildrenBegin(),
                                                              device->ChildrenEnd());
    for (const Common::shared_ptr<Core::Device>& child : below) {
        if (!child) continue;
        const std::string childId(Core::AttributeText(*child, kStatusNodeIdName).View());
        const Core::DevicePtr childMaster = _SALDeviceManager::MasterOfChild(child, master);
        // The child's own id when it is a master itself, or when there is none above it.
        const bool ownMaster = !childMaster || childMaster.Get() == child.Get();
        const std::string& childMasterId = ownMaster ? childId : masterId;
        if (registers) Globals().deviceManager.AddChildDevice(childId, child, childMasterId);
        BuildStatusMessagesWithMaster(childId, child, set, true, childMaster,
                                      childMaster ? childMasterId : std::string(), registers);
    }
}

}  // namespace

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

std::string PrefixAttributeText(const char* prefix, const Core::AttributeValue& value) {
    const std::string text = value.ToString();
    return std::string(prefix ? prefix : "") + text;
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
