// Operations::ReadDeviceLEDInfo: reads the identification-light state of a controller's devices.
//
// Senses the maintenance structure (17h; the command cache neither answers nor keeps it; the
// command sizes its transfer by dwTotalStructureLength) and answers, in the operation's result:
// ATTR_NAME_IDENTIFY_ORIGINAL_DURATION (dwDuration), ATTR_NAME_IDENTIFY_ELAPSED_DURATION
// (dwElapsed, only when the duration is not 0), ATTR_NAME_NUM_DEVICES_IDENTIFYING and
// ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS (the drive indexes with a non-zero flag, ascending,
// "0,5,17"; absent when none), all decimal texts. The flags are one byte per drive: up to 128
// drives from pbMaintenanceFlags, above that from wOffsetToExtendedMaintenanceFlags; a flag outside
// the bytes received counts as not set. A failed read answers the failure ExecuteAndReport records
// and none of the four. Its filter is FilterOFAStatus(0): unavailable while an activation runs.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
