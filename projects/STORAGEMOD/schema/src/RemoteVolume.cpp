#include "STORAGEMOD/schema/src/RemoteVolume.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

RemoteVolume::RemoteVolume(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_REMOTE_VOLUME));
}

RemoteVolume::RemoteVolume(const RemoteVolume& other)
    : CloneableInherit(other), DeviceOperationRegistry<RemoteVolume>(), key_(other.key_) {}

RemoteVolume::~RemoteVolume() = default;

std::string RemoteVolume::GetIdText() { return KeyedIdText(*this, "RV", key_); }

bool RemoteVolume::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<RemoteVolume*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn RemoteVolume::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorRemoteVolume>(*this, visitor);
}

}  // namespace Schema
