#include "CONFIGMOD/operations/src/ports/PortSettingsSupport.h"

#include <string>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations::PortSettings {

std::optional<std::uint8_t> ConnectorIndex(const Core::Device& port) {
    if (!port.HasAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER)) return std::nullopt;
    const auto number =
        Settings::ParseArgumentNumber(port.GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER));
    if (!number || *number >= kConnectorSlots) return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

Schema::ArrayController* OwningArrayController(const Common::shared_ptr<Core::Device>& device) {
    const Common::shared_ptr<Core::Device> owner = Schema::FindOwningController(device);
    return owner ? dynamic_cast<Schema::ArrayController*>(owner.Get()) : nullptr;
}

Common::shared_ptr<Core::Device> FindPortByConnection(
    const Common::shared_ptr<Core::Device>& controller, std::uint64_t number) {
    if (!controller) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
    finder.AddAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER,
                        Core::AttributeValue(std::to_string(number)));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace Operations::PortSettings
