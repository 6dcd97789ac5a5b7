/*
 * Turns one controller reply into up to four progress attributes on the controller. The old values
 * go first, so each early return leaves just what its own path has set. The status byte is decoded
 * before the rest, because it picks the text through StatusText and also decides which of the
 * reply's other fields get published. All values of a pass come from the same reply buffer.
 */
#include "STORAGEMOD/operations/src/reads/PublishOFAProgress.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"

namespace Operations {

namespace {

// The initiate-status read (D4h, sub-command 3 in the parameter).
using SenseOFAInitiateStatus = SenseOFAClass<SenseControllerCommand<SenseOFAInitiateStatusTrait>,
                                             SenseOFAInitiateStatusTrait, 3>;

// These two codes have names because the publishing step tests them too; the other codes matter
// only for their text.
constexpr std::uint8_t kInitiateDelaying = 0xFB;
constexpr std::uint8_t kInitiatePending = 0xFD;

// Every code yields a text: one that is not listed, such as 0x00 or 0x07, falls to the unknown
// text, so the caller needs no check of its own.
const char* StatusText(std::uint8_t code) {
    switch (code) {
        case 0x01:
            return ATTR_VALUE_OFA_STATUS_FLUSHING;
        case 0x02:
            return ATTR_VALUE_OFA_STATUS_PAUSING_BKGND;
        case 0x03:
            return ATTR_VALUE_OFA_STATUS_FINAL_CHECK;
        case 0x04:
            return ATTR_VALUE_OFA_STATUS_HOST_CALMING;
        case 0x05:
            return ATTR_VALUE_OFA_STATUS_METADATA_PREP;
        case 0x06:
            return ATTR_VALUE_OFA_STATUS_RESETTING;
        case kInitiateDelaying:
            return ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING;
        case 0xFC:
            return ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED;
        case kInitiatePending:
            return ATTR_VALUE_OFA_STATUS_INITIATE_PENDING;
        case 0xFE:
            return ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED;
        case 0xFF:
            return ATTR_VALUE_OFA_STATUS_NOT_RUNNING;
        default:
            return ATTR_VALUE_OFA_STATUS_UNKNOWN;
    }
}

}  // namespace

void PublishOFAProgress(Schema::ArrayController& controller, Core::OperationReturn& result) {
    static constexpr char kStatus[] = "OFA_INITIATE_STATUS_DATA";
    const auto& currentStatus = CatalogueField<kStatus, "bCurrentStatus">();
    const auto& percentComplete = CatalogueField<kStatus, "bPercentComplete">();
    const auto& delaySet = CatalogueField<kStatus, "wDelayTimeSet">();
    const auto& delayRemaining = CatalogueField<kStatus, "wDelayTimeRemaining">();
    // Must stay ahead of the first return, or a controller that lost its support would keep the
    // progress of an earlier pass.
    for (const char* name : {ATTR_NAME_OFA_STATUS, ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE,
                             ATTR_NAME_OFA_DELAY_TIME_SET, ATTR_NAME_OFA_DELAY_TIME_REMAINING})
        controller.RemoveAttribute(name);
    if (!controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)) return;
    if (!controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) {
        controller.SetAttribute(ATTR_NAME_OFA_STATUS,
                                Core::AttributeValue(ATTR_VALUE_OFA_STATUS_NOT_ENABLED));
        return;
    }
    SenseOFAInitiateStatus command;
    command.SetBypassCache(true);  // the state moves on its own: always ask the controller
    if (!ExecuteAndReport(command, &controller, result)) return;
    const auto& reply = command.GetBuffer();
    const auto code = static_cast<std::uint8_t>(currentStatus.Number(reply));
    controller.SetAttribute(ATTR_NAME_OFA_STATUS, Core::AttributeValue(StatusText(code)));
    // This is a range test, not a list: 0x03 and 0xFB publish a percentage, 0xFC to 0xFF do not.
    // An unlisted low code such as 0x20 gets one too, beside the unknown text.
    if (code <= kInitiateDelaying)
        controller.SetAttribute(
            ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE,
            Core::AttributeValue(static_cast<std::uint8_t>(percentComplete.Number(reply))));
    // 0xFB also passed the test above, so a delayed start shows percentage and delays, while 0xFD
    // shows the delays alone.
    if (code == kInitiateDelaying || code == kInitiatePending) {
        const auto remaining = static_cast<std::uint16_t>(delayRemaining.Number(reply));
        controller.SetAttribute(
            ATTR_NAME_OFA_DELAY_TIME_SET,
            Core::AttributeValue(static_cast<std::uint16_t>(delaySet.Number(reply))));
        // A start still waiting never shows 0 minutes left.
        controller.SetAttribute(
            ATTR_NAME_OFA_DELAY_TIME_REMAINING,
            Core::AttributeValue(static_cast<std::uint16_t>(remaining == 0 ? 1 : remaining)));
    }
}

}  // namespace Operations
