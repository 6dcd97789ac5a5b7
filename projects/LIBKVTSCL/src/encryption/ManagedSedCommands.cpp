// The managed self-encrypting-drive commands of a controller (StorageCLI.h):
// - enablesedencryption encryption=on|off|? [password=] [masterkey=] [masterkeyidentifier=]
//   [localkeymanagermode=on|off|?] [forced]: managed SED encryption on (a master key, asked as a
//   new key with its confirmation when not given, its identifier and the key manager mode) or off
//   (asked first unless forced: every SED-encrypted drive goes back to its factory state).
// - sedsetcontrollerpassword, sedunlockcontrollerpassword, seddeletecontrollerpassword: one
//   action of the SED adapter password operation, run only when its capability offers it.
// - sedtakeownership / sedreverttoofs drives=<list>|all|?: the controller takes, or gives back to
//   the factory state, the drives its operation offers; the drives left out are listed. A revert
//   of every owned drive (no drive list) is asked first unless forced, and a revert that has no
//   drive to act on sends nothing.
// - sedreverttoofswithpsid psid=: one drive back to its factory state by its PSID.
// - sedrefresh [type=all|locked|?]: the SED security state read again.
// All checks come before an operation gets its first attribute; secrets go to the operation only
// and are wiped afterwards. The controller is reenumerated after a write, so the next command and
// the page read its new state.

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/encryption/ManagedSedKeys.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using SedPair = Common::pair<std::string, std::string>;

constexpr char kSedEnable[] = "OPERATION_MANAGED_SED_ENABLE";
constexpr char kSedDisable[] = "OPERATION_MANAGED_SED_DISABLE";
constexpr char kSedAdapterPassword[] = "OPERATION_MANAGED_SED_ADAPTER_PASSWORD";
constexpr char kSedTakeOwnership[] = "OPERATION_MANAGED_SED_TAKE_OWNERSHIP";
constexpr char kSedRevertOwned[] = "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED";
constexpr char kSedRevertPsid[] = "OPERATION_MANAGED_SED_REVERT_WITH_PSID";
constexpr char kSedRefresh[] = "OPERATION_READ_REFRESH_SED_SECURITY_STATUS";
// The text an absent psid= reads as.
constexpr char kSedNoParam[] = "no_param";

// The argument node named name at any depth of the capability; empty when none.
CapabilityPtr FindSedArgument(const CapabilityPtr& capability, const std::string& name) {
    if (!capability) return CapabilityPtr();
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute("ATTR_NAME_ATTRIBUTE_NAME", Core::AttributeValue(name));
    Core::CapabilityList found;
    finder.FindAllRecursive(found);
    return found.Empty() ? CapabilityPtr() : *found.Begin();
}

// The operation's capability for the device; empty when the device does not offer it.
CapabilityPtr SedCapabilityOf(const Core::DevicePtr& device, const std::string& operation) {
    if (!device || !device->HasOperation(operation)) return CapabilityPtr();
    const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(operation);
    return op ? op->GetCapability(device) : CapabilityPtr();
}

// A limit of a node as a number; fallback without the node or a decimal limit.
std::uint64_t SedLimit(const CapabilityPtr& node, const char* name, std::uint64_t fallback) {
    std::uint64_t value = 0;
    if (node && KVTSCL_PRIVATE::ParseDecimalDigits(node->GetAttributeString(name), value))
        return value;
    return fallback;
}

// The key manager mode words the enable operation offers, in its order ("on" local, "off"
// remote, any other value as it is).
Common::vector<std::string> SedModeWords(const Core::DevicePtr& controller) {
    Common::vector<std::string> words;
    const CapabilityPtr node = KVTSCL_PRIVATE::OperationArgument(
        controller, kSedEnable, ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE);
    if (!node) return words;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        const std::string value = (*it)->GetAttributeString(ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE);
        words.PushBack(value == ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL    ? "on"
                       : value == ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE ? "off"
                                                                                 : value);
    }
    return words;
}

std::string SedModeOptionText(const Common::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += "\n   " + word;
    return text;
}

// The drive lines of a list ("   physicaldrive 1I:1:2\n").
void AddSedDriveLine(std::string& list, const Core::DevicePtr& drive) {
    list += "   " + KVTSCL_PRIVATE::GetDeviceTitle(drive, 0) + "\n";
}

