// modify bootcontroller=enable|? on one controller (offline only) and modify
// bootvolume=primary|secondary|none|clearprimary|clearsecondary|? on one logical drive, physical
// drive, remote volume or controller. Both check the target and the value, then hand the change
// to the configuration commands (StorageCLI::SetBootController, StorageCLI::SetBootVolume) or,
// for the two clearing words on a controller, write the cleared identity themselves. Neither
// asks a question; every refusal is an error (code 1) and sends nothing.

#include <string>

#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyEraseBootKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using BootCapabilityPtr = Common::shared_ptr<Core::Capability>;

// Used here only to answer "?"; the change itself goes through StorageCLI::SetBootController.
constexpr char kBootControllerOperation[] = "OPERATION_WRITE_SET_BOOT_CONTROLLER";
constexpr char kBootVolumeOperation[] = "OPERATION_WRITE_SET_BOOT_VOLUME";

// Sets failed as well as printing, so the caller can run several checks in a row and stop at one
// place. It never resets failed, so an earlier refusal is kept.
void PrintBootTargetError(const CLIPrinter& printer, bool& failed, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
    failed = true;
}

// The controller's boot-volume capability for the controller itself: the precedence class.
BootCapabilityPtr PrecedenceClass(const Core::DevicePtr& controller) {
    // The controller is both the holder of the operation and the device its capability is asked
    // for, so the result covers the whole controller and not one drive.
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(kBootVolumeOperation);
    // An empty pointer is a normal result here; IsOfferedBootVolume reads it as "nothing offered".
    if (!operation) return BootCapabilityPtr();
    return KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(controller),
                                              ATTR_NAME_BOOT_VOLUME_PRECEDENCE);
}

// The precedence's choices list identity among the devices that may take that place.
bool IsOfferedBootVolume(const BootCapabilityPtr& precedenceClass, const char* precedence,
                         const std::string& identity) {
    // Without a class no device can be matched, so the answer is no and the loops below never
    // touch an empty pointer.
    if (!precedenceClass) return false;
    // The walk goes down the capability tree: place (primary or secondary), its choices, the first
    // child of a choice, the attribute groups under that child, and last the single identities.
    // The first match ends it.
    for (auto place = precedenceClass->ChildrenBegin(); place != precedenceClass->ChildrenEnd();
         ++place) {
        if (!(*place)->AttributeEquals(ATTR_NAME_BOOT_VOLUME_PRECEDENCE, precedence)) continue;
        for (auto choices = (*place)->ChildrenBegin(); choices != (*place)->ChildrenEnd();
             ++choices) {
            // The next line dereferences the first child, so a choice without children has to be
            // skipped before it.
            if ((*choices)->ChildrenBegin() == (*choices)->ChildrenEnd()) continue;
            // Only the first child of a choice is searched; identities under later children do not
            // count as offered.
            const BootCapabilityPtr first = *(*choices)->ChildrenBegin();
            for (auto ids = first->ChildrenBegin(); ids != first->ChildrenEnd(); ++ids) {
                // Groups for other attributes are passed over, so an equal value under another
                // attribute name cannot count as a match.
                if (!(*ids)->AttributeEquals("ATTR_NAME_ATTRIBUTE_NAME", "ATTR_NAME_UNIQUE_ID"))
                    continue;
                for (auto id = (*ids)->ChildrenBegin(); id != (*ids)->ChildrenEnd(); ++id)
                    if ((*id)->AttributeEquals("ATTR_NAME_UNIQUE_ID", identity)) return true;
            }
        }
    }
    // Also reached when the asked-for precedence is not listed at all, not only when the identity
    // is absent from its choices.
    return false;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyBootController(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    if (!g_cliOfflineMode) {
        printer.PrintError(LookupText(STR_CLI_AUTOCONFIG_OFFLINE_ONLY), std::string(), 1);
        return;
    }
    // Taken off the line before the unknown-parameter check, which then sees just the words left
    // over.
    const std::string value = TakeParameter(context.parameters, "bootcontroller", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (context.targets.Size() != 1)
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_ONLY_ONE_CONTROLLER));
    const Core::DevicePtr target = context.targets[0].first;
    // The change is made only if each check above passed; "enable" after a refusal goes on to the
    // invalid-parameters error below.
    if (value == "enable" && !failed) {
        run.parser.SetBootController(target);
        return;
    }
    // Past this point the value is "?", which is answered from the target's own state.
    if (value != "?") {
        printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY), std::string(), 1);
        return;
    }
    // The "?" answer has three forms: the option text when the operation is present, a message
    // naming the device when the reason is "not applicable", and otherwise the general unavailable
    // message.
    if (target->HasOperation(kBootControllerOperation))
        printer.PrintLine(LookupText(STR_CLI_BOOT_CONTROLLER_OPTIONS));
    else if (GetUnavailableReason(target, kBootControllerOperation) ==
             "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE")
        printer.PrintError(
            FormatString(STR_CLI_CANNOT_BE_BOOT_CONTROLLER, {GetDeviceTitle(target, 0)}),
            std::string(), 1);
    else
        printer.PrintOperationUnavailable(target, kBootControllerOperation);
}

