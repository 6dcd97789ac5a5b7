// Schema::Slot: one system slot of the host server, read from the server's SMBIOS table, below
// the Schema::Server node; its state is the attributes its discovery publishes.
//
// Identity is the slot designation (case-sensitive): another Schema::Slot with the same
// designation is the same device. The id text is "Slot:" and the designation, without any parent
// id. The constructor publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SLOT. BMIC commands go to the
// parent's transport (BMICForwardDevice; the server has none, so they fail).
//
// Thread-safety: as Core::Device.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Slot : public Common::CloneableInherit<Core::DeviceComposite,
                                             Common::shared_ptr<Core::Device>, Slot>,
             public BMICForwardDevice,
             public DeviceOperationRegistry<Slot> {
public:
    explicit Slot(std::string designation);
    // Designation and attributes copied; new mutex, no children (Clone).
    Slot(const Slot& other);
    ~Slot() override;

    const std::string& GetDesignation() const { return designation_; }
    // Another Schema::Slot with the same designation.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override { return "Slot:" + designation_; }
    // Schema::VisitorSlot's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string designation_;
};

}  // namespace Schema
