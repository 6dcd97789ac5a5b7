// modify masterkey=<current> [newmasterkey=] [masterkeyidentifier=] on a controller in managed
// SED mode (EncryptionSettings.h): the master key its self-encrypting drives are managed with,
// its identifier or both, changed through OPERATION_MANAGED_SED_CHANGE_MASTER_KEY on the owning
// controller. A "?" for any of the three lists the key rules. A new key must keep the rules of
// the managed-SED key (StorageCLI::EnterPassword, asked for when given empty); one that breaks
// them is reported and nothing is sent. Nothing is printed on success; the keys go to the
// operation only and are wiped when the handler returns.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kChangeKeyOperation[] = "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY";
// The default of a word not on the line (a word given without a value is empty).
constexpr char kNotGiven[] = "no_param";

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyManagedSedMasterKey(ModifyRun& run) {
    using KeyPair = Common::pair<std::string, std::string>;
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    Common::SecretText key(TakeParameter(context.parameters, "masterkey", std::string()));
    const std::string identifier =
        TakeParameter(context.parameters, "masterkeyidentifier", kNotGiven);
    Common::SecretText newKey(TakeParameter(context.parameters, "newmasterkey", kNotGiven));
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const bool newKeyGiven = newKey.Text() != kNotGiven;
    const bool identifierGiven = identifier != kNotGiven;
    if (key.Text() == "?" || identifier == "?" || newKey.Text() == "?") {
        printer.PrintLine("\n" + FormatString(STR_CLI_PASSWORD_RULES, {"8", "32"}));
        return;
    }
    const Core::DevicePtr first = FirstTargetOf(context);
    const Core::DevicePtr controller =
        first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
    if (!controller) return;
    if (failed || (!newKeyGiven && !identifierGiven)) {
        // Why the change cannot be made, when the controller recorded it; else the usage.
        if (controller->HasUnavailableOperation(kChangeKeyOperation)) {
            const std::string reason = GetUnavailableReason(controller, kChangeKeyOperation);
            if (!reason.empty())
                printer.PrintError(
                    FormatString(STR_CLI_SED_MASTER_KEY_UNAVAILABLE, {LookupText(reason)}),
                    std::string(), 1);
        } else {
            printer.PrintLine(LookupText(STR_CLI_SED_MASTER_KEY_USAGE));
        }
        return;
    }
    if (!controller->HasOperation(kChangeKeyOperation)) {
        printer.PrintOperationUnavailableReasons(controller, kChangeKeyOperation);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(KeyPair("ATTR_NAME_MANAGED_SED_MASTER_KEY", key.Text()));
    if (newKeyGiven) {
        // A new key.Text() that breaks the rules is not sent, and neither is the rest of the
        // change.
        if (!run.parser.EnterPassword(newKey, false, true, "OPERATION_MANAGED_SED_ENABLE")) {
            for (auto& pair : pairs) Common::WipeText(pair.second);
            return;
        }
        pairs.PushBack(KeyPair("ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", newKey.Text()));
    }
    if (identifierGiven)
        pairs.PushBack(KeyPair("ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", identifier));
    const Core::OperationReturn outcome = PerformAndWipe(controller, kChangeKeyOperation, pairs);
    if (!outcome.IsSuccess()) context.facade.PrintOperationReturn(outcome);
}

}  // namespace KVTSCL_PRIVATE
