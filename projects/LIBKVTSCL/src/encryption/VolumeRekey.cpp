// The volume key commands of a controller whose encryption is enabled, after the encryption
// log-in step, over the targets in order until one fails:
// - rekey [forced] (controllers, arrays, logical drives): new drive encryption keys, asked first.
//   A failed rekey is explained from the controller's fresh state: nobody logged in, the
//   outcome of an encrypted logical drive, else "No encrypted volumes".
// - encode [preservedata=yes|no|?] [forced] (arrays, logical drives): plaintext volumes made
//   encrypted, their data kept ("yes", the default) or not ("no", which destroys the data and is
//   asked first). An array target names each logical drive its operation offers.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/KeyCommandKeys.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using VolumeKeyPair = Common::pair<std::string, std::string>;

constexpr char kRekeyOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_REKEY";
constexpr char kEncodeOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_ENCODE";

bool IsEncryptedVolume(const Core::DevicePtr& device) {
    return device->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION",
                                   "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON");
}

bool IsVolumeTarget(const Core::DevicePtr& device) {
    return KVTSCL_PRIVATE::IsDeviceType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE) ||
           KVTSCL_PRIVATE::IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY);
}

void ReportVolumeError(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

// Unless an earlier check failed: the controller's encryption state checks, the first refusal
// printed as an error and failed set.
void CheckVolumeController(const CLIPrinter& printer, const Core::DevicePtr& controller,
                           bool& failed) {
    if (failed) return;
    if (const char* refusal = KVTSCL_PRIVATE::EncryptionStateRefusal(controller, true)) {
        ReportVolumeError(printer, KVTSCL_PRIVATE::LookupText(refusal));
        failed = true;
    }
}

// The rekey's not-supported report: the target's heading before the message, its reason after.
void ReportRekeyUnavailable(const CLIPrinter& printer, const Core::DevicePtr& target) {
    using namespace KVTSCL_PRIVATE;
    const std::string reason = GetUnavailableReason(target, kRekeyOperation);
    std::string detail;
    if (!reason.empty())
        detail =
            "\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) +
            LookupText(reason == "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE"
                           ? STR_UNSUPOPRTED_FOR_LOGICAL_DRIVE_TYPE
                           : reason.c_str());
    printer.PrintLine(std::string());
    printer.Print(WrapText(GetDeviceTitle(target, 0) + ": " +
                               LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION),
                           "Error: ", kMessageWidth));
    printer.PrintLine(detail);
    g_cliErrorCode = 1;
}

// Which preserve-data choices the encode operation offers on any of the targets.
void ScanEncodeChoices(const KVTSCL_PRIVATE::TargetList& targets, bool& yesAllowed,
                       bool& noAllowed) {
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets) {
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0 || (yesAllowed && noAllowed)) return;
        const Core::DevicePtr& target = entry.first;
        if (!target || !target->HasOperation(kEncodeOperation)) continue;
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(kEncodeOperation);
        const KVTSCL_PRIVATE::CapabilityPtr capability =
            operation ? operation->GetCapability(target) : KVTSCL_PRIVATE::CapabilityPtr();
        if (!capability || capability->ChildrenBegin() == capability->ChildrenEnd()) continue;
        const KVTSCL_PRIVATE::CapabilityPtr first = *capability->ChildrenBegin();
        if (!first) continue;
        for (auto it = first->ChildrenBegin(); it != first->ChildrenEnd(); ++it) {
            if (!*it) continue;
            if ((*it)->AttributeEquals(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                                       ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE))
                yesAllowed = true;
            if ((*it)->AttributeEquals(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                                       ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE))
                noAllowed = true;
        }
    }
}

// One ATTR_NAME_UNIQUE_ID pair per logical drive the array's encode operation offers.
void AddOfferedVolumes(const Core::DevicePtr& target, Core::DeviceOperation& operation,
                       KVTSCL_PRIVATE::AttributePairs& pairs) {
    const KVTSCL_PRIVATE::CapabilityPtr volumes =
        KVTSCL_PRIVATE::FirstArgumentClass(operation.GetCapability(target), "ATTR_NAME_UNIQUE_ID");
    if (!volumes) return;
    for (auto it = volumes->ChildrenBegin(); it != volumes->ChildrenEnd(); ++it)
        if (*it && (*it)->HasAttribute("ATTR_NAME_UNIQUE_ID"))
            pairs.PushBack(VolumeKeyPair("ATTR_NAME_UNIQUE_ID",
                                         (*it)->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
}

}  // namespace

void StorageCLI::HandleRekey() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const bool forced = TakeFlag(context.parameters, "forced");
    bool answered = false;
    LoginEncryptionUser(true, answered);
    if (answered || context.ReportUnknownParameter()) return;
    const Core::DevicePtr first = FirstTargetOf(context);
    if (!IsDeviceType(first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) && !IsVolumeTarget(first)) {
        ReportVolumeError(printer_, LookupText(STR_CLI_REKEY_TARGET_TYPE));
        return;
    }
    bool failed = false;
    for (const TargetEntry& entry : context.targets) {
        if (g_cliErrorCode != 0) return;
        const Core::DevicePtr& target = entry.first;
        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
        CheckVolumeController(printer_, controller, failed);
        if (failed || !target->HasOperation(kRekeyOperation)) {
            ReportRekeyUnavailable(printer_, target);
            continue;
        }
        if (!forced) {
            std::string unused;
            if (!AskUser(LookupText(STR_CLI_REKEY_QUESTION), true, unused)) {
                failed = true;
                continue;
            }
        }
        AttributePairs none;
        const Core::OperationReturn outcome = PerformAndWipe(target, kRekeyOperation, none);
        if (outcome.IsSuccess()) continue;
        // The refreshed login state and volume explain the failure.
        CreateDetail::ReenumerateDevice(controller);
        if (!KVTSCL_PRIVATE::IsEncryptionLoggedIn(controller))
            ReportVolumeError(printer_,
                              LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN));
        else if (IsEncryptedVolume(target))
            context.facade.PrintOperationReturn(outcome);
        else
            ReportVolumeError(printer_,
                              LookupText("ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES"));
    }
}

