// Operations::ReadExtendedInfo: a drive's extended identity and health pages. A non-Quorvex drive
// by its interface: NVMe (or below an NVMe adapter) by GET LOG PAGE 02h, else the system's protocol
// query, else LOG SENSE through translation; SAS and SATA by the wear readers (DriveWear.h); a
// drive behind a RAID controller by the wear readers when a SAS or SATA SSD. A failed read shows as
// a missing or false attribute; success, except COMMUNICATION_ERROR for a non-Quorvex drive that
// answered none of its reads. Nothing is written to a drive.
// A read (kind 0, action mask 7, top-down); its filter admits SSDs and NVMe drives; serves
// PhysicalDrive and NonQuorvexPhysicalDrive only. Under the device's tree mutex.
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
