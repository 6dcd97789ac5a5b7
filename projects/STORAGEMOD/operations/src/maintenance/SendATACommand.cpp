#include "STORAGEMOD/operations/src/maintenance/SendATACommand.h"

#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/CrossCast.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/SharedFilter.h"

namespace Operations {

namespace {

using Interface::SysMod::Command::ATARequest;

// Sends a copy of the caller's record; only a successful send writes the answer (output
// registers and statuses) back over the caller's record.
class PrivateATACommand : public ATACommand {
public:
    explicit PrivateATACommand(ATARequest& caller) : caller_(caller) { request_ = caller; }
    void Complete() override { caller_ = request_; }

private:
    ATARequest& caller_;
};

void Report(const ATACommand& command, bool sent, Core::OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_STATUS,
                                  sent ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
    result.SetAttributeFromString(ATTR_NAME_ATA_RESULT_REGISTERS, command.FormatResultRegisters());
}

}  // namespace

Core::FilterReturn SendATACommandFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) return answer;
    // Asked of every device at every reread: the cross-cast is kept per class.
    if (Common::CachedCrossCast<ATADevice>(*device) == nullptr) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_AN_ATA_DEVICE);
        return answer;
    }
    if ((!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
         !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)) ||
        !device->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA))
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

SendATACommand::SendATACommand() : Core::DeviceOperation(0) {}

SendATACommand::~SendATACommand() = default;

Common::shared_ptr<Core::Filter> SendATACommand::pFilterImpl() const {
    return Core::SharedFilter<SendATACommandFilter>();
}

Core::OperationReturn SendATACommand::visit(Core::Device& device) {
    Core::OperationReturn result;
    auto* transport = dynamic_cast<ATADevice*>(&device);
    if (transport == nullptr) {
        result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_SUPPORTED);
        return result;
    }
    if (HasAttribute(ATTR_NAME_ATA_REQUEST)) {
        ATARequest* request =
            PassThrough::HeldPointer<ATARequest>(GetAttribute(ATTR_NAME_ATA_REQUEST));
        if (request == nullptr || !PassThrough::IsSendable(*request)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ATA_REQUEST);
            return result;
        }
        PrivateATACommand command(*request);
        Report(command, command.Execute(*transport), result);
        return result;
    }
    if (!HasAttribute(ATTR_NAME_ATA_COMMAND)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ATA_COMMAND);
        return result;
    }
    ATACommand* command = PassThrough::HeldPointer<ATACommand>(GetAttribute(ATTR_NAME_ATA_COMMAND));
    if (command == nullptr) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ATA_COMMAND);
        return result;
    }
    Report(*command, command->Execute(*transport), result);
    return result;
}

}  // namespace Operations
