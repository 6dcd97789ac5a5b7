#include "STORAGEMOD/schema/src/NonQuorvexPhysicalDrive.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

NonQuorvexPhysicalDrive::NonQuorvexPhysicalDrive(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
}

NonQuorvexPhysicalDrive::NonQuorvexPhysicalDrive(const NonQuorvexPhysicalDrive& other)
    : CloneableInherit(other), DeviceOperationRegistry<NonQuorvexPhysicalDrive>(), key_(other.key_) {}

NonQuorvexPhysicalDrive::~NonQuorvexPhysicalDrive() = default;

std::string NonQuorvexPhysicalDrive::GetIdText() { return KeyedIdText(*this, "NQPD", key_); }

bool NonQuorvexPhysicalDrive::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<NonQuorvexPhysicalDrive*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn NonQuorvexPhysicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorNonQuorvexPhysicalDrive>(*this, visitor);
}

}  // namespace Schema
