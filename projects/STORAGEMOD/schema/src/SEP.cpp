#include "STORAGEMOD/schema/src/SEP.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

SEP::SEP(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
}

SEP::SEP(const SEP& other)
    : CloneableInherit(other), DeviceOperationRegistry<SEP>(), key_(other.key_) {}

SEP::~SEP() = default;

std::string SEP::GetIdText() { return KeyedIdText(*this, "SEP", key_); }

bool SEP::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<SEP*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn SEP::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorSEP>(*this, visitor);
}

}  // namespace Schema
