// modify hbamode=on|off|? and raidmode=on|off|? on a controller: RAID operation or HBA operation
// (the physical drives exposed to the operating system), through the controller's
// OPERATION_WRITE_SET_HBA_MODE with ATTR_NAME_HBA_MODE. hbamode serves the RAID controller
// family; raidmode serves host bus adapters that can also run RAID, and is its mirror image
// (raidmode=on turns HBA mode off).
//
// The controller may publish the mode it runs in (ATTR_NAME_CONTROLLER_MODE) besides the
// configured setting (ATTR_NAME_HBA_MODE_ENABLED), which differs from it until the server is
// rebooted; the state checks compare the request with both. Asking for the running mode while
// a change is pending says the controller will remain in it and sends the running mode again,
// which cancels the pending change. A change of the configured mode asks its question unless
// forced, also on a controller that publishes no running mode; a failed write prints its
// outcome. Words after the parameter are ignored.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModeSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kHbaModeOperation[] = "OPERATION_WRITE_SET_HBA_MODE";

// What the handlers read of the controller once.
struct OperatingModeState {
    Core::DevicePtr controller;
    bool offered = false;
    bool supported = false;  // ATTR_NAME_HBA_MODE_SUPPORTED
    bool running = false;    // a running mode is published
    std::string mode;        // the running mode
    std::string enabled;     // ATTR_NAME_HBA_MODE_ENABLED
    std::string mixed;       // ATTR_NAME_HBA_MIXED_MODE_ENABLED

    bool RunsIn(const char* value) const { return running && mode == value; }
};

OperatingModeState ReadOperatingMode(const Core::DevicePtr& controller) {
    OperatingModeState state;
    state.controller = controller;
    state.offered = controller->HasOperation(kHbaModeOperation);
    state.supported = controller->AttributeEquals("ATTR_NAME_HBA_MODE_SUPPORTED",
                                                  "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE");
    state.running = controller->HasAttribute("ATTR_NAME_CONTROLLER_MODE");
    state.mode = controller->GetAttributeString("ATTR_NAME_CONTROLLER_MODE");
    state.enabled = controller->GetAttributeString("ATTR_NAME_HBA_MODE_ENABLED");
    state.mixed = controller->GetAttributeString("ATTR_NAME_HBA_MIXED_MODE_ENABLED");
    return state;
}

void PrintModeError(const StorageUTILS& context, const char* key) {
    context.printer.PrintError(KVTSCL_PRIVATE::LookupText(key), std::string(), 1);
}

// The controller target and the value: false when the target is refused.
bool TakeOperatingModeValue(KVTSCL_PRIVATE::ModifyRun& run, std::string& value) {
    bool failed = false;
    run.context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    value = KVTSCL_PRIVATE::TakeParameter(run.context.parameters, run.word, std::string());
    return !failed && !run.context.targets.Empty();
}

// A value other than on and off on a controller that offers the write: "?" lists the options,
// anything else is refused with them. True when the value was answered.
bool AnswerOperatingModeValue(const StorageUTILS& context, const OperatingModeState& state,
                              const std::string& value, const char* invalid) {
    using namespace KVTSCL_PRIVATE;
    if (value == "on" || value == "off" || !state.offered) return false;
    if (value == "?")
        context.printer.PrintLine(LookupText(STR_CLI_ON_OFF_OPTIONS));
    else
        context.printer.PrintError(LookupText(invalid) + LookupText(STR_CLI_ON_OFF_OPTIONS),
                                   std::string(), 1);
    return true;
}

