// modify maxreadrequestsize=default|128|256|512|1024|2048|? on a controller and
// pciratelimit=gen3|gen4|gen5 on a controller port: the PCI Express link settings.
//
// The maximum read request size is written through the controller's
// OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS and takes effect after a reboot; until
// then the controller shows the size in force (ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, a size
// code) and, while a changed size waits (ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_
// CHANGED), the stored override (ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE). A request equal to the size
// in force with nothing else pending, or equal to the size already pending, is said and not
// sent again; a change prints the current and pending sizes and that a reboot is needed.
// The PCIe rate limit is written through the port's OPERATION_WRITE_SET_PCIE_PORT_PHY_LIMIT
// when the port's controller supports rate limits. Both act on the first target only and ask
// nothing.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModeSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

constexpr char kReadRequestSizeOperation[] =
    "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";
constexpr char kInvalidEntry[] = "invalid_entry";
constexpr char kPcieLimitOperation[] = "OPERATION_WRITE_SET_PCIE_PORT_PHY_LIMIT";

// The attribute value a typed size stands for: "default", or a number from 128 to 2048 the
// table knows; kInvalidEntry for anything else.
std::string RequestedReadRequestSize(const std::string& value) {
    if (value == "default") return "ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_USE_DEFAULT";
    const auto number = static_cast<std::uint32_t>(Common::StringToInt(value));
    if (number < 128 || number > 2048) return kInvalidEntry;
    return KVTSCL_PRIVATE::CLIValueToAttributeValue(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, value);
}

// The size waiting for a reboot, when the controller flags one; empty otherwise.
std::string PendingReadRequestSize(const Core::DevicePtr& controller) {
    if (!controller->HasAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS)) return std::string();
    for (const Core::AttributeValue& reason :
         controller->GetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS).ToAttributeList()) {
        if (reason.ToString() != "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED")
            continue;
        if (!controller->HasAttribute(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE)) return std::string();
        return KVTSCL_PRIVATE::CLIValueToAttributeValue(
            ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE,
            controller->GetAttributeString(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE));
    }
    return std::string();
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyMaxReadRequestSize(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "maxreadrequestsize", "no_param");
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (context.targets.Empty()) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->IsAttributeTrue("ATTR_NAME_MPS_MRRS_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_MRRS_NOT_SUPPORTED), std::string(), 1);
        return;
    }
    if (!controller->HasOperation(kReadRequestSizeOperation)) {
        printer.PrintOperationUnavailable(controller, kReadRequestSizeOperation);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(kReadRequestSizeOperation);
    const std::string options =
        ListArgumentOptions(controller, operation, ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE);
    if (!failed && value == "?") {
        printer.PrintLine(options);
        return;
    }
    if (failed || value == "no_param" || !operation) return;

    const std::string requested = RequestedReadRequestSize(value);
    const std::string current = CLIValueToAttributeValue(
        ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE,
        controller->GetAttributeString(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE));
    if (requested == value || requested == kInvalidEntry) {
        printer.PrintError(LookupText(STR_CLI_MRRS_INVALID) + options, std::string(), 1);
        return;
    }
    if (requested == current &&
        (!controller->HasAttribute(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE) ||
         controller->GetAttributeString(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE) ==
             controller->GetAttributeString(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE))) {
        printer.PrintLine(FormatString(STR_CLI_MRRS_ALREADY_SET, {value}));
        return;
    }
    if (PendingReadRequestSize(controller) == requested) {
        printer.PrintLine(FormatString(STR_CLI_MRRS_ALREADY_PENDING, {value}));
        return;
    }
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                            ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, Core::AttributeValue(requested));
    Core::OperationReturn outcome = PerformChosenOperation(controller, operation);
    operation->ClearAttributes();
    // A size the controller turns out to hold already (read afresh) was not sent: no reboot due.
    if (!outcome.IsSuccess() || Core::SentNothing(outcome)) {
        context.facade.PrintOperationReturn(outcome);
        return;
    }
    printer.PrintLine(
        FormatString(STR_CLI_MRRS_CURRENT, {AttributeKeyToCLIWord(controller, current)}));
    printer.PrintLine(FormatString(STR_CLI_MRRS_PENDING, {value}));
    printer.PrintLine(LookupText(STR_CLI_MRRS_REBOOT_REQUIRED));
}

void ModifyPcieRateLimit(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "pciratelimit", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_PORT", STR_CLI_TARGET_MUST_BE_PORT);
    if (failed || context.targets.Empty()) return;
    const Core::DevicePtr port = context.targets[0].first;
    const Core::DevicePtr controller = port->GetParent();
    if (!controller ||
        !controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER),
                           std::string(), 1);
        return;
    }
    const char* limit = value == "gen3"   ? "ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_3"
                        : value == "gen4" ? "ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_4"
                        : value == "gen5" ? "ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_5"
                                          : nullptr;
    if (!limit) {
        printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY), std::string(), 1);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        port->HasOperation(kPcieLimitOperation) ? port->GetOperation(kPcieLimitOperation)
                                                : Common::shared_ptr<Core::DeviceOperation>();
    if (!operation) {
        printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_FOR_PORT), std::string(), 1);
        return;
    }
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_PCIE_PORT_PHY_LIMIT",
                            Core::AttributeValue(limit));
    context.facade.PrintOperationReturn(PerformChosenOperation(port, operation));
    operation->ClearAttributes();
}

}  // namespace KVTSCL_PRIVATE
