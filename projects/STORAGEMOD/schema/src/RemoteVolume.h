// Schema::RemoteVolume: the device-tree node of a volume that an external array controller serves.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_REMOTE_VOLUME and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::RemoteVolume>; operations reach it through
// Schema::VisitorRemoteVolume. Until its own identity fields are built it is identified by a key
// text given at construction: two devices are the same device when both are Schema::RemoteVolume
// with equal keys, and its id text is the parent's unique id, ",RV:" and the key (without a parent,
// "RV:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class RemoteVolume : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, RemoteVolume>,
                     public DeviceOperationRegistry<RemoteVolume> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit RemoteVolume(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    RemoteVolume(const RemoteVolume& other);
    ~RemoteVolume() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorRemoteVolume's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