void StorageCLI::HandleEncode() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const std::string preserve = TakeParameter(context.parameters, "preservedata", "yes");
    const bool forced = TakeFlag(context.parameters, "forced");
    bool answered = false;
    LoginEncryptionUser(true, answered);
    if (context.ReportUnknownParameter()) return;
    const Core::DevicePtr first = FirstTargetOf(context);
    const Core::DevicePtr controller0 =
        first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
    bool yesAllowed = false;
    bool noAllowed = false;
    if (IsVolumeTarget(first)) ScanEncodeChoices(context.targets, yesAllowed, noAllowed);
    if (!controller0 || !controller0->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED"))
        return ReportVolumeError(printer_, LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
    if (!controller0->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED"))
        return ReportVolumeError(printer_, LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED));
    if (preserve == "?") {
        printer_.PrintLine(LookupText(STR_CLI_AVAILABLE_OPTIONS));
        if (yesAllowed) printer_.PrintLine(LookupText(STR_CLI_ENCODE_OPTION_YES_LINE));
        if (noAllowed) printer_.PrintLine(LookupText(STR_CLI_ENCODE_OPTION_NO_LINE));
        printer_.PrintLine(std::string());
        return;
    }
    if (preserve != "yes" && preserve != "no") {
        std::string message = LookupText(STR_CLI_ENCODE_INVALID_PRESERVEDATA);
        if (yesAllowed) message += LookupText(STR_CLI_ENCODE_OPTION_YES);
        if (noAllowed) message += LookupText(STR_CLI_ENCODE_OPTION_NO);
        if (!yesAllowed && !noAllowed) message = LookupText(STR_CLI_NO_OPTIONS_AVAILABLE);
        return ReportVolumeError(printer_, message);
    }
    if (controller0->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                     ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
        return ReportVolumeError(
            printer_,
            LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE));
    if (!KVTSCL_PRIVATE::IsEncryptionLoggedIn(controller0)) {
        // The log-in step has already said why.
        if (!answered)
            ReportVolumeError(printer_,
                              LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN));
        return;
    }
    if (preserve == "no" && !forced) {
        std::string unused;
        if (!AskUser(LookupText(STR_CLI_ENCODE_DATA_LOSS_QUESTION), true, unused)) return;
    }
    if (!IsVolumeTarget(first))
        return ReportVolumeError(printer_, LookupText(STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE));
    const bool arrayTargets = IsDeviceType(first, ATTR_VALUE_TYPE_ARRAY);
    bool failed = false;
    for (const TargetEntry& entry : context.targets) {
        if (g_cliErrorCode != 0) return;
        const Core::DevicePtr& target = entry.first;
        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
        CheckVolumeController(printer_, controller, failed);
        if (!KVTSCL_PRIVATE::IsEncryptionLoggedIn(controller)) {
            std::string message =
                LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN);
            if (controller &&
                controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                            ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
                message +=
                    ". " +
                    LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE);
            ReportVolumeError(printer_, message);
            failed = true;
        }
        if (!failed && target->HasOperation(kEncodeOperation)) {
            const Common::shared_ptr<Core::DeviceOperation> operation =
                target->GetOperation(kEncodeOperation);
            AttributePairs pairs;
            if (arrayTargets && operation) AddOfferedVolumes(target, *operation, pairs);
            if (preserve == "yes" && !yesAllowed) {
                ReportVolumeError(printer_, LookupText(STR_CLI_ENCODE_PRESERVE_NOT_ALLOWED));
                failed = true;
            } else if (preserve == "no" && !noAllowed) {
                ReportVolumeError(printer_, LookupText(STR_CLI_ENCODE_DISCARD_NOT_ALLOWED));
                failed = true;
            } else {
                pairs.PushBack(VolumeKeyPair(
                    ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                    CLIValueToAttributeValue(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA, preserve)));
                const Core::OperationReturn outcome =
                    PerformAndWipe(target, kEncodeOperation, pairs);
                if (!outcome.IsSuccess()) {
                    if (!KVTSCL_PRIVATE::IsEncryptionLoggedIn(controller))
                        ReportVolumeError(
                            printer_,
                            LookupText(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN));
                    else
                        context.facade.PrintOperationReturn(outcome);
                }
            }
            continue;
        }
        if (!failed && IsEncryptedVolume(target))
            ReportVolumeError(printer_, LookupText(STR_CLI_ENCODE_ALREADY_ENCRYPTED));
        else
            printer_.PrintOperationUnavailable(target, kEncodeOperation);
        failed = true;
    }
}
