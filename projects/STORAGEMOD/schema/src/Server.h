// Schema::Server: the device-tree node of the server the library runs on.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SERVER and takes its operations from the prototype
// list of DeviceOperationRegistry<Schema::Server>; operations reach it through
// Schema::VisitorServer. Until its own identity fields are built it is identified by a key text
// given at construction: two devices are the same device when both are Schema::Server with equal
// keys, and its id text is the parent's unique id, ",SRV:" and the key (without a parent, "SRV:"
// and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Server : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Server>,
               public DeviceOperationRegistry<Server> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit Server(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    Server(const Server& other);
    ~Server() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorServer's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
