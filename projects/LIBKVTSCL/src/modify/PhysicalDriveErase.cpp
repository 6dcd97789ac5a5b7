// modify erase [erasepattern=<word>] [unrestricted=on|off|?] [forced], modify stoperase and
// modify enableeraseddrive on physical drives.
//
// erase examines the targets one by one: a drive that does not offer the erase, a configured
// drive, one without a default pattern when none was named, one whose pattern is not offered,
// and one whose question is declined leave the target list; a completion-mode error stops the
// examination. The drives that remain get the final questions (unless forced) and one run of
// OPERATION_WRITE_ERASE_DRIVE each. What concerns single drives is collected and printed after
// the run. An erasepattern or unrestricted word outside its list is reported as a line and turns
// into "?", so the operation lists the valid options instead of erasing (code 1).
//
// stoperase and enableeraseddrive perform their operation on every physical drive target that
// offers it; the drives that do not are listed after one not-supported error.

#include <cstddef>
#include <string>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyEraseBootKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kEraseOperation[] = "OPERATION_WRITE_ERASE_DRIVE";

bool IsErasePatternWord(const std::string& word) {
    for (const char* allowed : {"overwrite", "block", "crypto", "random_random_zero", "random_zero",
                                "zero", "default", "?"})
        if (word == allowed) return true;
    return false;
}

bool IsSanitizePatternWord(const std::string& word) {
    return word == "crypto" || word == "block" || word == "overwrite";
}

// Unassigned, HBA-mode, or unsupported for RAID while the operating system sees it.
bool IsFreeDrive(const Core::DevicePtr& drive) {
    return Schema::IsUnassignedDrive(drive) ||
           drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_HBA_MODE") ||
           (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                   "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") &&
            drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                   "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"));
}

// A data drive, or a spare that is rebuilding in place of one.
bool IsConfiguredDrive(const Core::DevicePtr& drive) {
    if (!KVTSCL_PRIVATE::IsDeviceType(drive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) return false;
    const bool spare =
        drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE");
    const bool activeSpare =
        drive->AttributeEquals("ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE");
    return (!IsFreeDrive(drive) && !spare) || activeSpare;
}

// "Error: " + text, as a line of its own (not an error: the code is set by the caller).
std::string ErrorLine(const std::string& text) {
    return KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_ERROR_PREFIX) + text;
}

std::string NotSupportedText() {
    return KVTSCL_PRIVATE::WrapText(
        KVTSCL_PRIVATE::LookupText(
            KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION),
        std::string(), KVTSCL_PRIVATE::kMessageWidth);
}

// What one erase command decides over its targets.
struct EraseState {
    std::string pattern;
    std::string unrestricted;
    bool invalidPattern = false;
    bool invalidUnrestricted = false;
    bool unavailable = false;
    bool sanitize = false;
    bool stop = false;
    bool typeReported = false;
    std::string unavailableText;
    std::string noDefaultText;
};

