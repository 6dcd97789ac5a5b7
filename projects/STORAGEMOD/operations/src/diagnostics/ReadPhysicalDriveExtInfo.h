// Operations::ReadPhysicalDriveExtInfo: a drive's wear and usage figures, read on request.
//
// A SAS drive answers from its SCSI log pages (00h list, 36h wear level, 11h and 15h standard
// endurance and power-on time), a SATA drive from its ATA logs (00h directory, B6h wear level,
// 04h device statistics pages 1 and 7); any other protocol reads nothing. A firmware revision
// beginning "ZL" marks a drive that carries the wear-level page without listing it. Each figure is
// published on the drive only when its command succeeded; the answer is always
// ATTR_VALUE_STATUS_SUCCESS. Drives behind a controller and on a non-RAID path run the same steps.
//
// On request (kind 1); action mask 7; no parameters; always available. Thread-safety: one thread
// at a time per object.
#pragma once

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadPhysicalDriveExtInfo : public Schema::VisitorPhysicalDrive,
                                 public Schema::VisitorNonQuorvexPhysicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::AttributeCompositePublisher,
                                 public Core::CapabilityPublisher {
public:
    ReadPhysicalDriveExtInfo();
    ~ReadPhysicalDriveExtInfo() override;

    const char* GetName() const override { return "OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& drive) override;
};

}  // namespace Operations
