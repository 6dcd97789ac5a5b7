// The controller's performance monitoring. ReadPMSData (kind 1, action mask 0) needs
// ATTR_NAME_RESET_PMS_COUNTERS and ATTR_NAME_PMS_DATA_TYPE (first missing ARGUMENT_MISSING, another
// text ARGUMENT_INVALID, nothing sent), sends one SamplePMSData (A8h, never from the cache) and
// publishes ATTR_NAME_PMS_DATA: the controller's counters with a child per logical drive and per
// drive with a record; a record not wholly inside the reply is left out. A failed sample leaves the
// run-and-report status and no data. WriteSetPMSState (kind 1, action mask 7): ATTR_NAME_PMS_STATE
// ENABLED sends A7h, DISABLED A9h; another text ARGUMENT_INVALID, none ARGUMENT_MISSING; a refused
// start with ASC 20h is _PMS_ALREADY_ENABLED, else NOT_SUPPORTED. Filters: the sample needs an
// adapter with logical drives and no running activation; the switch one of ten firmware families
// and no activation, pending included. One thread at a time per object.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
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
