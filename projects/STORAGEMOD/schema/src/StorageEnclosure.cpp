#include "STORAGEMOD/schema/src/StorageEnclosure.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

StorageEnclosure::StorageEnclosure(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
}

StorageEnclosure::StorageEnclosure(const StorageEnclosure& other)
    : CloneableInherit(other), DeviceOperationRegistry<StorageEnclosure>(), key_(other.key_) {}

StorageEnclosure::~StorageEnclosure() = default;

std::string StorageEnclosure::GetIdText() { return KeyedIdText(*this, "SE", key_); }

bool StorageEnclosure::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<StorageEnclosure*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn StorageEnclosure::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorStorageEnclosure>(*this, visitor);
}

}  // namespace Schema
