/*
 * Answers whether a controller is the one the system ROM boots from first. The filter settles
 * which devices have the slot and subsystem id that visit works from; visit does not test for them
 * again. It turns both texts into numbers and publishes the boot table's answer as an attribute.
 */
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerBootableStatus.h"

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

// The filter carries the operation's own name, as its callers know it.
class ReadArrayControllerBootableStatusFilter : public Core::Filter {
public:
    // The first check that fails gives the reason, and an answer left without one is that of a
    // device that passed. The type comes first, so a null or foreign device is not applicable even
    // where the ROM variables are out of reach.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            return answer;
        }
        if (!Interface::SysMod::IsEVAccessSupported()) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_SUPPORTED);
            return answer;
        }
        if (!device->HasAttribute(ATTR_NAME_SLOT) ||
            !device->HasAttribute(ATTR_NAME_SUBSYSTEM_ID) ||
            device->AttributeEquals(ATTR_NAME_SLOT, ATTR_VALUE_SLOT_UNKNOWN) ||
            device->HasAttribute(ATTR_NAME_CABINET))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

}  // namespace

ReadArrayControllerBootableStatus::ReadArrayControllerBootableStatus() : Core::DeviceOperation(7) {}

ReadArrayControllerBootableStatus::~ReadArrayControllerBootableStatus() = default;

Common::shared_ptr<Core::Filter> ReadArrayControllerBootableStatus::pFilterImpl() const {
    // Each call makes a new filter, owned by the returned pointer alone.
    return Common::shared_ptr<Core::Filter>(new ReadArrayControllerBootableStatusFilter());
}

Core::OperationReturn ReadArrayControllerBootableStatus::visit(
    Schema::ArrayController& controller) {
    Core::OperationReturn result;
    // A local copy, so shortening it leaves the published slot alone. The digit is dropped as a
    // character before parsing: "31" becomes "3", while a single "3" is kept, since removing it
    // would leave nothing to parse.
    std::string slot = controller.GetAttributeString(ATTR_NAME_SLOT);
    // Wrapping 32-bit arithmetic: an unsigned id of 2^31 or more keeps its 32 bits.
    const auto subsystemId = static_cast<std::uint32_t>(
        Common::StringToInt(controller.GetAttributeString(ATTR_NAME_SUBSYSTEM_ID)));
    // This family reports its slot with one more digit than the system ROM knows it by.
    if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                   ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER) &&
        slot.size() >= 2)
        slot.pop_back();
    const bool boots =
        SystemRomBootTable::IsFirstBootController(Common::ParseUInt8Value(slot), subsystemId);
    // A controller that is not first is published as FALSE instead of being left without the
    // attribute.
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        controller,
        Core::Attribute(ATTR_NAME_IS_BOOT_CONTROLLER,
                        Core::AttributeValue(boots ? ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE
                                                   : ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE)));
    // Nothing above writes to the result, so the lookup's outcome shows in the attribute only.
    return result;
}

}  // namespace Operations
