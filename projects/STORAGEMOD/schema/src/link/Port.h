// Schema::Port: one connector port of an array controller, internal or external. Identity is its
// index below the controller (internal 0 to n-1, external continuing), whatever its attributes; id
// text: the parent's id, ",Port:" and the index ("xxx" before it has a parent). The constructor
// publishes only ATTR_NAME_TYPE = ATTR_VALUE_TYPE_PORT (port discovery adds the rest). No address
// of its own: BMIC commands go to its controller. As Core::Device.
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
