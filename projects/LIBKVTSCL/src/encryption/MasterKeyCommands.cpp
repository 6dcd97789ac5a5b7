// The master key and the encryption configuration as a whole, on the first target:
// - setmasterkey masterkey= [forced] (after the encryption log-in step): sets the master key; with
//   local key management the user is reminded to record it and shown where it belongs.
// - clearencryptionconfig [masterkey=] [forced]: returns the controller's encryption to its
//   factory state, asked first. With encrypted logical drives on it only the offline environment
//   may do so, and only given the master key when one is set.
// The master key goes from the parameter list to the operation only and is wiped here afterwards.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KeyPair = Common::pair<std::string, std::string>;

constexpr char kKeyNameOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME";
constexpr char kFactoryModeOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE";

// Performs the operation, with the master key when sendKey is set.
Core::OperationReturn PerformWithKey(const Core::DevicePtr& device, const char* operation,
                                     const std::string& key, bool sendKey) {
    KVTSCL_PRIVATE::AttributePairs pairs;
    if (sendKey) pairs.PushBack(KeyPair("ATTR_NAME_KEK_NAME", key));
    return KVTSCL_PRIVATE::PerformAndWipe(device, operation, pairs);
}

}  // namespace

bool StorageCLI::HandleSetMasterKey() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    // A missing log-in shows as the operation not being offered.
    LoginEncryptionUser(true, answered);
    Common::SecretText key(TakeParameter(context.parameters, "masterkey", std::string()));
    const bool forced = TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    if (context.ReportUnknownParameter()) errors.SetFailed();
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return false;
    }
    if (!errors.Failed()) {
        if (const char* refusal = EncryptionStateRefusal(target, true))
            errors.Report(LookupText(refusal));
        else if (key.Text().empty())
            errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"masterkey"}));
        else if (ContainsNonAscii(key.Text()))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"masterkey"}));
    }
    if (errors.Failed()) return false;
    if (!target->HasOperation(kKeyNameOperation)) {
        printer_.PrintOperationUnavailable(target, kKeyNameOperation);
        return false;
    }
    // Without a published limit the operation's own check of the key.Text()'s field is the only
    // one.
    const std::string refusal =
        LengthLimitRefusal(OperationArgument(target, kKeyNameOperation, "ATTR_NAME_KEK_NAME"),
                           "masterkey", key.Text());
    if (!refusal.empty()) {
        errors.Report(refusal);
        return false;
    }
    const bool localKeys = target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
    if (!forced && target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED") &&
        target->IsAttributeFalse("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED")) {
        std::string unused;
        if (!AskUser(LookupText(STR_CLI_SETMASTERKEY_REBOOT_QUESTION), true, unused)) return true;
    }
    const Core::OperationReturn outcome =
        PerformWithKey(target, kKeyNameOperation, key.Text(), true);
    if (!outcome.IsSuccess()) {
        context.facade.PrintOperationReturn(outcome);
        errors.SetFailed();
    } else if (localKeys) {
        PrintMasterKeyNotice(printer_);
        PrintMasterKeyInfo(target);
    }
    CreateDetail::ReenumerateDevice(target);
    return !errors.Failed();
}

bool StorageCLI::HandleClearEncryptionConfig() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    Common::SecretText key(TakeParameter(context.parameters, "masterkey", std::string()));
    const bool forced = TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    if (context.ReportUnknownParameter()) errors.SetFailed();
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
    // Encryption need not be on: a configuration that was turned off is cleared too.
    if (!errors.Failed())
        if (const char* refusal = EncryptionStateRefusal(target, false))
            errors.Report(LookupText(refusal));
    if (errors.Failed()) return false;

    const bool keyRequired =
        (target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED") &&
         target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET")) ||
        (target->IsAttributeFalse("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED") &&
         target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET"));
    bool keyAccepted = false;
    if (target->HasAttribute("ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT") &&
        Common::StringToInt(
            target->GetAttributeString("ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT")) != 0) {
        // Online, the drives' data would be lost with the keys.
        if (!g_cliOfflineMode)
            errors.Report(LookupText(STR_CLI_CLEARENCRYPTION_ENCRYPTED_DRIVES));
        else if (keyRequired && key.Text().empty())
            errors.Report(LookupText(STR_CLI_CLEARENCRYPTION_KEY_REQUIRED));
        else
            keyAccepted = keyRequired;
    }
    if (!errors.Failed() && !key.Text().empty() && !keyAccepted)
        errors.Report(LookupText(STR_CLI_CLEARENCRYPTION_KEY_NOT_REQUIRED));
    if (errors.Failed()) return false;
    bool declined = false;
    context.ConfirmUnlessForced(declined, forced, LookupText(STR_CLI_CLEARENCRYPTION_QUESTION));
    if (!declined && target->AttributeEquals("ATTR_NAME_ENCRYPTION_KEK_MODE",
                                             "ATTR_VALUE_ENCRYPTION_KEK_MODE_REMOTE"))
        context.ConfirmUnlessForced(declined, forced,
                                    LookupText(STR_CLI_CLEARENCRYPTION_REMOTE_KEY_QUESTION));
    if (declined) return true;
    if (!target->HasOperation(kFactoryModeOperation)) {
        if (target->AttributeEquals("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
                                    "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"))
            printer_.PrintOperationUnavailable(target, kFactoryModeOperation);
        else
            errors.Report(LookupText(STR_CLI_CLEARENCRYPTION_NOT_SET_UP));
        return false;
    }
    context.facade.PrintOperationReturn(
        PerformWithKey(target, kFactoryModeOperation, key.Text(), g_cliOfflineMode && keyAccepted));
    CreateDetail::ReenumerateDevice(target);
    return g_cliErrorCode == 0;
}
