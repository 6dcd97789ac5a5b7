#include "STORAGEMOD/schema/src/ParityGroup.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

ParityGroup::ParityGroup(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PARITY_GROUP));
}

ParityGroup::ParityGroup(const ParityGroup& other)
    : CloneableInherit(other), DeviceOperationRegistry<ParityGroup>(), key_(other.key_) {}

ParityGroup::~ParityGroup() = default;

std::string ParityGroup::GetIdText() { return KeyedIdText(*this, "PG", key_); }

bool ParityGroup::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<ParityGroup*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn ParityGroup::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorParityGroup>(*this, visitor);
}

}  // namespace Schema
