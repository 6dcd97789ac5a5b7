// The small controller and device operations a flash needs.
//
// WriteToggleActiveRomImage (OPERATION_WRITE_TOGGLE_ACTIVE_ROM_IMAGE): one FCh command, no data;
// a failure is reported as ExecuteAndReport records it. Available when FilterControllerStatus and
// FilterOFAStatus (pending activations block too) allow it, and the controller does not report
// ATTR_VALUE_RECOVERY_ROM_SUPPORTED_FALSE
// (ATTR_VALUE_UNAVAILABLE_REASON_RECOVERY_ROM_NOT_SUPPORTED).
//
// WriteSoftResetArrayController (OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER): one 40h command,
// no data; always ATTR_VALUE_STATUS_SUCCESS (a controller that resets may not answer). Available
// when FilterOFAStatus (pending blocks) allows it.
//
// WriteBackgroundActivity (OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE): on an array
// controller 98h (ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE) or 99h (_ENABLE) with the hot-plug
// flag as parameter (1 unless ATTR_NAME_DISABLE_HOTPLUG_EVENTS is given and is not _TRUE); other
// state texts send nothing. On a SEP or a non-Quorvex drive behind a CSMI host bus adapter the
// CSMI pause (anything but _ENABLE) or resume. A missing state answers
// ATTR_VALUE_STATUS_ARGUMENT_MISSING; the command's outcome is not reported.
//
// None publishes a capability but the background operation. Action mask 7, kind on request.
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
