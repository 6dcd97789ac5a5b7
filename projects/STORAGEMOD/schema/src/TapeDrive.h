// Schema::TapeDrive: the device-tree node of a tape drive attached to a controller.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_TAPE_DRIVE and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::TapeDrive>; operations reach it through
// Schema::VisitorTapeDrive. Until its own identity fields are built it is identified by a key text
// given at construction: two devices are the same device when both are Schema::TapeDrive with equal
// keys, and its id text is the parent's unique id, ",TD:" and the key (without a parent, "TD:" and
// the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class TapeDrive : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, TapeDrive>,
                  public DeviceOperationRegistry<TapeDrive> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit TapeDrive(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    TapeDrive(const TapeDrive& other);
    ~TapeDrive() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorTapeDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
