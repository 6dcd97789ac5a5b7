// modify encryption=on|off|? [masterkey=] [localkeymanagermode=on|off] [mixedvolumes=on|off|?]
// on a controller whose encryption was set up (EncryptionSettings.h).
//
// After the log-in step and the checks of the words and the controller's state, up to four
// operations run in this order, each only when asked for, and the first failure ends the command
// (what ran before stays done):
// - the master key alone (encryption=on with masterkey=): OPERATION_WRITE_SET_ENCRYPTION_MODE_
//   KEY_NAME, the key held against the lengths the operation publishes; the operation also checks
//   the key itself, so it runs even when it publishes none;
// - the key management mode (localkeymanagermode=): OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER
//   with the key, held against the lengths the mode wanted publishes;
// - encryption on or off, when it differs from the controller's state;
// - mixed volumes on or off, when it differs.
// A master key set under local key management is followed by the reminder to record it and the
// block that identifies where it belongs; the controller is reenumerated after a key change so
// that the later steps compare against its new state.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using SettingPair = Common::pair<std::string, std::string>;

constexpr char kModifyKeyNameOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME";
constexpr char kKeyManagerOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER";
constexpr char kEnableOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE";
constexpr char kMixedOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS";

// What one run works on: the controller, its printer and the words taken.
struct EncryptionRequest {
    StorageUTILS& context;
    const CLIPrinter& printer;
    Core::DevicePtr controller;
    bool forced;
    std::string encryption, mixed, keyManagement;
    Common::SecretText key;
};

void ReportEncryptionError(const EncryptionRequest& request, const std::string& message) {
    request.printer.PrintError(message, std::string(), 1);
}

// A yes/no question; false when it was answered with anything but yes.
bool AskEncryptionQuestion(const char* key) {
    std::string unused;
    return KVTSCL_PRIVATE::AskUser(KVTSCL_PRIVATE::LookupText(key), true, unused);
}

// The controller has UEFI key management (its mode changes need a reboot).
bool KeysNeedReboot(const Core::DevicePtr& controller) {
    return controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED");
}

// The key-management modes the controller offers, as option lines.
std::string OfferedKeyModes(const Core::DevicePtr& controller) {
    const bool local =
        controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE");
    const bool remote =
        controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE");
    if (local && remote) return "   on\n   off";
    if (local) return "   on";
    if (remote) return "   off";
    return "   none";
}

// A logical drive below the controller keeps volatile data keys backed up to the key manager.
bool HasBackedUpVolatileKeys(const Core::DevicePtr& controller) {
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.AddAttribute(
        "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
        Core::AttributeValue("ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE"));
    finder.AddAttribute(
        "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP",
        Core::AttributeValue("ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE"));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    return !drives.Empty();
}

// The reminder to record the key just set, and where it belongs.
void PrintKeyRecord(StorageCLI& parser, const EncryptionRequest& request) {
    KVTSCL_PRIVATE::PrintMasterKeyNotice(request.printer);
    parser.PrintMasterKeyInfo(request.controller);
}

// Performs the controller's operation with the pairs (wiped afterwards); false, after the report
// that it is not offered, when the controller does not offer it.
bool PerformEncryptionSetting(const EncryptionRequest& request, const char* operation,
                              KVTSCL_PRIVATE::AttributePairs& pairs,
                              Core::OperationReturn& outcome) {
    if (!request.controller->HasOperation(operation)) {
        request.printer.PrintOperationUnavailable(request.controller, operation);
        return false;
    }
    outcome = KVTSCL_PRIVATE::PerformAndWipe(request.controller, operation, pairs);
    return true;
}

