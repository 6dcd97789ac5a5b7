// The small controller and device operations a flash needs (action mask 7, kind on request).
// - WriteToggleActiveRomImage: one FCh command; offered when the controller and activation filters
//   allow (pending blocks) and the recovery ROM is supported.
// - WriteSoftResetArrayController: one 40h command, always ATTR_VALUE_STATUS_SUCCESS (a resetting
//   controller may not answer); blocked by any activation.
// - WriteBackgroundActivity: on an array controller 98h (_DISABLE) or 99h (_ENABLE) with the
//   hot-plug flag (1 unless ATTR_NAME_DISABLE_HOTPLUG_EVENTS is not _TRUE); on a SEP or a drive
//   behind a CSMI HBA the CSMI pause or resume. A missing state is ARGUMENT_MISSING; the outcome is
//   not reported.
// Thread-safety: one thread at a time per object, under the device's mutex.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class CSMIDevice;

namespace Operations {

class WriteToggleActiveRomImage : public Schema::VisitorArrayController,
                                  public Core::DeviceOperation {
public:
    WriteToggleActiveRomImage();
    ~WriteToggleActiveRomImage() override;

    const char* GetName() const override { return OPERATION_WRITE_TOGGLE_ACTIVE_ROM_IMAGE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSoftResetArrayController : public Schema::VisitorArrayController,
                                      public Core::DeviceOperation {
public:
    WriteSoftResetArrayController();
    ~WriteSoftResetArrayController() override;

    const char* GetName() const override { return OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteBackgroundActivity : public Schema::VisitorArrayController,
                                public Schema::VisitorSEP,
                                public Schema::VisitorNonQuorvexPhysicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteBackgroundActivity();
    ~WriteBackgroundActivity() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& device) override;

private:
    Core::OperationReturn PauseOrResumeOverCsmi(CSMIDevice& device);
};

}  // namespace Operations
