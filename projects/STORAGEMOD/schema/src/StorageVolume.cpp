#include "STORAGEMOD/schema/src/StorageVolume.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

StorageVolume::StorageVolume(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_VOLUME));
}

StorageVolume::StorageVolume(const StorageVolume& other)
    : CloneableInherit(other), DeviceOperationRegistry<StorageVolume>(), key_(other.key_) {}

StorageVolume::~StorageVolume() = default;

std::string StorageVolume::GetIdText() { return KeyedIdText(*this, "SV", key_); }

bool StorageVolume::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<StorageVolume*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn StorageVolume::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorStorageVolume>(*this, visitor);
}

}  // namespace Schema
