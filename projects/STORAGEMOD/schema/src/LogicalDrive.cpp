#include "STORAGEMOD/schema/src/LogicalDrive.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

LogicalDrive::LogicalDrive(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
}

LogicalDrive::LogicalDrive(const LogicalDrive& other)
    : CloneableInherit(other), DeviceOperationRegistry<LogicalDrive>(), key_(other.key_) {}

LogicalDrive::~LogicalDrive() = default;

std::string LogicalDrive::GetIdText() { return KeyedIdText(*this, "LD", key_); }

bool LogicalDrive::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<LogicalDrive*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn LogicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorLogicalDrive>(*this, visitor);
}

}  // namespace Schema
