#include "STORAGEMOD/operations/src/maintenance/WriteSCSICommand.h"

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "STORAGEMOD/operations/src/maintenance/PrivateSCSICommand.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

using Interface::SysMod::Command::SCSIRequest;

WriteSCSICommand::WriteSCSICommand() : Core::DeviceOperation(7) {}

WriteSCSICommand::~WriteSCSICommand() = default;

Common::shared_ptr<Core::Filter> WriteSCSICommand::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new PassThroughFilter(PassThroughFilter::Kind::WriteScsi));
}

Core::OperationReturn WriteSCSICommand::visit(Core::Device& device) {
    Core::OperationReturn result;
    auto* transport = dynamic_cast<SCSIDevice*>(&device);
    if (transport == nullptr) return result;
    if (HasAttribute(ATTR_NAME_SCSI_REQUEST)) {
        const SCSIRequest* request =
            PassThrough::HeldPointer<SCSIRequest>(GetAttribute(ATTR_NAME_SCSI_REQUEST));
        if (request == nullptr || !PassThrough::IsSendable(*request)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST);
            return result;
        }
        PassThrough::PrivateSCSICommand command(*request, false);
        ExecuteAndReport(command, transport, result);
        return result;
    }
    if (!HasAttribute(ATTR_NAME_SCSI_COMMAND)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_COMMAND);
        return result;
    }
    ScsiCommand* command =
        PassThrough::HeldPointer<ScsiCommand>(GetAttribute(ATTR_NAME_SCSI_COMMAND));
    if (command == nullptr)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND);
    else
        ExecuteAndReport(*command, transport, result);
    return result;
}

}  // namespace Operations
