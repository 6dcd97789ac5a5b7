#include "STORAGEMOD/schema/src/MirrorGroup.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

MirrorGroup::MirrorGroup(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_MIRROR_GROUP));
}

MirrorGroup::MirrorGroup(const MirrorGroup& other)
    : CloneableInherit(other), DeviceOperationRegistry<MirrorGroup>(), key_(other.key_) {}

MirrorGroup::~MirrorGroup() = default;

std::string MirrorGroup::GetIdText() { return KeyedIdText(*this, "MG", key_); }

bool MirrorGroup::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<MirrorGroup*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn MirrorGroup::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorMirrorGroup>(*this, visitor);
}

}  // namespace Schema
