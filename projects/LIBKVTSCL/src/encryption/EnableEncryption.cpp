// Bringing a controller whose encryption was never set up into an encryption mode, through its
// OPERATION_WRITE_SET_ENCRYPTION_MODE:
// - enableencryption encryption=on|off|? [mixedvolumes=on|off|?] [password=]
//   [localkeymanagermode=on|off|?] [masterkey=] [forced]: the manual setup; the crypto-officer
//   password is asked twice when not given, password and master key are held against the limits
//   the operation publishes for the key management chosen.
// - expresslocalencryption [encryptplaintext=yes|no] [forced]: the automatic setup with local key
//   management, whose keys the operation makes itself; it may encode existing plaintext volumes.
// A query ("?") prints the choices and performs nothing. The password and the master key go to the
// operation only (whose run clears them) and are wiped here afterwards.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using CapabilityNode = Common::shared_ptr<Core::Capability>;
using ModePair = Common::pair<std::string, std::string>;

constexpr char kSetModeOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_MODE";

bool HasParameterNamed(const KVTSCL_PRIVATE::ParameterList& parameters, const std::string& name) {
    for (const auto& entry : parameters)
        if (entry.first == name) return true;
    return false;
}

// No parameter is left over and the first target is a controller; else the report was printed.
bool HasOnlyControllerTarget(StorageUTILS& context) {
    if (context.ReportUnknownParameter()) return false;
    bool wrongTarget = false;
    context.RequireTargetType(wrongTarget, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    return !wrongTarget;
}

// The set-mode operation of target; empty, after the not-supported report, when target does not
// offer it.
Common::shared_ptr<Core::DeviceOperation> OfferedSetMode(const CLIPrinter& printer,
                                                         const Core::DevicePtr& target) {
    if (target->HasOperation(kSetModeOperation)) return target->GetOperation(kSetModeOperation);
    printer.PrintOperationUnavailable(target, kSetModeOperation);
    return Common::shared_ptr<Core::DeviceOperation>();
}

// The setup types the set-mode operation offers target; empty when its capability has none.
CapabilityNode SetupTypesOf(const Core::DevicePtr& target,
                            const Common::shared_ptr<Core::DeviceOperation>& operation) {
    return KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(target),
                                              ATTR_NAME_ENCRYPTION_SETUP_TYPE);
}

bool OfficerPasswordIs(const Core::DevicePtr& device, const char* value) {
    return device->AttributeEquals("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET", value);
}

}  // namespace

bool StorageCLI::HandleEnableEncryption() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ParameterList& parameters = context.parameters;
    const std::string encryption = TakeParameter(parameters, "encryption", std::string());
    const bool mixedGiven = HasParameterNamed(parameters, "mixedvolumes");
    std::string mixed = TakeParameter(parameters, "mixedvolumes", std::string());
    Common::SecretText password(TakeParameter(parameters, "password", std::string()));
    const std::string keyManagement = TakeParameter(parameters, "localkeymanagermode", "on");
    Common::SecretText key(TakeParameter(parameters, "masterkey", std::string()));
    const bool forced = TakeFlag(parameters, "forced");
    const bool query =
        encryption == "?" || mixed == "?" || password.Text() == "?" || keyManagement == "?";

    if (!HasOnlyControllerTarget(context)) return false;
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = context.targets[0].first;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!controller || !controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED"))
        return errors.Report(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
    if (IsInHBAMode(target)) return errors.Report(LookupText(STR_CLI_LOGIN_HBA_MODE));
    if (OfficerPasswordIs(target, "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"))
        return errors.Report(LookupText(STR_CLI_ENABLEENCRYPTION_ALREADY_INITIALIZED));

    if (encryption == "off" && mixedGiven)
        return errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"mixedvolumes\n"}));
    if (encryption == "?") {
        printer_.PrintLine(OnOffOptions());
        return true;
    }
    if (!IsOnOrOff(encryption))
        return errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"encryption"}) +
                             OnOffOptions());
    if (mixed.empty()) mixed = "off";
    if (!IsOnOrOff(mixed)) {
        if (mixed != "?")
            return errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"mixedvolumes"}) +
                                 OnOffOptions());
        printer_.PrintLine(OnOffOptions());
    }
    if (!keyManagement.empty() && !IsOnOrOff(keyManagement)) {
        if (keyManagement != "?")
            return errors.Report(
                FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"localkeymanagermode"}) +
                OnOffOptions());
        printer_.PrintLine(OnOffOptions());
    }
    if (!query && encryption == "on" && !keyManagement.empty() && key.Text().empty())
        return errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"masterkey"}));

    const bool firstPassword =
        OfficerPasswordIs(target, "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE");
    if (!query && firstPassword) {
        if (!EnterPassword(password, true, true, std::string())) return false;
    } else if (!password.Text().empty() && !firstPassword) {
        // A query on a controller without a password.Text() yet is no password.Text() "already
        // set".
        return errors.Report(LookupText(STR_CLI_ENABLEENCRYPTION_PASSWORD_ALREADY_SET));
    }
    std::string unused;
    if (!query && !forced && keyManagement == "off" &&
        controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED") &&
        !AskUser(LookupText(STR_CLI_ENABLEENCRYPTION_REBOOT_QUESTION), true, unused))
        return true;
    if (encryption == "off" && !forced &&
        target->HasAttribute("ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT") &&
        Common::StringToInt(
            target->GetAttributeString("ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT")) != 0 &&
        !AskUser(LookupText(STR_CLI_ENABLEENCRYPTION_TURN_OFF_QUESTION), true, unused))
        return true;
    // The answers to the queries were printed above.
    if (query) return true;
    const Common::shared_ptr<Core::DeviceOperation> operation = OfferedSetMode(printer_, target);
    if (!operation) return false;
    const CapabilityNode setupTypes = SetupTypesOf(target, operation);
    CapabilityNode manual;
    if (setupTypes) {
        for (auto it = setupTypes->ChildrenBegin(); it != setupTypes->ChildrenEnd(); ++it) {
            if (!*it || !(*it)->AttributeEquals(ATTR_NAME_ENCRYPTION_SETUP_TYPE,
                                                "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL"))
                continue;
            manual = *it;
            const std::string refusal = LengthLimitRefusal(
                manual->FindCapability("ATTR_NAME_NEW_PASSWORD"), "password", password.Text());
            if (!refusal.empty()) errors.Report(refusal);
        }
    }
    const std::string mode =
        CLIValueToAttributeValue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, keyManagement);
    if (encryption == "on" && !key.Text().empty() && manual) {
        // Without a node for the key.Text() management chosen only the ASCII rule applies.
        const std::string refusal = ModeKeyLengthRefusal(
            manual->FindCapability(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED), mode, key.Text());
        if (!refusal.empty()) errors.Report(refusal);
    }
    if (!errors.Failed() && ContainsNonAscii(key.Text()))
        errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"masterkey"}));
    if (errors.Failed()) return false;

    AttributePairs pairs;
    if (!keyManagement.empty())
        pairs.PushBack(ModePair(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, mode));
    pairs.PushBack(ModePair("ATTR_NAME_ENCRYPTION_ENABLED",
                            CLIValueToAttributeValue("ATTR_NAME_ENCRYPTION_ENABLED", encryption)));
    pairs.PushBack(
        ModePair("ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
                 CLIValueToAttributeValue("ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED", mixed)));
    // A key.Text()-encryption key.Text() the controller already holds for that key.Text()
    // management is kept.
    const bool sendKey = !key.Text().empty() &&
                         ((keyManagement == "on" &&
                           !target->AttributeEquals("ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET",
                                                    "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_TRUE")) ||
                          (keyManagement == "off" &&
                           !target->AttributeEquals("ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET",
                                                    "ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_TRUE")));
    if (sendKey) pairs.PushBack(ModePair("ATTR_NAME_KEK_NAME", key.Text()));
    if (firstPassword) pairs.PushBack(ModePair("ATTR_NAME_NEW_PASSWORD", password.Text()));
    const Core::OperationReturn outcome = PerformAndWipe(target, kSetModeOperation, pairs);
    if (outcome.IsSuccess()) {
        if (!key.Text().empty() && keyManagement == "on") {
            PrintMasterKeyNotice(printer_);
            PrintMasterKeyInfo(target);
        }
        return true;
    }
    if (keyManagement == "off")
        return errors.Report(LookupText(STR_CLI_ENABLEENCRYPTION_REMOTE_KEY_FAILED));
    context.facade.PrintOperationReturn(outcome);
    return false;
}

