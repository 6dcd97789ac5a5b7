// modify portmode=hba|raid|mixed|? on controller ports or a controller: the operating mode of
// the ports (HBA exposes the drives to the operating system, mixed the unassigned ones),
// through the target's OPERATION_WRITE_SET_PORT_MODE with ATTR_NAME_PORT_MODE. Naming every
// port of a controller (exactly its ports, each once) stands for the controller: one write
// for all ports.
//
// All ports cannot go to HBA mode while encryption is configured on a controller without
// encryption in HBA mode; that is refused before anything is asked or sent. A port already in
// the mode asked says so and asks nothing; the first port that changes (or the controller) asks
// the question that fits its mode and the controller's run-time change support, once per
// command, unless forced. Each target's operation compares the mode with what the controller
// holds: the "Setting" line follows a write it sent, its nothing-changed line one it did not. The
// targets are handled in order; a refused value, a no or a failed write ends the command, a target
// without the write is reported and the next one goes on. Words after the parameter are ignored.

#include <string>

#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModeSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/PortTargets.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

constexpr char kPortModeOperation[] = "OPERATION_WRITE_SET_PORT_MODE";

// The "will remain" text of a port already in the mode asked; null when the port changes.
const char* UnchangedPortText(const Core::DevicePtr& port, const std::string& value) {
    using namespace KVTSCL_PRIVATE;
    const std::string mode = port->GetAttributeString(ATTR_NAME_PORT_MODE);
    if (mode == ATTR_VALUE_PORT_MODE_HBA && value == "hba") return STR_CLI_PORT_REMAINS_HBA;
    if (mode == ATTR_VALUE_PORT_MODE_QUORVEX && value == "raid") return STR_CLI_PORT_REMAINS_RAID;
    if (mode == ATTR_VALUE_PORT_MODE_MIXED && value == "mixed") return STR_CLI_PORT_REMAINS_MIXED;
    return nullptr;
}

// The question for a port that changes; null when none fits.
const char* PortModeQuestion(const Core::DevicePtr& port, const std::string& value, bool runtime) {
    using namespace KVTSCL_PRIVATE;
    const std::string mode = port->GetAttributeString(ATTR_NAME_PORT_MODE);
    if (value == "hba" &&
        (mode == ATTR_VALUE_PORT_MODE_QUORVEX || mode == ATTR_VALUE_PORT_MODE_MIXED))
        return runtime ? STR_CLI_PORT_HBA_ON_RUNTIME_QUESTION : STR_CLI_HBA_MODE_ON_QUESTION;
    if (value == "raid" && mode == ATTR_VALUE_PORT_MODE_HBA)
        return runtime ? STR_CLI_PORT_RAID_FROM_HBA_RUNTIME_QUESTION
                       : STR_CLI_HBA_MODE_OFF_QUESTION;
    if (value == "raid" && mode == ATTR_VALUE_PORT_MODE_MIXED)
        return runtime ? STR_CLI_PORT_RAID_FROM_MIXED_RUNTIME_QUESTION
                       : STR_CLI_PORT_RAID_FROM_MIXED_QUESTION;
    if (value == "mixed")
        return runtime ? STR_CLI_PORT_MIXED_RUNTIME_QUESTION : STR_CLI_PORT_MIXED_QUESTION;
    return nullptr;
}

// Every port below the controller is in mixed mode.
bool AllPortsMixed(const KVTSCL_PRIVATE::PortTargets& found) {
    for (const Core::DevicePtr& port : found.ports)
        if (!port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED)) return false;
    return true;
}