// The checks of the words and the controller's state, before anything is asked or sent; false
// when one refused (and printed why) or the user's "?" needs nothing more.
bool CheckEncryptionRequest(const EncryptionRequest& request) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr& controller = request.controller;
    if (!controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED")) {
        ReportEncryptionError(request, LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
        return false;
    }
    if (IsExpressLocalEncryption(controller)) {
        if (!request.key.Empty() || !request.mixed.empty() || !request.encryption.empty() ||
            !request.keyManagement.empty())
            ReportEncryptionError(
                request,
                LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) + "\n" +
                    LookupText(STR_CLI_UNAVAILABLE_REASON) +
                    LookupText(
                        "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE"));
        return false;
    }
    const std::string heading = "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n";
    if (!IsOnOrOff(request.encryption)) {
        // "?" lists "off" alone and goes on.
        if (request.encryption != "?") {
            ReportEncryptionError(
                request,
                FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"encryption"}) + OnOffOptions());
            return false;
        }
        request.printer.PrintLine(heading + "   off");
    }
    if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
                                    "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE")) {
        ReportEncryptionError(request, LookupText(STR_CLI_CLEARENCRYPTION_NOT_SET_UP));
        return false;
    }
    if (!request.mixed.empty() && !IsOnOrOff(request.mixed)) {
        if (request.mixed == "?")
            request.printer.PrintLine(OnOffOptions());
        else
            ReportEncryptionError(
                request,
                FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"mixedvolumes"}) + OnOffOptions());
        return false;
    }
    if (!request.keyManagement.empty() && !IsOnOrOff(request.keyManagement)) {
        ReportEncryptionError(
            request, FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"localkeymanagermode"}) +
                         heading + OfferedKeyModes(controller));
        return false;
    }
    if (request.encryption == "on" && !request.keyManagement.empty() && request.key.Empty()) {
        ReportEncryptionError(request,
                              FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"masterkey"}));
        return false;
    }
    if (ContainsNonAscii(request.key.Text())) {
        ReportEncryptionError(request,
                              FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"masterkey"}));
        return false;
    }
    if (!request.forced && request.encryption == "off" &&
        controller->HasAttribute("ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT") &&
        Common::StringToInt(
            controller->GetAttributeString("ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT")) != 0)
        return AskEncryptionQuestion(STR_CLI_ENABLEENCRYPTION_TURN_OFF_QUESTION);
    return true;
}

// The master key alone; false when the command ends here.
bool SetMasterKeyAlone(StorageCLI& parser, EncryptionRequest& request) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr& controller = request.controller;
    if (!controller->HasOperation(kModifyKeyNameOperation)) {
        request.printer.PrintOperationUnavailable(controller, kModifyKeyNameOperation);
        return false;
    }
    const CapabilityPtr limits =
        OperationArgument(controller, kModifyKeyNameOperation, "ATTR_NAME_KEK_NAME");
    if (limits && limits->HasAttribute("ATTR_NAME_MAXIMUM_VALUE")) {
        const std::string refusal = LengthLimitRefusal(limits, "masterkey", request.key.Text());
        if (!refusal.empty()) {
            ReportEncryptionError(request, refusal);
            return false;
        }
    }
    if (!request.forced && KeysNeedReboot(controller) &&
        controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
        !AskEncryptionQuestion(STR_CLI_SETMASTERKEY_REBOOT_QUESTION))
        return false;
    AttributePairs pairs;
    pairs.PushBack(SettingPair("ATTR_NAME_KEK_NAME", request.key.Text()));
    Core::OperationReturn outcome;
    if (!PerformEncryptionSetting(request, kModifyKeyNameOperation, pairs, outcome)) return false;
    if (!outcome.IsSuccess()) {
        request.context.facade.PrintOperationReturn(outcome);
        return false;
    }
    if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                    "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE"))
        PrintKeyRecord(parser, request);
    CreateDetail::ReenumerateDevice(controller);
    return true;
}

