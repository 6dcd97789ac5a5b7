// Schema::DriveCage: the device-tree node of one box of drive bays inside a storage enclosure.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_DRIVE_CAGE and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::DriveCage>; operations reach it through
// Schema::VisitorDriveCage. Until its own identity fields are built it is identified by a key text
// given at construction: two devices are the same device when both are Schema::DriveCage with equal
// keys, and its id text is the parent's unique id, ",DC:" and the key (without a parent, "DC:" and
// the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class DriveCage : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, DriveCage>,
                  public DeviceOperationRegistry<DriveCage> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit DriveCage(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    DriveCage(const DriveCage& other);
    ~DriveCage() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorDriveCage's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
