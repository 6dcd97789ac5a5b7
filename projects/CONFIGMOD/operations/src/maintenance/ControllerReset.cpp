#include "CONFIGMOD/operations/src/maintenance/ControllerReset.h"

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace {

// Driver files whose controllers take the reset request.
const char* const kResetDrivers[] = {"dravhba.sys", "ostraid", "quorpqi.sys", "quorpqi",
                                     "tarnoxd.sys"};

struct ResetType {
    const char* value;
    std::uint8_t code;
};
const ResetType kResetTypes[] = {
    {ATTR_VALUE_RESET_CONTROLLER_TYPE_IOP, 1},
    {ATTR_VALUE_RESET_CONTROLLER_TYPE_DRIVERSOFT, 2},
    {ATTR_VALUE_RESET_CONTROLLER_TYPE_FULL, 3},
};

}  // namespace

Core::FilterReturn WriteResetControllerFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer = FilterOFAStatus(1).Apply(device);
    bool listed = false;
    for (const char* driver : kResetDrivers)
        listed = listed || (device && device->AttributeEquals(ATTR_NAME_DRIVER_NAME, driver));
    if (!listed) {
        answer = Core::FilterReturn();
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_RESET_CONTROLLER_NOT_SUPPORTED);
        answer.SetUnavailableComment(
            "This controller does not support the reset controller operation.");
    }
    return answer;
}

WriteResetController::WriteResetController() : Core::DeviceOperation(7) {}
WriteResetController::~WriteResetController() = default;

Common::shared_ptr<Core::Filter> WriteResetController::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteResetControllerFilter());
}

Common::shared_ptr<Core::Capability> WriteResetController::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> types(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_RESET_CONTROLLER_TYPE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    for (const ResetType& type : kResetTypes)
        types->ReceiveCapability(Common::shared_ptr<Core::Capability>(
            new Core::CapabilityInstance(Core::AttributeValue(type.value), type.code == 1, false)));
    root->ReceiveCapability(types);
    return root;
}

Core::OperationReturn WriteResetController::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_RESET_CONTROLLER_TYPE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_RESET_CONTROLLER_TYPE);
        return result;
    }
    const std::string type = GetAttributeString(ATTR_NAME_RESET_CONTROLLER_TYPE);
    const ResetType* chosen = nullptr;
    for (const ResetType& candidate : kResetTypes)
        if (type == candidate.value) chosen = &candidate;
    // An unknown type asks nothing of the driver: it must not pass for a reset done.
    if (!chosen) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_RESET_CONTROLLER_TYPE);
        return result;
    }
    // A refused or undelivered request is no reset either.
    if (!device.MiniportControl(chosen->code))
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    return result;
}

}  // namespace Operations