// Adds a unique-id pair for every child of the node that carries one.
void AddEveryOfferedDrive(const CapabilityPtr& node, KVTSCL_PRIVATE::AttributePairs& pairs) {
    if (!node) return;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        const std::string id = (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (!id.empty()) pairs.PushBack(SedPair(ATTR_NAME_UNIQUE_ID, id));
    }
}

// The differences of the take-ownership and revert commands.
struct SedOwnershipCommand {
    const char* operation;
    bool revert;
};

}  // namespace

bool StorageCLI::IsValidMasterKeyIdentifier(const std::string& identifier) {
    const Core::DevicePtr first = KVTSCL_PRIVATE::FirstTargetOf(*context_);
    const Core::DevicePtr controller =
        first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
    const CapabilityPtr node = FindSedArgument(SedCapabilityOf(controller, kSedEnable),
                                               ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER);
    const std::uint64_t minimum = SedLimit(node, "ATTR_NAME_MINIMUM_VALUE", 0);
    const std::uint64_t maximum = SedLimit(node, "ATTR_NAME_MAXIMUM_VALUE", 32);
    return identifier.size() >= minimum && identifier.size() <= maximum &&
           !KVTSCL_PRIVATE::ContainsNonAscii(identifier);
}

void StorageCLI::HandleEnableSedEncryption() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ParameterList& parameters = context.parameters;
    const std::string encryption = TakeParameter(parameters, "encryption", std::string());
    Common::SecretText password(TakeParameter(parameters, "password", std::string()));
    const bool on = encryption == "on";
    Common::SecretText masterKey;
    std::string identifier, mode = "on";
    if (on) {
        masterKey = TakeParameter(parameters, "masterkey", std::string());
        identifier = TakeParameter(parameters, "masterkeyidentifier", std::string());
        mode = TakeParameter(parameters, "localkeymanagermode", "on");
    }
    const bool forced = TakeFlag(parameters, "forced");
    const bool query =
        encryption == "?" || (on && (masterKey.Text() == "?" || identifier == "?" || mode == "?"));
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = FirstTargetOf(context);
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!controller || !controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED")) {
        errors.Report(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
        return;
    }
    if (encryption == "?") {
        printer_.PrintLine(LookupText(STR_CLI_SED_ENCRYPTION_OPTIONS));
        return;
    }
    if (!on && encryption != "off") {
        errors.Report(LookupText(STR_CLI_SED_ENCRYPTION_INVALID));
        return;
    }
    if (on) {
        if (!controller->HasOperation(kSedEnable)) {
            printer_.PrintOperationUnavailable(target, kSedEnable);
            return;
        }
        const Common::vector<std::string> modes = SedModeWords(controller);
        bool offered = false;
        for (const std::string& word : modes) offered = offered || word == mode;
        if (mode == "?") {
            printer_.PrintLine(LookupText(STR_CLI_SED_MODE_OPTIONS) + SedModeOptionText(modes));
        } else if (!offered) {
            errors.Report(LookupText(STR_CLI_SED_MODE_INVALID) + SedModeOptionText(modes));
            return;
        }
    }
    if (controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET")) {
        errors.Report(LookupText(STR_CLI_SED_CONTROLLER_ENCRYPTION_ON));
        return;
    }
    // The state the controller is in already is the operation's to judge, against the controller
    // read in the write: asked to enable what the tree shows enabled, it runs before any question
    // (without a key it sends nothing); a disable asks its own question first, its guard.
    if (on && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED") && !query) {
        AttributePairs none;
        const Core::OperationReturn outcome = PerformAndWipe(controller, kSedEnable, none);
        if (!Core::SentNothing(outcome)) CreateDetail::ReenumerateDevice(controller);
        context.facade.PrintOperationReturn(outcome);
        return;
    }
    const bool remote = mode == "off";
    if (remote) {
        const char* given = !masterKey.Text().empty()  ? "masterkey"
                            : !identifier.empty()      ? "masterkeyidentifier"
                            : !password.Text().empty() ? "password"
                                                       : nullptr;
        if (given != nullptr) {
            errors.Report(FormatString(STR_CLI_SED_INVALID_PARAMETER, {given}));
            return;
        }
    }
    if (query) {
        if (masterKey.Text() == "?" || identifier == "?")
            printer_.PrintLine(LookupText(STR_CLI_CREATE_CACHE_NO_OPTIONS));
        return;
    }
    // A missing master key is asked as a new key with its confirmation: one typo would leave
    // the drives' data unrecoverable.
    if (on && !remote && !EnterPassword(masterKey, true, true, kSedEnable)) return;
    const char* operation = on ? kSedEnable : kSedDisable;
    if (!on && !forced) {
        std::string unused;
        if (!AskUser(LookupText(STR_CLI_SED_DISABLE_QUESTION), true, unused)) return;
    }
    if (!controller->HasOperation(operation)) {
        printer_.PrintOperationUnavailable(target, operation);
        return;
    }
    if (on && !remote && !IsValidMasterKeyIdentifier(identifier)) {
        errors.Report(LookupText(STR_CLI_SED_IDENTIFIER_INVALID));
        return;
    }
    if (!remote && !password.Text().empty() && !EnterPassword(password, false, true, std::string()))
        return;
    if (remote && !forced) {
        std::string unused;
        if (!AskUser(LookupText(STR_CLI_SED_REMOTE_REBOOT_QUESTION), true, unused)) return;
    }
    AttributePairs pairs;
    if (on) {
        if (!remote) {
            pairs.PushBack(SedPair("ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", masterKey.Text()));
            pairs.PushBack(SedPair(ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, identifier));
        }
        pairs.PushBack(
            SedPair(ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE,
                    CLIValueToAttributeValue(ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, mode)));
        if (!remote && !password.Text().empty())
            pairs.PushBack(
                SedPair("ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD", password.Text()));
    }
    const bool passwordSet = on && !remote && !password.Text().empty();
    const Core::OperationReturn outcome = PerformAndWipe(controller, operation, pairs);
    if (!Core::SentNothing(outcome)) CreateDetail::ReenumerateDevice(controller);
    // The operation was offered and ran: a refusal is the controller's, told as its own error
    // rather than as the operation being unavailable; one that found the state asked for says so.
    if (!outcome.IsSuccess() || Core::SentNothing(outcome)) {
        context.facade.PrintOperationReturn(outcome);
        return;
    }
    if (!on) return;
    const auto print = [this](const std::string& text) {
        printer_.Print(WrapText(text, std::string(), kMessageWidth));
    };
    if (!remote) {
        print(LookupText(STR_CLI_SED_MASTER_KEY_NOTICE));
        print("\n");
        print(FormatString(STR_CLI_SED_MASTER_KEY_IDENTIFIER_LINE, {identifier}));
    }
    print(LookupText(remote ? STR_CLI_SED_KEY_MODE_REMOTE : STR_CLI_SED_KEY_MODE_LOCAL));
    if (remote)
        printer_.PrintLine(LookupText(STR_CLI_SED_REMOTE_REBOOT_NOTE));
    else if (passwordSet)
        printer_.PrintLine(LookupText(STR_CLI_SED_ADAPTER_PASSWORD_ENABLED));
    else
        printer_.Print("\n");
}

