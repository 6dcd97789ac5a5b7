// Schema::RemoteVolume: a volume of an external storage array that a RAID controller presents as an
// external logical device.
//
// Remote-volume discovery creates one below the controller and publishes the volume's
// identifiers (ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
// ATTR_NAME_VOLUME_NUMBER); the associations link it to its external controller and to the
// operating-system volume on it. No command is addressed to it; it adds no field.
//
// Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_REMOTE_VOLUME. Id text: "RV:", the unique
// identifier when present, then ",V:" and the volume number when present; it names the volume
// alone, so the same volume seen through two controllers is one device. Identity: equal unique
// ids. UpdateFrom is the base's. Operations reach it through Schema::VisitorRemoteVolume.
//
// Thread-safety: as Core::Device (the tree mutex).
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
