/*
 * Represents a controller by a text alone: the identity given at construction has no setter, and
 * comparison, key and id text all derive from it, so they stay in step.
 */
#include "STORAGEMOD/schema/src/controller/FailedArrayController.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

FailedArrayController::FailedArrayController(const std::string& identity) : identity_(identity) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER));
}

FailedArrayController::FailedArrayController(const FailedArrayController& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<FailedArrayController>(),
      identity_(other.identity_) {}

FailedArrayController::~FailedArrayController() = default;

bool FailedArrayController::IsSameDevice(Core::Device& other) {
    auto* controller = dynamic_cast<FailedArrayController*>(&other);
    return controller && controller->identity_ == identity_;
}

bool FailedArrayController::GetIdentityKey(std::string& key) {
    // The tag differs from the "FAC:" of the id text; the key serves comparison only and follows
    // the same byte-for-byte rule as IsSameDevice.
    key = "FAC\n" + identity_;
    return true;
}

Core::OperationReturn FailedArrayController::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorFailedArrayController>(*this, visitor);
}

}  // namespace Schema
