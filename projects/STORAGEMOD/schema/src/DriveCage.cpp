/*
 * Implements the drive cage node of the device tree, with its type set at construction, its
 * identity taken from a key, and visitor dispatch.
 */
#include "STORAGEMOD/schema/src/DriveCage.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

DriveCage::DriveCage(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_DRIVE_CAGE));
}

DriveCage::DriveCage(const DriveCage& other)
    : CloneableInherit(other), DeviceOperationRegistry<DriveCage>(), key_(other.key_) {}

DriveCage::~DriveCage() = default;

std::string DriveCage::GetIdText() { return KeyedIdText(*this, "DC", key_); }

bool DriveCage::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<DriveCage*>(&other);
    // Parents are not compared, so cages with equal keys under different parents also match.
    return same && same->key_ == key_;
}

Core::OperationReturn DriveCage::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorDriveCage>(*this, visitor);
}

}  // namespace Schema
