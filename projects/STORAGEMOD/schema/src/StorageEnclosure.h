// Schema::StorageEnclosure: the device-tree node of a storage enclosure behind a controller or host
// bus adapter.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_STORAGE_ENCLOSURE and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::StorageEnclosure>; operations reach it through
// Schema::VisitorStorageEnclosure. Until its own identity fields are built it is identified by a
// key text given at construction: two devices are the same device when both are
// Schema::StorageEnclosure with equal keys, and its id text is the parent's unique id, ",SE:" and
// the key (without a parent, "SE:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class StorageEnclosure : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, StorageEnclosure>,
                         public DeviceOperationRegistry<StorageEnclosure> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit StorageEnclosure(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    StorageEnclosure(const StorageEnclosure& other);
    ~StorageEnclosure() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorStorageEnclosure's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
