// Schema::Port: the device-tree node of one connector port of an array controller, internal or
// external, through which drives, enclosures and expanders are cabled.
//
// Identity is the port index below its controller (internal ports 0 to n-1 in the controller's
// order, external ports continuing the count): two Schema::Port objects with the same index are
// the same device, whatever their attributes. The id text is the parent's unique id, ",Port:" and
// the index ("%u"); "xxx" before the port has a parent. The constructor publishes only
// ATTR_NAME_TYPE = ATTR_VALUE_TYPE_PORT; port discovery adds the rest. A port has no address of
// its own: its BMIC commands go to its controller (BMICForwardDevice).
//
// Thread-safety: as Core::Device.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Port : public Common::CloneableInherit<Core::DeviceComposite,
                                             Common::shared_ptr<Core::Device>, Port>,
             public BMICForwardDevice,
             public DeviceOperationRegistry<Port> {
public:
    // controllerPath is accepted and not kept (the port forwards to its controller).
    Port(const std::string& controllerPath, std::uint16_t portIndex);
    // Index and attributes copied; new mutex, no children (Clone).
    Port(const Port& other);
    ~Port() override;

    std::uint16_t GetPortIndex() const { return portIndex_; }
    // Another Schema::Port with the same index.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorPort's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint16_t portIndex_;
};

}  // namespace Schema
