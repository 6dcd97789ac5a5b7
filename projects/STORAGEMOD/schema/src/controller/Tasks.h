// Schema::Tasks: a background task of a RAID controller below its ArrayController (only the surface
// scan, "SurfaceScan"), its state the attributes its discovery publishes; BMIC commands go to the
// controller. Identity is the unique id: the parent's id, ",Task:" and the name; "xxx" before it
// has a parent, so a new task never equals one in the tree (each reenumeration adopts a fresh
// object), while two detached tasks are the same. Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_TASK.
// As Core::Device.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Tasks : public Common::CloneableInherit<Core::DeviceComposite,
                                              Common::shared_ptr<Core::Device>, Tasks>,
              public BMICForwardDevice,
              public DeviceOperationRegistry<Tasks> {
public:
    explicit Tasks(const std::string& name);
    // Name and attributes copied; new mutex, no children (Clone).
    Tasks(const Tasks& other);
    ~Tasks() override;

    const std::string& GetName() const { return name_; }
    // Another Schema::Tasks with the same unique id.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorTasks's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string name_;
};

}  // namespace Schema