void StorageCLI::HandleSedSetControllerPassword() {
    Common::SecretText password(
        KVTSCL_PRIVATE::TakeParameter(context_->parameters, "password", std::string()));
    Common::SecretText masterKey(
        KVTSCL_PRIVATE::TakeParameter(context_->parameters, "masterkey", std::string()));
    RunSedControllerPasswordOperation("ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_SET_PASSWORD",
                                      std::move(password), std::move(masterKey));
}

void StorageCLI::HandleSedUnlockControllerPassword() {
    RunSedControllerPasswordOperation("ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_UNLOCK",
                                      Common::SecretText(KVTSCL_PRIVATE::TakeParameter(
                                          context_->parameters, "password", std::string())),
                                      Common::SecretText());
}

void StorageCLI::HandleSedDeleteControllerPassword() {
    RunSedControllerPasswordOperation("ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD",
                                      Common::SecretText(),
                                      Common::SecretText(KVTSCL_PRIVATE::TakeParameter(
                                          context_->parameters, "masterkey", std::string())));
}

void StorageCLI::RunSedControllerPasswordOperation(std::string action, Common::SecretText password,
                                                   Common::SecretText masterKey) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const bool query = password == "?" || masterKey == "?";
    TakeFlag(context.parameters, "forced");
    if (context.ReportUnknownParameter()) return;
    ErrorRecord errors(printer_);
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return;
    }
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    const bool offered = controller && controller->HasOperation(kSedAdapterPassword);
    if (query) {
        printer_.PrintLine("\n" + FormatString(STR_CLI_PASSWORD_RULES, {"8", "32"}));
        return;
    }
    if (!offered) {
        printer_.PrintOperationUnavailableReasons(target, kSedAdapterPassword);
        return;
    }
    if (target->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE") &&
        !target->IsAttributeTrue(
            "ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_ADAPTER_PASSWORD_SUPPORT")) {
        errors.Report(LookupText(STR_CLI_SED_PASSWORD_REMOTE_UNSUPPORTED));
        return;
    }
    const CapabilityPtr node = OperationArgument(controller, kSedAdapterPassword,
                                                 "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION");
    if (!node ||
        !AnyChildHasAttributeValue(node, "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION", action)) {
        // A refusal: the command failed, whatever the text's form.
        printer_.PrintLine(LookupText(STR_CLI_SED_PASSWORD_ACTION_UNAVAILABLE));
        SetErrorCode(1);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(SedPair("ATTR_NAME_CONTROLLER_PASSWORD_OPERATION", action));
    if (!password.Empty()) {
        pairs.PushBack(SedPair("ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD", password.Text()));
        pairs.PushBack(SedPair("ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD", password.Text()));
    }
    if (!masterKey.Empty())
        pairs.PushBack(SedPair("ATTR_NAME_MANAGED_SED_MASTER_KEY", masterKey.Text()));
    const Core::OperationReturn outcome = PerformAndWipe(controller, kSedAdapterPassword, pairs);
    CreateDetail::ReenumerateDevice(controller);
    if (outcome.IsSuccess())
        printer_.PrintLine(LookupText(STR_CLI_SED_OPERATION_COMPLETED));
    else
        context.facade.PrintOperationReturn(outcome);
}

