/*
 * Implements a system slot that is known by its designation alone. IsSameDevice and GetIdentityKey
 * both use the stored text unchanged, so they must be altered together.
 */
#include "STORAGEMOD/schema/src/server/Slot.h"

#include <utility>

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Slot::Slot(std::string designation) : designation_(std::move(designation)) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SLOT));
}

Slot::Slot(const Slot& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Slot>(),
      designation_(other.designation_) {}

Slot::~Slot() = default;

bool Slot::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Slot*>(&other);
    return same && same->designation_ == designation_;
}

bool Slot::GetIdentityKey(std::string& key) {
    // Designation J5 gives the tag Slot, a newline and J5.
    key = "Slot\n" + designation_;
    return true;
}

Core::OperationReturn Slot::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorSlot>(*this, visitor);
}

}  // namespace Schema
