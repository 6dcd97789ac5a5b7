#include "STORAGEMOD/operations/src/maintenance/WriteBMICCommand.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using Interface::SysMod::Command::BMICRequest;

// Sends a caller's request record as it stands. The transport writes the data into the caller's
// buffer; the sense goes to the 32 bytes that Execute supplies (so the retry rule reads what the
// controller answered, whatever sense buffer the record names) and is then copied into the
// caller's sense buffer, bounded by its length. The caller's record itself is never written.
class PrivateBMICCommand : public BmicCommand {
public:
    explicit PrivateBMICCommand(const BMICRequest& caller) : caller_(caller) {}

    bool Send(BMICDevice& device) override {
        std::uint8_t* const sense = request_.sense;
        request_ = caller_;
        request_.lowLevelStatus = 0;
        request_.commandStatus = 0;
        request_.scsiStatus = 0;
        request_.sense = sense;
        request_.senseLength = sense ? kCommandSenseSize : 0;
        const bool sent = Deliver(device);
        if (caller_.sense != nullptr && sense != nullptr) {
            const std::uint32_t n =
                std::min({caller_.senseLength, request_.senseLength, kCommandSenseSize});
            std::memcpy(caller_.sense, sense, n);
        }
        return sent;
    }

private:
    const BMICRequest& caller_;
};

}  // namespace

WriteBMICCommand::WriteBMICCommand() : Core::DeviceOperation(7) {}

WriteBMICCommand::~WriteBMICCommand() = default;

Common::shared_ptr<Core::Filter> WriteBMICCommand::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new PassThroughFilter(PassThroughFilter::Kind::Bmic));
}

Core::OperationReturn WriteBMICCommand::visit(Core::Device& device) {
    Core::OperationReturn result;
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) return result;
    if (HasAttribute(ATTR_NAME_BMIC_COMMAND)) {
        BmicCommand* command =
            PassThrough::HeldPointer<BmicCommand>(GetAttribute(ATTR_NAME_BMIC_COMMAND));
        if (command == nullptr)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND);
        else
            ExecuteAndReport(*command, transport, result);
        return result;
    }
    if (HasAttribute(ATTR_NAME_BMIC_REQUEST)) {
        const BMICRequest* request =
            PassThrough::HeldPointer<BMICRequest>(GetAttribute(ATTR_NAME_BMIC_REQUEST));
        if (request == nullptr || !PassThrough::IsSendable(*request)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_REQUEST);
            return result;
        }
        PrivateBMICCommand command(*request);
        ExecuteAndReport(command, transport, result);
        return result;
    }
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND);
    return result;
}

}  // namespace Operations