namespace {

// Take ownership and revert: one run of the operation for the eligible drives of the list.
void RunSedOwnershipCommand(StorageCLI& parser, const SedOwnershipCommand& command) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = parser.Context();
    const CLIPrinter& printer = parser.Printer();
    ErrorRecord errors(printer);
    std::string drives = TakeParameter(context.parameters, "drives", std::string());
    const bool forced = command.revert && TakeFlag(context.parameters, "forced");
    const Core::DevicePtr target = FirstTargetOf(context);
    const bool controllerTarget = IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    if (command.revert && !controllerTarget) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return;
    }
    if (!controllerTarget || !target->HasOperation(command.operation)) {
        printer.PrintOperationUnavailableReasons(target, command.operation);
        return;
    }
    const CapabilityPtr node = OperationArgument(target, command.operation, ATTR_NAME_UNIQUE_ID);
    if (!node) return;
    AttributePairs pairs;
    if (drives == "?") {
        printer.PrintLine(LookupText(STR_CLI_SED_DRIVE_OPTIONS) +
                          FormatSelectedDrives(target, node, false));
        return;
    }
    const auto perform = [&]() {
        const Core::OperationReturn outcome = PerformAndWipe(target, command.operation, pairs);
        CreateDetail::ReenumerateDevice(target);
        return outcome;
    };
    if (drives.empty() || drives == "all") {
        AddEveryOfferedDrive(node, pairs);
        if (command.revert) {
            // Reverting erases: every owned drive is asked about, and nothing is sent without
            // a drive to revert.
            if (pairs.Empty()) {
                errors.Report(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
                return;
            }
            std::string unused;
            if (!forced && !AskUser(LookupText(STR_CLI_SED_REVERT_ALL_QUESTION), true, unused))
                return;
        }
        context.facade.PrintOperationReturn(perform());
        return;
    }
    StringMap aliases;
    drives = ParseDriveListSyntax(drives, aliases, printer, true);
    if (g_cliErrorCode != 0) return;
    Core::DeviceList selected;
    std::string error;
    bool allUnassigned = false, rangeUnassigned = false;
    ResolveDriveList(context.facade, selected, target, error, drives, std::string(), allUnassigned,
                     rangeUnassigned, aliases);
    if (!error.empty()) {
        errors.Report(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
        return;
    }
    std::string owned, unsupported;
    for (const Core::DevicePtr& drive : selected) {
        const std::string id = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (HasChildWithUniqueId(node, id)) {
            pairs.PushBack(SedPair(ATTR_NAME_UNIQUE_ID, id));
            continue;
        }
        bool isOwned = drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED);
        if (command.revert)
            isOwned =
                isOwned &&
                (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA") ||
                 drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"));
        AddSedDriveLine(isOwned ? owned : unsupported, drive);
    }
    const std::string ownedHeading =
        LookupText(command.revert ? STR_CLI_SED_ALREADY_CONFIGURED : STR_CLI_SED_ALREADY_OWNED);
    const std::string unsupportedHeading = LookupText(STR_CLI_SED_UNSUPPORTED_DRIVES);
    if (pairs.Empty()) {
        // Nothing to act on: nothing is sent.
        if (command.revert) {
            errors.Report(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
        } else {
            errors.Report(LookupText(STR_CLI_SED_OPERATION_UNSUCCESSFUL));
            if (!unsupported.empty())
                printer.PrintLine(unsupportedHeading + unsupported);
            else if (!owned.empty())
                printer.PrintLine(ownedHeading + owned);
        }
        return;
    }
    const Core::OperationReturn outcome = perform();
    if (!outcome.IsSuccess()) {
        if (command.revert)
            context.facade.PrintOperationReturn(outcome);
        else
            errors.Report(LookupText(STR_CLI_SED_TAKE_OWNERSHIP_FAILED));
        return;
    }
    if (owned.empty() && unsupported.empty()) return;
    errors.Report(LookupText(STR_CLI_SED_SOME_DRIVES_ONLY));
    if (!owned.empty()) printer.PrintLine(ownedHeading + owned);
    if (!unsupported.empty()) printer.PrintLine(unsupportedHeading + unsupported);
}

}  // namespace

void StorageCLI::HandleSedTakeOwnership() {
    RunSedOwnershipCommand(*this, {kSedTakeOwnership, false});
}

void StorageCLI::HandleSedRevertToOfs() {
    RunSedOwnershipCommand(*this, {kSedRevertOwned, true});
}

void StorageCLI::HandleSedRevertToOfsWithPsid() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ErrorRecord errors(printer_);
    const Core::DevicePtr drive = FirstTargetOf(context);
    if (!IsDeviceType(drive, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE));
        return;
    }
    Common::SecretText psid(TakeParameter(context.parameters, "psid", kSedNoParam));
    if (context.targets.Size() != 1) {
        errors.Report(LookupText(STR_CLI_ONLY_ONE_PHYSICAL_DRIVE));
        return;
    }
    if (!drive->HasOperation(kSedRevertPsid)) {
        printer_.PrintOperationUnavailableReasons(drive, kSedRevertPsid);
        return;
    }
    const CapabilityPtr node =
        OperationArgument(drive, kSedRevertPsid, "ATTR_NAME_MANAGED_SED_PSID");
    const std::uint64_t minimum = SedLimit(node, "ATTR_NAME_MINIMUM_VALUE", 8);
    const std::uint64_t maximum = SedLimit(node, "ATTR_NAME_MAXIMUM_VALUE", 32);
    const bool present = psid.Text() != kSedNoParam && !psid.Text().empty();
    if (psid.Text() == "?") {
        printer_.PrintLine(LookupText(STR_CLI_SED_PSID_HINT));
        return;
    }
    if (!present || psid.Text().size() < minimum || psid.Text().size() > maximum) {
        errors.Report(LookupText(STR_CLI_SED_PSID_INVALID));
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(SedPair("ATTR_NAME_MANAGED_SED_PSID", psid.Text()));
    const Core::OperationReturn outcome = PerformAndWipe(drive, kSedRevertPsid, pairs);
    CreateDetail::ReenumerateDevice(KVTCOMMON::FindOwningController(drive));
    // A PSID the controller turned down is said as such: the outcome's general text sends a
    // user looking for a hardware fault.
    if (outcome.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON,
                                ATTR_VALUE_OPERATION_FAILURE_REASON_PSID_NOT_ACCEPTED)) {
        errors.Report(LookupText(ATTR_VALUE_OPERATION_FAILURE_REASON_PSID_NOT_ACCEPTED));
        return;
    }
    context.facade.PrintOperationReturn(outcome);
}

void StorageCLI::HandleSedRefresh() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const std::string type = TakeParameter(context.parameters, "type", "all");
    if (context.ReportUnknownParameter()) return;
    const Core::DevicePtr target = FirstTargetOf(context);
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
        !IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        printer_.PrintError(LookupText(STR_CLI_SED_TARGET_CONTROLLER_OR_DRIVE), std::string(), 1);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(SedPair("ATTR_NAME_SED_REFRESH_TARGETS", type));
    context.PerformWithAttributes(kSedRefresh, pairs, false);
}
