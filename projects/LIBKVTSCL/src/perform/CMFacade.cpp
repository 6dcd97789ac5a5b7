/*
 * Turns the outcome of an operation into what the user reads, and refuses text values that break a
 * rule. PrintOperationReturn sorts an outcome into success, refused before sending, controller
 * busy and other failures, in that order, and prints at most one error. WhatWasDone supplies the
 * effects of a write both to the success path and to the last failure path.
 */
#include "LIBKVTSCL/src/perform/CMFacade.h"

#include <string>

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/WriteEffect.h"

// The line feed before each line lets the result be appended directly to an error message; with
// nothing to report it is empty and adds no blank line.
std::string CMFacade::WhatWasDone(const Core::OperationReturn& outcome) {
    std::string text;
    for (const std::string& line : KVTCOMMON::WhatAWriteDid(outcome))
        text += "\n" + KVTSCL_PRIVATE::FormatDisplayText(line);
    return text;
}

void CMFacade::PrintWhatWasDone(const Core::OperationReturn& outcome) const {
    const std::string done = WhatWasDone(outcome);
    // The emptiness test also guards substr(1), which drops the first line feed: "\na\nb" is
    // wrapped as "a\nb".
    if (!done.empty())
        printer.PrintLine(
            "\n" +
            KVTSCL_PRIVATE::WrapText(done.substr(1), std::string(), KVTSCL_PRIVATE::kMessageWidth) +
            "\n");
}

bool CMFacade::RefuseValue(const std::string& word, const std::string& value,
                           const KVTCOMMON::TextValueRules& rules) const {
    // An empty rule text means that the value broke none.
    const std::string rule = KVTCOMMON::BrokenTextRule(value, rules);
    if (rule.empty()) return false;
    printer.PrintError(KVTSCL_PRIVATE::FormatDisplayText(KVTCOMMON::RefusedValueLine(word, rule)),
                       std::string(), 1);
    return true;
}

void CMFacade::PrintOperationReturn(Core::OperationReturn outcome, const std::string& more) const {
    if (outcome.IsSuccess()) {
        PrintWhatWasDone(outcome);
        return;
    }
    // A request the operation refused before it sent anything: its reason is what to act on (and
    // what the caller knows was done before it).
    if (Core::IsNothingChanged(outcome)) {
        printer.PrintError(KVTSCL_PRIVATE::FormatDisplayText(
                               outcome.GetAttributeString(ATTR_NAME_OPERATION_NOTHING_CHANGED)) +
                               (more.empty() ? "" : "\n" + more),
                           std::string(), 1);
        return;
    }
    // A run refused because another request changes the controller did nothing at all.
    if (outcome.AttributeEquals("ATTR_NAME_OPERATION_FAILURE_REASON",
                                KVTCOMMON::kControllerBusyFailureReason)) {
        printer.PrintError(KVTSCL_PRIVATE::LookupText(KVTCOMMON::kControllerBusyFailureReason),
                           std::string(), 1);
        return;
    }
    // A communication error gets the text of its own status; the remaining failures share the
    // general message.
    const std::string message =
        outcome.AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_COMMUNICATION_ERROR")
            ? KVTSCL_PRIVATE::FormatAttributeValue(
                  "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_COMMUNICATION_ERROR", std::string())
            : KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_COMMAND_DID_NOT_COMPLETE);
    // The order is message, effects of the failed write, then the caller's lines, each part
    // starting on a new line.
    printer.PrintError(message + WhatWasDone(outcome) + (more.empty() ? "" : "\n" + more),
                       std::string(), 1);
}