// The write with the HBA word ("on" or "off"), its failure printed; an HBA mode not supported
// or a write not offered is reported instead.
void PerformHbaModeWrite(const StorageUTILS& context, const OperatingModeState& state,
                         const std::string& hbaWord) {
    using namespace KVTSCL_PRIVATE;
    if (!state.supported) {
        PrintModeError(context, STR_CLI_HBA_MODE_NOT_SUPPORTED);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        state.offered ? state.controller->GetOperation(kHbaModeOperation)
                      : Common::shared_ptr<Core::DeviceOperation>();
    if (!operation) {
        context.printer.PrintOperationUnavailable(state.controller, kHbaModeOperation);
        return;
    }
    operation->ClearAttributes();
    operation->SetAttribute(
        Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_HBA_MODE",
        Core::AttributeValue(CLIValueToAttributeValue("ATTR_NAME_HBA_MODE", hbaWord)));
    context.facade.PrintOperationReturn(PerformChosenOperation(state.controller, operation));
    operation->ClearAttributes();
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyHbaMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    std::string value;
    if (!TakeOperatingModeValue(run, value)) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_QUORVEX")) {
        PrintModeError(context, STR_CLI_HBAMODE_NOT_SUPPORTED_ON_CONTROLLER);
        return;
    }
    const OperatingModeState state = ReadOperatingMode(controller);
    if (AnswerOperatingModeValue(context, state, value, STR_CLI_HBAMODE_INVALID)) return;
    const bool on = value == "on";
    const bool off = value == "off";

    if (state.running && state.offered) {
        if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) && on &&
            state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_FALSE) {
            // Reported, and the running mode is still sent.
            PrintModeError(context, STR_CLI_HBAMODE_REMAINS_HBA_ERROR);
        } else if (!state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) && off &&
                   state.mixed == ATTR_VALUE_HBA_MIXED_MODE_ENABLED_TRUE &&
                   state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_TRUE) {
            PrintModeError(context, STR_CLI_HBAMODE_NOT_SUPPORTED_VALUE);
            return;
        } else if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) && on &&
                   state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_FALSE) {
            context.printer.PrintLine(LookupText(STR_CLI_CONTROLLER_REMAINS_HBA));
        } else if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_QUORVEX) && off &&
                   state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_TRUE) {
            context.printer.PrintLine(LookupText(STR_CLI_CONTROLLER_REMAINS_RAID));
        }
    } else if (state.supported) {
        if (state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_TRUE && on) {
            PrintModeError(context, STR_CLI_HBAMODE_ALREADY_HBA);
            return;
        }
        if (state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_FALSE && off) {
            PrintModeError(context, STR_CLI_HBAMODE_NOT_SUPPORTED_VALUE);
            return;
        }
        if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) &&
            state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_FALSE && on)
            context.printer.PrintLine(LookupText(STR_CLI_CONTROLLER_REMAINS_HBA));
        else if (!state.running && state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_TRUE && off)
            context.printer.PrintLine(LookupText(STR_CLI_CONTROLLER_REMAINS_RAID));
    }

    bool declined = false;
    // Turning HBA mode on asks on a controller in RAID mode, and on one that publishes no
    // running mode whenever its configured mode changes.
    if (on && state.offered &&
        (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_QUORVEX) ||
         (!state.running && state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_TRUE)))
        context.ConfirmUnlessForced(declined, run.forced, LookupText(STR_CLI_HBA_MODE_ON_QUESTION));
    if (off && state.offered && state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA))
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_HBA_MODE_OFF_QUESTION));
    if (declined) return;
    PerformHbaModeWrite(context, state, value);
}

void ModifyRaidMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    std::string value;
    if (!TakeOperatingModeValue(run, value)) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL")) {
        context.printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) +
                                       "\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) +
                                       LookupText("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED"),
                                   std::string(), 1);
        return;
    }
    const OperatingModeState state = ReadOperatingMode(controller);
    if (AnswerOperatingModeValue(context, state, value, STR_CLI_RAIDMODE_INVALID)) return;
    const bool on = value == "on";
    const bool off = value == "off";

    if (state.supported) {
        if (state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_TRUE &&
            state.mixed == ATTR_VALUE_HBA_MIXED_MODE_ENABLED_FALSE && off) {
            PrintModeError(context, STR_CLI_RAID_MODE_ALREADY_DISABLED);
            return;
        }
        if (state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_FALSE &&
            state.mixed == ATTR_VALUE_HBA_MIXED_MODE_ENABLED_FALSE && on) {
            PrintModeError(context, STR_CLI_RAID_MODE_ALREADY_ENABLED);
            return;
        }
        if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) &&
            state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_FALSE && off)
            PrintModeError(context, STR_CLI_HBAMODE_REMAINS_HBA_ERROR);
        else if (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_QUORVEX) &&
                 state.enabled == ATTR_VALUE_HBA_MODE_ENABLED_FALSE && on)
            context.printer.PrintLine(LookupText(STR_CLI_CONTROLLER_REMAINS_RAID));
    }

    const bool dravel = controller->AttributeEquals("ATTR_NAME_DRAVEL_MODE_SUPPORTED",
                                                    "ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE");
    bool declined = false;
    // The running mode decides where it is published; without one, a change of the configured
    // mode asks.
    if (on && ((dravel && (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_HBA) ||
                           state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_MIXED))) ||
               (!state.running && state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_FALSE)))
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_RAID_MODE_ON_QUESTION));
    if (off && ((dravel && (state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_QUORVEX) ||
                            state.RunsIn(ATTR_VALUE_CONTROLLER_MODE_MIXED))) ||
                (!state.running && state.enabled != ATTR_VALUE_HBA_MODE_ENABLED_TRUE)))
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_RAID_MODE_OFF_QUESTION));
    if (declined) return;
    PerformHbaModeWrite(context, state, on ? "off" : "on");
}

}  // namespace KVTSCL_PRIVATE