// Sorts one target out before anything is erased: true when it stays for the erase; what refuses
// it is printed at once or kept in state for the report after every target is examined.
bool ExamineEraseTarget(KVTSCL_PRIVATE::ModifyRun& run, EraseState& state,
                        const Core::DevicePtr& target) {
    using namespace KVTSCL_PRIVATE;
    const CLIPrinter& printer = run.context.printer;
    const std::string title = GetDeviceTitle(target, 0);
    bool skip = false;
    bool error = false;

    if (!target->HasOperation(kEraseOperation)) {
        state.unavailableText += "\n" + ErrorLine(title) + "\n" + NotSupportedText() + "\n";
        const std::string reason = GetUnavailableReason(target, kEraseOperation);
        if (!reason.empty())
            state.unavailableText +=
                "\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) + LookupText(reason);
        state.unavailableText += "\n";
        state.unavailable = true;
        return false;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        target->GetOperation(kEraseOperation);
    const bool free = IsFreeDrive(target);

    if (!IsDeviceType(target, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
        if (!state.typeReported)
            printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE), std::string(), 1);
        state.typeReported = true;
        error = true;
    } else {
        if (IsConfiguredDrive(target)) {
            if (target->AttributeEquals("ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER",
                                        "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE")) {
                if (!state.invalidPattern &&
                    !(run.forced || KVTSCL_PRIVATE::AskArrayWarning(
                                        LookupText(STR_CLI_ERASE_UNSUPPORTED_CONFIG_QUESTION))))
                    skip = true;
            } else {
                printer.PrintLine("\n" + ErrorLine(title));
                printer.PrintLine(NotSupportedText());
                printer.PrintLine("\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) +
                                  LookupText("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"));
                printer.PrintLine(std::string());
                skip = true;
            }
        }
        if (state.pattern == "default" &&
            ListArgumentOptions(target, operation, ATTR_NAME_ERASE_PATTERN)
                    .find(" (default value)") == std::string::npos) {
            skip = true;
            error = true;
            if (state.noDefaultText.empty())
                state.noDefaultText =
                    "\n" +
                    WrapText(ErrorLine(LookupText(STR_CLI_ERASE_NO_DEFAULT_PATTERN)), std::string(),
                             kMessageWidth) +
                    "\n";
            state.noDefaultText += "\n" + title;
        }
        if (free && !skip && IsSanitizePatternWord(state.pattern)) {
            if (target->AttributeEquals("ATTR_NAME_SANITIZE_WHITELISTED_DRIVE",
                                        "ATTR_VALUE_SANITIZE_WHITELISTED_DRIVE_FALSE") &&
                !run.forced && state.unrestricted != "?") {
                const char* warning = KVTCOMMON::IsVantorVendorDevice(target)
                                          ? STR_CLI_ERASE_SANITIZE_UNQUALIFIED_VENDOR_QUESTION
                                          : STR_CLI_ERASE_SANITIZE_UNQUALIFIED_QUESTION;
                if (!KVTSCL_PRIVATE::AskArrayWarning(title + " " + LookupText(warning)))
                    skip = true;
            }
            if (!skip) state.sanitize = true;
        }
        if (!skip && !run.forced && state.pattern != "?" && state.unrestricted != "?" &&
            target->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                    "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE") &&
            !KVTSCL_PRIVATE::AskArrayWarning(FormatString(STR_CLI_ERASE_EXPOSED_QUESTION, {title})))
            skip = true;
    }

    if (!error && state.pattern != "?" && state.pattern != "default" &&
        !IsAllowedArgumentValue(target, operation, ATTR_NAME_ERASE_PATTERN,
                                CLIValueToAttributeValue(ATTR_NAME_ERASE_PATTERN, state.pattern))) {
        skip = true;
        printer.PrintLine(ErrorLine(FormatString(STR_CLI_ERASE_PATTERN_NOT_SUPPORTED, {title})));
        SetErrorCode(1);
    }
    if (state.sanitize) {
        if (state.unrestricted.empty()) {
            error = true;
            printer.PrintError(LookupText(STR_CLI_ERASE_UNRESTRICTED_REQUIRED), std::string(), 1);
            state.stop = true;
        } else if (state.unrestricted == "on" &&
                   !target->AttributeEquals("ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED",
                                            "ATTR_VALUE_SANITIZE_UNRESTRICTED_SUPPORTED_TRUE")) {
            skip = true;
            printer.PrintLine(
                ErrorLine(FormatString(STR_CLI_ERASE_UNRESTRICTED_NOT_SUPPORTED, {title})));
            SetErrorCode(1);
        }
    } else if (!skip && !state.unrestricted.empty() && state.pattern != "?") {
        error = true;
        printer.PrintError(LookupText(STR_CLI_ERASE_UNRESTRICTED_NOT_ALLOWED), std::string(), 1);
        state.stop = true;
    }
    return !skip && !error;
}

