/*
 * Publishes which power modes a controller supports, its current, configured and default modes,
 * its power draw, warnings and survival mode. ReadPowerFlags first reduces the feature page or the
 * identify byte to one PowerFlags value, which the later steps share. If some mode is supported,
 * PublishPowerState queries the controller with further commands and may switch the survival flag
 * on. The survival attributes are therefore written last.
 */
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"

namespace Operations {

namespace {

// Power-mode support bits (page 9/1 bPowerModeSupportBitmap, identify byte 128).
constexpr std::uint8_t kPerformant = 0x01;
constexpr std::uint8_t kLow = 0x02;
constexpr std::uint8_t kLowAutomated = 0x04;
// Page 9/1 bSurvivalModeFlag.
constexpr std::uint8_t kSurvivalSupported = 0x01;
constexpr std::uint8_t kSurvivalConfigurable = 0x02;
constexpr std::uint8_t kSurvivalEnabled = 0x04;
// Page 9/1 bPowerModeSubCommandSupportBitmap: the default mode can be asked for.
constexpr std::uint8_t kDefaultQuery = 0x08;
// GET_POWER_MODE dwSurvivalModeThresholds: survival mode is on.
constexpr std::uint32_t kSurvivalThresholdEnabled = 0x02;
// pbFeaturesSupported byte 10 (identify offset 128) holds the power-mode bits.
constexpr std::uint64_t kPowerModeFeatureByte = 10;

// dwWarningMap bits.
constexpr std::uint32_t kRebootRequired = 0x01;
// The reboot, cold and two purpose bits are combined into one text by RebootWarningText; the
// temperature, changed-mode, changed-drive and low-mode bits each become a boolean of their own.
constexpr std::uint32_t kTemperature = 0x02;
constexpr std::uint32_t kChangedMode = 0x04;
constexpr std::uint32_t kChangedDrive = 0x08;
constexpr std::uint32_t kForPowerSavings = 0x10;
constexpr std::uint32_t kForPerformance = 0x20;
constexpr std::uint32_t kColdReboot = 0x40;
constexpr std::uint32_t kChangedToLowMode = 0x80;

// Everything starts as false, so whatever a short page or the identify byte does not tell counts
// as not supported.
struct PowerFlags {
    bool performant = false;
    bool low = false;
    bool lowAutomated = false;
    bool survivalSupported = false;
    bool survivalConfigurable = false;
    bool survivalEnabled = false;
    bool defaultQuery = false;
};

// Takes page 9/1 if the controller has feature pages, otherwise a single identify byte. Each page
// field has its own length check, so a shorter page still yields its leading fields.
PowerFlags ReadPowerFlags(const IdentifyData& identify, const FeaturePageData& featurePages,
                          bool featurePagesSupported) {
    const auto& modeBitmap = CatalogueField<"SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
                                            "bPowerModeSupportBitmap">();
    const auto& survival =
        CatalogueField<"SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1", "bSurvivalModeFlag">();
    const auto& subCommands = CatalogueField<"SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
                                             "bPowerModeSubCommandSupportBitmap">();
    const auto& features = CatalogueField<"IDENTIFY_CONTROLLER", "pbFeaturesSupported">();
    PowerFlags flags;
    std::uint64_t modes = 0;
    if (featurePagesSupported) {
        const FeaturePageView page(featurePages, 0x09, 0x01);
        if (page.HasData(0)) modes = page.Number(modeBitmap);
        if (page.HasData(1)) {
            const std::uint64_t survivalFlags = page.Number(survival);
            flags.survivalSupported = (survivalFlags & kSurvivalSupported) != 0;
            flags.survivalEnabled = (survivalFlags & kSurvivalEnabled) != 0;
            // Survival mode counts as configurable only while the page does not report it enabled:
            // flags 0x03 give supported and configurable, 0x07 give supported and enabled but not
            // configurable.
            flags.survivalConfigurable = (survivalFlags & kSurvivalConfigurable) != 0 &&
                                         (survivalFlags & kSurvivalEnabled) == 0;
        }
        if (page.HasData(2)) flags.defaultQuery = (page.Number(subCommands) & kDefaultQuery) != 0;
    } else {
        modes = FieldByte(features, identify, kPowerModeFeatureByte);
        // The identify byte has no survival bits of its own, so a nonzero byte stands for both
        // supported and enabled. Configurable and defaultQuery stay false on this path.
        flags.survivalSupported = modes != 0;
        flags.survivalEnabled = modes != 0;
    }
    flags.performant = (modes & kPerformant) != 0;
    flags.low = (modes & kLow) != 0;
    flags.lowAutomated = (modes & kLowAutomated) != 0;
    return flags;
}

// Picks one text from the warning bits. Either reboot bit is enough, so the cold bit works without
// bit 0. For example, 0x51 gives cold required for power savings, while 0x10 alone gives not
// required because it names a purpose but no reboot.
const char* RebootWarningText(std::uint32_t warnings) {
    const bool cold = (warnings & kColdReboot) != 0;
    if ((warnings & (kRebootRequired | kColdReboot)) == 0)
        return ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED;
    // Power savings is tested before performance and wins if both bits are set.
    if (warnings & kForPowerSavings)
        return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS
                    : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS;
    if (warnings & kForPerformance)
        return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE
                    : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE;
    return cold ? ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON
                : ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON;
}

// Sets the attribute to the mode's text unless the code has none.
void PublishPowerMode(Schema::ArrayController& controller, const char* name, std::uint64_t code) {
    // A code without a text leaves the attribute as it was.
    const std::string text = PowerModeText(static_cast<std::uint32_t>(code));
    if (!text.empty()) controller.SetAttributeFromString(name, text);
}

// The default mode: asked for when the controller can say, else performant. A failed or unknown
// answer falls back on the first supported of low automated, performant and low.
void PublishDefaultPowerMode(Schema::ArrayController& controller, const PowerFlags& flags) {
    const auto& defaultMode = CatalogueField<"GET_DEFAULT_POWER_MODE", "bDefaultPowerMode">();
    // This includes each controller read through identify, as that path leaves defaultQuery false.
    // No command is sent then.
    if (!flags.defaultQuery) {
        controller.SetAttributeFromString(ATTR_NAME_POWER_MODE_DEFAULT,
                                          ATTR_VALUE_POWER_MODE_PERFORMANT);
        return;
    }
    GetDefaultPowerMode command;
    Core::OperationReturn own;
    if (ExecuteAndReport(command, &controller, own)) {
        const std::string text =
            PowerModeText(static_cast<std::uint32_t>(defaultMode.Number(command.GetBuffer())));
        // An empty text means a code that PowerModeText does not know, such as 3; it takes the
        // same fallback as a failed command.
        if (!text.empty()) {
            controller.SetAttributeFromString(ATTR_NAME_POWER_MODE_DEFAULT, text);
            return;
        }
    }
    // With low automated and performant both supported, low automated is chosen. The null case
    // does not arise through PublishPowerModes, which gets here only when one of the three modes
    // is supported.
    const char* fallback = flags.lowAutomated ? ATTR_VALUE_POWER_MODE_LOW_AUTOMATED
                           : flags.performant ? ATTR_VALUE_POWER_MODE_PERFORMANT
                           : flags.low        ? ATTR_VALUE_POWER_MODE_LOW
                                              : nullptr;
    if (fallback) controller.SetAttributeFromString(ATTR_NAME_POWER_MODE_DEFAULT, fallback);
}

// Board power, the configured, operational and default modes and the warnings; survival mode may
// turn out to be on.
void PublishPowerState(Schema::ArrayController& controller, PowerFlags& flags,
                       bool featurePagesSupported) {
    const auto& boardPower = CatalogueField<"TOTAL_BOARD_POWER", "dwTotalBoardPower">();
    const auto& operational = CatalogueField<"GET_POWER_MODE", "dwPowerModeOperational">();
    const auto& configured = CatalogueField<"GET_POWER_MODE", "dwPowerModeConfigured">();
    const auto& warningMap = CatalogueField<"GET_POWER_MODE", "dwWarningMap">();
    const auto& thresholds = CatalogueField<"GET_POWER_MODE", "dwSurvivalModeThresholds">();

    // Each command reports into a result of its own: one failing does not stop the next.
    GetTotalBoardPower powerCommand;
    Core::OperationReturn powerResult;
    if (ExecuteAndReport(powerCommand, &controller, powerResult)) {
        auto milliwatts = static_cast<std::uint32_t>(boardPower.Number(powerCommand.GetBuffer()));
        // Without this the marker would be published as a reading of 4294967295.
        if (milliwatts == 0xFFFFFFFF) milliwatts = 0;  // not measured
        controller.SetAttribute(ATTR_NAME_POWER_CONSUMPTION, Core::AttributeValue(milliwatts));
    }

    GetPowerMode modeCommand;
    Core::OperationReturn modeResult;
    // On failure the modes, the default and the warnings stay as an earlier pass left them, and
    // the survival flag keeps the value ReadPowerFlags gave it. The power draw above is already
    // published.
    if (!ExecuteAndReport(modeCommand, &controller, modeResult)) return;
    const auto& reply = modeCommand.GetBuffer();
    PublishPowerMode(controller, ATTR_NAME_POWER_MODE_CONFIGURED, configured.Number(reply));
    PublishPowerMode(controller, ATTR_NAME_POWER_MODE_OPERATIONAL, operational.Number(reply));
    // The threshold bit can only turn the flag on; when it is clear, an enabled state read from
    // the page stands. The change reaches PublishPowerModes through the reference parameter.
    if (flags.survivalSupported && featurePagesSupported &&
        (thresholds.Number(reply) & kSurvivalThresholdEnabled) != 0)
        flags.survivalEnabled = true;
    PublishDefaultPowerMode(controller, flags);

    const auto warnings = static_cast<std::uint32_t>(warningMap.Number(reply));
    PublishBits(controller, warnings,
                {{KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_WARNING_TEMPERATURE), kTemperature},
                 {KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_WARNING_CHANGED_MODE), kChangedMode},
                 {KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_WARNING_CHANGED_DRIVE), kChangedDrive}});
    // PublishPowerAndRebootStatus reads this text to refine its reboot reasons, so it is written
    // even when no reboot is required; otherwise an old warning would remain in force.
    controller.SetAttributeFromString(ATTR_NAME_POWER_MODE_WARNING_REBOOT,
                                      RebootWarningText(warnings));
    PublishBits(controller, warnings,
                {{KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_WARNING_CHANGED_LOW_MODE), kChangedToLowMode}});
}

}  // namespace

