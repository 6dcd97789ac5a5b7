/*
 * Implements the array node of the device tree: it publishes its type when built, and one key
 * drives its id text, its identity check and its copies.
 */
#include "STORAGEMOD/schema/src/Array.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

Array::Array(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
}

Array::Array(const Array& other)
    : CloneableInherit(other), DeviceOperationRegistry<Array>(), key_(other.key_) {}

Array::~Array() = default;

std::string Array::GetIdText() { return KeyedIdText(*this, "A", key_); }

bool Array::IsSameDevice(Core::Device& other) {
    // A device of another class gives null here and so doesn't match.
    auto* same = dynamic_cast<Array*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn Array::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorArray>(*this, visitor);
}

}  // namespace Schema
