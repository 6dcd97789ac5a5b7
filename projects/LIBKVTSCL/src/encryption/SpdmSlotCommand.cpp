// The SPDM certificate slot command of a controller (StorageCLI.h):
// security show | get certificateslot=<n> file=<path> | importcert certificateslot=<n>
// file=<path> | invalidate certificateslot=<n>
// - show: the controller's SPDM information and the available and valid flags of slots 0 to 7.
// - get: the chain of a valid slot saved to the file; importcert: a chain read from the file into
//   a slot; invalidate: a valid slot invalidated. The file is read and written by the operations.
// A slot is bounded by the limits the operation publishes (0 to 7 for reading a chain, 1 to 7
// for the writes without them); its text as typed is what the operation receives. When several of
// the four words are given, the first that applies of show, get, importcert, invalidate runs.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/ManagedSedKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using SpdmPair = Common::pair<std::string, std::string>;

// The first three operations read and the last two write. Each name is tested with HasOperation
// before it is run, because a controller may offer some and not others.
constexpr char kSpdmInfo[] = "OPERATION_READ_SPDM_CONTROLLER_INFO";
constexpr char kSpdmSlotInfo[] = "OPERATION_READ_SPDM_SLOT_INFO";
constexpr char kSpdmChain[] = "OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN";
constexpr char kSpdmImport[] = "OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE";
constexpr char kSpdmInvalidate[] = "OPERATION_WRITE_SPDM_INVALIDATE_SLOT";
// Slots are numbered from 0, so the loop of the show command runs from 0 to 7.
constexpr int kSpdmSlots = 8;

// Joins the parts into an attribute name: slot "3" with "_VALID" gives
// "ATTR_NAME_SPDM_SLOT_3_VALID".
std::string SlotFlagName(const std::string& slot, const char* suffix) {
    return "ATTR_NAME_SPDM_SLOT_" + slot + suffix;
}

// The slot text's leading decimal number (the rest ignored); -1 without digits.
long long SlotNumber(const std::string& slot) {
    // The first character must be a digit because strtoll would skip blanks and accept a sign, and
    // would return 0 for a text without digits, which is a real slot. "3abc" gives 3, while " 3",
    // "-1" and "abc" give -1.
    if (slot.empty() || slot[0] < '0' || slot[0] > '9') return -1;
    // A number too large for the type is returned as the largest long long, which lies above any
    // 32-bit maximum and is refused by SlotWithin.
    return std::strtoll(slot.c_str(), nullptr, 10);
}

// The slot number lies within the limits the operation publishes for the controller.
bool SlotWithin(const Core::DevicePtr& controller, const char* operation, const std::string& slot,
                std::uint32_t minimum, std::uint32_t maximum) {
    // The caller's minimum and maximum are the fallback range, replaced by what the operation
    // publishes. They are passed by value, so the caller's own numbers stay as they are.
    KVTSCL_PRIVATE::GetSlotArgumentRange(controller->GetOperation(operation), controller, minimum,
                                         maximum);
    const long long number = SlotNumber(slot);
    // Both ends belong to the range. The -1 of SlotNumber for a text without a leading digit lies
    // below every possible minimum, so it needs no test of its own.
    return number >= static_cast<long long>(minimum) && number <= static_cast<long long>(maximum);
}

// Runs any of the five operations with the arguments it needs. An empty slot or file is left out
// of the list and not sent as an empty value, so callers pass an empty string for what an
// operation does not take.
Core::OperationReturn RunSpdm(const Core::DevicePtr& controller, const char* operation,
                              const std::string& slot, const std::string& file) {
    KVTSCL_PRIVATE::AttributePairs pairs;
    if (!slot.empty()) pairs.PushBack(SpdmPair("ATTR_NAME_SLOT", slot));
    if (!file.empty()) pairs.PushBack(SpdmPair("ATTR_NAME_FILE_NAME", file));
    return KVTSCL_PRIVATE::PerformAndWipe(controller, operation, pairs);
}

}  // namespace