// The key management mode with the key; false when the command ends here.
bool SetKeyManagement(StorageCLI& parser, EncryptionRequest& request) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr& controller = request.controller;
    if (!controller->HasOperation(kKeyManagerOperation)) {
        request.printer.PrintOperationUnavailable(controller, kKeyManagerOperation);
        return false;
    }
    const std::string mode = CLIValueToAttributeValue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                                      request.keyManagement);
    const std::string refusal =
        ModeKeyLengthRefusal(OperationArgument(controller, kKeyManagerOperation,
                                               ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED),
                             mode, request.key.Text());
    if (!refusal.empty()) {
        ReportEncryptionError(request, refusal);
        return false;
    }
    if (!request.forced && KeysNeedReboot(controller) &&
        controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
        !AskEncryptionQuestion(STR_CLI_MODIFY_ENCRYPTION_REMOTE_REBOOT_QUESTION))
        return false;
    // Asked even when forced: those drives' data is lost with the next power loss.
    if (HasBackedUpVolatileKeys(controller) &&
        !AskEncryptionQuestion(STR_CLI_MODIFY_ENCRYPTION_VOLATILE_BACKUP_QUESTION))
        return false;
    AttributePairs pairs;
    pairs.PushBack(SettingPair(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, mode));
    pairs.PushBack(SettingPair("ATTR_NAME_KEK_NAME", request.key.Text()));
    Core::OperationReturn outcome;
    if (!PerformEncryptionSetting(request, kKeyManagerOperation, pairs, outcome)) return false;
    if (!outcome.IsSuccess()) {
        if (request.keyManagement == "off")
            ReportEncryptionError(request, LookupText(STR_CLI_ENABLEENCRYPTION_REMOTE_KEY_FAILED));
        else
            request.context.facade.PrintOperationReturn(outcome);
        return false;
    }
    if (request.keyManagement == "on") PrintKeyRecord(parser, request);
    CreateDetail::ReenumerateDevice(controller);
    return true;
}

// A switch the controller has in the other state; false when the command ends here.
bool SetEncryptionSwitch(EncryptionRequest& request, const char* operation, const char* attribute,
                         const std::string& word) {
    using namespace KVTSCL_PRIVATE;
    AttributePairs pairs;
    pairs.PushBack(SettingPair(attribute, CLIValueToAttributeValue(attribute, word)));
    Core::OperationReturn outcome;
    if (!PerformEncryptionSetting(request, operation, pairs, outcome)) return false;
    if (outcome.IsSuccess()) return true;
    request.context.facade.PrintOperationReturn(outcome);
    return false;
}

// The word asks for the other state of a switch the controller reports as onValue or offValue.
bool SwitchDiffers(const Core::DevicePtr& controller, const char* attribute,
                   const std::string& word, const char* onValue, const char* offValue) {
    return (word == "on" && controller->AttributeEquals(attribute, offValue)) ||
           (word == "off" && controller->AttributeEquals(attribute, onValue));
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyControllerEncryption(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const Core::DevicePtr first = FirstTargetOf(context);
    if (first && first->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED")) {
        printer.PrintError(LookupText(STR_CLI_MODIFY_ENCRYPTION_SED_ENABLED), std::string(), 1);
        return;
    }
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    ParameterList& parameters = context.parameters;
    EncryptionRequest request{context, printer, first, run.forced, {}, {}, {}, {}};
    request.encryption = TakeParameter(parameters, "encryption", std::string());
    request.mixed = TakeParameter(parameters, "mixedvolumes", std::string());
    request.keyManagement = TakeParameter(parameters, "localkeymanagermode", std::string());
    request.key = TakeParameter(parameters, "masterkey", std::string());
    bool stop = false;
    context.CheckUnknownParameters(stop);
    context.RequireTargetType(stop, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (stop || loginReported || !CheckEncryptionRequest(request)) return;

    if (request.encryption == "on" && !request.key.Empty() && request.keyManagement.empty() &&
        !SetMasterKeyAlone(run.parser, request))
        return;
    if (!request.keyManagement.empty() && !SetKeyManagement(run.parser, request)) return;
    const Core::DevicePtr& controller = request.controller;
    if (SwitchDiffers(controller, ATTR_NAME_ENCRYPTION_ENABLED, request.encryption,
                      "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE",
                      "ATTR_VALUE_ENCRYPTION_ENABLED_FALSE")) {
        if (!controller->HasOperation(kEnableOperation)) {
            printer.PrintOperationUnavailable(controller, kEnableOperation);
            return;
        }
        if (request.encryption == "on" && !run.forced && KeysNeedReboot(controller) &&
            controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
            !AskEncryptionQuestion(STR_CLI_ENABLEENCRYPTION_REBOOT_QUESTION))
            return;
        if (!SetEncryptionSwitch(request, kEnableOperation, ATTR_NAME_ENCRYPTION_ENABLED,
                                 request.encryption))
            return;
    }
    if (SwitchDiffers(controller, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, request.mixed,
                      "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE",
                      "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE"))
        SetEncryptionSwitch(request, kMixedOperation, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                            request.mixed);
}

}  // namespace KVTSCL_PRIVATE
