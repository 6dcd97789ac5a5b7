// Schema::RemoteVolume: a volume of an external storage array that a RAID controller presents as an
// external logical device, created by its discovery below the controller with its identifiers
// (ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, _REMOTE_ENCLOSURE_BOX_INDEX, _VOLUME_NUMBER); associations
// link it to its external controller and system volume. No command is addressed to it. Publishes
// ATTR_NAME_TYPE = ATTR_VALUE_TYPE_REMOTE_VOLUME. Id text: "RV:", the unique identifier, then ",V:"
// and the number (each when present), naming the volume alone, so one seen through two controllers
// is one device. Identity: equal unique ids.
// As Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class RemoteVolume
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      RemoteVolume>,
      public DeviceOperationRegistry<RemoteVolume> {
public:
    // Publishes the type.
    RemoteVolume();
    // The device part (attributes); new mutex, no children (Clone).
    RemoteVolume(const RemoteVolume& other);
    ~RemoteVolume() override;

    // Both unique ids equal.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorRemoteVolume's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;
};

}  // namespace Schema
