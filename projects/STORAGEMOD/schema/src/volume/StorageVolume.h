// Schema::StorageVolume: one disk as the system sees it below an array controller (a logical drive)
// or an HBA (a plain disk), with its system identity (unique identifier, model, serial, access
// name) and a SCSI transport on its address. Identity: the same stored identifier (exact) and the
// same trimmed access name. Without a supplied identifier the stored one is "VSN_" + the trimmed
// serial, or "CHK_" + the CRC-32 of the device path; ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER keeps the
// text passed. Id text: the parent's id, ",SV:", the stored identifier and the access name without
// separator ("SV:..." without a parent).
// The constructor publishes ATTR_NAME_TYPE and, as given, the volume identifier, model, serial
// number and access name. As Core::Device; the transport as ConcreteSCSIDevice.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class StorageVolume
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      StorageVolume>,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<StorageVolume> {
public:
    StorageVolume(const std::string& devicePath, const std::string& uniqueIdentifier,
                  const std::string& model, const std::string& serialNumber,
                  const std::string& driveAccessName);
    // Texts, transport path and attributes copied; new mutex, no children (Clone).
    StorageVolume(const StorageVolume& other);
    ~StorageVolume() override;

    // The stored identifier (after the fallback).
    const std::string& GetVolumeUniqueIdentifier() const { return uniqueIdentifier_; }
    const std::string& GetVolumeModel() const { return model_; }
    const std::string& GetVolumeSerialNumber() const { return serialNumber_; }
    const std::string& GetDriveAccessName() const { return driveAccessName_; }

    // Same stored identifier and same trimmed access name.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorStorageVolume's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string uniqueIdentifier_;
    std::string model_;
    std::string serialNumber_;
    std::string driveAccessName_;
};

}  // namespace Schema
