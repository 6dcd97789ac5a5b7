// Schema::StorageVolume: the device-tree node of one disk as the operating system sees it below an
// array controller (the host's view of a logical drive) or a host bus adapter (a plain disk).
//
// It carries the disk's operating-system identity (unique identifier, model, serial number, access
// name such as a physical-drive path) and a SCSI transport on the disk's device address
// (ConcreteSCSIDevice). Identity: another Schema::StorageVolume with the same stored unique
// identifier (exact) and the same access name after trimming white space at both ends. When
// discovery supplies no identifier, the stored one is "VSN_" + the trimmed serial number, or,
// without a serial number either, "CHK_" + the decimal CRC-32 (zlib, start 0) of the device path;
// ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER keeps the text that was passed. The id text is the parent's
// unique id, ",SV:", the stored identifier and the access name (no separator); without a parent
// "SV:", the identifier and the access name.
//
// The constructor publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_STORAGE_VOLUME and, as given (also
// when empty), ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, ATTR_NAME_VOLUME_MODEL,
// ATTR_NAME_VOLUME_SERIAL_NUMBER and ATTR_NAME_DRIVE_ACCESS_NAME.
//
// Thread-safety: as Core::Device; the transport as ConcreteSCSIDevice.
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
