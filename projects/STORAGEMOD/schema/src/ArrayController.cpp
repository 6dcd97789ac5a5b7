/*
 * Implements the controller node of the device tree, whose stored key decides both its id text and
 * whether two nodes count as the same device, and which hands itself to matching visitors.
 */
#include "STORAGEMOD/schema/src/ArrayController.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

ArrayController::ArrayController(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
}

// The registry base is built anew rather than copied from other, while the key is carried over.
ArrayController::ArrayController(const ArrayController& other)
    : CloneableInherit(other), DeviceOperationRegistry<ArrayController>(), key_(other.key_) {}

ArrayController::~ArrayController() = default;

std::string ArrayController::GetIdText() { return KeyedIdText(*this, "AC", key_); }

bool ArrayController::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<ArrayController*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn ArrayController::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorArrayController>(*this, visitor);
}

}  // namespace Schema
