// Tape boot-recovery mode: WriteEnableZRNTMode and WriteDisableZRNTMode send MODE SELECT(6) with
// vendor page 3Eh (byte 6 bit 0) to a tape drive. Enabling first disables the mode on every device
// of the tree offering the disable (the tape included), so the enabled tape is the only one; the
// first failed disable ends the enable with its result and nothing goes to the tape. Candidates are
// collected before any is performed, so no other tape's lock is taken while searching.
// A tape without ATTR_NAME_ZRNT_MODE or reporting it unsupported is refused (_ZRNT_NOT_SUPPORTED);
// enabling an enabled tape or disabling a disabled one is refused with the state as reason.
// Thread-safety: under the tape's recursive lock; each disable takes its own device's lock.
#pragma once

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class WriteEnableZRNTModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteDisableZRNTModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteDisableZRNTMode : public Schema::VisitorTapeDrive, public Core::DeviceOperation {
public:
    WriteDisableZRNTMode();
    ~WriteDisableZRNTMode() override;

    const char* GetName() const override { return OPERATION_WRITE_DISABLE_ZRNT_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
};

class WriteEnableZRNTMode : public Schema::VisitorTapeDrive, public Core::DeviceOperation {
public:
    WriteEnableZRNTMode();
    ~WriteEnableZRNTMode() override;

    const char* GetName() const override { return OPERATION_WRITE_ENABLE_ZRNT_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
};

}  // namespace Operations