// The order is: check the target, answer "?" or an unknown word, require the operation, handle the
// clearing words, and last match the drive against the offered choices. Later steps rely on the
// earlier ones having returned.
void ModifyBootVolume(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "bootvolume", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    const Core::DevicePtr target = context.targets[0].first;
    // May be empty, so the code below tests it before use and reports on the target itself when
    // there is no controller.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    const Core::DevicePtr port = FindPortOfDevice(target);
    const bool isController = IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const bool isLogical = IsDeviceType(target, "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    const bool isPhysical = IsDeviceType(target, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");

    // A remote volume passes this test, but it gets no identity further down, so of the words that
    // set a place only "none" can succeed on it.
    if (!isController && !isLogical && !isPhysical &&
        !IsDeviceType(target, "ATTR_VALUE_TYPE_REMOTE_VOLUME"))
        PrintBootTargetError(printer, failed,
                             LookupText(STR_CLI_TARGET_MUST_BE_DRIVE_OR_CONTROLLER));
    // The !failed guard keeps this check quiet once a refusal has been printed. The checks on
    // target count and drive identity have no such guard and can add a second message.
    if (!failed && isPhysical &&
        !(controller && controller->IsAttributeTrue("ATTR_NAME_HBA_MIXED_MODE_SUPPORTED")))
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_BOOT_VOLUME_NO_MIXED_MODE));
    if (!failed && isPhysical &&
        target->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE"))
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_BOOT_VOLUME_NOT_EXPOSED));
    // A drive without a port skips this check and is not refused by it.
    if (!failed && isPhysical && port &&
        port->AttributeEquals("ATTR_NAME_PENDING_PORT_MODE",
                              "ATTR_VALUE_PENDING_PORT_MODE_QUORVEX"))
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_BOOT_VOLUME_PENDING_RAID_MODE));
    if (context.targets.Size() != 1)
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_BOOT_VOLUME_ONE_LOGICAL_DRIVE));
    if (!failed && isLogical &&
        target->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
        PrintBootTargetError(printer, failed, LookupText(STR_CLI_DELETE_LOGICAL_DRIVE_NOT_OK));
    if (isPhysical && !target->HasAttribute("ATTR_NAME_DRIVE_UNIQUE_ID"))
        PrintBootTargetError(printer, failed,
                             LookupText(STR_CLI_BOOT_VOLUME_DRIVE_TYPE_UNSUPPORTED));
    if (failed) return;

    // False when there is no owning controller as well as when the controller lacks the operation.
    const bool offered = controller && controller->HasOperation(kBootVolumeOperation);
    const BootCapabilityPtr precedenceClass = offered ? PrecedenceClass(controller) : nullptr;
    // "?" and an unknown word share the same options text. For example "third" builds the list
    // just as "?" does, but it is printed with an invalid-value error, code 1, instead of as a
    // plain line.
    if (value == "?" || (value != "primary" && value != "secondary" && value != "none" &&
                         value != "clearprimary" && value != "clearsecondary")) {
        std::string options;
        // A controller gets a fixed text, while a drive gets the options drawn from the capability
        // for that target.
        if (isController)
            options = LookupText(STR_CLI_BOOT_VOLUME_CONTROLLER_OPTIONS);
        else if (offered)
            options = DescribeAvailableOptions(precedenceClass, ATTR_NAME_BOOT_VOLUME_PRECEDENCE,
                                               target, std::string(), std::string(), false);
        else
            printer.PrintOperationUnavailable(controller ? controller : target,
                                              kBootVolumeOperation);
        if (value == "?")
            printer.PrintLine(options);
        else
            printer.PrintError(BuildInvalidValueMessage(target, "bootvolume", value), options, 1);
        return;
    }
    // Once this has passed, controller is known to be set, which the direct use of it below
    // depends on.
    if (!offered) {
        printer.PrintOperationUnavailable(controller ? controller : target, kBootVolumeOperation);
        return;
    }

    if (value == "clearprimary" || value == "clearsecondary") {
        if (!isController) {
            printer.PrintError(LookupText(STR_CLI_BOOT_VOLUME_CONTROLLER_VALUES), std::string(), 1);
            return;
        }
        const Common::shared_ptr<Core::DeviceOperation> operation =
            controller->GetOperation(kBootVolumeOperation);
        if (!operation) return;
        // Removes whatever was set on the operation before, so that only the identity and the
        // place set here are sent. The second clearing, after the run, leaves neither of them
        // behind.
        operation->ClearAttributes();
        // Clearing a place means writing kNoBootVolume as the identity for it: "clearprimary"
        // pairs it with the primary precedence, "clearsecondary" with the secondary one.
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                                Core::AttributeValue(kNoBootVolume));
        operation->SetAttribute(
            Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BOOT_VOLUME_PRECEDENCE,
            Core::AttributeValue(value == "clearprimary"
                                     ? ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY
                                     : ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY));
        context.facade.PrintOperationReturn(PerformChosenOperation(controller, operation));
        operation->ClearAttributes();
        return;
    }

    // The place asked for must list the target among its choices (none: the primary's).
    const char* precedence = value == "secondary" ? ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY
                                                  : ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY;
    // Logical and physical drives keep their identity under different attributes. Controllers and
    // remote volumes end up with an empty string, which the next test depends on.
    const std::string identity =
        isLogical    ? target->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")
        : isPhysical ? target->GetAttributeString("ATTR_NAME_DRIVE_UNIQUE_ID_LONG")
                     : std::string();
    // Without an identity only "none" is accepted; with one, the drive must be among the offered
    // choices. So "none" on a controller passes, "primary" on a controller is refused, and "none"
    // on a drive with an identity is looked up in the primary's list.
    const bool allowed =
        (identity.empty() && value == "none") ||
        (!identity.empty() && IsOfferedBootVolume(precedenceClass, precedence, identity));
    if (!allowed) {
        printer.PrintError(LookupText(isController ? STR_CLI_BOOT_VOLUME_CONTROLLER_VALUES
                                                   : STR_CLI_BOOT_VOLUME_INCORRECT_DEVICE),
                           std::string(), 1);
        return;
    }
    // The typed word is handed on, not the precedence, so "none" stays distinct from "primary"
    // although both were checked against the same place.
    run.parser.SetBootVolume(target, value);
}

}  // namespace KVTSCL_PRIVATE
