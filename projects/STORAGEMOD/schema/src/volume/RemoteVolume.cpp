/*
 * Models a remote volume whose identifiers are attributes added after construction. The id text is
 * put together from those present, and IsSameDevice compares the resulting unique ids, so the
 * identifiers belong on the device before it enters the tree.
 */
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

RemoteVolume::RemoteVolume() {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_REMOTE_VOLUME));
}

RemoteVolume::RemoteVolume(const RemoteVolume& other)
    : CloneableInherit(other), DeviceOperationRegistry<RemoteVolume>() {}

RemoteVolume::~RemoteVolume() = default;

bool RemoteVolume::IsSameDevice(Core::Device& other) {
    auto* volume = dynamic_cast<RemoteVolume*>(&other);
    return volume && volume->GetUniqueId() == GetUniqueId();
}

std::string RemoteVolume::GetIdText() {
    // Identifier AB and number 3 give RV:AB,V:3; with neither attribute the text is just RV:.
    std::string id = "RV:";
    if (HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER))
        id += GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    if (HasAttribute(ATTR_NAME_VOLUME_NUMBER))
        id += ",V:" + GetAttributeString(ATTR_NAME_VOLUME_NUMBER);
    return id;
}

Core::OperationReturn RemoteVolume::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorRemoteVolume>(*this, visitor);
}

}  // namespace Schema
