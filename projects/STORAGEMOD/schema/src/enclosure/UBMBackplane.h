// Schema::UBMBackplane: one backplane managed through the Universal Backplane Management interface,
// as a SEP reports it, below that Schema::SEP; its state is the attributes its discovery publishes.
//
// The name is the SEP's device number and the backplane's index in the SEP's list, joined by ":"
// (for example 3:0). Identity goes through the unique id: another Schema::UBMBackplane with the
// same unique id is the same device. The id text is the parent's unique id, ",UBMBackplane:" and
// the name; "xxx" before it has a parent, so a newly discovered backplane never equals one in the
// tree and the SEP adopts it as a new child (its discovery relies on that to set the attributes
// after the hand-off). The constructor publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_UBM_BACKPLANE.
// BMIC commands go to the SEP's transport and so to the controller (BMICForwardDevice).
//
// Thread-safety: as Core::Device.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class UBMBackplane
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      UBMBackplane>,
      public BMICForwardDevice,
      public DeviceOperationRegistry<UBMBackplane> {
public:
    explicit UBMBackplane(const std::string& name);
    // Name and attributes copied; new mutex, no children (Clone).
    UBMBackplane(const UBMBackplane& other);
    ~UBMBackplane() override;

    const std::string& GetName() const { return name_; }
    // Another Schema::UBMBackplane with the same unique id.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorUBMBackplane's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string name_;
};

}  // namespace Schema
