#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations::ControllerDiagnostics {

void AddClosedStringParameter(Core::Capability& root, const char* name,
                              const std::vector<const char*>& values, std::size_t defaultIndex) {
    Common::shared_ptr<Core::Capability> parameter(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    std::size_t index = 0;
    for (const char* value : values) {
        parameter->ReceiveCapability(
            Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
                Core::AttributeValue(value), index == defaultIndex, false)));
        ++index;
    }
    root.ReceiveCapability(parameter);
}

std::string UpperHex(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool RefuseOtherFamilies(const Core::Device& device, std::initializer_list<const char*> families,
                         const char* reason, Core::FilterReturn& answer) {
    if (device.HasAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY)) {
        const std::string family = device.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
        for (const char* f : families)
            if (family == f) return false;
    }
    answer.SetUnavailableReason(reason);
    return true;
}

}  // namespace Operations::ControllerDiagnostics
