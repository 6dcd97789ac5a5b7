#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

DriveCage::DriveCage(std::uint8_t boxIndex, std::uint8_t bayOffset, const std::string& portName,
                     const PhysicalDriveMap& driveMap)
    : boxIndex_(boxIndex), bayOffset_(bayOffset), portName_(portName), driveMap_(driveMap) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_DRIVE_CAGE));
    SetAttribute(ATTR_NAME_PORT, Core::AttributeValue(portName_));
}

DriveCage::DriveCage(const DriveCage& other)
    : CloneableInherit(other),
      BMICForwardDevice(),
      DeviceOperationRegistry<DriveCage>(),
      boxIndex_(other.boxIndex_),
      bayOffset_(other.bayOffset_),
      portName_(other.portName_),
      driveMap_(other.driveMap_) {}

DriveCage::~DriveCage() = default;

bool DriveCage::IsSameDevice(Core::Device& other) {
    auto* cage = dynamic_cast<DriveCage*>(&other);
    return cage && cage->boxIndex_ == boxIndex_ && cage->bayOffset_ == bayOffset_ &&
           cage->portName_ == portName_;
}

bool DriveCage::GetIdentityKey(std::string& key) {
    key = "DC\n" + std::to_string(boxIndex_) + ":" + std::to_string(bayOffset_) + ":" + portName_;
    return true;
}

void DriveCage::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    auto* cage = dynamic_cast<DriveCage*>(rediscovered.Get());
    if (!cage || cage == this) return;
    boxIndex_ = cage->boxIndex_;
    bayOffset_ = cage->bayOffset_;
    portName_ = cage->portName_;
    driveMap_ = cage->driveMap_;
}

std::string DriveCage::GetIdText() {
    return AdapterIdPrefix(*this, ",DC:") + Common::UInt8ToString(boxIndex_) +
           Common::UInt8ToString(bayOffset_) + portName_;
}

Core::OperationReturn DriveCage::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorDriveCage>(*this, visitor);
}

}  // namespace Schema
