// Schema::FailedArrayController: a RAID controller the system lists but discovery cannot work with
// (communication failed, offline, powered off, driver conflict ...), created in place of an
// ArrayController with the identity text it would carry, the reason in ATTR_NAME_STATUS; the owning
// searches fall back to it. No transport. Publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER. Identity: equal identity texts, byte for byte; id text
// "FAC:" and the identity text. As Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class FailedArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      FailedArrayController>,
      public DeviceOperationRegistry<FailedArrayController> {
public:
    // Keeps the identity text; publishes the type.
    explicit FailedArrayController(const std::string& identity);
    // The device part (attributes) and the identity text; new mutex, no children (Clone).
    FailedArrayController(const FailedArrayController& other);
    ~FailedArrayController() override;

    const std::string& GetIdentity() const { return identity_; }

    // A failed array controller with the same identity text.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override { return "FAC:" + identity_; }
    // Schema::VisitorFailedArrayController's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE
    // otherwise.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string identity_;
};

}  // namespace Schema
