#include "STORAGEMOD/operations/src/discovery/WriteAllowedControllerDiscovery.h"

#include <mutex>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

Common::shared_ptr<Core::Capability> StringClass(const char* name, const char* cardinality) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(cardinality), Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

Common::shared_ptr<Core::Capability> Instance(const std::string& value, bool isDefault,
                                              bool isCurrent) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

}  // namespace

WriteAllowedControllerDiscovery::WriteAllowedControllerDiscovery() : Core::DeviceOperation(7) {}

WriteAllowedControllerDiscovery::~WriteAllowedControllerDiscovery() = default;

Common::shared_ptr<Core::Capability> WriteAllowedControllerDiscovery::GetCapability(
    Common::shared_ptr<Core::Device>) {
    ResolveControllerName(std::string(), std::string());
    const std::string maskType = AllowedControllerMask::GetMaskType();
    const Common::StringList allowed = AllowedControllerMask::GetNames();
    const bool enabled = maskType == ATTR_VALUE_MASK_TYPE_ENABLED;

    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> type =
        StringClass(ATTR_NAME_MASK_TYPE, ATTR_VALUE_CARDINALITY_SINGLE);
    type->ReceiveCapability(Instance(ATTR_VALUE_MASK_TYPE_DISABLED, true, !enabled));
    type->ReceiveCapability(Instance(ATTR_VALUE_MASK_TYPE_ENABLED, false, enabled));
    root->ReceiveCapability(type);

    Common::shared_ptr<Core::Capability> names =
        StringClass(ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CARDINALITY_MULTIPLE);
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
        for (const auto& [subsystem, name] : ControllerNamesByPciId())
            names->ReceiveCapability(Instance(name, false, allowed.Contains(name)));
    }
    for (const std::string& name : ControllerIdentityTable::OfferedNames())
        names->ReceiveCapability(Instance(name, false, false));
    root->ReceiveCapability(names);
    return root;
}

Core::OperationReturn WriteAllowedControllerDiscovery::visit(Schema::ModRoot&) {
    Common::list<std::string> names;
    for (auto entry = AttributesBegin(); entry != AttributesEnd(); ++entry) {
        if (entry->first == ACTION_ABSOLUTE && entry->second.first == ATTR_NAME_CONTROLLER_NAME)
            names.PushBack(entry->second.second.ToString());
    }
    AllowedControllerMask::Set(GetAttributeString(ATTR_NAME_MASK_TYPE), names);
    return Core::OperationReturn();
}

}  // namespace Operations
