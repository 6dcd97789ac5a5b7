// Operations::ReadArrayControllerManufacturingData: reads the controller's 256-byte manufacturing
// record (BMIC 82h, the layout's code in the index byte) and publishes its fields on the result, by
// ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT: DEFAULT (code 0) the ATTR_NAME_MANUFACTURING_*
// fields, OEM1 (code 1) the ATTR_NAME_MANUFACTURING_1_* fields of layout versions 0 and 1 (another
// version publishes nothing and succeeds). Empty texts are not published. Any other format fails
// with ATTR_VALUE_STATUS_FAILURE, nothing sent; a failed command leaves the run-and-report status.
// Available on the Pervan, OEM1 and Trasken families (else _FEATURE_NOT_SUPPORTED) without a
// running activation. A read (kind 0, action mask 0, no parameters); one thread at a time per
// object.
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
