// The availability filters of the raw BMIC and SCSI pass-through operations.
//
// Each first applies FilterOFAStatus to the array controller it finds: the BMIC filters look at
// the device and then upwards through its parents (an activation only pending does not block);
// the SCSI filters look at the device itself only, since no array controller sits below another
// device (pending blocks). WriteSCSICommandFilter then refuses a physical drive whose
// ATTR_NAME_STATUS is not ATTR_VALUE_STATUS_OK (HAS_FAILED_PHYSICAL_DRIVE). Last, a device
// without the transport is NOT_A_BMIC_DEVICE or NOT_A_SCSI_DEVICE.
//
// Thread-safety: stateless; runs under the asking thread's tree mutex.
#pragma once

#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class PassThroughFilter : public Core::Filter {
public:
    enum class Kind { Bmic, ReadScsi, WriteScsi };
    explicit PassThroughFilter(Kind kind) : kind_(kind) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

private:
    Kind kind_;
};

}  // namespace Operations