// Checks the target, takes all words and then runs one branch, each of which ends with its own
// return. Nothing is returned to the caller: the outcome shows in what is printed and in the
// errors reported.
void StorageCLI::HandleSecurity() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ErrorRecord errors(printer_);
    const Core::DevicePtr controller = FirstTargetOf(context);
    // Must come first, because everything below uses the controller without testing for null.
    if (!IsDeviceType(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return;
    }
    const bool show = TakeFlag(context.parameters, "show");
    const bool get = TakeFlag(context.parameters, "get");
    const bool import = TakeFlag(context.parameters, "importcert");
    const bool invalidate = TakeFlag(context.parameters, "invalidate");
    // The slot stays text, since the operations receive it as typed. It is turned into a number
    // just for the range checks.
    const std::string slot = TakeParameter(context.parameters, "certificateslot", std::string());
    const std::string file = TakeParameter(context.parameters, "file", std::string());
    const std::string notApplicable = LookupText(STR_CLI_OPERATION_NOT_APPLICABLE);
    // The controller states for each feature whether it is supported. For get, importcert and
    // invalidate a missing flag skips the branch, so the next word is tried and the command may
    // end as invalid; show reports not applicable instead.
    const auto supported = [&controller](const char* name) {
        return controller->IsAttributeTrue(name);
    };
    if (show) {
        if (!supported("ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED") ||
            !controller->HasOperation(kSpdmInfo)) {
            errors.Report(notApplicable);
            return;
        }
        // The operation runs before the heading is printed, and its result decides whether the
        // details or the not-available line follow. A failed read does not end the command: the
        // slot table is still attempted.
        const bool read = RunSpdm(controller, kSpdmInfo, std::string(), std::string()).IsSuccess();
        printer_.PrintLine(LookupText(STR_CLI_SPDM_INFO_HEADING));
        if (read) {
            CShowOp info(printer_);
            info.ShowSPDMInformation(controller);
        } else {
            printer_.PrintLine(LookupText(STR_CLI_SPDM_NOT_AVAILABLE));
        }
        // Tested separately from the controller information, which stays printed even when the
        // slots cannot be read.
        if (!controller->HasOperation(kSpdmSlotInfo)) {
            errors.Report(notApplicable);
            return;
        }
        printer_.PrintLine(LookupText(STR_CLI_SPDM_SLOT_HEADING));
        for (int n = 0; n < kSpdmSlots; ++n) {
            const std::string number = std::to_string(n);
            // Both columns start as "no", so a slot whose read fails is listed with "no" twice and
            // the loop goes on with the next one.
            std::string available = LookupText(STR_CLI_SPDM_SLOT_NO);
            std::string valid = available;
            // Each slot is read by its own run, and its two flags are looked at after that run has
            // succeeded.
            if (RunSpdm(controller, kSpdmSlotInfo, number, std::string()).IsSuccess()) {
                const std::string yes = LookupText(STR_CLI_SPDM_SLOT_YES);
                if (controller->IsAttributeTrue(SlotFlagName(number, "_AVAILABLE")))
                    available = yes;
                if (controller->IsAttributeTrue(SlotFlagName(number, "_VALID"))) valid = yes;
            }
            printer_.PrintLine(FormatString(STR_CLI_SPDM_SLOT_LINE, {number, available, valid}));
        }
        printer_.PrintLine("\n");
        return;
    }
    if (get && supported("ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED")) {
        // Both values are required, because the chain of one slot is written to one file.
        if (slot.empty() || file.empty()) {
            errors.Report(LookupText(STR_CLI_SPDM_GET_NEEDS_SLOT_AND_FILE));
            return;
        }
        // Two operations are needed: one reads the slot's state and the other saves the chain.
        // Testing both first avoids stopping halfway.
        if (!controller->HasOperation(kSpdmChain) || !controller->HasOperation(kSpdmSlotInfo)) {
            errors.Report(notApplicable);
            return;
        }
        // The range is that of the slot information operation, with 0 to 7 as the fallback, so
        // reading slot 0 is possible while "8" is refused.
        if (!SlotWithin(controller, kSpdmSlotInfo, slot, 0, 7)) {
            errors.Report(LookupText(STR_CLI_SPDM_SLOT_NOT_VALID));
            return;
        }
        // The slot is read before its valid flag is tested, so the decision rests on this read and
        // not on an older one. If the read fails, its own result is printed.
        const Core::OperationReturn state = RunSpdm(controller, kSpdmSlotInfo, slot, std::string());
        if (!state.IsSuccess()) {
            context.facade.PrintOperationReturn(state);
            return;
        }
        // A slot without a valid chain has nothing to save, so the command stops before the file
        // is touched.
        if (!controller->IsAttributeTrue(SlotFlagName(slot, "_VALID"))) {
            errors.Report(LookupText(STR_CLI_SPDM_SLOT_NOT_VALID));
            return;
        }
        const Core::OperationReturn saved = RunSpdm(controller, kSpdmChain, slot, file);
        // Success has its own line naming slot and file. The import message further down takes the
        // same two values in the opposite order, so the lists must not be swapped.
        if (saved.IsSuccess())
            printer_.PrintLine(FormatString(STR_CLI_SPDM_CHAIN_SAVED, {slot, file}));
        else
            context.facade.PrintOperationReturn(saved);
        return;
    }
    if (import && supported("ATTR_NAME_SPDM_SET_SECURITY_CERT_SUPPORTED")) {
        if (slot.empty() || file.empty()) {
            errors.Report(LookupText(STR_CLI_SPDM_IMPORT_NEEDS_SLOT));
            return;
        }
        if (!controller->HasOperation(kSpdmImport)) {
            errors.Report(notApplicable);
            return;
        }
        // The fallback begins at 1 here, so slot 0, which get can read, is refused for an import
        // unless the operation publishes a lower minimum.
        if (!SlotWithin(controller, kSpdmImport, slot, 1, 7)) {
            errors.Report(LookupText(STR_CLI_SPDM_IMPORT_BAD_SLOT));
            return;
        }
        // The slot's valid flag is not consulted before the import, unlike in get and invalidate.
        const Core::OperationReturn imported = RunSpdm(controller, kSpdmImport, slot, file);
        if (imported.IsSuccess())
            printer_.PrintLine(FormatString(STR_CLI_SPDM_IMPORTED, {file, slot}));
        else
            context.facade.PrintOperationReturn(imported);
        return;
    }
    if (invalidate && supported("ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED")) {
        if (slot.empty()) {
            errors.Report(LookupText(STR_CLI_SPDM_INVALIDATE_UNSUPPORTED));
            return;
        }
        if (!controller->HasOperation(kSpdmInvalidate)) {
            // An operation that is not offered may be listed as unavailable with a reason. The
            // not-applicable reason is translated into the message that a valid slot is needed.
            if (controller->HasUnavailableOperation(kSpdmInvalidate)) {
                const auto record = controller->GetUnavailableOperation(kSpdmInvalidate);
                if (record && record->GetAttributeString("ATTR_NAME_UNAVAILABLE_REASON") ==
                                  "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE")
                    errors.Report(LookupText(STR_CLI_SPDM_INVALIDATE_NEEDS_VALID));
            }
            return;
        }
        const long long number = SlotNumber(slot);
        // The valid flag is consulted for numbers from 1 to 7. If the operation publishes a wider
        // range, a number outside these is left to the operation to judge.
        const bool checked = number >= 1 && number <= 7;
        // The flag name is built from the number and not from the typed text, so "3abc" is looked
        // up as slot 3. The range is tested first, and either failure leads to the same answer.
        if (!SlotWithin(controller, kSpdmInvalidate, slot, 1, 7) ||
            (checked &&
             !controller->IsAttributeTrue(SlotFlagName(std::to_string(number), "_VALID")))) {
            // No operation has run at this point. A failure result is made by hand so that the
            // output begins like that of a failed operation, followed by the line that names the
            // slot.
            context.facade.PrintOperationReturn(Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE"));
            printer_.PrintLine(FormatString(STR_CLI_SPDM_SLOT_INVALID_LINE, {slot}));
            return;
        }
        const Core::OperationReturn invalidated =
            RunSpdm(controller, kSpdmInvalidate, slot, std::string());
        if (invalidated.IsSuccess())
            printer_.PrintLine(FormatString(STR_CLI_SPDM_INVALIDATED, {slot}));
        else
            context.facade.PrintOperationReturn(invalidated);
        return;
    }
    // Reached when none of the four words was given, or when those given name features the
    // controller does not support.
    errors.Report(LookupText(STR_CLI_INVALID_COMMAND));
}
