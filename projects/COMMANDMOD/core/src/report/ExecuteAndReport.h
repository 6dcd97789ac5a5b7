// ExecuteAndReport: run one command on a device and leave a failure on record in the calling
// operation's result.
//
//   SenseControllerCommand<IdentifyControllerTrait> identify;
//   if (!ExecuteAndReport(identify, controller, result)) return result;
//   ... read identify.GetData() ...
//
// The command is a BmicCommand (sent through the device's BMICDevice transport) or a ScsiCommand
// (through its SCSIDevice transport); device is the transport itself or any device class that
// carries that transport as a base. The answer is the one signal a caller tests: it equals
// result.IsSuccess() after the call, so true means the command was sent and the reply may be read.
// Steps: when result is already a failure, nothing is sent, nothing recorded, and the answer is
// false; when the command succeeds, true and result untouched; otherwise result gains
// ATTR_NAME_LOW_LEVEL_STATUS (the transport status, "%d") when the command did not reach the
// device, or ATTR_NAME_SCSI_COMMAND_STATUS, _SCSI_STATUS, _SCSI_SENSE_KEY, _SCSI_ASC and
// _SCSI_ASCQ (decimal) when the device refused it, and ATTR_NAME_STATUS (the status tables' text
// when they know the outcome, else ATTR_VALUE_STATUS_FAILURE); the answer is true only when that
// text is ATTR_VALUE_STATUS_SUCCESS. A null device sends nothing and records a failure; so does a
// transport that refuses the command without any status (no figures are recorded then). A command
// whose I/O control ran out of its busy retries marks result as such (Core::MarkDeviceStayedBusy:
// the frame that ran the operation tells it from other failures); NoteStayedBusy does the same
// for a caller that reports a command's failure itself.
// No retries of its own, nothing written to the logs.
//
// Thread-safety: none of its own; runs on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace ExecuteAndReportDetail {

// The transport interface that carries Command.
template <class Command>
using TransportOf =
    std::conditional_t<std::is_base_of_v<BmicCommand, Command>, BMICDevice, SCSIDevice>;

// Sets name = text unless text is empty.
void Record(Core::OperationReturn& result, const char* name, const std::string& text);
// Records on result what a failed Execute left in status (as above); answers the call's result.
bool ReportFailure(const SCSIStatus& status, Core::OperationReturn& result);
// A null transport: records a failure without sending.
bool ReportNoTransport(Core::OperationReturn& result);

}  // namespace ExecuteAndReportDetail

// Marks result when lowLevelStatus, a command's transport status, says its I/O control stayed
// busy past its retries (ERROR_BUSY, which the pass-through answers only then).
void NoteStayedBusy(std::uint32_t lowLevelStatus, Core::OperationReturn& result);

template <class Command, class Device>
bool ExecuteAndReport(Command& command, Device* device, Core::OperationReturn& result) {
    static_assert(
        std::is_base_of_v<BmicCommand, Command> || std::is_base_of_v<ScsiCommand, Command>,
        "ExecuteAndReport sends BMIC and SCSI commands");
    using Transport = ExecuteAndReportDetail::TransportOf<Command>;
    if (!result.IsSuccess()) return false;
    Transport* transport =
        device;  // a device class converts to its transport part; null stays null
    if (transport == nullptr) return ExecuteAndReportDetail::ReportNoTransport(result);
    if (command.Execute(*transport)) return true;
    return ExecuteAndReportDetail::ReportFailure(command, result);
}
