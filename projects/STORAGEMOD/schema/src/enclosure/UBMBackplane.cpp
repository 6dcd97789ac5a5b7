#include "STORAGEMOD/schema/src/enclosure/UBMBackplane.h"

#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

UBMBackplane::UBMBackplane(const std::string& name) : name_(name) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_UBM_BACKPLANE));
}

UBMBackplane::UBMBackplane(const UBMBackplane& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<UBMBackplane>(),
      name_(other.name_) {}

UBMBackplane::~UBMBackplane() = default;

bool UBMBackplane::IsSameDevice(Core::Device& other) {
    return dynamic_cast<UBMBackplane*>(&other) && other.GetUniqueId() == GetUniqueId();
}

std::string UBMBackplane::GetIdText() {
    return ChildIdText(*this, "UBMBackplane", name_);
}

Core::OperationReturn UBMBackplane::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorUBMBackplane>(*this, visitor);
}

}  // namespace Schema
