#include "FLASHMOD/operations/src/maintenance/ControllerMaintenanceOperations.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/csmi/CSMIPauseResumeActivity.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

// FilterOFAStatus with pending activations blocking too.
Core::FilterReturn ActivationAllows(const Common::shared_ptr<Core::Device>& device) {
    return FilterOFAStatus(1).Apply(device);
}

// Controller status first, then the activation state.
Core::FilterReturn ControllerAndActivationAllow(const Common::shared_ptr<Core::Device>& device) {
    Core::FilterReturn answer = FilterControllerStatus().Apply(device);
    if (!answer.IsAvailable()) return answer;
    return ActivationAllows(device);
}

class WriteToggleActiveRomImageFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer = ControllerAndActivationAllow(device);
        if (answer.IsAvailable() && device &&
            device->AttributeEquals(ATTR_NAME_RECOVERY_ROM_SUPPORTED,
                                    ATTR_VALUE_RECOVERY_ROM_SUPPORTED_FALSE))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_RECOVERY_ROM_NOT_SUPPORTED);
        return answer;
    }
};

class WriteSoftResetArrayControllerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        return ActivationAllows(device);
    }
};

class WriteBackgroundActivityFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            return ControllerAndActivationAllow(device);
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> adapter =
            device ? Schema::FindOwningAdapter(device) : Common::shared_ptr<Core::Device>();
        const bool csmiAdapter =
            adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA) &&
            adapter->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA);
        const bool servedType =
            device &&
            (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP) ||
             device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
        if (!csmiAdapter || !servedType)
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

Common::shared_ptr<Core::Capability> BackgroundClass(const char* name) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

void AddBackgroundInstance(const Common::shared_ptr<Core::Capability>& type, const char* value,
                           bool isDefault) {
    type->ReceiveCapability(Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false)));
}

}  // namespace

// ---- toggle and soft reset ------------------------------------------------------------------

WriteToggleActiveRomImage::WriteToggleActiveRomImage() : Core::DeviceOperation(7) {}
WriteToggleActiveRomImage::~WriteToggleActiveRomImage() = default;

Common::shared_ptr<Core::Filter> WriteToggleActiveRomImage::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteToggleActiveRomImageFilter());
}

Core::OperationReturn WriteToggleActiveRomImage::visit(Schema::ArrayController& device) {
    Core::OperationReturn result;
    NoTransferControllerCommand<ToggleActiveRomTrait> toggle(0, 0);
    ExecuteAndReport(toggle, &device, result);
    return result;
}

WriteSoftResetArrayController::WriteSoftResetArrayController() : Core::DeviceOperation(7) {}
WriteSoftResetArrayController::~WriteSoftResetArrayController() = default;

Common::shared_ptr<Core::Filter> WriteSoftResetArrayController::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSoftResetArrayControllerFilter());
}

Core::OperationReturn WriteSoftResetArrayController::visit(Schema::ArrayController& device) {
    // A controller that resets may never answer: the outcome is not the operation's.
    NoTransferControllerCommand<SoftResetControllerTrait> reset(0, 0);
    reset.Execute(device);
    return Core::OperationReturn();
}

// ---- background activity ----------------------------------------------------------------------

WriteBackgroundActivity::WriteBackgroundActivity() : Core::DeviceOperation(7) {}
WriteBackgroundActivity::~WriteBackgroundActivity() = default;

Common::shared_ptr<Core::Filter> WriteBackgroundActivity::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteBackgroundActivityFilter());
}

Common::shared_ptr<Core::Capability> WriteBackgroundActivity::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> state =
        BackgroundClass(ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
    AddBackgroundInstance(state, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, false);
    AddBackgroundInstance(state, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, false);
    root->ReceiveCapability(state);
    if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        Common::shared_ptr<Core::Capability> hotplug =
            BackgroundClass(ATTR_NAME_DISABLE_HOTPLUG_EVENTS);
        AddBackgroundInstance(hotplug, ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE, true);
        AddBackgroundInstance(hotplug, ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_FALSE, false);
        root->ReceiveCapability(hotplug);
    }
    return root;
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::ArrayController& device) {
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_BACKGROUND_ACTIVITY_STATE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
        return result;
    }
    const std::uint32_t hotplug = !HasAttribute(ATTR_NAME_DISABLE_HOTPLUG_EVENTS) ||
                                          AttributeEquals(ATTR_NAME_DISABLE_HOTPLUG_EVENTS,
                                                          ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE)
                                      ? 1
                                      : 0;
    if (AttributeEquals(ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
                        ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE)) {
        NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(hotplug, 0);
        pause.Execute(device);
    } else if (AttributeEquals(ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
                               ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE)) {
        NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(hotplug, 0);
        resume.Execute(device);
    }
    return result;
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::SEP& device) {
    return PauseOrResumeOverCsmi(device);
}

Core::OperationReturn WriteBackgroundActivity::visit(Schema::NonQuorvexPhysicalDrive& device) {
    return PauseOrResumeOverCsmi(device);
}

Core::OperationReturn WriteBackgroundActivity::PauseOrResumeOverCsmi(CSMIDevice& device) {
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_BACKGROUND_ACTIVITY_STATE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
        return result;
    }
    const bool resume = AttributeEquals(ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
                                        ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE);
    CSMIPauseResumeActivity request(resume ? 0 : 1);
    request.Execute(device);
    return result;
}

}  // namespace Operations
