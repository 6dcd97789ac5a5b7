#include "STORAGEMOD/schema/src/Expander.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

Expander::Expander(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_EXPANDER));
}

Expander::Expander(const Expander& other)
    : CloneableInherit(other), DeviceOperationRegistry<Expander>(), key_(other.key_) {}

Expander::~Expander() = default;

std::string Expander::GetIdText() { return KeyedIdText(*this, "E", key_); }

bool Expander::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Expander*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn Expander::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorExpander>(*this, visitor);
}

}  // namespace Schema
