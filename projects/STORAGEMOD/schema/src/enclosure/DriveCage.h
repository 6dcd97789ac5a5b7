// Schema::DriveCage: one box of drive bays inside a storage enclosure of a RAID controller, one per
// cage record, below the enclosure. It keeps the two bytes selecting it in Sense Bus Parameters
// (parameter = bay offset x 256 + box index), its connector and the map of drives in its bays
// (which drive discovery reads); BMIC commands go through the parent to the controller. Publishes
// ATTR_NAME_TYPE = ATTR_VALUE_TYPE_DRIVE_CAGE and ATTR_NAME_PORT (also when empty). Identity: box
// index, bay offset and port name (byte for byte); a cage found again takes the new drive map. Id
// text: the adapter's id, ",DC:", box index, bay offset and port name without separators
// ("U,DC:10P").
// As Core::Device (the tree mutex).
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class DriveCage : public Common::CloneableInherit<Core::DeviceComposite,
                                                  Common::shared_ptr<Core::Device>, DriveCage>,
                  public BMICForwardDevice,
                  public DeviceOperationRegistry<DriveCage> {
public:
    // Stores the four fields (the map by value) and publishes the type and the port.
    DriveCage(std::uint8_t boxIndex, std::uint8_t bayOffset, const std::string& portName,
              const PhysicalDriveMap& driveMap);
    // The device part (attributes) and the four fields; new mutex, no children (Clone).
    DriveCage(const DriveCage& other);
    ~DriveCage() override;

    // The drives in the cage's bays, one bit per controller drive index.
    const PhysicalDriveMap& GetDriveMap() const { return driveMap_; }
    std::uint8_t GetBoxIndex() const { return boxIndex_; }
    std::uint8_t GetBayOffset() const { return bayOffset_; }
    const std::string& GetPortName() const { return portName_; }

    // Same box index, bay offset and port name.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    // A cage found again hands over its position and drive map.
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    std::string GetIdText() override;
    // Schema::VisitorDriveCage's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint8_t boxIndex_;
    std::uint8_t bayOffset_;
    std::string portName_;
    PhysicalDriveMap driveMap_;
};

}  // namespace Schema
