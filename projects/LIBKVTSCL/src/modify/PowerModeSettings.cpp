// modify powermode=minpower|balanced|maxperformance|default|? and survivalmode=enable|disable|
// default|? on a controller: its power policy and survival mode, both through the controller's
// OPERATION_WRITE_SET_POWER_MODE on the single-attribute path.
//
// A power mode other than the one configured may need a reboot or a cold boot to take full
// effect, so it asks first unless forced (balanced has a question of its own). The question
// comes before the path's checks: a wrong target or a left-over word is reported after a yes.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModeSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kPowerModeOperation[] = "OPERATION_WRITE_SET_POWER_MODE";

// The word names the power mode the controller is configured for.
bool IsConfiguredPowerMode(const Common::shared_ptr<Core::Device>& controller,
                           const std::string& word) {
    const std::string configured =
        controller ? controller->GetAttributeString("ATTR_NAME_POWER_MODE_CONFIGURED")
                   : std::string();
    return (word == "balanced" && configured == "ATTR_VALUE_POWER_MODE_LOW_AUTOMATED") ||
           (word == "minpower" && configured == "ATTR_VALUE_POWER_MODE_LOW") ||
           (word == "maxperformance" && configured == "ATTR_VALUE_POWER_MODE_PERFORMANT");
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyPowerMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string value =
        context.parameters.Empty() ? std::string() : context.parameters.begin()->second;
    const Common::shared_ptr<Core::Device> first =
        context.targets.Empty() ? Common::shared_ptr<Core::Device>() : context.targets[0].first;
    if (value != "?" && !IsConfiguredPowerMode(first, value)) {
        bool declined = false;
        context.ConfirmUnlessForced(
            declined, run.forced,
            LookupText(value == "balanced" ? STR_CLI_POWER_MODE_BALANCED_QUESTION
                                           : STR_CLI_POWER_MODE_QUESTION));
        if (declined) return;
    }
    context.ModifySingleAttribute("powermode", "ATTR_NAME_POWER_MODE", kPowerModeOperation,
                                  ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

void ModifySurvivalMode(ModifyRun& run) {
    run.context.ModifySingleAttribute("survivalmode", "ATTR_NAME_SURVIVAL_MODE_ENABLED",
                                      kPowerModeOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                      STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

}  // namespace KVTSCL_PRIVATE
