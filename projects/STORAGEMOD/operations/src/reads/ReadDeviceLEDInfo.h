// Operations::ReadDeviceLEDInfo: reads the identification-light state of a controller's devices.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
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
};

}  // namespace Operations
