// Operations::ReadArrayControllerManufacturingData: reads the controller's 256-byte manufacturing
// record (BMIC 82h, parameter 1, the layout's code in the index byte) and publishes its fields on
// the result.
//
// The layout follows the controller's ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT: DEFAULT
// (code 0) gives ATTR_NAME_MANUFACTURING_SERIAL_NUMBER, _WWID (16 upper-case hexadecimal digits),
// _SPARE_PART_NUMBER, _WELLNESS_LOG, _BOARD_REVISION (decimal) and _PART_NUMBER, the texts taken
// whole; OEM1 (code 1) gives the ATTR_NAME_MANUFACTURING_1_* fields of layout versions 0 and 1
// (the data width only in version 0; another version publishes nothing and succeeds), the texts
// without trailing white space, the world-wide id without its leading '0' characters. An empty
// text is not published. A controller whose format is neither fails with
// ATTR_VALUE_STATUS_FAILURE without sending anything: the firmware knows no code 0xFF.
// A failed command leaves the run-and-report status.
//
// Filter: available on the firmware families Pervan, OEM1 and Trasken (otherwise
// ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED), then the online-firmware-activation filter
// (a pending activation does not block).
//
// Read (kind 0); action mask 0; no parameters. Thread-safety: one thread at a time per object.
#pragma once

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadArrayControllerManufacturingData : public Schema::VisitorArrayController,
                                             public Core::DeviceOperation {
public:
    ReadArrayControllerManufacturingData();
    ~ReadArrayControllerManufacturingData() override;

    const char* GetName() const override {
        return "OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA";
    }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
