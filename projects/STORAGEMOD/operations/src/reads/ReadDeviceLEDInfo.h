// Operations::ReadDeviceLEDInfo: the identification-light state of a controller's devices, from the
// maintenance structure (17h, not from or into the cache, self-sizing), in the result:
// ATTR_NAME_IDENTIFY_ORIGINAL_DURATION, _ELAPSED_DURATION (when the duration is not 0),
// ATTR_NAME_NUM_DEVICES_IDENTIFYING and ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS (ascending, "0,5,17";
// absent when none). Flags are a byte per drive (up to 128 from pbMaintenanceFlags, then at
// wOffsetToExtendedMaintenanceFlags); one outside the reply counts as not set. A failed read
// answers its failure and none of the four. Unavailable while an activation runs.
// On request (kind 1, action mask 7); serves ArrayController only (others PERFORM_NOT_REACHABLE).
// Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadDeviceLEDInfo : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    ReadDeviceLEDInfo();
    ~ReadDeviceLEDInfo() override;

    const char* GetName() const override { return OPERATION_READ_DEVICE_LED_INFO; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
