// Operations::WriteDeviceBlink: blinks the identification lights of a device's drives by one
// read-modify-write of the controller's MAINTENANCE_OPERATION (17h past the cache, then 16h):
// ATTR_NAME_BLINK_INTERVAL (seconds, written as seconds x 10 + 1; 0 or none stops),
// ATTR_NAME_CONCATENATE _TRUE adds to or takes from what blinks, else the selection replaces it.
// The drives are a controller's all (HBA-port drives only with HBA-mode LED support), an array's
// data and spares, a logical drive's array data drives and spares above RAID 0, a cage's map, a
// drive itself, an enclosure's cages. The flag array (a byte per drive index at 8 up to 128 drives,
// else at wOffsetToExtendedMaintenanceFlags) outside the bytes read or over the header is FAILURE,
// nothing written; a failed sense writes nothing. On request (kind 1, action mask 7);
// WriteDeviceBlinkFilter says where not. A concurrent change between sense and set is overwritten.
#pragma once

#include <cstdint>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

// Availability of the blink: a controller at or above the device, no firmware activation running,
// and HBA-mode LED support or a controller that can still reach its drives' lights (not in or
// going to HBA mode, some port in RAID or mixed mode, the device's own port not in HBA mode).
class WriteDeviceBlinkFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteDeviceBlink : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorDriveCage,
                         public Schema::VisitorLogicalDrive,
                         public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorStorageEnclosure,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    // dwDuration above this (tenths of seconds) is a full-day blink.
    static constexpr std::uint32_t kFullDayTenths = 864000;

    // Action mask 7.
    WriteDeviceBlink();
    ~WriteDeviceBlink() override;

    const char* GetName() const override { return OPERATION_WRITE_DEVICE_BLINK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // Interval 0 to 86400 (default 0), concatenate false (default) or true; nothing current.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::DriveCage& device) override;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;

    // Sense, edit and set for the selection through transport; success or the first failure.
    Core::OperationReturn& SendBlink(Core::OperationReturn& result, BMICDevice& transport,
                                     const PhysicalDriveMap& selection);
    // Out = in without the drives on HBA-mode ports (when the owning controller supports mixed
    // mode and has no HBA-mode LED support).
    static void DropHBAPortDrives(Core::Device& device, const PhysicalDriveMap& in,
                                  PhysicalDriveMap& out);
};

}  // namespace Operations
