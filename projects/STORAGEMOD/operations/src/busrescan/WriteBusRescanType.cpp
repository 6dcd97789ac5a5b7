#include "STORAGEMOD/operations/src/busrescan/WriteBusRescanType.h"

#include <string>

#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

WriteBusRescanType::WriteBusRescanType() : Core::DeviceOperation(7) {}

WriteBusRescanType::~WriteBusRescanType() = default;

bool WriteBusRescanType::AllowBusScans() {
    return BusRescanSettings::AllowBusScans();
}

bool WriteBusRescanType::AllowDiscoveryBusScans() {
    return BusRescanSettings::AllowDiscoveryBusScans();
}

Common::shared_ptr<Core::Capability> WriteBusRescanType::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> type(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_BUS_RESCAN_TYPE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const std::string current = BusRescanSettings::Current();
    struct Row {
        const char* value;
        bool isDefault;
    };
    const Row rows[] = {{ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED, false},
                        {ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, true},
                        {ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED, false}};
    for (const Row& row : rows)
        type->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(row.value), row.isDefault, current == row.value)));
    root->ReceiveCapability(type);
    return root;
}

Core::OperationReturn WriteBusRescanType::visit(Schema::ModRoot&) {
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_BUS_RESCAN_TYPE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUS_RESCAN_TYPE);
        return result;
    }
    // Apply logs the flags in every case, also when it keeps them.
    if (!BusRescanSettings::Apply(GetAttributeString(ATTR_NAME_BUS_RESCAN_TYPE)))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUS_RESCAN_TYPE);
    return result;
}

}  // namespace Operations
