// modify led=on|off|? [duration=<seconds>|?] on any device that blinks, and
// modify logicaldrivelabel=<text> on logical drives.
//
// led: a controller in HBA mode blinks nothing; the duration lies in the range the first
// target's blink operation gives (above its minimum, up to its maximum; 0 - 86400 without one),
// 3600 s when none is given. Each target blinks through its own OPERATION_WRITE_DEVICE_BLINK; a
// target without it is reported and the others still blink.
// logicaldrivelabel: each logical drive gets the label through its own operation, a label longer
// than the operation allows with the truncation warning.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SettingPattern.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kBlinkOperation[] = "OPERATION_WRITE_DEVICE_BLINK";

// The blink interval a device takes: above low, up to high (seconds).
struct BlinkRange {
    std::uint64_t low = 0;
    std::uint64_t high = 86400;
};

BlinkRange ReadBlinkRange(const Core::DevicePtr& device) {
    BlinkRange range;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        device->GetOperation(kBlinkOperation);
    if (!operation) return range;
    const KVTSCL_PRIVATE::CapabilityPtr argument = KVTSCL_PRIVATE::FindArgumentClass(
        operation->GetCapability(device), "ATTR_NAME_BLINK_INTERVAL");
    if (!argument) return range;
    std::uint64_t value = 0;
    if (KVTSCL_PRIVATE::ParseDecimalDigits(argument->GetAttributeString("ATTR_NAME_MINIMUM_VALUE"),
                                           value))
        range.low = value;
    if (KVTSCL_PRIVATE::ParseDecimalDigits(argument->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"),
                                           value))
        range.high = value;
    return range;
}

// "\nAvailable options are:\n   <low + 1> - <high> seconds\n".
std::string DescribeBlinkRange(const BlinkRange& range) {
    using namespace KVTSCL_PRIVATE;
    // Appended, not "\n" + ...: GCC 12 warns falsely about the latter at -O3.
    std::string text = "\n";
    text += LookupText(STR_CLI_AVAILABLE_OPTIONS);
    text += "\n   ";
    text += FormatString(STR_CLI_LED_DURATION_RANGE, {Common::UInt64ToDecimal(range.low + 1),
                                                      Common::UInt64ToDecimal(range.high)});
    text += "\n";
    return text;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyIdentifyLed(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string led = TakeParameter(context.parameters, "led", std::string());
    const std::string duration = TakeParameter(context.parameters, "duration", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    if (failed || context.targets.Empty()) return;
    const Core::DevicePtr first = context.targets[0].first;

    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(first);
    if (controller && controller->AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                                  "ATTR_VALUE_HBA_MODE_ENABLED_TRUE")) {
        printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION),
                           std::string(), 1);
        return;
    }
    if (led == "?") {
        printer.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n   on\n   off");
        return;
    }
    context.RequireOneOf(failed, led, "on", "off");
    if (failed) return;
    if (!first->HasOperation(kBlinkOperation)) {
        printer.PrintOperationUnavailable(first, kBlinkOperation);
        return;
    }
    const BlinkRange range = ReadBlinkRange(first);
    if (duration == "?") {
        printer.Print(DescribeBlinkRange(range));
        return;
    }
    std::uint64_t seconds = 0;
    if (!duration.empty() &&
        (!ParseDecimalDigits(duration, seconds) || seconds <= range.low || seconds > range.high)) {
        printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY) + DescribeBlinkRange(range),
                           std::string(), 1);
        return;
    }
    // The digits as the device gets them: without leading zeros.
    const std::string interval =
        duration.empty() ? std::string() : Common::UInt64ToDecimal(seconds);
    for (std::size_t i = 0; i < context.targets.Size(); ++i)
        context.SetDeviceBlink(context.targets[i].first, led == "on", interval);
}

void ModifyLogicalDriveLabel(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string label = TakeParameter(context.parameters, "logicaldrivelabel", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    if (failed) return;
    for (std::size_t i = 0; i < context.targets.Size(); ++i)
        context.SetLogicalDriveLabel(context.targets[i].first, label);
}

}  // namespace KVTSCL_PRIVATE
