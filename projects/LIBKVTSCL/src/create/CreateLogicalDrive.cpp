// "create type=ld" and "create type=bootarray" (StorageUTILS::CreateLogicalDrive): the checks and
// questions of the command line, then the create object (CCreateOp) on the first target, which
// checks the values, asks its own questions and prints the outcome.

#include <memory>
#include <string>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

constexpr int kQuestionWidth = 79;

// Only a word can fail here: a number, "?" or the default passes at once. The value was already
// cut at its first ".", so "100.5" arrives as the number "100" and passes, ".5" arrives empty and
// passes too, while "12abc" is a word outside the list and is refused.
bool IsSizeWord(const KVTSCL_PRIVATE::CreateValue& size) {
    return size.kind != KVTSCL_PRIVATE::CreateValue::Kind::kWord || size.text.empty() ||
           size.Is("max") || size.Is("min") || size.Is("maxmbr");
}

// Compares attribute keys, the form a capability default has, not the words typed on the command
// line. Any other key, an empty one included, answers false, and RapidDescription then picks the
// parity text.
bool IsNonParityRaidKey(const std::string& key) {
    return key == "ATTR_VALUE_RAID_0" || key == "ATTR_VALUE_RAID_1" ||
           key == "ATTR_VALUE_RAID_10" || key == "ATTR_VALUE_RAID_1TRIPLE" ||
           key == "ATTR_VALUE_RAID_10TRIPLE";
}

// The description of a rapid initialisation for the RAID level typed (or, on an array with
// "default", the level the create would choose); empty for a level it cannot tell.
std::string RapidDescription(const KVTSCL_PRIVATE::CreateValue& raid,
                             const Core::DevicePtr& target) {
    // Only an array target has its default level looked up. On a controller target "default" falls
    // through to the word lists below, matches nothing and gives the empty description, which
    // makes the caller refuse the command.
    if (raid.kind == KVTSCL_PRIVATE::CreateValue::Kind::kDefault &&
        KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY")) {
        // A target that doesn't offer the create operation passes an empty pointer, which
        // GetDefaultRaidLevel turns into an empty level.
        const std::string level = KVTSCL_PRIVATE::GetDefaultRaidLevel(
            target, target->HasOperation(KVTSCL_PRIVATE::kCreateLogicalDriveOperation)
                        ? target->GetOperation(KVTSCL_PRIVATE::kCreateLogicalDriveOperation)
                        : Common::shared_ptr<Core::DeviceOperation>());
        return LookupText(IsNonParityRaidKey(level)
                              ? KVTSCL_PRIVATE::STR_CLI_CREATE_RAPID_NON_PARITY
                              : KVTSCL_PRIVATE::STR_CLI_CREATE_RAPID_PARITY);
    }
    // Exact comparison with the text as typed: "1+0" is found here, but "10" is in neither list
    // and ends with the empty description.
    for (const char* level : {"0", "1", "1+0", "1triple", "1+0triple"})
        if (raid.Is(level)) return LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_RAPID_NON_PARITY);
    for (const char* level : {"5", "50", "6", "60"})
        if (raid.Is(level)) return LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_RAPID_PARITY);
    return std::string();
}

}  // namespace

namespace KVTSCL_PRIVATE {

// Reads the level from the operation's capability for this device; without an operation or a
// device there is none to ask, and the answer is empty.
std::string GetDefaultRaidLevel(const Core::DevicePtr& device,
                                const Common::shared_ptr<Core::DeviceOperation>& operation) {
    if (!operation || !device) return std::string();
    return GetCapabilityDefaultValue(operation->GetCapability(device), "ATTR_NAME_RAID");
}

}  // namespace KVTSCL_PRIVATE

