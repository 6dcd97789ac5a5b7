#include "LIBKVTSCL/src/perform/CMFacade.h"

#include <string>

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"

void CMFacade::PrintOperationReturn(Core::OperationReturn outcome) const {
    if (outcome.AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_COMMUNICATION_ERROR")) {
        printer.PrintError(
            KVTSCL_PRIVATE::FormatAttributeValue(
                "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_COMMUNICATION_ERROR", std::string()),
            std::string(), 1);
        return;
    }
    if (outcome.IsSuccess()) return;
    if (outcome.AttributeEquals("ATTR_NAME_OPERATION_FAILURE_REASON",
                                KVTCOMMON::kControllerBusyFailureReason)) {
        printer.PrintError(KVTSCL_PRIVATE::LookupText(KVTCOMMON::kControllerBusyFailureReason),
                           std::string(), 1);
        return;
    }
    printer.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_COMMAND_DID_NOT_COMPLETE),
                       std::string(), 1);
}
