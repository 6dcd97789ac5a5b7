#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"

#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

bool IsOfType(const Common::shared_ptr<Core::Device>& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

bool AllSucceeded(const Core::OperationReturnList& results) {
    for (auto it = results.begin(); it != results.end(); ++it)
        if (!it->IsSuccess()) return false;
    return true;
}

Common::shared_ptr<Core::Capability> ReenumerateInstance(const char* value, bool isDefault) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

// The controller itself, its enclosure discovery, then every storage enclosure's subtree.
bool ReenumeratePhysical(const Common::shared_ptr<Core::Device>& controller) {
    bool ok = AllSucceeded(controller->Refresh());
    if (controller->HasOperation(OPERATION_DISCOVER_STORAGE_ENCLOSURES)) {
        const Common::shared_ptr<Core::DeviceOperation> discover =
            controller->GetOperation(OPERATION_DISCOVER_STORAGE_ENCLOSURES);
        if (discover && !controller->PerformOperation(discover).IsSuccess()) return false;
    }
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    Core::DeviceList enclosures;
    finder.FindAll(enclosures, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto it = enclosures.Begin(); it != enclosures.End(); ++it) {
        if (!*it) continue;
        Core::Device::ReenumeratePredicate everything;
        ok = AllSucceeded((*it)->Reenumerate(everything)) && ok;
    }
    return ok;
}

}  // namespace

bool LogicalReenumeratePredicate::ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                                                     const std::string& operationName) {
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return operationName == OPERATION_DISCOVER_ARRAYS;
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY) ||
           IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}

bool LogicalReenumeratePredicate::VisitDevice(Common::shared_ptr<Core::Device> device, bool) {
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
           IsOfType(device, ATTR_VALUE_TYPE_ARRAY) ||
           IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}

bool LogicalReenumeratePredicate::ShouldRegisterWriteOperation(
    Common::shared_ptr<Core::Device> device, const std::string&) {
    return VisitDevice(device, true);
}

bool LogicalReenumeratePredicate::ShouldMarkChildren(Common::shared_ptr<Core::Device> device) {
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY) ||
           IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}

bool DeferredLogicalReenumeratePredicate::DeferWriteOperations() {
    return true;
}

Core::FilterReturn WriteStorageReenumerateFilter::Apply(Common::shared_ptr<Core::Device> device) {
    return FilterControllerStatusNoEncryptionLockoutCheck().Apply(device);
}

WriteStorageReenumerate::WriteStorageReenumerate() : Core::DeviceOperation(7) {}

WriteStorageReenumerate::~WriteStorageReenumerate() = default;

Common::shared_ptr<Core::Filter> WriteStorageReenumerate::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteStorageReenumerateFilter());
}

Common::shared_ptr<Core::Capability> WriteStorageReenumerate::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> type(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_REENUMERATE_TYPE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    type->ReceiveCapability(ReenumerateInstance(ATTR_VALUE_REENUMERATE_TYPE_DEFAULT, true));
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        type->ReceiveCapability(ReenumerateInstance(ATTR_VALUE_REENUMERATE_TYPE_LOGICAL, false));
        type->ReceiveCapability(ReenumerateInstance(ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL, false));
    }
    root->ReceiveCapability(type);
    return root;
}

Core::OperationReturn WriteStorageReenumerate::visit(Core::Device& device) {
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    const std::string type = HasAttribute(ATTR_NAME_REENUMERATE_TYPE)
                                 ? GetAttributeString(ATTR_NAME_REENUMERATE_TYPE)
                                 : std::string(ATTR_VALUE_REENUMERATE_TYPE_DEFAULT);
    bool ok = true;
    if (!self) {
        ok = false;
    } else if (type == ATTR_VALUE_REENUMERATE_TYPE_LOGICAL) {
        LogicalReenumeratePredicate logical;
        ok = AllSucceeded(self->Reenumerate(logical));
    } else if (type == ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL) {
        ok = ReenumeratePhysical(self);
    } else {
        Core::Device::ReenumeratePredicate everything;
        ok = AllSucceeded(self->Reenumerate(everything));
    }
    return Core::OperationReturn(ok ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace Operations
