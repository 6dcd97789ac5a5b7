// Operations::ReadConfigurationData: reads the configuration record an array controller keeps on
// each physical drive, groups the drives whose records agree (compared with byte 0 and the last two
// bytes zeroed) and answers with a data tree under ATTR_NAME_DIAGNOSTIC_DATA: CREATED_BY_DATA (each
// drive's creation id), then a CONFIGURATION_DATA per distinct record. A drive without a device, a
// failed identify, no record support or a record outside 0x1070 bytes .. 64 MiB joins the empty
// record's group (first); a failed read leaves the drive out; a logical drive in rapid parity
// initialisation makes it read no drive.
// On request (action mask 0); unavailable during an activation, on QBX controllers and without
// drives. The tree lives on the result, never the device. One thread, under the controller's mutex.
#pragma once

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

inline constexpr char OPERATION_READ_CONFIGURATION_DATA[] = "OPERATION_READ_CONFIGURATION_DATA";

class ReadConfigurationData : public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::AttributeCompositePublisher {
public:
    ReadConfigurationData();
    ~ReadConfigurationData() override;

    const char* GetName() const override { return OPERATION_READ_CONFIGURATION_DATA; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
