// Schema::UBMBackplane: one backplane managed through the Universal Backplane Management interface,
// below the Schema::SEP reporting it, its state the attributes its discovery publishes. Its name is
// the SEP's device number and its index joined by ":" ("3:0"). Identity is the unique id: the
// parent's id, ",UBMBackplane:" and the name; "xxx" before it has a parent, so a new backplane
// never equals one in the tree and the SEP adopts it as a new child (its discovery sets the
// attributes after that). Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_UBM_BACKPLANE; BMIC commands
// go through the SEP to the controller. As Core::Device.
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
