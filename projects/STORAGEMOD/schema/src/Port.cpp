#include "STORAGEMOD/schema/src/Port.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

Port::Port(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
}

Port::Port(const Port& other)
    : CloneableInherit(other), DeviceOperationRegistry<Port>(), key_(other.key_) {}

Port::~Port() = default;

std::string Port::GetIdText() { return KeyedIdText(*this, "P", key_); }

bool Port::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Port*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn Port::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorPort>(*this, visitor);
}

}  // namespace Schema
