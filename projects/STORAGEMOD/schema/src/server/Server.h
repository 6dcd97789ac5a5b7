// Schema::Server: the device-tree node of the host computer itself, below the root.
//
// Identity is the server name, empty after construction and set by SetName (the system product
// name from the firmware's SMBIOS table): another Schema::Server with the same name (exact) is the
// same device. The id text is "SERVER:" and the name, without any parent id. The constructor
// publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SERVER; the server has no command transport.
//
// Thread-safety: as Core::Device; SetName belongs to the discovery that builds the object.
#pragma once

#include <string>
#include <utility>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Server : public Common::CloneableInherit<Core::DeviceComposite,
                                               Common::shared_ptr<Core::Device>, Server>,
               public DeviceOperationRegistry<Server> {
public:
    Server();
    // Name and attributes copied; new mutex, no children (Clone).
    Server(const Server& other);
    ~Server() override;

    // Replaces the name (no attribute changes).
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetName() const { return name_; }

    // Another Schema::Server with the same name.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override { return "SERVER:" + name_; }
    // Schema::VisitorServer's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string name_;
};

}  // namespace Schema
