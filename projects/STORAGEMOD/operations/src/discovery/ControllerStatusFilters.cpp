/*
 * Decides whether an operation may run on a device, mostly from the state of the array controller
 * above it. An answer starts out available and is turned into a refusal by setting a reason key
 * and a sentence. Three shared filters check the controller's status, firmware activation and HBA
 * mode; the discovery filters build them afresh for each call and run them in a fixed order, so
 * the first refusal is what the caller sees. The storage enclosure, expander and SEP filters also
 * look at the type of the device itself.
 */
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"

#include <string>
#include <string_view>

#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kStatusNotOkComment[] = "Controller attr ATTR_NAME_STATUS is not OK";
constexpr char kOfaActiveComment[] =
    "The controller is performing Online Firmware Activation or delay <= 1 minute, config "
    "changes are disabled.";
constexpr char kHbaModeComment[] =
    "Controller is in HBA mode, or scheduled to be in HBA mode after the next reboot";
constexpr char kNotApplicableComment[] = "The operation does not apply to this device.";
// Goes out under the same reason key as kNotApplicableComment, so only the sentence tells the two
// refusals apart.
constexpr char kNoControllerComment[] = "Parent controller not found - probably an HBA.";
constexpr char kMismatchedPortsComment[] =
    "The controller has connected physical drives with mismatched port modes.";

// Callers that admit a device simply skip this call, because an untouched FilterReturn already
// reads as available.
void MarkUnavailable(Core::FilterReturn& answer, const char* reason, const char* comment) {
    answer.SetUnavailableReason(reason);
    answer.SetUnavailableComment(comment);
}

// The states in which no activation runs.
bool IsOfaIdle(std::string_view state) {
    // The list names the idle states, so a text it does not know, even an empty one, counts as a
    // running activation. INITIATE_PENDING is left out on purpose: ApplyToController decides on it
    // by blockWhenPending.
    return state == ATTR_VALUE_OFA_STATUS_NOT_RUNNING ||
           state == ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED ||
           state == ATTR_VALUE_OFA_STATUS_NOT_ENABLED ||
           state == ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING ||
           state == ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED;
}

// Runs the filters in order on device; the first unavailable answer is the answer.
template <class... Filters>
Core::FilterReturn Chain(const Common::shared_ptr<Core::Device>& device, Filters&&... filters) {
    // Must start out available, or step would skip even the first filter.
    Core::FilterReturn answer;
    auto step = [&](Core::Filter& filter) {
        // The whole answer is replaced, so reason and comment both come from the filter that
        // refused. Later filters are then not applied at all, which also spares their device
        // lookups.
        if (answer.IsAvailable()) answer = filter.Apply(device);
    };
    (step(filters), ...);
    return answer;
}

}  // namespace

Core::FilterReturn FilterControllerStatusNoEncryptionLockoutCheck::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    // The null test has to come first, as it guards the dereference. Both cases give the same
    // reason and comment, so the answer does not tell a missing controller from a bad status.
    if (!controller || !controller->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
                        kStatusNotOkComment);
    return answer;
}

Core::FilterReturn FilterOFAStatus::Apply(Common::shared_ptr<Core::Device> device) {
    return ApplyToController(Schema::FindOwningController(device));
}

Core::FilterReturn FilterOFAStatus::ApplyToController(
    const Common::shared_ptr<Core::Device>& controller) const {
    Core::FilterReturn answer;
    if (!controller) return answer;
    // One lookup, a held state compared in place: the filters of most operations of every device
    // below a controller ask it on every reread.
    const Core::AttributeValue* value = controller->FindAttribute(ATTR_NAME_OFA_STATUS);
    // A controller that does not carry the attribute is not blocked.
    if (value == nullptr) return answer;
    const std::string* held = value->Get<std::string>();
    // Filled only when the value is not held as a string. It is a named local because state may
    // view its characters and must not outlive them.
    const std::string made = held ? std::string() : value->ToString();
    const std::string_view state = held ? std::string_view(*held) : std::string_view(made);
    if (IsOfaIdle(state)) return answer;
    // Reached only by states that are not idle. With blockWhenPending 0, INITIATE_PENDING stays
    // available while any other state here is refused; with 1, both are refused.
    if (state != ATTR_VALUE_OFA_STATUS_INITIATE_PENDING || blockWhenPending != 0)
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, kOfaActiveComment);
    return answer;
}

