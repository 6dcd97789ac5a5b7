// Operations::ReadConfigurationData: reads the configuration record an array controller keeps on
// each of its physical drives, groups the drives whose records agree and answers
// ATTR_VALUE_STATUS_SUCCESS (or the controller commands' failure) with a diagnostic data tree under
// ATTR_NAME_DIAGNOSTIC_DATA: a CREATED_BY_DATA structure with each read drive's controller creation
// id, then one CONFIGURATION_DATA structure per distinct record (wDeviceNumber of its drives with
// one index entry each, sRISSignature when one is found, bBuffer with all the bytes). Records are
// compared with byte 0 and their last two bytes zeroed. A present drive without a device, a failed
// identify, a drive that does not support the record, or a record outside 0x1070 bytes .. 64 MiB
// falls into the group of the empty record (listed first); a failed read leaves the drive out.
// A logical drive in rapid parity initialisation makes it read no drive at all.
//
// On request only (action mask 0, kind read); unavailable during an online firmware activation,
// on QBX controllers and without physical drives. The tree lives on the result, never on the
// device. Thread-safety: one thread, under the controller's mutex.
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
