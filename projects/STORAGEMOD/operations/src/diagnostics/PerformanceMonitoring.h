// The controller's performance monitoring: Operations::ReadPMSData reads one sample of its
// counters, Operations::WriteSetPMSState starts or stops the monitoring.
//
// ReadPMSData (kind 1, action mask 0) takes ATTR_NAME_RESET_PMS_COUNTERS (TRUE / FALSE, default
// FALSE) and ATTR_NAME_PMS_DATA_TYPE (AVERAGES / RAW, default AVERAGES), both required (the first
// missing one is ATTR_VALUE_STATUS_ARGUMENT_MISSING, another text
// ATTR_VALUE_STATUS_ARGUMENT_INVALID; nothing is sent then). It sends one SamplePMSData (A8h,
// parameter 0xC00 | 0x100 to reset | 0x200 for raw counts), never answered from the command cache,
// and publishes ATTR_NAME_PMS_DATA: a shared composite "ATTR_NAME_PMS_DATA" holding the
// controller's twenty counters, its type and its unique id, with one "ATTR_NAME_PMS_VOLUME_DATA"
// child per logical drive of the tree (ascending drive number) and one
// "ATTR_NAME_PMS_PHYSICAL_DATA" child per physical drive (ascending device number) that has a
// record below the controller's maxima. How much of each record is published follows the sample's
// layout (SamplePMSData); a record that does not lie wholly inside the bytes the controller sent is
// left out, whatever offsets the sample names. A failed sample leaves the run-and-report status and
// no ATTR_NAME_PMS_DATA.
//
// WriteSetPMSState (kind 1, action mask 7) takes ATTR_NAME_PMS_STATE: ENABLED sends A7h, DISABLED
// A9h (no data); another text is ATTR_VALUE_STATUS_ARGUMENT_INVALID, none
// ATTR_VALUE_STATUS_ARGUMENT_MISSING. A refused start adds ATTR_NAME_OPERATION_FAILURE_REASON:
// ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED for ILLEGAL REQUEST with ASC 20h, else
// ATTR_VALUE_STATUS_NOT_SUPPORTED. Whether monitoring runs shows in the controller's
// ATTR_NAME_PMS_RUNNING after its next read.
//
// Filters: the sample read needs an owning adapter (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE)
// with a positive ATTR_NAME_LOGICAL_DRIVE_COUNT
// (ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED), then the online-firmware-activation
// filter with a pending activation not blocking; the switch first needs one of ten firmware
// families (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE), then the same tests with a pending
// activation blocking.
//
// Thread-safety: one thread at a time per object.
#pragma once

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadPMSData : public Schema::VisitorArrayController,
                    public Core::DeviceOperation,
                    public Core::AttributeCompositePublisher,
                    public Core::CapabilityPublisher {
public:
    ReadPMSData();
    ~ReadPMSData() override;

    const char* GetName() const override { return "OPERATION_READ_PMS_DATA"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

class WriteSetPMSState : public Schema::VisitorArrayController,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteSetPMSState();
    ~WriteSetPMSState() override;

    const char* GetName() const override { return "OPERATION_WRITE_SET_PMS_STATE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
