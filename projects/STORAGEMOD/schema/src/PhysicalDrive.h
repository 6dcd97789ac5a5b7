// Schema::PhysicalDrive: the device-tree node of a physical drive attached to a RAID controller.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_PHYSICAL_DRIVE and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::PhysicalDrive>; operations reach it through
// Schema::VisitorPhysicalDrive. Until its own identity fields are built it is identified by a key
// text given at construction: two devices are the same device when both are Schema::PhysicalDrive
// with equal keys, and its id text is the parent's unique id, ",PD:" and the key (without a parent,
// "PD:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class PhysicalDrive : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, PhysicalDrive>,
                      public DeviceOperationRegistry<PhysicalDrive> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit PhysicalDrive(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    PhysicalDrive(const PhysicalDrive& other);
    ~PhysicalDrive() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorPhysicalDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
