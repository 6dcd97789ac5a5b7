#include "STORAGEMOD/schema/src/PhysicalDrive.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

PhysicalDrive::PhysicalDrive(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
}

PhysicalDrive::PhysicalDrive(const PhysicalDrive& other)
    : CloneableInherit(other), DeviceOperationRegistry<PhysicalDrive>(), key_(other.key_) {}

PhysicalDrive::~PhysicalDrive() = default;

std::string PhysicalDrive::GetIdText() { return KeyedIdText(*this, "PD", key_); }

bool PhysicalDrive::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<PhysicalDrive*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn PhysicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorPhysicalDrive>(*this, visitor);
}

}  // namespace Schema
