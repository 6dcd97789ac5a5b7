#include "STORAGEMOD/schema/src/TapeDrive.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

TapeDrive::TapeDrive(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TAPE_DRIVE));
}

TapeDrive::TapeDrive(const TapeDrive& other)
    : CloneableInherit(other), DeviceOperationRegistry<TapeDrive>(), key_(other.key_) {}

TapeDrive::~TapeDrive() = default;

std::string TapeDrive::GetIdText() { return KeyedIdText(*this, "TD", key_); }

bool TapeDrive::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<TapeDrive*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn TapeDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorTapeDrive>(*this, visitor);
}

}  // namespace Schema
