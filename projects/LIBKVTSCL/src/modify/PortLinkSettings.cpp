// modify discoveryprotocol=autodetect|ubm|sgpio|vpp|directattachedcable|dac|default|?
// [numberoftargets=1|2|4|8|?] and portmaxphyratelimit=disable|1.50gbps|3.0gbps|6.0gbps|
// 12.0gbps|24.0gbps|default|? on controller ports or a controller (all of its ports): the
// protocol a port discovers its backplane by, for the next start (with a direct-attached cable
// also the targets its connector supports), through OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_
// PROTOCOL; and the PHYs' link-rate cap through OPERATION_WRITE_SET_PORT_PHY_LIMIT.
//
// Naming exactly the controller's ports stands for the controller (one write for all ports,
// its refusals printed once). Each target's operation judges the value by its argument
// description ("?" lists it); the protocol set says a reboot is due when a port's next
// protocol then differs from the one in force. What a target's operation did is printed after
// it: the "Setting" line (and the targets set) when it sent the write, its nothing-changed line
// when the controller holds the setting already. A refused value or a failed write ends the
// command; a target without the write is reported and the next goes on. Neither setting asks a
// question; words after the parameters are ignored.

#include <cstdint>
#include <string>

#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModeSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/PortTargets.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

constexpr char kProtocolOperation[] = "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL";
constexpr char kPhyLimitOperation[] = "OPERATION_WRITE_SET_PORT_PHY_LIMIT";

// In the all-ports form a refusal is printed once.
struct OnceReporter {
    bool allPorts = false;
    bool reported = false;
    bool Due() {
        if (allPorts && reported) return false;
        reported = allPorts;
        return true;
    }
};

// The counts of targets a direct-attached cable's connector may support.
struct TargetCountRow {
    unsigned count;
    const char* value;
};
constexpr TargetCountRow kTargetCounts[] = {{1, "ATTR_VALUE_TARGET_COUNT_1"},
                                            {2, "ATTR_VALUE_TARGET_COUNT_2"},
                                            {4, "ATTR_VALUE_TARGET_COUNT_4"},
                                            {8, "ATTR_VALUE_TARGET_COUNT_8"}};

// The row of a count typed as a whole decimal number (260 is no 4); null for anything else.
const TargetCountRow* ParseTargetCount(const std::string& text) {
    std::uint64_t count = 0;
    if (!KVTSCL_PRIVATE::ParseDecimalDigits(text, count)) return nullptr;
    for (const TargetCountRow& row : kTargetCounts)
        if (row.count == count) return &row;
    return nullptr;
}

// The next protocol differs from the one in force, read again.
bool ProtocolChangePending(const Core::DevicePtr& port) {
    using KVTSCL_PRIVATE::LookupText;
    port->Refresh();
    return port->HasAttribute(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL) &&
           port->HasAttribute(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL) &&
           LookupText(port->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL)) !=
               LookupText(port->GetAttributeString(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL));
}

// The value the capability marks default for the protocol; the last one wins.
std::string DefaultProtocol(const KVTSCL_PRIVATE::CapabilityPtr& protocols,
                            const std::string& fallback) {
    std::string value = fallback;
    if (!protocols) return value;
    for (auto it = protocols->ChildrenBegin(); it != protocols->ChildrenEnd(); ++it)
        if (*it && KVTSCL_PRIVATE::IsMarkedDefault(**it) &&
            (*it)->HasAttribute(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL))
            value = (*it)->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
    return value;
}