// True means refused, with the reason printed. Call it only after BuildCreateOp has taken the
// create's own parameters out of the list: whatever is still there counts as unknown.
bool StorageUTILS::RefuseCreateTarget() {
    using namespace KVTSCL_PRIVATE;
    if (ReportUnknownParameter()) return true;
    const Core::DevicePtr target = targets.Empty() ? Core::DevicePtr() : targets.begin()->first;
    if (IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY"))
        return false;
    printer.PrintError(LookupText(STR_CLI_CREATE_TARGET_CONTROLLER_OR_ARRAY), std::string(), 1);
    return true;
}

// Fills selected from the normalised drive list and its aliases. The error text alone decides the
// outcome; the two flags are outputs that ResolveDriveList requires and nothing here reads.
bool StorageUTILS::ResolveCreateDrives(const Core::DevicePtr& controller, const std::string& drives,
                                       const KVTSCL_PRIVATE::StringMap& aliases,
                                       Core::DeviceList& selected) {
    std::string error;
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    KVTSCL_PRIVATE::ResolveDriveList(facade, selected, controller, error, drives, std::string(),
                                     allUnassigned, rangeUnassigned, aliases);
    if (error.empty()) return true;
    printer.PrintError(error, std::string(), 1);
    return false;
}

// Runs in stages: take the parameters, check target, size and drives, answer queries, ask the
// questions, log in, then run the create object. Each early return leaves before RunForTarget, so
// no drive is created on those paths.
void StorageUTILS::CreateLogicalDrive(bool bootArray) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr target = targets.Empty() ? Core::DevicePtr() : targets.begin()->first;
    // Taken before RefuseCreateTarget looks at the list, or "forced" would be left over and
    // reported as unknown.
    const bool forced = TakeFlag(parameters, "forced");
    // Every parameter of the create is taken here, the drive list normalised.
    std::unique_ptr<CCreateOp> create = BuildCreateOp(parameters, target, bootArray, printer);
    // An empty create means the drive list had a syntax error that the parser has printed; an
    // error code already set stops the command as well. Past this line target is set, so targets
    // has a first entry for the final call.
    if (!create || g_cliErrorCode != 0 || !target) return;
    CreateRequest& request = create->request;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);

    // Failures are collected in a flag instead of returning at once, because a "?" for the SED
    // encryption is still answered further down after one of these checks has failed.
    bool failed = RefuseCreateTarget();
    if (!failed && !IsSizeWord(request.size)) {
        printer.PrintError(FormatString(STR_CLI_CREATE_SIZE_SYNTAX, {request.size.text}),
                           std::string(), 1);
        failed = true;
    }
    // Used again for the SED check below. An array already has its drives, so naming drives or a
    // drive type is accepted only for a controller.
    const bool driveParameters = !request.drives.empty() || !request.driveType.empty();
    if (!failed && driveParameters && IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY")) {
        printer.PrintError(LookupText(STR_CLI_CREATE_ARRAY_TARGET_DRIVES), std::string(), 1);
        failed = true;
    }
    if (!failed) {
        std::string answer;
        // The report comes first in the condition, so it is made even with forced, which only
        // drops the question. The drives are validated in the other branch: when nothing was
        // reported, or when forced skipped the question. ValidateCreateDrives answers true for a
        // failure.
        if (ReportUnsupportedConfigurations(printer, target, false) && !forced) {
            if (!AskUser(LookupText(STR_CLI_CREATE_UNSUPPORTED_DATA_QUESTION), true, answer))
                failed = true;
        } else if (!request.drives.empty() &&
                   ValidateCreateDrives(controller, request.drives, request.driveType)) {
            failed = true;
        }
    }

    // Anything but a false attribute counts as managed; without a controller it is false.
    const bool managedSed =
        controller && !controller->IsAttributeFalse("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    // Placed before the test of failed, so the query gets its answer even after an error above. It
    // then ends the command: a query never goes on to create.
    if (request.sedEncryption.IsQuery()) {
        if (!managedSed) {
            printer.PrintLine(LookupText(STR_CLI_CREATE_SED_NOT_AVAILABLE_OPTION));
        } else {
            printer.PrintLine(LookupText(STR_CLI_CREATE_ON_OFF_OPTIONS) +
                              WrapText(LookupText(STR_CLI_CREATE_SED_ARRAY_WARNING),
                                       LookupText(STR_CLI_WARNING_PREFIX), kQuestionWidth) +
                              "\n");
        }
        return;
    }
    if (failed) return;

    // Only "on" is checked here; other words go on to the create object.
    if (request.sedEncryption.Is("on")) {
        if (!managedSed) {
            printer.PrintError(LookupText(STR_CLI_CREATE_SED_NOT_AVAILABLE), std::string(), 1);
            return;
        }
        bool typeRefused = false;
        if (!request.driveType.empty())
            typeRefused = !ParseDriveType(facade, request.driveType, false);
        // With neither drives nor a drive type, as for any array target that got this far, there
        // is nothing to test and "on" passes. A refused type skips the look at the drives.
        if (typeRefused ||
            (driveParameters && !AllDrivesAreSED(controller, request.drives, request.driveType))) {
            printer.PrintError(LookupText(STR_CLI_CREATE_SED_DRIVE_TYPE), std::string(), 1);
            return;
        }
    }

    // Asked of the drives a new array would be made of: a drive in use joins none, and the create
    // refuses it after.
    std::string answer;
    // The comparison of sizes runs only when drives were named and forced is absent; declining the
    // question ends the command.
    if (!forced && !request.drives.empty() &&
        DrivesDifferInSize(controller, request.drives, request.driveType, true) &&
        !AskUser(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION), true, answer))
        return;

    // With forced the whole block is skipped, the refusal of an unknown level included, so the
    // RAID value then reaches the create object unchecked by this step.
    if (!forced && request.parityInitialization.Is("rapid")) {
        const std::string description = RapidDescription(request.raid, target);
        if (description.empty()) {
            printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY), std::string(), 1);
            return;
        }
        const bool vantor = KVTCOMMON::IsVantorVendorDevice(controller);
        const std::string question =
            FormatString(STR_CLI_CREATE_RAPID_QUESTION,
                         {description, LookupText(vantor ? STR_CLI_CREATE_RAPID_CLOSING_PARITY
                                                         : STR_CLI_CREATE_RAPID_CLOSING_OFFLINE)});
        if (!AskUser(question, true, answer)) return;
    }

    const std::string& provisioning = request.overprovisioning.text;
    // A word the controller knows for on or off passes to the create object; everything else ends
    // here. Support is tested before the query, so "?" on a controller without the feature prints
    // the error, not the options. An empty value reads as not given and skips the block.
    if (request.overprovisioning.Given() &&
        provisioning != AttributeKeyToCLIWord(
                            controller, "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE") &&
        provisioning != AttributeKeyToCLIWord(
                            controller, "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_FALSE")) {
        if (!controller ||
            !controller->AttributeEquals("ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED",
                                         "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_SUPPORTED_TRUE"))
            printer.PrintError(LookupText(STR_CLI_CREATE_OVERPROVISIONING_UNSUPPORTED),
                               std::string(), 1);
        else if (request.overprovisioning.IsQuery())
            printer.PrintLine(LookupText(STR_CLI_CREATE_ON_OFF_OPTIONS));
        else
            printer.PrintError(LookupText(STR_CLI_CREATE_OVERPROVISIONING_INVALID), std::string(),
                               1);
        return;
    }

    const std::string& keys = request.volatileKeys.text;
    if (request.volatileKeys.Given() &&
        keys != AttributeKeyToCLIWord(controller, "ATTR_VALUE_VOLATILE_KEY_TRUE") &&
        keys != AttributeKeyToCLIWord(controller, "ATTR_VALUE_VOLATILE_KEY_FALSE")) {
        // Without a controller each test answers false, so a query then reports encryption as not
        // supported.
        const auto has = [&controller](const char* name, const char* value) {
            return controller && controller->AttributeEquals(name, value);
        };
        // Here a wrong word is refused first, whatever the controller supports. A "?" then passes
        // three tests in order, encryption supported, enabled, and the crypto log-in, and the
        // first one missing is what gets printed; the options appear only when all three hold.
        if (!request.volatileKeys.IsQuery())
            printer.PrintError(LookupText(STR_CLI_CREATE_VOLATILE_KEYS_INVALID), std::string(), 1);
        else if (!has("ATTR_NAME_ENCRYPTION_SUPPORTED", "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"))
            printer.PrintError(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED), std::string(),
                               1);
        else if (!has("ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"))
            printer.PrintError(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED), std::string(), 1);
        else if (!has("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                      "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO"))
            printer.PrintError(LookupText(STR_CLI_CREATE_CRYPTO_LOGIN_REQUIRED), std::string(), 1);
        else
            printer.PrintLine(LookupText(STR_CLI_CREATE_ON_OFF_OPTIONS));
        return;
    }

    if (!request.user.empty()) {
        // The log-in takes its values from the parameter list; they leave it again there.
        StorageCLI login(printer, this);
        // BuildCreateOp took both values out of the list, so they are put back for the log-in.
        // Doing this before RefuseCreateTarget would have them there as left-over parameters.
        parameters.PushBack(ParameterEntry("user", request.user));
        parameters.PushBack(ParameterEntry("password", request.password.Text()));
        bool answered = false;
        const bool loggedIn = login.LoginEncryptionUser(false, answered);
        if (!loggedIn) return;
    }

    // BuildCreateOp doesn't set this, and it defaults to false, so it must be set before the run.
    create->forced = forced;
    create->RunForTarget(*targets.begin());
}
