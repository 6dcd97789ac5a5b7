/*
 * Represents a system disk that is both a tree node and a SCSI transport on its device path. The
 * constructor settles a stored identifier, which comparison, identity key and id text then share,
 * while the attributes keep the texts as passed.
 */
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"

#include <zlib.h>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

namespace {

// Picks the first source that is not empty: the supplied identifier unchanged, then the trimmed
// serial, then a checksum of the path in decimal. Serial " A1 " without an identifier gives
// VSN_A1.
std::string StoredIdentifier(const std::string& identifier, const std::string& serialNumber,
                             const std::string& path) {
    if (!identifier.empty()) return identifier;
    if (!serialNumber.empty()) return "VSN_" + Common::Trim(serialNumber);
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size()));
    return "CHK_" + Common::UInt32ToString(static_cast<unsigned int>(crc));
}

}  // namespace

StorageVolume::StorageVolume(const std::string& devicePath, const std::string& uniqueIdentifier,
                             const std::string& model, const std::string& serialNumber,
                             const std::string& driveAccessName)
    : ConcreteSCSIDevice(devicePath),
      uniqueIdentifier_(StoredIdentifier(uniqueIdentifier, serialNumber, devicePath)),
      model_(model),
      serialNumber_(serialNumber),
      driveAccessName_(driveAccessName) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_VOLUME));
    // Publishes the parameter, not the member, so this attribute stays empty when the stored
    // identifier came from the fallback.
    SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Core::AttributeValue(uniqueIdentifier));
    SetAttribute(ATTR_NAME_VOLUME_MODEL, Core::AttributeValue(model));
    SetAttribute(ATTR_NAME_VOLUME_SERIAL_NUMBER, Core::AttributeValue(serialNumber));
    SetAttribute(ATTR_NAME_DRIVE_ACCESS_NAME, Core::AttributeValue(driveAccessName));
}

// The transport base is built anew from the other volume's path.
StorageVolume::StorageVolume(const StorageVolume& other)
    : CloneableInherit(other),
      ConcreteSCSIDevice(other.GetDevicePath()),
      DeviceOperationRegistry<StorageVolume>(),
      uniqueIdentifier_(other.uniqueIdentifier_),
      model_(other.model_),
      serialNumber_(other.serialNumber_),
      driveAccessName_(other.driveAccessName_) {}

StorageVolume::~StorageVolume() = default;

bool StorageVolume::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<StorageVolume*>(&other);
    return same && same->uniqueIdentifier_ == uniqueIdentifier_ &&
           Common::Trim(same->driveAccessName_) == Common::Trim(driveAccessName_);
}

bool StorageVolume::GetIdentityKey(std::string& key) {
    // The length marks where the identifier ends: AB with access name C gives 2:ABC, A with BC
    // gives 1:ABC.
    key = "SV\n" + std::to_string(uniqueIdentifier_.size()) + ":" + uniqueIdentifier_ +
          Common::Trim(driveAccessName_);
    return true;
}

std::string StorageVolume::GetIdText() {
    // The access name goes in untrimmed here, unlike in the identity.
    const std::string own = "SV:" + uniqueIdentifier_ + driveAccessName_;
    Common::shared_ptr<Core::Device> parent = GetParent();
    return parent ? parent->GetUniqueId() + "," + own : own;
}

Core::OperationReturn StorageVolume::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorStorageVolume>(*this, visitor);
}

}  // namespace Schema
