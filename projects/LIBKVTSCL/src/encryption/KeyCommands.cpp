// The key commands of a controller whose encryption is enabled, each one write operation of the
// first target, its outcome printed and the controller reenumerated afterwards:
// - rescankeys: the controller rescans its keys.
// - setmasterkeycache masterkeycache=on|off|? [retrycnt=] [retryinterval=] [forced]: the local
//   key cache on or off with its access attempts and retry interval, each checked against the
//   operation's range and filled with its minimum when not given. Setting the attempts to 0
//   also disables Key Manager Authentication: that is always asked, "forced" or not.
// - import masterkey= [forced]: imports a foreign local key; the key goes to the operation only
//   and is wiped here afterwards.
// The last two run the encryption log-in step first and go on whatever it answered: whether the
// key operation is allowed is the controller's to say.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/encryption/KeyCommandKeys.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

using KeyCommandPair = Common::pair<std::string, std::string>;

constexpr char kRescanKeysOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS";
constexpr char kKeyCacheOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE";
constexpr char kForeignImportOperation[] =
    "OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT";

// The parameter was typed (with or without a value).
bool KeyCommandParameterGiven(const KVTSCL_PRIVATE::ParameterList& parameters, const char* name) {
    for (const KVTSCL_PRIVATE::ParameterEntry& entry : parameters)
        if (entry.first == name) return true;
    return false;
}

// Performs the operation with the pairs, prints its outcome and reenumerates the target.
void PerformAndRefresh(StorageUTILS& context, const Core::DevicePtr& target, const char* operation,
                       KVTSCL_PRIVATE::AttributePairs& pairs) {
    context.facade.PrintOperationReturn(KVTSCL_PRIVATE::PerformAndWipe(target, operation, pairs));
    KVTSCL_PRIVATE::CreateDetail::ReenumerateDevice(target);
}

// The common state checks of the key commands, each error printed through errors.
void CheckKeyCommandState(KVTSCL_PRIVATE::ErrorRecord& errors, const Core::DevicePtr& target) {
    if (const char* refusal = KVTSCL_PRIVATE::EncryptionStateRefusal(target, true))
        errors.Report(KVTSCL_PRIVATE::LookupText(refusal));
}

// The left-over parameters reported, a controller target and, without left-overs, its state
// checks; false after any error.
bool CheckKeyCommandTarget(StorageUTILS& context, KVTSCL_PRIVATE::ErrorRecord& errors,
                           const Core::DevicePtr& target) {
    const bool left = context.ReportUnknownParameter();
    if (left) errors.SetFailed();
    if (!KVTSCL_PRIVATE::IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return errors.Report(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER));
    if (!left) CheckKeyCommandState(errors, target);
    return !errors.Failed();
}

}  // namespace

void StorageCLI::HandleRescanKeys() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!CheckKeyCommandTarget(context, errors, target)) return;
    if (!target->HasOperation(kRescanKeysOperation)) {
        printer_.PrintOperationUnavailable(target, kRescanKeysOperation);
        return;
    }
    AttributePairs none;
    PerformAndRefresh(context, target, kRescanKeysOperation, none);
}

void StorageCLI::HandleSetMasterKeyCache() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    LoginEncryptionUser(true, answered);
    const std::string cache = TakeParameter(context.parameters, "masterkeycache", std::string());
    const bool attemptsGiven = KeyCommandParameterGiven(context.parameters, "retrycnt");
    std::string attempts = TakeParameter(context.parameters, "retrycnt", std::string());
    const bool intervalGiven = KeyCommandParameterGiven(context.parameters, "retryinterval");
    std::string interval = TakeParameter(context.parameters, "retryinterval", std::string());
    TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!CheckKeyCommandTarget(context, errors, target)) return;
    if (cache == "?") {
        printer_.PrintLine(LookupText(STR_CLI_MASTERKEYCACHE_OPTIONS));
        return;
    }
    if (cache != "on" && cache != "off") {
        errors.Report(LookupText(STR_CLI_MASTERKEYCACHE_INVALID));
        return;
    }
    if (!target->HasOperation(kKeyCacheOperation)) {
        printer_.PrintOperationUnavailable(target, kKeyCacheOperation);
        return;
    }
    if (cache == "off" && (attemptsGiven || intervalGiven)) {
        // Retry values belong to an enabled cache only.
        std::string message = attempts == "?" || interval == "?"
                                  ? std::string()
                                  : LookupText(STR_CLI_INVALID_PARAMETERS);
        if (attemptsGiven) message += "retrycnt ";
        if (intervalGiven) message += std::string(attemptsGiven ? ", " : "") + "retryinterval ";
        errors.Report(message);
        return;
    }
    if (!CheckOptionRange(context.facade, target, kKeyCacheOperation,
                          ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, attempts, "retrycnt",
                          ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                          ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE))
        return;
    if (attempts == "0") {
        std::string unused;
        if (!AskUser(LookupText(STR_CLI_MASTERKEYCACHE_KMA_QUESTION), true, unused)) return;
    }
    if (!CheckOptionRange(context.facade, target, kKeyCacheOperation,
                          ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL, interval,
                          "retryinterval", ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                          ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE))
        return;
    AttributePairs pairs;
    pairs.PushBack(KeyCommandPair(
        ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
        CLIValueToAttributeValue(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE, cache)));
    pairs.PushBack(KeyCommandPair(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, attempts));
    pairs.PushBack(KeyCommandPair(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL, interval));
    PerformAndRefresh(context, target, kKeyCacheOperation, pairs);
}

void StorageCLI::HandleImport() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    LoginEncryptionUser(true, answered);
    Common::SecretText key(TakeParameter(context.parameters, "masterkey", std::string()));
    TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    const bool left = context.ReportUnknownParameter();
    if (left) errors.SetFailed();
    const Core::DevicePtr target = FirstTargetOf(context);
    const bool controller = IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    if (!controller) errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
    if (!left && controller) {
        CheckKeyCommandState(errors, target);
        if (!errors.Failed() && ContainsNonAscii(key.Text()))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"masterkey"}));
    }
    // The offer of operations is read fresh, also after an error.
    if (target) CreateDetail::ReenumerateDevice(target);
    if (errors.Failed()) return;
    if (!target->HasOperation(kForeignImportOperation)) {
        printer_.PrintOperationUnavailable(target, kForeignImportOperation);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(KeyCommandPair("ATTR_NAME_KEK_NAME", key.Text()));
    PerformAndRefresh(context, target, kForeignImportOperation, pairs);
}
