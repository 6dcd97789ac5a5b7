// Single controller settings of the per-command context (StorageUTILS.h): MNP delay, post-prompt
// timeout, the firmware-gated switches and the surface scan, with the steps every single setting
// shares (SettingPattern.h).

#include <cctype>
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/SettingPattern.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;

constexpr char kAdvancedParameters[] = "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";
constexpr char kControllerParameters[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";

// A text of decimal digits only whose number is within [minimum, maximum]; a number that does not
// fit 64 bits is refused rather than wrapped into range.
bool IsDigitsWithin(const std::string& text, std::uint64_t minimum, std::uint64_t maximum,
                    std::uint64_t& number) {
    return KVTSCL_PRIVATE::AllCharsMatch(::isdigit, text) &&
           KVTSCL_PRIVATE::ParseDecimalDigits(text, number) && number >= minimum &&
           number <= maximum;
}

// "0" itself, or digits reading as a number other than 0 (so "00" and "" are refused).
bool IsZeroOrNonZero(const std::string& text, std::uint64_t number) {
    return text == "0" || number != 0;
}

// The MNP delay class of the custom performance profile, at any depth; empty when none.
CapabilityPtr FindCustomProfileMnpDelay(const CapabilityPtr& capability) {
    if (!capability) return CapabilityPtr();
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute("ATTR_NAME_ATTRIBUTE_NAME",
                        Core::AttributeValue("ATTR_NAME_PERFORMANCE_PROFILE"));
    Core::CapabilityList profiles;
    finder.FindAllRecursive(profiles);
    for (const CapabilityPtr& profile : profiles) {
        for (auto it = profile->ChildrenBegin(); it != profile->ChildrenEnd(); ++it) {
            if (!(*it)->AttributeEquals("ATTR_NAME_PERFORMANCE_PROFILE",
                                        "ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM"))
                continue;
            return KVTSCL_PRIVATE::FirstArgumentClass(*it, "ATTR_NAME_MNP_DELAY");
        }
    }
    return CapabilityPtr();
}

void PrintSettingError(const CLIPrinter& printer, const std::string& key) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(key), std::string(), 1);
}

}  // namespace

namespace KVTSCL_PRIVATE {

OperationPtr TakeSettingOperation(const CLIPrinter& printer, const Core::DevicePtr& target,
                                  const std::string& name) {
    if (!target || !target->HasOperation(name)) {
        if (target) printer.PrintOperationUnavailable(target, name);
        return OperationPtr();
    }
    const OperationPtr operation = target->GetOperation(name);
    // Whatever an earlier caller left on the shared object is not this run's.
    if (operation) operation->ClearAttributes();
    return operation;
}

CapabilityPtr FindArgumentClass(const CapabilityPtr& capability, const std::string& attribute) {
    if (!capability) return CapabilityPtr();
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute("ATTR_NAME_ATTRIBUTE_NAME", Core::AttributeValue(attribute));
    Core::CapabilityList found;
    finder.FindAllRecursive(found);
    return found.Empty() ? CapabilityPtr() : *found.begin();
}

void PrintSettingOptions(const CLIPrinter& printer, const Core::DevicePtr& target,
                         const OperationPtr& operation, const std::string& attribute,
                         const std::string& name) {
    const CapabilityPtr argument = FindArgumentClass(operation->GetCapability(target), attribute);
    printer.PrintLine(
        DescribeAvailableOptions(argument, name, target, std::string(), std::string(), false));
}

void PerformSetting(const CMFacade& facade, const Core::DevicePtr& target,
                    const OperationPtr& operation) {
    facade.PrintOperationReturn(PerformChosenOperation(target, operation));
    operation->ClearAttributes();
}

SettingArguments::~SettingArguments() {
    if (operation_) operation_->ClearAttributes();
}

void SettingArguments::Set(const std::string& attribute, const std::string& value) const {
    operation_->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, attribute,
                             Core::AttributeValue(value));
}

}  // namespace KVTSCL_PRIVATE

void StorageUTILS::SetMnpDelay(Core::DevicePtr target, std::string value) {
    const OperationPtr operation =
        KVTSCL_PRIVATE::TakeSettingOperation(printer, target, kAdvancedParameters);
    if (!operation) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    unsigned int minimum = 0;
    unsigned int maximum = 1440;
    const CapabilityPtr delay = FindCustomProfileMnpDelay(operation->GetCapability(target));
    if (delay) {
        Common::ParseUInt32(minimum, delay->GetAttributeString("ATTR_NAME_MINIMUM_VALUE"));
        Common::ParseUInt32(maximum, delay->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"));
    }
    if (value == "?") {
        printer.PrintLine(
            delay ? KVTSCL_PRIVATE::DescribeAvailableOptions(delay, "ATTR_NAME_MNP_DELAY", target,
                                                             std::string(), std::string(), false)
                  : KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS));
        printer.PrintLine(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_OPTION_RANGE,
                                         {Common::Int32ToDecimal(static_cast<int>(minimum)),
                                          Common::Int32ToDecimal(static_cast<int>(maximum))}));
        printer.PrintLine(std::string());
        return;
    }
    std::uint64_t number = 0;
    if (!IsDigitsWithin(value, minimum, maximum, number) || !IsZeroOrNonZero(value, number)) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_MNP_DELAY_EXPECTING);
        return;
    }
    arguments.Set("ATTR_NAME_MNP_DELAY", value);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}

