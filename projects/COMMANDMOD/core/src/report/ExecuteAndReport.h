// ExecuteAndReport: runs one BmicCommand or ScsiCommand on a device (its transport, or a class
// carrying it) and leaves a failure on record in the calling operation's result. The answer equals
// result.IsSuccess() afterwards: true means sent and the reply may be read. An already failed
// result sends nothing and answers false; a success leaves result untouched; otherwise result gains
// ATTR_NAME_LOW_LEVEL_STATUS when the command did not reach the device, or the command status, SCSI
// status, sense key, ASC and ASCQ when the device refused it, and ATTR_NAME_STATUS (the status
// tables' text, else ATTR_VALUE_STATUS_FAILURE), the answer true only for SUCCESS. A null device or
// a transport refusing without any status records a failure. A command whose I/O control ran out of
// its busy retries marks result (Core::MarkDeviceStayedBusy; NoteStayedBusy for a caller reporting
// a failure itself). No retries of its own, nothing logged; the calling thread.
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
