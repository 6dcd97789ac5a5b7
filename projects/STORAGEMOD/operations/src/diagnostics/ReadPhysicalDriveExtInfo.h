// Operations::ReadPhysicalDriveExtInfo: a drive's wear and usage figures. A SAS drive answers from
// its log pages (00h, 36h wear, 11h and 15h), a SATA drive from its ATA logs (00h, B6h wear, 04h
// statistics pages 1 and 7); other protocols read nothing. A firmware revision beginning "ZL"
// carries the wear page without listing it. Each figure is published only when its command
// succeeded; the answer is always SUCCESS, the same behind a controller and on a non-RAID path.
// On request (kind 1, action mask 7, no parameters), always available; one thread at a time per
// object.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& drive) override;
};

}  // namespace Operations
