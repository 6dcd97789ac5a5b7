#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ResultMarks.h"
#include "platform/src/WinErrors.h"

namespace ExecuteAndReportDetail {

void Record(Core::OperationReturn& result, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(name, Core::AttributeValue(text)), false);
}

bool ReportFailure(const SCSIStatus& status, Core::OperationReturn& result) {
    const std::uint32_t lowLevel = status.GetLowLevelStatus();
    // A transport that refused the command without a word (a forwarding transport with no
    // controller behind it) leaves every figure at zero: that is a failure, not a success.
    if (lowLevel == 0 && status.GetCommandStatus() == 0 && status.ScsiStatus() == 0) {
        Record(result, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
        return false;
    }
    if (lowLevel != 0) {
        Record(result, ATTR_NAME_LOW_LEVEL_STATUS,
               Common::Int32ToDecimal(static_cast<int>(lowLevel)));
        NoteStayedBusy(lowLevel, result);
    } else {
        Record(result, ATTR_NAME_SCSI_COMMAND_STATUS,
               Common::UInt16ToString(status.GetCommandStatus()));
        Record(result, ATTR_NAME_SCSI_STATUS, Common::UInt8ToString(status.ScsiStatus()));
        Record(result, ATTR_NAME_SCSI_SENSE_KEY, Common::UInt8ToString(status.SenseKey()));
        Record(result, ATTR_NAME_SCSI_ASC, Common::UInt8ToString(status.AdditionalSenseCode()));
        Record(result, ATTR_NAME_SCSI_ASCQ,
               Common::UInt8ToString(status.AdditionalSenseCodeQualifier()));
    }
    const char* text = status.IsKnownStatus() ? status.GetStatusText() : ATTR_VALUE_STATUS_FAILURE;
    Record(result, ATTR_NAME_STATUS, text);
    // The answer is the result's own: a row that maps the condition to success answers true.
    return result.IsSuccess();
}

bool ReportNoTransport(Core::OperationReturn& result) {
    Record(result, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
    return false;
}

}  // namespace ExecuteAndReportDetail

void NoteStayedBusy(std::uint32_t lowLevelStatus, Core::OperationReturn& result) {
    if (lowLevelStatus == Platform::kErrorBusy) Core::MarkDeviceStayedBusy(result);
}
