// Two settings kept in the controller's parameter block (CONTROLLER_PARAMETERS, read and written
// whole): PCIe relaxed ordering for the next start (bPCIeRelaxedOrderingPending) and the expander
// minimum scan duration (wExpanderSpinupMinDuration), at most the scan time-out.

#include <string>

#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "CONFIGMOD/operations/src/ports/InterfaceSettingsSupport.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace ParameterSwitchDetail {

namespace {

using InterfaceSettings::Choice;

constexpr Choice kRelaxedOrdering[] = {
    {ATTR_VALUE_PCIE_RELAXED_ORDERING_ENABLE, 1, ATTR_VALUE_PCIE_RELAXED_ORDERING_CURRENT_ENABLED},
    {ATTR_VALUE_PCIE_RELAXED_ORDERING_DISABLE, 0,
     ATTR_VALUE_PCIE_RELAXED_ORDERING_CURRENT_DISABLED},
};

class WritePCIeRelaxedOrderingFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        if (answer.IsAvailable() && device &&
            !device->IsAttributeTrue(ATTR_NAME_PCIE_RELAXED_ORDERING_SUPPORTED))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                "The controller reports it does not support setting PCIe Relaxed Ordering");
        return answer;
    }
};

class WriteManageExpanderScanDurationFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
        if (!controller) {
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                                    "Array Controller not found or bad status");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
        if (answer.IsAvailable() &&
            !controller->IsAttributeTrue(ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    "Controller does not support this command");
        return answer;
    }
};

}  // namespace

}  // namespace ParameterSwitchDetail

// ---- PCIe relaxed ordering

WritePCIeRelaxedOrdering::WritePCIeRelaxedOrdering() : Core::DeviceOperation(7) {}
WritePCIeRelaxedOrdering::~WritePCIeRelaxedOrdering() = default;

Common::shared_ptr<Core::Filter> WritePCIeRelaxedOrdering::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ParameterSwitchDetail::WritePCIeRelaxedOrderingFilter());
}

Common::shared_ptr<Core::Capability> WritePCIeRelaxedOrdering::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    // The current mark follows the setting in force, not the pending one.
    Core::CapabilitySubscriber::AddCapability(
        root, InterfaceSettings::ChoiceClass(
                  ATTR_NAME_PCIE_RELAXED_ORDERING, ParameterSwitchDetail::kRelaxedOrdering,
                  device->GetAttributeString(ATTR_NAME_PCIE_RELAXED_ORDERING_CURRENT),
                  ATTR_VALUE_PCIE_RELAXED_ORDERING_DISABLE));
    return root;
}

Core::OperationReturn WritePCIeRelaxedOrdering::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_PCIE_RELAXED_ORDERING)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_PCIE_RELAXED_ORDERING);
        return result;
    }
    const auto pending = InterfaceSettings::ChooseCode(
        ParameterSwitchDetail::kRelaxedOrdering, *this, ATTR_NAME_PCIE_RELAXED_ORDERING, result);
    if (!pending) return result;
    Settings::ParametersBuffer parameters;
    if (!Settings::SenseParameters(controller, parameters, result)) return result;
    const Settings::ParametersBuffer sensed = parameters;
    Settings::WriteField(parameters,
                         StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS",
                                                            "bPCIeRelaxedOrderingPending">(),
                         *pending);
    // The setting pending already is not written again.
    if (auto kept = Held::Unchanged(parameters, sensed, Settings::kSettingsKept)) return *kept;
    Settings::SetParameters(controller, parameters, result);
    return result;
}

// ---- expander minimum scan duration

WriteManageExpanderScanDuration::WriteManageExpanderScanDuration() : Core::DeviceOperation(7) {}
WriteManageExpanderScanDuration::~WriteManageExpanderScanDuration() = default;

Common::shared_ptr<Core::Filter> WriteManageExpanderScanDuration::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ParameterSwitchDetail::WriteManageExpanderScanDurationFilter());
}

Common::shared_ptr<Core::Capability> WriteManageExpanderScanDuration::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const std::uint16_t current =
        ConfigFilterShape::Number16(*device, ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS);
    const std::uint16_t limit =
        ConfigFilterShape::Number16(*device, ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS);
    const auto node =
        Settings::NewClass(ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS,
                           ATTR_VALUE_INSTANCE_TYPE_BLOCK, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    Settings::AddInstance(node, Core::AttributeValue(std::to_string(current)), true, true);
    node->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(limit));
    node->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::int32_t{0}));
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteManageExpanderScanDuration::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS);
        return result;
    }
    // A strict number no larger than the time-out: "65536" never wraps to 0.
    const std::uint16_t limit =
        ConfigFilterShape::Number16(controller, ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS);
    const auto value = Settings::NumericArgument(
        *this, ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS, limit, false, result);
    if (!value) return result;
    Settings::ParametersBuffer parameters;
    if (!Settings::SenseParameters(controller, parameters, result)) return result;
    const Settings::ParametersBuffer sensed = parameters;
    Settings::WriteField(
        parameters,
        StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS", "wExpanderSpinupMinDuration">(),
        *value);
    if (auto kept = Held::Unchanged(parameters, sensed, Settings::kSettingsKept)) return *kept;
    Settings::SetParameters(controller, parameters, result);
    return result;
}

}  // namespace Operations