Core::FilterReturn FilterControllerStatusHBAMode::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    if (!controller) return answer;
    const bool hbaModeEnabled = controller->IsAttributeTrue(ATTR_NAME_HBA_MODE_ENABLED);
    const bool mixedModeSupported = controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    // Either sign of HBA mode is enough, and it is settled before the mixed mode check, so a
    // controller in HBA mode never costs a walk over its drives.
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA) ||
        hbaModeEnabled) {
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE,
                        kHbaModeComment);
        return answer;
    }
    // Port modes matter only with mixed mode; without it the search through everything below the
    // controller is saved.
    if (!mixedModeSupported) return answer;
    const Schema::DeviceHandleList drives = Schema::FindDescendants(
        controller,
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
    for (const auto& drive : drives) {
        // A failed drive is passed over before its ports are looked at, so it cannot block the
        // controller by itself.
        if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)) continue;
        if (drive->IsAttributeFalse(ATTR_NAME_DRIVE_PORTS_MATCH)) {
            MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS,
                            kMismatchedPortsComment);
            // One mismatched drive settles the answer; the rest would only set the same reason
            // again.
            break;
        }
    }
    return answer;
}

Core::FilterReturn DiscoverArrayFilter::Apply(Common::shared_ptr<Core::Device> device) {
    // The order picks the reason reported: a controller that is both not OK and in HBA mode is
    // refused for its status. Since this filter also refuses a device without a controller, the
    // other two never get to admit one.
    FilterControllerStatusNoEncryptionLockoutCheck status;
    FilterOFAStatus activation(0);
    FilterControllerStatusHBAMode hbaMode;
    return Chain(device, status, activation, hbaMode);
}

Core::FilterReturn DiscoverExternalArrayControllerFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

Core::FilterReturn DiscoverLogicalDriveFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

Core::FilterReturn DiscoverParityGroupFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

Core::FilterReturn DiscoverStorageEnclosureFilter::Apply(Common::shared_ptr<Core::Device> device) {
    if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        FilterControllerStatusNoEncryptionLockoutCheck status;
        FilterOFAStatus activation(0);
        return Chain(device, status, activation);
    }
    Core::FilterReturn answer;
    // A null device fails the type test above and is refused here; the order of the conditions
    // keeps it from being dereferenced. For a CSMI adapter no controller state is consulted.
    if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA) ||
        !device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA))
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                        kNotApplicableComment);
    return answer;
}

Core::FilterReturn DiscoverDriveCageFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

Core::FilterReturn DiscoverPhysicalDriveFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

namespace {

// FilterOFAStatus(1) on the nearest array controller at or above device; then only a controller
// or an enclosure of a controller's box (or, with adapterEnclosures, below a host bus adapter)
// applies.
Core::FilterReturn ControllerOrBoxFilter(const Common::shared_ptr<Core::Device>& device,
                                         bool adapterEnclosures) {
    Core::FilterReturn answer;
    if (!device) return answer;
    // Without a controller above, the activation check is skipped but the device type is still
    // tested below, which is how an enclosure under a host bus adapter can be admitted.
    if (const auto controller = Schema::FindArrayControllerAbove(device)) {
        FilterOFAStatus activation(1);
        answer = activation.Apply(controller);
    }
    // An active or pending activation is reported ahead of "not applicable", even for a device of
    // the wrong type.
    if (!answer.IsAvailable()) return answer;
    const auto parent = device->GetParent();
    // Example: an enclosure without ATTR_NAME_BOX_INDEX whose parent is a host bus adapter is
    // admitted with adapterEnclosures true and refused with false. The parent may be null, so it
    // is tested before use.
    const bool applies =
        device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE) &&
         ((adapterEnclosures && parent &&
           parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) ||
          device->HasAttribute(ATTR_NAME_BOX_INDEX)));
    if (!applies)
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                        kNotApplicableComment);
    return answer;
}

}  // namespace

Core::FilterReturn DiscoverExpanderFilter::Apply(Common::shared_ptr<Core::Device> device) {
    return ControllerOrBoxFilter(device, false);
}

Core::FilterReturn DiscoverSEPFilter::Apply(Common::shared_ptr<Core::Device> device) {
    return ControllerOrBoxFilter(device, true);
}

Core::FilterReturn DiscoverPortsFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}

Core::FilterReturn WriteDiscoverPhyFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    // Only the presence of a controller counts: one whose status is not OK, or that is running an
    // activation, still passes.
    if (!Schema::FindArrayControllerAbove(device))
        MarkUnavailable(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, kNoControllerComment);
    return answer;
}

Core::FilterReturn DiscoverTapeDriveFilter::Apply(Common::shared_ptr<Core::Device> device) {
    FilterOFAStatus activation(0);
    return Chain(device, activation);
}
