// Operations::ReadExtendedInfo: reads a drive's extended identity and health pages.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::PhysicalDrive, Schema::NonQuorvexPhysicalDrive only: on a device of any other
// class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. Its filter admits solid-state and NVMe
// drives by their interface.
//
// A non-Quorvex drive is read by its interface: NVMe drives (or any drive below an NVMe adapter)
// by GET LOG PAGE 02h, else the operating system's protocol-specific storage query of the same
// page, else SCSI LOG SENSE through a translation layer; SAS and SATA drives by the wear readers
// (DriveWear.h). A drive behind a RAID controller is read by the wear readers when it is a SAS or
// SATA solid-state drive. A failed read shows as a missing or false attribute; the result is
// success, except ATTR_VALUE_STATUS_COMMUNICATION_ERROR for a non-Quorvex drive that answered none
// of its reads (its first log read, or all three NVMe forms). Nothing is written to a drive.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class ReadExtendedInfo : public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorNonQuorvexPhysicalDrive,
                         public Core::DeviceOperation {
public:
    // Action mask 7.
    ReadExtendedInfo();
    ~ReadExtendedInfo() override;

    const char* GetName() const override { return OPERATION_READ_EXTENDED_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Available for the solid-state and NVMe interfaces (ATTR_NAME_INTERFACE); otherwise not
// applicable.
class ReadExtendedInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// The NVMe form on its own: the health page by GET LOG PAGE, the storage query or SCSI. False
// when none of the three answered.
bool ReadNVMeExtendedInfo(Core::Device& drive, NVMEDevice& nvme, SCSIDevice& scsi);

}  // namespace Operations
