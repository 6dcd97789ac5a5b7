// Schema::TapeDrive: a tape drive (or another sequential-access, write-once or optical device)
// attached to an array controller, directly or through a drive cage. Identity is the device number
// (the controller's BMIC index), whatever its path; id text: the parent's id, ",TD:" and the number
// ("TD:" and the number without a parent). Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_TAPE_DRIVE
// and ATTR_NAME_DEVICE_NUMBER. BMIC commands go to the controller through the parent, SCSI commands
// to its own address.
// As Core::Device; the transports as theirs.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class TapeDrive : public Common::CloneableInherit<Core::DeviceComposite,
                                                  Common::shared_ptr<Core::Device>, TapeDrive>,
                  public BMICForwardDevice,
                  public ConcreteSCSIDevice,
                  public DeviceOperationRegistry<TapeDrive> {
public:
    // devicePath: the drive's device address text.
    TapeDrive(const std::string& devicePath, std::uint16_t deviceNumber);
    // Path, number and attributes copied; new mutex, no children (Clone).
    TapeDrive(const TapeDrive& other);
    ~TapeDrive() override;

    // The controller's BMIC index of the drive.
    std::uint16_t GetDeviceNumber() const { return deviceNumber_; }
    // Another Schema::TapeDrive with the same device number.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorTapeDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint16_t deviceNumber_;
};

}  // namespace Schema
