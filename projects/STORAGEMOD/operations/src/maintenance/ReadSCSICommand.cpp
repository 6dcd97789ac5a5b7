#include "STORAGEMOD/operations/src/maintenance/ReadSCSICommand.h"

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "STORAGEMOD/operations/src/maintenance/PrivateSCSICommand.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using Interface::SysMod::Command::SCSIRequest;

constexpr std::uint32_t kRequestSenseLength = 128;

// After a nonzero status: one REQUEST SENSE, whose fixed-format key, ASC and ASCQ replace what the
// result held. A failed REQUEST SENSE leaves the result as it was.
void AddRequestedSense(SCSIDevice& transport, Core::OperationReturn& result) {
    std::uint8_t sense[kRequestSenseLength] = {};
    SCSIRequestSense request(sense, kRequestSenseLength);
    if (!request.Execute(transport)) return;
    result.SetAttributeFromString(ATTR_NAME_SCSI_SENSE_KEY, std::to_string(sense[2] & 0x0F));
    result.SetAttributeFromString(ATTR_NAME_SCSI_ASC, std::to_string(sense[12]));
    result.SetAttributeFromString(ATTR_NAME_SCSI_ASCQ, std::to_string(sense[13]));
}

}  // namespace

ReadSCSICommand::ReadSCSICommand() : Core::DeviceOperation(0) {}

ReadSCSICommand::~ReadSCSICommand() = default;

Common::shared_ptr<Core::Filter> ReadSCSICommand::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new PassThroughFilter(PassThroughFilter::Kind::ReadScsi));
}

Core::OperationReturn ReadSCSICommand::visit(Core::Device& device) {
    Core::OperationReturn result;
    auto* transport = dynamic_cast<SCSIDevice*>(&device);
    if (transport == nullptr) {
        result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
        result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON,
                                      ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE);
        return result;
    }
    if (HasAttribute(ATTR_NAME_SCSI_REQUEST)) {
        const SCSIRequest* request =
            PassThrough::HeldPointer<SCSIRequest>(GetAttribute(ATTR_NAME_SCSI_REQUEST));
        if (request == nullptr || !PassThrough::IsSendable(*request)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST);
            return result;
        }
        PassThrough::PrivateSCSICommand command(*request, true);
        ExecuteAndReport(command, transport, result);
        const std::uint8_t status = command.GetScsiStatus();
        result.SetAttributeFromString(ATTR_NAME_SCSI_STATUS, std::to_string(status));
        if (status != 0) AddRequestedSense(*transport, result);
        return result;
    }
    if (HasAttribute(ATTR_NAME_SCSI_COMMAND)) {
        ScsiCommand* command =
            PassThrough::HeldPointer<ScsiCommand>(GetAttribute(ATTR_NAME_SCSI_COMMAND));
        if (command == nullptr)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND);
        else
            ExecuteAndReport(*command, transport, result);
        return result;
    }
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND);
    return result;
}

}  // namespace Operations
