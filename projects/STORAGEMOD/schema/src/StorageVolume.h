// Schema::StorageVolume: the device-tree node of an operating-system volume on the library's disks.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_STORAGE_VOLUME and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::StorageVolume>; operations reach it through
// Schema::VisitorStorageVolume. Until its own identity fields are built it is identified by a key
// text given at construction: two devices are the same device when both are Schema::StorageVolume
// with equal keys, and its id text is the parent's unique id, ",SV:" and the key (without a parent,
// "SV:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class StorageVolume : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, StorageVolume>,
                      public DeviceOperationRegistry<StorageVolume> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit StorageVolume(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    StorageVolume(const StorageVolume& other);
    ~StorageVolume() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorStorageVolume's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
