// modify cacheratio=<read>/<write>|default|? [forced]: how the controller's cache is split between
// read and write cache, written as ATTR_NAME_CACHE_RATIO_READ_PERCENT through the controller's
// OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR (the single-attribute path checks the ratio against
// the operation's range and increment).
//
// When only part of the cache is battery backed (and write caching without a battery is off), a
// write share above what the backed part holds is lowered to that maximum after a question: the
// maximum is held within 0..100 and cut to a multiple of five first, and the question names the
// ratio that is then set. A cache that cannot take a ratio is refused with the reason.

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheRatio.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kCacheRatioAcceleratorOperation[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";

// The write percentage of a typed ratio: the number after the first "/", or the whole value
// without one.
unsigned TypedWriteShare(const std::string& value) {
    const std::size_t slash = value.find('/');
    unsigned write = 0;
    Common::ParseUInt32(write, slash == std::string::npos ? value : value.substr(slash + 1));
    return write;
}

// The refusal of a cache whose status is not OK.
void RefuseCacheRatio(StorageUTILS& context, const Core::DevicePtr& controller) {
    using namespace KVTSCL_PRIVATE;
    const std::string status = controller->GetAttributeString("ATTR_NAME_CACHE_STATUS");
    const CLIPrinter& printer = context.printer;
    if (status == "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED")
        printer.PrintError(LookupText(STR_CLI_CACHE_RATIO_CACHING_DISABLED), std::string(), 1);
    else if (controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE",
                                         "ATTR_VALUE_ADAPTER_TYPE_DRAVEL") ||
             controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                         "ATTR_VALUE_CONTROLLER_MODE_HBA"))
        printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_APPLICABLE_FOR_CONTROLLER),
                           std::string(), 1);
    else if (status == "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED" ||
             status == "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED")
        printer.PrintError(LookupText("ATTR_NAME_CACHE_STATUS") + " " + LookupText(status),
                           std::string(), 1);
    else if (!controller->HasOperation(kCacheRatioAcceleratorOperation))
        printer.PrintOperationUnavailable(controller, kCacheRatioAcceleratorOperation);
    else
        printer.PrintError(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER),
                           std::string(), 1);
}

}  // namespace

namespace KVTSCL_PRIVATE {

unsigned BackedCacheWriteShare(const Core::DevicePtr& controller) {
    if (!controller) return 0;
    const double typed =
        LeadingNumber(controller->GetAttributeString("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT"));
    const double maximum = std::isnan(typed) ? 0.0 : std::clamp(typed, 0.0, 100.0);
    const auto whole = static_cast<unsigned>(std::floor(maximum));
    return whole - whole % 5;
}

void ModifyCacheRatio(ModifyRun& run) {
    StorageUTILS& context = run.context;
    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->AttributeEquals("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK")) {
        RefuseCacheRatio(context, controller);
        return;
    }
    if (controller->IsAttributeTrue("ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED") &&
        controller->HasAttribute("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT") &&
        !controller->AttributeEquals("ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                     "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED")) {
        std::string value = TakeParameter(context.parameters, "cacheratio", std::string());
        const unsigned write = BackedCacheWriteShare(controller);
        if (write < TypedWriteShare(value)) {
            const std::string read = std::to_string(100 - write);
            context.ConfirmUnlessForced(
                failed, run.forced,
                FormatString(STR_CLI_CACHE_RATIO_ADJUST_PROMPT, {read, std::to_string(write)}));
            if (failed) return;
            value = read + "/" + std::to_string(write);
        }
        context.parameters.PushBack(ParameterEntry("cacheratio", value));
    }
    context.ModifySingleAttribute("cacheratio", "ATTR_NAME_CACHE_RATIO_READ_PERCENT",
                                  kCacheRatioAcceleratorOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

}  // namespace KVTSCL_PRIVATE