// The controller's own question step without run-time change: the reboot question when the
// mode changes, else the no-reboot line (printed also after a refused value).
void AskControllerPortMode(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                           const KVTSCL_PRIVATE::PortTargets& found, const std::string& value,
                           bool& stop) {
    using namespace KVTSCL_PRIVATE;
    const bool allMixed = value != "mixed" || AllPortsMixed(found);
    const bool equal = controller->GetAttributeString("ATTR_NAME_CONTROLLER_MODE") ==
                       TranslatedWordOrEmpty("ATTR_NAME_CONTROLLER_MODE", value);
    if (equal && allMixed) {
        run.context.printer.PrintLine(LookupText(STR_CLI_PORT_MODE_NO_REBOOT));
        return;
    }
    if (!stop)
        run.context.ConfirmUnlessForced(stop, run.forced,
                                        LookupText(STR_CLI_PORT_MODE_REBOOT_QUESTION));
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyPortMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "portmode", std::string());
    if (context.targets.Empty()) return;
    const Core::DevicePtr first = context.targets[0].first;
    const PortTargets found = FindPortTargets(first);
    const bool allPorts = NamesEveryPort(context.targets, found);
    const Core::DevicePtr controller = found.controller;

    // All ports to HBA while encryption is configured.
    const bool wholeController =
        allPorts || (context.targets.Size() == 1 && controller && first == controller) ||
        (controller &&
         controller->AttributeEquals("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                     "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL"));
    if (wholeController && value == "hba" &&
        controller->IsAttributeFalse("ATTR_NAME_HBA_ENCRYPTION_SUPPORTED") &&
        controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET")) {
        if (!first->HasOperation(kPortModeOperation))
            printer.PrintOperationUnavailable(first, kPortModeOperation);
        else
            printer.PrintError(
                LookupText("ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED"),
                std::string(), 1);
        return;
    }
    if (allPorts) {
        context.targets.Clear();
        context.targets.PushBack(TargetEntry(controller, false));
    }

    const std::string mapped = TranslatedWordOrEmpty(ATTR_NAME_PORT_MODE, value);
    bool stop = false;
    bool asked = false;
    for (std::size_t i = 0; i < context.targets.Size() && !stop; ++i) {
        const Core::DevicePtr target = context.targets[i].first;
        const bool port = KVTSCL_PRIVATE::IsPortDevice(target);
        if (!port && !target->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER_OR_PORT), std::string(),
                               1);
            return;
        }
        if (!target->HasOperation(kPortModeOperation)) {
            printer.PrintOperationUnavailable(target, kPortModeOperation);
            continue;
        }
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(kPortModeOperation);
        if (!operation) continue;
        const CapabilityPtr modes =
            FirstArgumentClass(operation->GetCapability(target), ATTR_NAME_PORT_MODE);
        if (modes && !AnyChildHasAttributeValue(modes, ATTR_NAME_PORT_MODE, mapped)) {
            stop = true;
            const std::string options = ListArgumentOptions(target, operation, ATTR_NAME_PORT_MODE);
            if (value == "?")
                printer.PrintLine(options);
            else
                printer.PrintError(LookupText(STR_CLI_PORTMODE_INVALID) + options, std::string(),
                                   1);
        }
        // A port already in the mode says so and asks nothing; the first target that changes
        // asks.
        const char* unchanged = port ? UnchangedPortText(target, value) : nullptr;
        if (unchanged) {
            printer.PrintLine(FormatString(
                STR_CLI_PORT_REMAINS,
                {target->GetAttributeString("ATTR_NAME_PORT_NAME"), LookupText(unchanged)}));
        } else if (!asked) {
            asked = true;
            const bool runtime =
                controller &&
                controller->IsAttributeTrue("ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED");
            if (port) {
                const char* question = PortModeQuestion(target, value, runtime);
                if (question && !stop)
                    context.ConfirmUnlessForced(stop, run.forced, LookupText(question));
            } else if (!runtime) {
                AskControllerPortMode(run, target, found, value, stop);
            }
        }
        if (stop) break;

        operation->ClearAttributes();
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_PORT_MODE,
                                Core::AttributeValue(mapped));
        const std::string setting =
            port ? FormatString(STR_CLI_SETTING_PORT_MODE,
                                {target->GetAttributeString("ATTR_NAME_PORT_NAME"), value})
                 : FormatString(STR_CLI_SETTING_ALL_PORTS_MODE, {value});
        Core::OperationReturn outcome = PerformChosenOperation(target, operation);
        operation->ClearAttributes();
        if (!Core::SentNothing(outcome)) printer.PrintLine(setting);
        context.facade.PrintOperationReturn(outcome);
        if (outcome.IsSuccess()) continue;
        if (outcome.AttributeEquals("ATTR_NAME_OPERATION_FAILURE_REASON",
                                    ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED))
            printer.PrintLine(
                LookupText(STR_CLI_UNAVAILABLE_REASON) +
                LookupText(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED) + "\n");
        stop = true;
    }
}

}  // namespace KVTSCL_PRIVATE
