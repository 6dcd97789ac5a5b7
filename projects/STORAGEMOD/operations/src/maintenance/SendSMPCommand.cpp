#include "STORAGEMOD/operations/src/maintenance/SendSMPCommand.h"

#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

using Interface::SysMod::Command::SMPRequest;

namespace {

void ReportSmp(bool sent, Core::OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_STATUS,
                                  sent ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace

Core::FilterReturn SendSMPCommandFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    auto* transport = device ? dynamic_cast<SCSIDevice*>(device.Get()) : nullptr;
    if (transport == nullptr || !transport->IsExpanderAddress())
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

SendSMPCommand::SendSMPCommand() : Core::DeviceOperation(0) {}

SendSMPCommand::~SendSMPCommand() = default;

Common::shared_ptr<Core::Filter> SendSMPCommand::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SendSMPCommandFilter());
}

Core::OperationReturn SendSMPCommand::visit(Schema::Expander& device) {
    Core::OperationReturn result;
    SCSIDevice& transport = device;
    if (HasAttribute(ATTR_NAME_SMP_REQUEST)) {
        SMPRequest* request =
            PassThrough::HeldPointer<SMPRequest>(GetAttribute(ATTR_NAME_SMP_REQUEST));
        if (request == nullptr || !PassThrough::IsSendable(*request)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SMP_REQUEST);
            return result;
        }
        PrivateSMPCommand command;
        *command.GetRequest() = *request;
        const bool sent = command.Execute(transport);
        const SMPRequest& answer = *command.GetRequest();
        request->frameType = answer.frameType;
        request->function = answer.function;
        request->functionResult = answer.functionResult;
        request->responseLength = answer.responseLength;
        ReportSmp(sent, result);
        return result;
    }
    if (!HasAttribute(ATTR_NAME_SMP_COMMAND)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SMP_COMMAND);
        return result;
    }
    SMPCommand* command = PassThrough::HeldPointer<SMPCommand>(GetAttribute(ATTR_NAME_SMP_COMMAND));
    if (command == nullptr) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SMP_COMMAND);
        return result;
    }
    ReportSmp(command->Execute(transport), result);
    return result;
}

}  // namespace Operations
