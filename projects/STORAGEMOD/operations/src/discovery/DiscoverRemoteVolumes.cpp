#include "STORAGEMOD/operations/src/discovery/DiscoverRemoteVolumes.h"

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

class DiscoverRemoteVolumeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation(0);
        return activation.Apply(device);
    }
};

void SetRemoteUnlessEmpty(Core::Device& volume, const char* name,
                          const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(volume, Core::Attribute(name, value), false);
}

}  // namespace

DiscoverRemoteVolumes::DiscoverRemoteVolumes() : Core::DeviceOperation(7) {}

DiscoverRemoteVolumes::~DiscoverRemoteVolumes() = default;

Common::shared_ptr<Core::Filter> DiscoverRemoteVolumes::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverRemoteVolumeFilter());
}

Core::OperationReturn DiscoverRemoteVolumes::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    const LogicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(controller));
    const std::vector<std::string> external(table.Addresses().Begin(), table.Addresses().End());
    for (const std::string& address : external) {
        DeviceAddress::Fields f;
        DeviceAddress::Split(address, f);
        const Common::shared_ptr<Core::Device> volume(new Schema::RemoteVolume());
        SetRemoteUnlessEmpty(*volume, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                             Core::AttributeValue(f[DeviceAddress::kUniqueId]));
        SetRemoteUnlessEmpty(*volume, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                             Core::AttributeValue(static_cast<unsigned short>(
                                 DeviceAddress::GetLogicalDeviceNumber(address))));
        SetRemoteUnlessEmpty(*volume, ATTR_NAME_VOLUME_NUMBER,
                             Core::AttributeValue(f[DeviceAddress::kDeviceNumber]));
        // A volume found before (same unique id) keeps its place and takes the new data.
        controller.ReceiveDevice(volume);
    }
    return result;
}

}  // namespace Operations
