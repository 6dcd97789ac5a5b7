// Operations::WriteDeviceBlink: blinks the identification lights of a device's drives.
//
// The controller blinks the drives marked in the flag array of its MAINTENANCE_OPERATION
// structure; the operation reads it (17h, cache bypassed and not filled), edits the duration and
// the flags and writes the whole structure back (16h). Arguments (action kind 8):
//   ATTR_NAME_BLINK_INTERVAL  seconds as text (blanks, one sign, digits; no digits or missing: 0);
//                             written as seconds x 10 + 1 in 32 bits, 0 stops.
//   ATTR_NAME_CONCATENATE     ATTR_VALUE_CONCATENATE_TRUE adds to (or takes from) what blinks.
// Edits: replace (duration set, elapsed 0, every flag cleared, the selected drives marked); stop a
// full-day blink without concatenation (only the selected drives unmarked); add with
// concatenation (duration set, elapsed 0, selected drives marked); take away (selected drives
// unmarked). Drives are selected per device class: a controller all its drives (no HBA-port
// drives without HBA-mode LED support on a mixed-mode controller; bit 0 always on the SAS,
// CALDRUN and VORTANE families), an array its data and spare drives, a logical drive its array's
// data drives and, above RAID 0, its spares, a cage its map, a physical drive itself, an enclosure
// its cages' maps (the last three without drives on HBA-mode ports).
//
// The flag array holds one byte per drive index: at offset 8 up to 128 drives, else at
// wOffsetToExtendedMaintenanceFlags. A structure that puts the array outside the bytes read, or
// over its own header (an extended offset of 0 beyond 128 drives), answers
// ATTR_VALUE_STATUS_FAILURE and writes nothing. A failed sense writes nothing and its failure is
// the result.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController, Schema::Array, Schema::DriveCage, Schema::LogicalDrive,
// Schema::PhysicalDrive, Schema::StorageEnclosure only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. WriteDeviceBlinkFilter says where it is unavailable.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on. The sense
// and set are one read-modify-write of controller state: a concurrent writer's change in between
// is overwritten.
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