// A failed write: its outcome, and the reason line when the reason is one the user can act on
// (any reason, or only the encryption one).
void PrintLinkFailure(const StorageUTILS& context, Core::OperationReturn& outcome, bool anyReason) {
    using namespace KVTSCL_PRIVATE;
    context.facade.PrintOperationReturn(outcome);
    if (!outcome.HasAttribute(ATTR_NAME_OPERATION_FAILURE_REASON)) return;
    const std::string reason = outcome.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    if (anyReason || reason == "ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED")
        context.printer.PrintLine(LookupText(STR_CLI_UNAVAILABLE_REASON) + LookupText(reason) +
                                  "\n");
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyDiscoveryProtocol(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string word = TakeParameter(context.parameters, "discoveryprotocol", std::string());
    if (context.targets.Empty()) return;
    const PortTargets found = FindPortTargets(context.targets[0].first);
    OnceReporter once;
    once.allPorts = NamesEveryPort(context.targets, found);
    bool stop = false;

    if (once.allPorts && word != "?") {
        context.targets.Clear();
        context.targets.PushBack(TargetEntry(found.controller, false));
        if (!found.controller->HasOperation(kProtocolOperation)) {
            printer.PrintOperationUnavailable(found.controller, kProtocolOperation);
            return;
        }
        const std::string options = ListArgumentOptions(
            found.controller, found.controller->GetOperation(kProtocolOperation),
            ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        if (options.find(word) == std::string::npos) {
            printer.PrintError(FormatString(STR_CLI_DISCOVERY_PROTOCOL_INCOMPATIBLE, {word}),
                               std::string(), 1);
            return;
        }
    }

    // The count belongs to the command, not to one target.
    const bool direct = word == "directattachedcable" || word == "dac";
    const std::string countWord =
        direct ? TakeParameter(context.parameters, "numberoftargets", std::string())
               : std::string();
    for (std::size_t i = 0; i < context.targets.Size() && !stop; ++i) {
        const Core::DevicePtr target = context.targets[i].first;
        if (!target->HasOperation(kProtocolOperation)) {
            if (once.Due()) printer.PrintOperationUnavailable(target, kProtocolOperation);
            continue;
        }
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(kProtocolOperation);
        if (!operation) continue;
        const CapabilityPtr protocols = FirstArgumentClass(
            operation->GetCapability(target), ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        std::string value =
            TranslatedWordOrEmpty(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, word);
        if (word == "default") value = DefaultProtocol(protocols, value);

        const TargetCountRow* count = nullptr;
        if (direct) {
            if (countWord.empty()) {
                printer.PrintLine(LookupText(STR_CLI_NUMBER_OF_TARGETS_REQUIRED));
                return;
            }
            if (countWord == "?") {
                printer.PrintLine(run.parser.GetNumberOfTargetsOptions(target));
                return;
            }
            count = ParseTargetCount(countWord);
            if (!count) {
                printer.PrintError(LookupText(STR_CLI_NUMBER_OF_TARGETS_INVALID) +
                                       run.parser.GetNumberOfTargetsOptions(target),
                                   std::string(), 1);
                return;
            }
        }
        if (protocols && !AnyChildHasAttributeValue(
                             protocols, ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, value)) {
            const std::string options =
                ListArgumentOptions(target, operation, ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
            if (word == "?")
                printer.PrintLine(options);
            else if (once.Due())
                printer.PrintError(LookupText(STR_CLI_DISCOVERY_PROTOCOL_INVALID) + options,
                                   std::string(), 1);
            return;
        }

        const bool port = KVTSCL_PRIVATE::IsPortDevice(target);
        operation->ClearAttributes();
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
                                Core::AttributeValue(value));
        if (count)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    "ATTR_NAME_TARGET_COUNT", Core::AttributeValue(count->value));
        Core::OperationReturn outcome = PerformChosenOperation(target, operation);
        operation->ClearAttributes();
        if (!Core::SentNothing(outcome)) {
            if (once.allPorts)
                printer.PrintLine(FormatString(STR_CLI_SETTING_ALL_PORTS_PROTOCOL, {word}));
            else
                printer.PrintLine(
                    port ? FormatString(STR_CLI_SETTING_PORT_PROTOCOL,
                                        {target->GetAttributeString("ATTR_NAME_PORT_NAME"), word})
                         : FormatString(STR_CLI_SETTING_ALL_PORTS_PROTOCOL, {word}) + "\n");
            if (count)
                printer.PrintLine(
                    FormatString(STR_CLI_CONNECTOR_TARGETS_SET, {std::to_string(count->count)}));
        }
        if (!outcome.IsSuccess()) {
            PrintLinkFailure(context, outcome, false);
            return;
        }
        context.facade.PrintOperationReturn(outcome);
        if (once.allPorts) continue;
        bool pending = false;
        if (port) {
            pending = ProtocolChangePending(target);
        } else {
            for (const Core::DevicePtr& each : found.ports)
                if (ProtocolChangePending(each)) {
                    pending = true;
                    break;
                }
        }
        if (pending) printer.PrintLine(LookupText(STR_CLI_DISCOVERY_PROTOCOL_REBOOT));
    }
}

void ModifyPortPhyRateLimit(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    std::string word = TakeParameter(context.parameters, "portmaxphyratelimit", std::string());
    if (word == "default") word = "disable";
    if (context.targets.Empty()) return;
    const PortTargets found = FindPortTargets(context.targets[0].first);
    OnceReporter once;
    once.allPorts = NamesEveryPort(context.targets, found);
    if (once.allPorts) {
        context.targets.Clear();
        context.targets.PushBack(TargetEntry(found.controller, false));
    }
    const std::string value = TranslatedWordOrEmpty(ATTR_NAME_PORT_PHY_LIMIT, word);
    for (std::size_t i = 0; i < context.targets.Size(); ++i) {
        const Core::DevicePtr target = context.targets[i].first;
        const bool port = KVTSCL_PRIVATE::IsPortDevice(target);
        if (!port && !target->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            if (once.Due())
                printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER_OR_PORT),
                                   std::string(), 1);
            return;
        }
        if (!target->HasOperation(kPhyLimitOperation)) {
            if (once.Due()) printer.PrintOperationUnavailable(target, kPhyLimitOperation);
            continue;
        }
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(kPhyLimitOperation);
        if (!operation) continue;
        const CapabilityPtr limits =
            FirstArgumentClass(operation->GetCapability(target), ATTR_NAME_PORT_PHY_LIMIT);
        if (limits && !AnyChildHasAttributeValue(limits, ATTR_NAME_PORT_PHY_LIMIT, value)) {
            const std::string options =
                ListArgumentOptions(target, operation, ATTR_NAME_PORT_PHY_LIMIT);
            if (word == "?")
                printer.PrintLine(options);
            else if (once.Due())
                printer.PrintError(LookupText(STR_CLI_PORT_PHY_RATE_INVALID) + options,
                                   std::string(), 1);
            return;
        }
        operation->ClearAttributes();
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_PORT_PHY_LIMIT,
                                Core::AttributeValue(value));
        Core::OperationReturn outcome = PerformChosenOperation(target, operation);
        operation->ClearAttributes();
        if (!Core::SentNothing(outcome))
            printer.PrintLine(
                port ? FormatString(STR_CLI_SETTING_PORT_PHY_RATE,
                                    {target->GetAttributeString("ATTR_NAME_PORT_NAME"), word})
                     : FormatString(STR_CLI_SETTING_ALL_PORTS_PHY_RATE, {word}));
        if (!outcome.IsSuccess()) {
            PrintLinkFailure(context, outcome, true);
            return;
        }
        context.facade.PrintOperationReturn(outcome);
    }
}

}  // namespace KVTSCL_PRIVATE
