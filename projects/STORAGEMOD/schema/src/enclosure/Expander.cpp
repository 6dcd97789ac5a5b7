#include "STORAGEMOD/schema/src/enclosure/Expander.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Schema {

Expander::Expander(const std::string& address) : ConcreteSCSIDevice(address) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_EXPANDER));
    SetAttribute(ATTR_NAME_DEVICE_NUMBER,
                 Core::AttributeValue(Common::UInt16ToString(GetDeviceNumber())));
}

Expander::Expander(const Expander& other)
    : CloneableInherit(other),
      BMICForwardDevice(),
      ConcreteSCSIDevice(other.GetDevicePath()),
      DeviceOperationRegistry<Expander>() {}

Expander::~Expander() = default;

std::uint16_t Expander::GetDeviceNumber() const {
    return DeviceAddress::GetDeviceNumber(GetDevicePath());
}

bool Expander::IsSameDevice(Core::Device& other) {
    auto* expander = dynamic_cast<Expander*>(&other);
    return expander && DeviceAddress::IsSameDevice(GetDevicePath(), expander->GetDevicePath());
}

bool Expander::GetIdentityKey(std::string& key) {
    key = "E\n" + DeviceAddress::IdentityOf(GetDevicePath());
    return true;
}

std::string Expander::GetIdText() {
    return AdapterIdPrefix(*this, ",E:") + Common::UInt16ToString(GetDeviceNumber());
}

Core::OperationReturn Expander::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorExpander>(*this, visitor);
}

}  // namespace Schema