bool StorageCLI::HandleExpressLocalEncryption() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const bool forced = TakeFlag(context.parameters, "forced");
    const std::string encode = TakeParameter(context.parameters, "encryptplaintext", std::string());
    if (!HasOnlyControllerTarget(context)) return false;
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = context.targets[0].first;
    if (!target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED"))
        return errors.Report(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
    if (IsInHBAMode(target)) return errors.Report(LookupText(STR_CLI_LOGIN_HBA_MODE));
    if (!encode.empty() && encode != "yes" && encode != "no")
        return errors.Report(FormatString(STR_CLI_INVALID_PARAMETERS_WORD, {"encryptplaintext"}) +
                             "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n   yes no\n");
    if (OfficerPasswordIs(target, "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"))
        return errors.Report(LookupText(STR_CLI_ENABLEENCRYPTION_ALREADY_INITIALIZED));
    const Common::shared_ptr<Core::DeviceOperation> operation = OfferedSetMode(printer_, target);
    if (!operation) return false;
    const CapabilityNode setupTypes = SetupTypesOf(target, operation);
    if (!setupTypes) return errors.Report(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
    const CapabilityNode automatic = FindMatchingInstance(
        setupTypes, ATTR_NAME_ENCRYPTION_SETUP_TYPE, "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO");
    if (!automatic) return errors.Report(LookupText(STR_CLI_EXPRESSENCRYPTION_UNAVAILABLE));
    std::string unused;
    if (!forced && !AskUser(LookupText(STR_CLI_EXPRESSENCRYPTION_QUESTION), true, unused))
        return true;

    AttributePairs pairs;
    pairs.PushBack(
        ModePair(ATTR_NAME_ENCRYPTION_SETUP_TYPE, "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO"));
    if (encode == "no") {
        pairs.PushBack(
            ModePair(ATTR_NAME_ENCRYPTION_ENCODE_DATA, "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE"));
    } else if (automatic->ChildCount() != 0 &&
               AnyChildHasAttributeValue(*automatic->ChildrenBegin(),
                                         ATTR_NAME_ENCRYPTION_ENCODE_DATA,
                                         "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE")) {
        // The only chance to encode the plaintext volumes: asked unless the user said already.
        if (encode == "yes" || forced ||
            AskUser(LookupText(STR_CLI_EXPRESSENCRYPTION_ENCODE_QUESTION), true, unused))
            pairs.PushBack(ModePair(ATTR_NAME_ENCRYPTION_ENCODE_DATA,
                                    "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE"));
    }
    if (!PerformAndWipe(target, kSetModeOperation, pairs).IsSuccess()) {
        printer_.PrintOperationUnavailable(target, kSetModeOperation);
        return false;
    }
    return true;
}