// The final questions before the erase (unless forced); false when one is declined.
bool ConfirmEraseStart(const KVTSCL_PRIVATE::ModifyRun& run, const EraseState& state) {
    using namespace KVTSCL_PRIVATE;
    if (run.forced || state.pattern == "?" || state.invalidPattern) return true;
    if (state.sanitize && state.unrestricted == "off") {
        const char* question = KVTCOMMON::IsVantorVendorDevice(run.context.targets[0].first)
                                   ? STR_CLI_ERASE_RESTRICTED_SANITIZE_VENDOR_QUESTION
                                   : STR_CLI_ERASE_RESTRICTED_SANITIZE_QUESTION;
        if (!KVTSCL_PRIVATE::AskArrayWarning(LookupText(question))) return false;
    }
    if (state.sanitize && state.unrestricted == "on" &&
        !KVTSCL_PRIVATE::AskArrayWarning(LookupText(STR_CLI_ERASE_UNRESTRICTED_SANITIZE_QUESTION)))
        return false;
    return state.unrestricted == "?" ||
           KVTSCL_PRIVATE::AskArrayWarning(LookupText(STR_CLI_ERASE_BEGIN_QUESTION));
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyEraseDrives(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    TakeFlag(context.parameters, "erase");
    EraseState state;
    state.pattern = TakeParameter(context.parameters, "erasepattern", "default");
    state.unrestricted = TakeParameter(context.parameters, "unrestricted", std::string());

    if (!IsErasePatternWord(state.pattern)) {
        printer.PrintLine(
            ErrorLine(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"erasepattern"})));
        state.pattern = "?";
        state.invalidPattern = true;
    }
    if (state.unrestricted != "on" && state.unrestricted != "off" &&
        state.unrestricted != "default" && !state.unrestricted.empty() && !state.invalidPattern &&
        state.pattern != "?" && state.unrestricted != "?") {
        state.invalidUnrestricted = true;
        state.unrestricted = "?";
        printer.PrintLine(
            ErrorLine(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"unrestricted"})));
    }
    if (context.ReportUnknownParameter()) return;

    std::size_t accepted = 0;
    while (accepted < context.targets.Size() && !state.stop) {
        const Core::DevicePtr target = context.targets[accepted].first;
        if (ExamineEraseTarget(run, state, target))
            ++accepted;
        else
            context.targets.Erase(context.targets.begin() + static_cast<std::ptrdiff_t>(accepted));
    }
    // The examination stopped early: the drives not examined are not erased either.
    while (context.targets.Size() > accepted) context.targets.PopBack();

    if (accepted > 0 && ConfirmEraseStart(run, state)) {
        AttributePairs values;
        values.PushBack(ParameterEntry(ATTR_NAME_ERASE_PATTERN, state.pattern));
        if (state.sanitize)
            values.PushBack(
                ParameterEntry("ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE", state.unrestricted));
        context.PerformWithAttributes(kEraseOperation, values, true);
        if (state.invalidPattern || state.invalidUnrestricted || state.unavailable) SetErrorCode(1);
    }
    for (const std::string* text : {&state.unavailableText, &state.noDefaultText}) {
        if (text->empty()) continue;
        printer.PrintLine(*text);
        if (accepted == 0) SetErrorCode(1);
    }
}

void ModifyEraseControl(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string operationName = run.word == "stoperase"
                                          ? "OPERATION_WRITE_STOP_DRIVE_ERASE"
                                          : "OPERATION_WRITE_ENABLE_ERASED_DRIVE";
    std::string errors;
    for (std::size_t i = 0; i < context.targets.Size(); ++i) {
        const Core::DevicePtr target = context.targets[i].first;
        if (!IsDeviceType(target, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
            context.printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE),
                                       std::string(), 1);
            break;
        }
        if (target->HasOperation(operationName)) {
            const Common::shared_ptr<Core::DeviceOperation> operation =
                target->GetOperation(operationName);
            if (!operation) continue;
            operation->ClearAttributes();
            context.facade.PrintOperationReturn(PerformChosenOperation(target, operation));
            continue;
        }
        if (!errors.empty()) errors += "\n";
        errors += ErrorLine(GetDeviceTitle(target, 0)) + "\n" +
                  LookupText(STR_CLI_UNAVAILABLE_REASON) +
                  LookupText(GetUnavailableReason(target, operationName)) + "\n";
    }
    if (errors.empty()) return;
    context.printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION),
                               std::string(), 1);
    context.printer.PrintLine(errors);
}

}  // namespace KVTSCL_PRIVATE
