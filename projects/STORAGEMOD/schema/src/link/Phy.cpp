#include "STORAGEMOD/schema/src/link/Phy.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Phy::Phy(std::uint16_t phyNumber) : phyNumber_(phyNumber) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHY));
    SetAttribute(ATTR_NAME_PHY_NUMBER, Core::AttributeValue(phyNumber));
}

Phy::Phy(const Phy& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Phy>(),
      phyNumber_(other.phyNumber_) {}

Phy::~Phy() = default;

bool Phy::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Phy*>(&other);
    return same && same->phyNumber_ == phyNumber_;
}

bool Phy::GetIdentityKey(std::string& key) {
    key = "PY\n" + std::to_string(phyNumber_);
    return true;
}

std::string Phy::GetIdText() {
    return ChildIdText(*this, "PY", Common::UInt16ToString(phyNumber_));
}

Core::OperationReturn Phy::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorPhy>(*this, visitor);
}

}  // namespace Schema