void StorageUTILS::SetPostPromptTimeout(Core::DevicePtr target, std::string value) {
    const OperationPtr operation =
        KVTSCL_PRIVATE::TakeSettingOperation(printer, target, kControllerParameters);
    if (!operation) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    if (value == "?") {
        KVTSCL_PRIVATE::PrintSettingOptions(printer, target, operation,
                                            "ATTR_NAME_POST_PROMPT_TIMEOUT",
                                            "ATTR_NAME_POST_PROMPT_TIMEOUT");
        return;
    }
    // The leading number counts ("12s" is 12), read wide enough that no value wraps into range.
    std::uint64_t number = 0;
    Common::ParseUInt64(number, value);
    if (value != "0" && (number < 1 || number > 255)) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_POST_PROMPT_TIMEOUT_EXPECTING);
        return;
    }
    arguments.Set("ATTR_NAME_POST_PROMPT_TIMEOUT", value);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}

void StorageUTILS::SetToggleSetting(Core::DevicePtr target, std::string value,
                                    const std::string& operationName, const std::string& attribute,
                                    const std::string& onValue, const std::string& offValue,
                                    const std::string& expecting) {
    const OperationPtr operation =
        KVTSCL_PRIVATE::TakeSettingOperation(printer, target, operationName);
    if (!operation) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    if (value == "?") {
        KVTSCL_PRIVATE::PrintSettingOptions(printer, target, operation, attribute, attribute);
        return;
    }
    std::string chosen;
    if (value == "default")
        chosen =
            KVTSCL_PRIVATE::GetCapabilityDefaultValue(operation->GetCapability(target), attribute);
    else if (value == "enable" || value == "true")
        chosen = onValue;
    else if (value == "disable" || value == "false")
        chosen = offValue;
    if (chosen.empty()) {
        PrintSettingError(printer, expecting);
        return;
    }
    arguments.Set(attribute, chosen);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}

void StorageUTILS::SetSurfaceScan(Core::DevicePtr target, std::string mode, std::string delay,
                                  std::string count) {
    const OperationPtr operation =
        KVTSCL_PRIVATE::TakeSettingOperation(printer, target, kControllerParameters);
    if (!operation) return;
    // A stop after an argument was set leaves none on the shared object.
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);

    if (mode == "?") {
        const CapabilityPtr capability = operation->GetCapability(target);
        CapabilityPtr scan = KVTSCL_PRIVATE::FindArgumentClass(
            capability, "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED");
        if (!scan)
            scan =
                KVTSCL_PRIVATE::FindArgumentClass(capability, "ATTR_NAME_SURFACE_ANALYSIS_DELAY");
        printer.PrintLine(KVTSCL_PRIVATE::DescribeAvailableOptions(
            scan, "surfacescanmode", target, std::string(), std::string(), false));
        return;
    }
    const bool disable = mode == "disable";
    const bool high = mode == "high";
    const bool idle = mode == "idle";
    if (!mode.empty() && !disable && !high && !idle) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY);
        return;
    }
    if (!mode.empty())
        arguments.Set("ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE",
                      high ? "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_TRUE"
                           : "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE");

    if (delay == "?") {
        KVTSCL_PRIVATE::PrintSettingOptions(printer, target, operation,
                                            "ATTR_NAME_SURFACE_ANALYSIS_DELAY",
                                            "ATTR_NAME_SURFACE_ANALYSIS_DELAY");
        return;
    }
    if (!delay.empty() && (disable || high)) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_SURFACE_SCAN_DELAY_NOT_ALLOWED);
        return;
    }
    if (delay.empty() && idle) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_SURFACE_SCAN_DELAY_REQUIRED);
        return;
    }
    if (delay.empty() && disable) delay = "0";
    if (delay.empty() && high) delay = "1";
    if (!delay.empty()) {
        std::uint64_t seconds = 0;
        if (!IsDigitsWithin(delay, 0, 30, seconds) || !IsZeroOrNonZero(delay, seconds)) {
            PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_SURFACE_SCAN_DELAY_EXPECTING);
            return;
        }
        // In tenths of a second; high's 1 is already the shortest delay.
        const auto tenths = static_cast<unsigned int>(high ? seconds : seconds * 10);
        arguments.Set("ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", Common::UInt32ToDecimal(tenths));
    }

    if (count.empty()) {
        KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
        return;
    }
    if (!target->AttributeEquals("ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED",
                                 "ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE")) {
        PrintSettingError(printer, KVTSCL_PRIVATE::STR_CLI_PARALLEL_SCAN_NOT_SUPPORTED);
        return;
    }
    const unsigned char most = target->HasAttribute("ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT")
                                   ? Common::StringToUInt8(target->GetAttributeString(
                                         "ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT"))
                                   : static_cast<unsigned char>(1);
    const std::string mostText = Common::UInt8ToString(most);
    if (count == "?") {
        printer.PrintLine(KVTSCL_PRIVATE::FormatString(
            KVTSCL_PRIVATE::STR_CLI_PARALLEL_SCAN_COUNT_OPTIONS, {mostText}));
        return;
    }
    std::uint64_t number = 0;
    if (!IsDigitsWithin(count, 1, most, number)) {
        printer.PrintError(KVTSCL_PRIVATE::FormatString(
                               KVTSCL_PRIVATE::STR_CLI_PARALLEL_SCAN_COUNT_EXPECTING, {mostText}),
                           std::string(), 1);
        return;
    }
    arguments.Set("ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT", count);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}
