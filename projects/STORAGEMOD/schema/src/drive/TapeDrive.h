// Schema::TapeDrive: the device-tree node of a tape drive (or another sequential-access, write-once
// or optical device) attached to an array controller, directly or through a drive cage.
//
// Identity is the device number, the controller's BMIC index of the device: another
// Schema::TapeDrive with the same number is the same device, whatever its path. The id text is
// the parent's unique id, ",TD:" and the number ("%u"); without a parent "TD:" and the number.
// The constructor publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_TAPE_DRIVE and
// ATTR_NAME_DEVICE_NUMBER.
//
// Transports: BMIC commands go to the parent's BMIC transport, and so to the controller
// (BMICForwardDevice); SCSI commands go to the drive's own device address (ConcreteSCSIDevice).
//
// Thread-safety: as Core::Device; the transports as theirs.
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
