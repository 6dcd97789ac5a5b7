#include "STORAGEMOD/schema/src/link/Port.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Port::Port(const std::string&, std::uint16_t portIndex) : portIndex_(portIndex) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
}

Port::Port(const Port& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Port>(),
      portIndex_(other.portIndex_) {}

Port::~Port() = default;

bool Port::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Port*>(&other);
    return same && same->portIndex_ == portIndex_;
}

bool Port::GetIdentityKey(std::string& key) {
    key = "Port\n" + std::to_string(portIndex_);
    return true;
}

std::string Port::GetIdText() {
    return ChildIdText(*this, "Port", Common::UInt16ToString(portIndex_));
}

Core::OperationReturn Port::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorPort>(*this, visitor);
}

}  // namespace Schema
