// Schema::NonQuorvexPhysicalDrive: the device-tree node of a drive attached to a host bus adapter
// (outside the RAID firmware).
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE and takes its operations
// from the prototype list of DeviceOperationRegistry<Schema::NonQuorvexPhysicalDrive>; operations
// reach it through Schema::VisitorNonQuorvexPhysicalDrive. Until its own identity fields are built
// it is identified by a key text given at construction: two devices are the same device when both
// are Schema::NonQuorvexPhysicalDrive with equal keys, and its id text is the parent's unique id,
// ",NQPD:" and the key (without a parent, "NQPD:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class NonQuorvexPhysicalDrive : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, NonQuorvexPhysicalDrive>,
                                public DeviceOperationRegistry<NonQuorvexPhysicalDrive> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit NonQuorvexPhysicalDrive(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    NonQuorvexPhysicalDrive(const NonQuorvexPhysicalDrive& other);
    ~NonQuorvexPhysicalDrive() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorNonQuorvexPhysicalDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
