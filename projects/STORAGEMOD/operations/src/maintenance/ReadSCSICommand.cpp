#include "STORAGEMOD/operations/src/maintenance/ReadSCSICommand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"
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
constexpr std::uint32_t kMaxTextTransferLength = 65536;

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
    if (HasAttribute(ATTR_NAME_SCSI_CDB)) return SendText(*transport);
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

Core::OperationReturn ReadSCSICommand::SendText(SCSIDevice& transport) const {
    Core::OperationReturn result;
    const std::vector<std::uint8_t> cdb = BytesOfHexPairs(GetAttributeString(ATTR_NAME_SCSI_CDB));
    if (cdb.size() != 6 && cdb.size() != 10 && cdb.size() != 12 && cdb.size() != 16)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_CDB);
    const std::string way = GetAttributeString(ATTR_NAME_SCSI_DATA_DIRECTION);
    SCSIRequest request;
    if (way == ATTR_VALUE_SCSI_DATA_DIRECTION_IN)
        request.direction = Interface::SysMod::Command::kDirectionIn;
    else if (way == ATTR_VALUE_SCSI_DATA_DIRECTION_OUT)
        request.direction = Interface::SysMod::Command::kDirectionOut;
    else if (way == ATTR_VALUE_SCSI_DATA_DIRECTION_NONE)
        request.direction = Interface::SysMod::Command::kDirectionNone;
    else
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_DATA_DIRECTION);
    const std::string lengthText = GetAttributeString(ATTR_NAME_SCSI_TRANSFER_LENGTH);
    std::uint32_t length = 0;
    if (lengthText.empty() || lengthText.size() > 5 ||
        lengthText.find_first_not_of("0123456789") != std::string::npos ||
        (length = static_cast<std::uint32_t>(std::stoul(lengthText))) < 1 ||
        length > kMaxTextTransferLength)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_TRANSFER_LENGTH);
    std::vector<std::uint8_t> data(length, 0);
    if (request.direction == Interface::SysMod::Command::kDirectionOut) {
        const std::string given = GetAttributeString(ATTR_NAME_SCSI_DATA);
        const std::vector<std::uint8_t> out = BytesOfHexPairs(given);
        if ((out.empty() && !given.empty()) || out.size() > length)
            return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_DATA);
        std::copy(out.begin(), out.end(), data.begin());
    }
    std::vector<std::uint8_t> sense(kRequestSenseLength, 0);
    request.cdb = cdb.data();
    request.cdbLength = static_cast<std::uint8_t>(cdb.size());
    request.buffer = data.data();
    request.length = length;
    request.sense = sense.data();
    request.senseLength = kRequestSenseLength;
    PassThrough::PrivateSCSICommand command(request, true);
    ExecuteAndReport(command, &transport, result);
    const std::uint8_t status = command.GetScsiStatus();
    result.SetAttributeFromString(ATTR_NAME_SCSI_STATUS, std::to_string(status));
    result.SetAttributeFromString(ATTR_NAME_SCSI_SENSE_DATA, HexPairsOf(sense));
    if (request.direction == Interface::SysMod::Command::kDirectionIn)
        result.SetAttributeFromString(ATTR_NAME_SCSI_DATA, HexPairsOf(data));
    if (status != 0) AddRequestedSense(transport, result);
    return result;
}

}  // namespace Operations
