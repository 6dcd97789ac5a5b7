#include "STORAGEMOD/schema/src/drive/TapeDrive.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

TapeDrive::TapeDrive(const std::string& devicePath, std::uint16_t deviceNumber)
    : ConcreteSCSIDevice(devicePath), deviceNumber_(deviceNumber) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TAPE_DRIVE));
    SetAttribute(ATTR_NAME_DEVICE_NUMBER,
                 Core::AttributeValue(Common::UInt16ToString(deviceNumber)));
}

TapeDrive::TapeDrive(const TapeDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other.GetDevicePath()),
      DeviceOperationRegistry<TapeDrive>(),
      deviceNumber_(other.deviceNumber_) {}

TapeDrive::~TapeDrive() = default;

bool TapeDrive::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<TapeDrive*>(&other);
    return same && same->deviceNumber_ == deviceNumber_;
}

bool TapeDrive::GetIdentityKey(std::string& key) {
    key = "TD\n" + std::to_string(deviceNumber_);
    return true;
}

std::string TapeDrive::GetIdText() {
    const std::string own = "TD:" + Common::UInt16ToString(deviceNumber_);
    Common::shared_ptr<Core::Device> parent = GetParent();
    return parent ? parent->GetUniqueId() + "," + own : own;
}

Core::OperationReturn TapeDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorTapeDrive>(*this, visitor);
}

}  // namespace Schema