// These codes are not the support bits above, although both use 1, 2 and 4: code 1 is low while
// support bit 0x01 is performant, and code 4 is performant while bit 0x04 is low automated. An
// unknown code gives an empty string, which the callers here take as nothing to publish.
std::string PowerModeText(std::uint32_t code) {
    switch (code) {
        case 0:
            return ATTR_VALUE_POWER_MODE_INVALID;
        case 1:
            return ATTR_VALUE_POWER_MODE_LOW;
        case 2:
            return ATTR_VALUE_POWER_MODE_LOW_AUTOMATED;
        case 4:
            return ATTR_VALUE_POWER_MODE_PERFORMANT;
        default:
            return std::string();
    }
}

void PublishPowerModes(Schema::ArrayController& controller, const IdentifyData& identify,
                       const FeaturePageData& featurePages, bool featurePagesSupported) {
    // Not const, because PublishPowerState may set survivalEnabled before it is published below.
    PowerFlags flags = ReadPowerFlags(identify, featurePages, featurePagesSupported);
    // This gates the mode attributes but not the survival ones. An identify byte of 0x08, for
    // instance, has no mode bit, yet still publishes survival mode as supported and enabled.
    const bool supported = flags.performant || flags.low || flags.lowAutomated;
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_SUPPORTED), supported);
    if (supported) {
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_PERFORMANT_SUPPORTED),
                       flags.performant);
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_LOW_SUPPORTED), flags.low);
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(POWER_MODE_LOW_AUTOMATED_SUPPORTED),
                       flags.lowAutomated);
        PublishPowerState(controller, flags, featurePagesSupported);
    }
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(SURVIVAL_MODE_SUPPORTED),
                   flags.survivalSupported);
    // Without support the two attributes below are not written at all, rather than written as
    // false.
    if (!flags.survivalSupported) return;
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(SURVIVAL_MODE_CONFIGURABLE),
                   flags.survivalConfigurable);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(SURVIVAL_MODE_ENABLED), flags.survivalEnabled);
}

}  // namespace Operations
