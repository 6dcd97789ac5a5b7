// The pages that set one port setting of a whole controller: its mode, its PHY rate limit or its
// backplane discovery protocol, either one value for every port (the controller's own operation)
// or port by port (each port's operation, its value submitted under a name that carries the
// port's id). Every port runs; each failure is a line of the page. A run whose setting the device
// has already sends nothing and says so (Core::NothingChanged): when no run sent anything the page
// says that in place of its fixed words. The page holds the controller from its first run to its
// last (KVTCOMMON::ControllerHold): no other request's write comes between two ports.

#include <string>

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/HandlerSubclasses.h"

namespace KVTSAL {

namespace {

using PortPair = Common::pair<std::string, std::string>;

// Each id serves both ways: it is used to ask a device for the values it offers and to run the
// write on it.
constexpr char kSetPortMode[] = "OPERATION_WRITE_SET_PORT_MODE";
constexpr char kSetPhyLimit[] = "OPERATION_WRITE_SET_PORT_PHY_LIMIT";
constexpr char kSetDiscovery[] = "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL";

// The choice that means port by port. GetControls offers it, and it has no row in kAllPortsModes,
// which is how PerformOperation recognises it.
constexpr char kModeSeparately[] = "STR_SET_PORT_MODE_SET_TYPE_SEPARATELY";
// A prefix, completed with the port's id: port 3 has the control STR_SEL_PORT_MODE_FOR_PORT_3.
// GetControls builds the name and PerformOperation takes it apart, so both must use this constant.
constexpr char kModeForPort[] = "STR_SEL_PORT_MODE_FOR_PORT_";
// Compared directly with the submitted choice, since the other choices of this page are the limits
// themselves and go to the controller unchanged.
constexpr char kPhySeparately[] = "STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY";
constexpr char kPhyForPort[] = "STR_SEL_PORT_PHY_RATE_FOR_PORT_";
constexpr char kDiscoveryChoice[] = "STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_OPTIONS";
constexpr char kDiscoverySeparately[] = "STR_SET_BACKPLANE_DISCOVERY_PROTOCOL_SEPARATELY";
// The final X belongs to the prefix and is not replaced: port 2 gives a name ending in PORT_X2.
constexpr char kDiscoveryForPort[] = "STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_FOR_PORT_X";
// Names the target count submitted for a port. It differs from the protocol's prefix, so PortIdOf
// can tell the two entries of one port apart.
constexpr char kTargetCountForPort[] = "STR_SEL_TARGET_COUNT_FOR_PORT_X";
constexpr char kNoLongerValid[] = "STR_ERROR_DEVICE_NO_LONGER_VALID";
constexpr char kNoLongerSupported[] = "STR_ERROR_OPERATION_NO_LONGER_SUPPORTED";

// Ties a port mode to the value that offers the same mode for the whole controller. The page shows
// and submits the second; the operation is run with the first.
struct AllPortsMode {
    const char* mode;
    const char* allPorts;
};
// Read in both directions, so each mode and each controller-wide value may appear only once.
constexpr AllPortsMode kAllPortsModes[] = {
    {ATTR_VALUE_PORT_MODE_QUORVEX, "ATTR_VALUE_ALL_PORT_MODE_QUORVEX"},
    {ATTR_VALUE_PORT_MODE_HBA, "ATTR_VALUE_ALL_PORT_MODE_HBA"},
    {ATTR_VALUE_PORT_MODE_MIXED, "ATTR_VALUE_ALL_PORT_MODE_MIXED"},
};

// An empty result means that the mode has no controller-wide form; GetControls then leaves it out
// of the choices.
std::string AllPortsValueOf(const std::string& mode) {
    for (const AllPortsMode& row : kAllPortsModes)
        if (mode == row.mode) return row.allPorts;
    return std::string();
}

// The way back from the page to the operation. An empty result covers the set-separately choice
// too, and PerformOperation then goes port by port.
std::string ModeOfAllPortsValue(const std::string& value) {
    for (const AllPortsMode& row : kAllPortsModes)
        if (value == row.allPorts) return row.mode;
    return std::string();
}

Core::DevicePtr Master() {
    return KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
}

// A null device gives an empty list, so callers can loop over the result without a test of their
// own.
Core::DeviceList PortsBelow(const Core::DevicePtr& device) {
    return device ? DevicesBelow(device, ATTR_VALUE_TYPE_PORT) : Core::DeviceList();
}

// The port id a submitted name carries after its prefix; false when the name is too short or
// has another prefix.
bool PortIdOf(const std::string& name, const char* prefix, std::string& id) {
    const std::string head(prefix);
    // A name equal to the prefix is refused as well, because it would leave an empty id. When the
    // result is false, id keeps the value it had.
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
    id = name.substr(head.size());
    return true;
}

// The first port of the list whose port id is id (each looked up again by its unique id).
Core::DevicePtr PortById(const StringList& uniqueIds, const std::string& id) {
    for (const std::string& uniqueId : uniqueIds) {
        // Looked up at each call, so a run gets the device as the manager holds it now. A unique
        // id that is no longer found is passed over, and a null result tells the caller that the
        // port is gone.
        const Core::DevicePtr port = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(uniqueId);
        if (port && port->GetAttributeString(ATTR_NAME_PORT_ID) == id) return port;
    }
    return Core::DevicePtr();
}

// Ids are kept instead of device pointers, so that PortById can find each port anew just before
// its run.
StringList UniqueIdsOf(const Core::DeviceList& devices) {
    StringList ids;
    for (const Core::DevicePtr& device : devices)
        if (device) ids.PushBack(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

// The single mark is set for the page's main choice and left off for the controls of the ports.
OperationControl RadioControl(const std::string& name, const std::string& label, bool single) {
    OperationControl control;
    control.Name = name;
    control.Label = label;
    control.AppendOperationAttribute("CONTROL_TYPE", "Radio");
    control.AppendOperationAttribute("DATA_TYPE", "String");
    if (single) control.AppendOperationAttribute("CARDINALITY", "Single");
    return control;
}

// Adds the set-separately choice (the default) carrying the port controls, when there are any.
void AddSeparately(OperationControl& first, const char* key, const OperationControlList& ports) {
    // With no port to set, the choice would lead to nothing, so it is neither offered nor made the
    // default.
    if (ports.Empty()) return;
    first.Values.PushBack(key);
    first.AddOperationAttribute("DEFAULT_VALUE", key);
    // The port controls hang below this one value, so they belong to the set-separately choice and
    // not to the controller-wide ones.
    first.AddValueWithChildren(key, ports);
}

std::string PortLabel(const Core::DevicePtr& port) {
    // The bar separates the label's key from its argument, which is why the port's name is escaped
    // before it is joined on.
    return "STR_PORT_NOBOX_NOBAY|" +
           EscapeOperationValue(port->GetAttributeString(ATTR_NAME_PORT_NAME));
}

// The main choice must be the first submitted pair. The loops over the ports rely on the same
// order and start at index 1.
std::string SubmittedChoice(const NameValueList& values) {
    return values.Empty() ? std::string() : values[0].second;
}

NameValueList OneArgument(const char* name, const std::string& value) {
    NameValueList arguments;
    arguments.PushBack(PortPair(name, value));
    return arguments;
}

// What the runs of one page came to: the lines of their failures, whether any run sent a write,
// and the nothing-changed lines of those that sent nothing (the setting was in place).
struct PageRuns {
    StringList lines;
    // One run that sent something is enough to make this true, and nothing sets it back.
    bool sent = false;
    StringList kept;

    // Failures are left to the callers, which add their own lines. A run that succeeded without
    // sending anything and has no line to show changes neither field; with no other runs the page
    // then falls back to its fixed words.
    void Note(const DeviceRun& run) {
        if (run.outcome != DeviceRunOutcome::Succeeded) return;
        if (!Core::SentNothing(run.result))
            sent = true;
        else if (const std::string line = Core::WhatWasDoneLine(run.result); !line.empty())
            kept.PushBack(line);
    }
};

// The controller-wide run: what it adds to the runs (a failure's reason after prefix lines).
void RunOnController(const Core::DevicePtr& device, const char* operation,
                     const NameValueList& arguments, PageRuns& runs, bool nameThePort) {
    // The run is noted before its outcome is looked at, so that the success page can later tell a
    // sent write from a setting that was already in place.
    const DeviceRun run = RunDeviceOperation(device, operation, arguments);
    runs.Note(run);
    switch (run.outcome) {
        case DeviceRunOutcome::NotValid:
            runs.lines.PushBack(kNoLongerValid);
            break;
        case DeviceRunOutcome::NoStatus:
            runs.lines.PushBack("STR_ERROR_VERIFY_STATUS");
            break;
        case DeviceRunOutcome::Failed:
            // Names the device it was given, which here is the controller. Only the port mode page
            // asks for this; the PHY limit and discovery pages show the reason alone.
            if (nameThePort) runs.lines.PushBack(PortNameLine(device));
            runs.lines.PushBack(run.reason);
            break;
        case DeviceRunOutcome::NotOffered:
        case DeviceRunOutcome::Succeeded:
            break;
    }
}

// One port's run of the page: the port is named on every line but a plain failure's when
// nameOnFailure is false.
void RunOnPort(const Core::DevicePtr& port, const char* operation, const NameValueList& arguments,
               PageRuns& runs, bool nameOnFailure) {
    // Adds to the lines and returns, so the caller goes on with the next port whatever the
    // outcome. The PHY limit and discovery pages use it; the port mode page has SetPortMode
    // instead.
    const DeviceRun run = RunDeviceOperation(port, operation, arguments);
    runs.Note(run);
    StringList& lines = runs.lines;
    switch (run.outcome) {
        case DeviceRunOutcome::NotValid:
            lines.PushBack(PortNameLine(port));
            lines.PushBack(kNoLongerValid);
            break;
        case DeviceRunOutcome::NotOffered:
            // Unlike SetPortMode, this reports a port that has stopped offering the operation,
            // since the user did choose a value for it.
            lines.PushBack(PortNameLine(port));
            lines.PushBack(kNoLongerSupported);
            break;
        case DeviceRunOutcome::NoStatus:
            lines.PushBack(PortNameLine(port));
            lines.PushBack(ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR);
            break;
        case DeviceRunOutcome::Failed:
            // The discovery page asks for the name and the PHY limit page does not, so there a
            // failed port adds just its reason.
            if (nameOnFailure) lines.PushBack(PortNameLine(port));
            lines.PushBack(run.reason);
            break;
        case DeviceRunOutcome::Succeeded:
            break;
    }
}

// The page after runs that all succeeded: the fixed words when one of them sent a write; else what
// the one run said, or that every port has its setting already.
void FillSucceededPage(OperationDetails& page, const PageRuns& runs, const char* words) {
    // Meant to be called only when there are no failure lines. With four ports, one write sent
    // gives the fixed words even if three had their setting already; four runs that sent nothing
    // give the common line for ports. A single run that sent nothing is shown in its own words,
    // which suits the controller-wide case.
    if (runs.sent || runs.kept.Empty())
        FillSetAllSuccessPage(page, words);
    else if (runs.kept.Size() == 1)
        FillSetAllSuccessPage(page, runs.kept[0]);
    else
        FillSetAllSuccessPage(page, STR_NOTE_NOTHING_CHANGED_PORTS);
}

}  // namespace

// ---- port mode ----

namespace {

// Sets one port's mode: adds a failure's port and reason to the runs (a port that no longer offers
// the operation is passed over).
void SetPortMode(const Core::DevicePtr& port, const std::string& mode, PageRuns& runs) {
    const DeviceRun run =
        RunDeviceOperation(port, kSetPortMode, OneArgument("ATTR_NAME_PORT_MODE", mode));
    runs.Note(run);
    std::string text;
    switch (run.outcome) {
        case DeviceRunOutcome::NotValid:
            text = kNoLongerValid;
            break;
        case DeviceRunOutcome::NoStatus:
            text = "STR_ERROR_VERIFY_STATUS";
            break;
        case DeviceRunOutcome::Failed:
            text = run.reason;
            break;
        case DeviceRunOutcome::NotOffered:
        case DeviceRunOutcome::Succeeded:
            // Leaves before the lines are added; the code after the switch is for failures and
            // relies on text being filled.
            return;
    }
    // Two entries per failure, the port first and its reason after it, so the order of these two
    // lines matters.
    runs.lines.PushBack(PortNameLine(port));
    runs.lines.PushBack(text);
}

}  // namespace

// Built from the devices as they are now; the capability passed in is not used. The main choice
// lists the controller-wide modes, and the ports that offer the operation each get a control below
// the set-separately choice.
OperationControlList SALSetAllPortsModeHandler::GetControls(CapabilityHandle) {
    const Core::DevicePtr master = Master();
    OperationControl first =
        RadioControl("STR_SEL_PORT_MODE_SET_TYPE", "STR_SEL_CONTROLLER_PORT_OPTIONS", true);
    std::string controllerCurrent;
    for (const CapabilityValue& value : ReadOperationValues(master, kSetPortMode)) {
        const std::string allPorts = AllPortsValueOf(value.value);
        if (!allPorts.empty()) first.Values.PushBack(allPorts);
        // Remembered even when the mode has no controller-wide form; the default further down
        // tests for that again.
        if (value.isCurrent) controllerCurrent = value.value;
    }
    OperationControlList ports;
    for (const Core::DevicePtr& port : PortsBelow(master)) {
        // A port that cannot be changed gets no control. PerformOperation takes its mode into
        // account all the same when it works out whether every port would be in HBA mode.
        if (!OffersOperation(port, kSetPortMode)) continue;
        // The name carries the port's id, by which the submission is matched, while the label
        // shows the port's name, with an added mark for the boot port.
        OperationControl control = RadioControl(
            kModeForPort + port->GetAttributeString(ATTR_NAME_PORT_ID),
            "STR_SEL_PORT_MODE_FOR_PORT_X|" +
                EscapeOperationValue(port->GetAttributeString(ATTR_NAME_PORT_NAME)) +
                (port->IsAttributeTrue("ATTR_NAME_PORT_IS_BOOT_CONNECTOR") ? " (Boot Port)" : ""),
            false);
        std::string current;
        for (const CapabilityValue& value : ReadOperationValues(port, kSetPortMode)) {
            control.Values.PushBack(value.value);
            if (value.isCurrent) current = value.value;
        }
        control.AddOperationAttribute("CURRENT_VALUE", current);
        ports.PushBack(control);
    }
    // With port controls the default is to set them separately. Without them it is the
    // controller's current mode, provided that mode has a controller-wide value.
    if (!ports.Empty()) {
        AddSeparately(first, kModeSeparately, ports);
    } else {
        const std::string allPorts = AllPortsValueOf(controllerCurrent);
        if (!allPorts.empty()) first.AddOperationAttribute("DEFAULT_VALUE", allPorts);
    }
    OperationControlList controls;
    controls.PushBack(first);
    return controls;
}

// Works in three steps: find out whether the controller would end up with every port in HBA mode,
// refuse that where encryption rules it out, and only then run the writes. The refusal has to come
// first, as the ports already changed would otherwise stay changed.
OperationDetailsHandle SALSetAllPortsModeHandler::PerformOperation(std::int32_t phase) {
    // A local of the whole method, so the hold lasts until the return, on the early refusal as
    // well as after the last run.
    const KVTCOMMON::ControllerHold hold;
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    const Core::DevicePtr master = Master();
    StringList offering;
    // True as long as nothing speaks against every port being in HBA mode after this page. It
    // starts with the ports that cannot be changed; the submitted choice is added afterwards.
    bool allHba = true;
    for (const Core::DevicePtr& port : PortsBelow(master)) {
        if (OffersOperation(port, kSetPortMode)) {
            offering.PushBack(port->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        } else {
            // A pending mode counts before the present one, because it is the mode the port is
            // about to have.
            const bool hba =
                port->HasAttribute(ATTR_NAME_PENDING_PORT_MODE)
                    ? port->AttributeEquals(ATTR_NAME_PENDING_PORT_MODE,
                                            "ATTR_VALUE_PENDING_PORT_MODE_HBA")
                    : port->AttributeEquals("ATTR_NAME_PORT_MODE", ATTR_VALUE_PORT_MODE_HBA);
            allHba = allHba && hba;
        }
    }
    const std::string choice = SubmittedChoice(SubmittedValues);
    const std::string mode = ModeOfAllPortsValue(choice);
    if (mode == ATTR_VALUE_PORT_MODE_QUORVEX || mode == ATTR_VALUE_PORT_MODE_MIXED) {
        // One controller-wide mode other than HBA settles the question. A controller-wide HBA
        // choice leaves the flag as the unchangeable ports made it.
        allHba = false;
    } else if (mode.empty()) {
        // Index 0 is the main choice, so the ports' values start at 1. The loop ends at the first
        // value that is not HBA: with HBA, MIXED, HBA it stops after the second and the flag is
        // false.
        for (std::size_t i = 1; i < SubmittedValues.Size() && allHba; ++i)
            allHba = SubmittedValues[i].second == ATTR_VALUE_PORT_MODE_HBA;
    }
    // Applies when a crypto officer password is set and the controller reports that it has no
    // encryption in HBA mode. No write has been sent at this point, and the page offers Dismiss
    // rather than Refresh.
    if (allHba && Device && Device->IsAttributeFalse("ATTR_NAME_HBA_ENCRYPTION_SUPPORTED") &&
        Device->IsAttributeTrue("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET")) {
        StringList lines;
        lines.PushBack("ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED");
        FillErrorPage(*page, lines, std::string(), kActionDismiss);
        return page;
    }
    PageRuns runs;
    if (!mode.empty()) {
        // One run on the controller covers all ports, so the entries of single ports are not
        // looked at.
        RunOnController(master, kSetPortMode, OneArgument("ATTR_NAME_PORT_MODE", mode), runs, true);
    } else {
        // Ports leaving HBA mode change before ports entering it.
        for (int pass = 1; pass <= 2; ++pass)
            for (std::size_t i = 1; i < SubmittedValues.Size(); ++i) {
                // Each pass goes through all the submitted ports and runs those whose new mode
                // belongs to it. If port 1 is to be HBA and port 2 QUORVEX, port 2 is set in the
                // first pass and port 1 in the second.
                const std::string& value = SubmittedValues[i].second;
                std::string id;
                // Searched among the ports that offered the operation at the start, so an id
                // outside that list counts as no longer valid, just like a name without the right
                // prefix.
                const Core::DevicePtr port = PortIdOf(SubmittedValues[i].first, kModeForPort, id)
                                                 ? PortById(offering, id)
                                                 : Core::DevicePtr();
                if (!port) {
                    // Reported in the first pass alone; both passes meet the same entry and would
                    // otherwise list it twice.
                    if (pass == 1) runs.lines.PushBack(kNoLongerValid);
                    continue;
                }
                const bool inPass = pass == 1 ? (value == ATTR_VALUE_PORT_MODE_MIXED ||
                                                 value == ATTR_VALUE_PORT_MODE_QUORVEX)
                                              : value == ATTR_VALUE_PORT_MODE_HBA;
                if (inPass) SetPortMode(port, value, runs);
            }
    }
    // A single failure line is enough for the error page, even when other ports were set. The
    // general sentence about some ports is left out when all ports were to be HBA.
    if (!runs.lines.Empty())
        FillErrorPage(*page, runs.lines,
                      allHba ? std::string() : "STR_ERROR_SOME_PORTS_HAVE_ERRORS", kActionRefresh);
    else
        FillSucceededPage(*page, runs, "STR_SET_ALL_PORTS_EXECUTE_SUCCESS");
    return page;
}

// ---- PHY rate limit ----

OperationControlList SALSetAllPortsPhyLimitHandler::GetControls(CapabilityHandle) {
    // Same layout as the port mode page, but the limits need no translation: the values read from
    // the controller are the choices themselves.
    const Core::DevicePtr master = Master();
    OperationControl first = RadioControl("STR_SEL_PORT_PHY_LIMIT_SET_TYPE",
                                          "STR_SEL_CONTROLLER_PORT_PHY_LIMIT_OPTIONS", true);
    // Only values that carry an attribute become controller-wide choices. The values of the single
    // ports below are listed without this test.
    for (const CapabilityValue& value : ReadOperationValues(master, kSetPhyLimit))
        if (value.hasAttribute) first.Values.PushBack(value.value);
    OperationControlList ports;
    for (const Core::DevicePtr& port : PortsBelow(master)) {
        if (!OffersOperation(port, kSetPhyLimit)) continue;
        OperationControl control = RadioControl(
            kPhyForPort + port->GetAttributeString(ATTR_NAME_PORT_ID), PortLabel(port), false);
        for (const CapabilityValue& value : ReadOperationValues(port, kSetPhyLimit)) {
            control.Values.PushBack(value.value);
            // Current and default are marked per value, so a port that reports neither simply has
            // no such attribute.
            if (value.isCurrent) control.AddOperationAttribute("CURRENT_VALUE", value.value);
            if (value.isDefault) control.AddOperationAttribute("DEFAULT_VALUE", value.value);
        }
        ports.PushBack(control);
    }
    AddSeparately(first, kPhySeparately, ports);
    OperationControlList controls;
    controls.PushBack(first);
    return controls;
}

OperationDetailsHandle SALSetAllPortsPhyLimitHandler::PerformOperation(std::int32_t phase) {
    const KVTCOMMON::ControllerHold hold;
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    const std::string choice = SubmittedChoice(SubmittedValues);
    PageRuns runs;
    // Any choice other than set-separately is itself the limit and is passed on as the argument.
    if (choice != kPhySeparately) {
        RunOnController(Device, kSetPhyLimit, OneArgument("ATTR_NAME_PORT_PHY_LIMIT", choice), runs,
                        false);
    } else {
        // Takes every port below the device, not just those offering the operation, so that one
        // which has stopped offering it is found and reported by RunOnPort as no longer supported.
        const StringList ports = UniqueIdsOf(PortsBelow(Device));
        for (std::size_t i = 1; i < SubmittedValues.Size(); ++i) {
            std::string id;
            const Core::DevicePtr port = PortIdOf(SubmittedValues[i].first, kPhyForPort, id)
                                             ? PortById(ports, id)
                                             : Core::DevicePtr();
            // A port that is gone adds its line and the loop goes on, so the remaining ports are
            // still set.
            if (!port) {
                runs.lines.PushBack(kNoLongerValid);
                continue;
            }
            RunOnPort(port, kSetPhyLimit,
                      OneArgument("ATTR_NAME_PORT_PHY_LIMIT", SubmittedValues[i].second), runs,
                      false);
        }
    }
    if (!runs.lines.Empty())
        FillErrorPage(*page, runs.lines, std::string(), kActionRefresh);
    else
        FillSucceededPage(*page, runs, "STR_SET_ALL_PORTS_EXECUTE_SUCCESS_PHY_RATE");
    return page;
}

// ---- backplane discovery protocol ----

OperationControlList SALSetAllBackplaneDiscoveryProtocoHandler::GetControls(CapabilityHandle) {
    // Differs from the other two pages in that a protocol can bring parameters of its own, which
    // are nested below the value they belong to, for the controller and for each port.
    const Core::DevicePtr master = Master();
    OperationControl first = RadioControl(kDiscoveryChoice, kDiscoveryChoice, true);
    for (const CapabilityValue& value : ReadOperationValues(master, kSetDiscovery)) {
        if (value.hasAttribute) first.Values.PushBack(value.value);
        // The base class turns the value's own capability instance into controls. A protocol
        // without parameters gives an empty list and stays a plain choice.
        const OperationControlList children = SALOperationHandler::GetControls(value.instance);
        if (!children.Empty()) first.AddValueWithChildren(value.value, children);
    }
    OperationControlList ports;
    for (const Core::DevicePtr& port : PortsBelow(master)) {
        if (!OffersOperation(port, kSetDiscovery)) continue;
        const std::string id = port->GetAttributeString(ATTR_NAME_PORT_ID);
        OperationControl control = RadioControl(kDiscoveryForPort + id, PortLabel(port), false);
        for (const CapabilityValue& value : ReadOperationValues(port, kSetDiscovery)) {
            control.Values.PushBack(value.value);
            if (value.isCurrent) control.AddOperationAttribute("CURRENT_VALUE", value.value);
            if (value.isDefault) control.AddOperationAttribute("DEFAULT_VALUE", value.value);
            OperationControlList children = SALOperationHandler::GetControls(value.instance);
            if (children.Empty()) continue;
            for (OperationControl& child : children) {
                // Each port needs its own name here. With the name the base class gave, the counts
                // of different ports could not be told apart in the submission; with id 2 the name
                // ends in PORT_X2, which PerformOperation looks for.
                child.Name = kTargetCountForPort + id;
                child.Label = "ATTR_NAME_CURRENT_TARGET_COUNT";
            }
            control.AddValueWithChildren(value.value, children);
        }
        ports.PushBack(control);
    }
    AddSeparately(first, kDiscoverySeparately, ports);
    OperationControlList controls;
    controls.PushBack(first);
    return controls;
}

// The controller-wide branch filters the submitted values by what the page offered. The other
// branch goes through the ports and gathers the protocol and the target count of each from the
// submission.
OperationDetailsHandle SALSetAllBackplaneDiscoveryProtocoHandler::PerformOperation(
    std::int32_t phase) {
    const KVTCOMMON::ControllerHold hold;
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    const std::string choice = SubmittedChoice(SubmittedValues);
    PageRuns runs;
    if (choice != kDiscoverySeparately) {
        // The protocol and only the parameters the chosen protocol offers on the page.
        OperationControlList offered;
        const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
        // Without a current page, or without the control on it, nothing counts as offered, and the
        // protocol is then the only argument sent.
        if (current)
            if (const OperationControl* control = current->FindControl(kDiscoveryChoice, false))
                offered = control->GetChildControls(choice);
        NameValueList arguments;
        for (const auto& submitted : SubmittedValues) {
            // The page's control name is replaced by the attribute the operation expects.
            // Parameters keep their names, and those belonging to a protocol that was not chosen
            // are dropped.
            if (submitted.first == kDiscoveryChoice)
                arguments.PushBack(PortPair("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", choice));
            else if (ContainsOperationControl(submitted.first, offered, true))
                arguments.PushBack(submitted);
        }
        RunOnController(Device, kSetDiscovery, arguments, runs, false);
    } else {
        const Core::DeviceList ports = PortsBelow(Device);
        StringList portIds;
        for (const Core::DevicePtr& port : ports)
            portIds.PushBack(port->GetAttributeString(ATTR_NAME_PORT_ID));
        // A protocol submitted for a port that is no longer there.
        for (std::size_t i = 1; i < SubmittedValues.Size(); ++i) {
            std::string id;
            // Target count entries have another prefix and are skipped here, so a port that is
            // gone is reported once and not a second time for its count.
            if (!PortIdOf(SubmittedValues[i].first, kDiscoveryForPort, id)) continue;
            bool known = false;
            for (const std::string& portId : portIds) known = known || portId == id;
            if (!known) runs.lines.PushBack(kNoLongerValid);
        }
        // Runs in the order of the controller's ports, not in that of the submission, because a
        // port's protocol and count arrive as two separate entries and have to be brought together
        // first.
        for (const Core::DevicePtr& port : ports) {
            const std::string id = port->GetAttributeString(ATTR_NAME_PORT_ID);
            std::string protocol;
            bool found = false;
            std::string count;
            for (const auto& submitted : SubmittedValues) {
                std::string entryId;
                // The first protocol entry for the port is kept, while for the target count below
                // a later entry would replace an earlier one.
                if (!found && PortIdOf(submitted.first, kDiscoveryForPort, entryId) &&
                    entryId == id) {
                    protocol = submitted.second;
                    found = true;
                }
                if (PortIdOf(submitted.first, kTargetCountForPort, entryId) && entryId == id)
                    count = submitted.second;
            }
            // A port for which no protocol was submitted is left as it is and adds no line.
            if (!found) continue;
            NameValueList arguments =
                OneArgument("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", protocol);
            // The count is an argument of the direct attach protocol alone; for any other protocol
            // a submitted count is ignored.
            if (protocol == ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH)
                arguments.PushBack(PortPair("ATTR_NAME_TARGET_COUNT", count));
            RunOnPort(port, kSetDiscovery, arguments, runs, true);
        }
    }
    // Lines for missing ports count as failures too, so they lead to the error page even when
    // every run succeeded.
    if (!runs.lines.Empty())
        FillErrorPage(*page, runs.lines, std::string(), kActionRefresh);
    else
        FillSucceededPage(*page, runs, "STR_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL_EXECUTE_SUCCESS");
    return page;
}

}  // namespace KVTSAL
