#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

constexpr std::uint32_t kHbaSupported = 0x02000000;       // dwYetMoreControllerFlags bit 25
constexpr std::uint32_t kDravelSupported = 0x00000020;    // dwExtraControllerFlags bit 5
constexpr std::uint32_t kMixedSupported = 0x00001000;     // dwExtraControllerFlags bit 12
constexpr std::uint8_t kBypassThresholdSupported = 0x08;  // page 1/1 bFlags bit 3
constexpr std::uint8_t kMixedModeEnabled = 0x04;          // bNVRAMFlags bit 2
constexpr std::uint8_t kHbaModeEnabled = 0x08;            // bNVRAMFlags bit 3
constexpr std::uint64_t kLastKnownMode = 2;               // bCurrentControllerMode: mixed
// The threshold a controller reports as 0 stands for 65.
constexpr std::uint32_t kDefaultBypassThreshold = 65;

const char* ControllerModeText(std::uint64_t mode) {
    switch (mode) {
        case 0:
            return ATTR_VALUE_CONTROLLER_MODE_QUORVEX;
        case 1:
            return ATTR_VALUE_CONTROLLER_MODE_HBA;
        case 2:
            return ATTR_VALUE_CONTROLLER_MODE_MIXED;
        default:
            return ATTR_VALUE_CONTROLLER_MODE_UNKNOWN;
    }
}

const char* PendingControllerModeText(std::uint8_t nvramFlags) {
    switch (nvramFlags & (kHbaModeEnabled | kMixedModeEnabled)) {
        case 0:
            return ATTR_VALUE_PENDING_CONTROLLER_MODE_QUORVEX;
        case kHbaModeEnabled:
            return ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA;
        default:
            return ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN;
    }
}

}  // namespace

void PublishControllerAndHbaMode(Schema::ArrayController& controller, const IdentifyData& identify,
                                 const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& yetMoreFlags = CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">();
    const auto& powerUpNvramFlags = CatalogueField<"IDENTIFY_CONTROLLER", "bPowerUpNVRAMFlags">();
    const auto& currentMode = CatalogueField<"IDENTIFY_CONTROLLER", "bCurrentControllerMode">();
    const auto& nvramFlagsField = CatalogueField<"CONTROLLER_PARAMETERS", "bNVRAMFlags">();
    const auto& bypassLimit =
        CatalogueField<"CONTROLLER_PARAMETERS", "dwBigBlockCacheLineBypassLimit">();
    const auto& cacheFlags = CatalogueField<"SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", "bFlags">();

    const bool hba = (yetMoreFlags.Number(identify) & kHbaSupported) != 0;
    const std::uint32_t extraFlags = ExtraControllerFlags(identify);
    const bool dravel = (extraFlags & kDravelSupported) != 0;
    const bool mixed =
        (extraFlags & kMixedSupported) != 0 || FirstInternalPortSupportsMixedMode(controller);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MODE_SUPPORTED), hba);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(DRAVEL_MODE_SUPPORTED), dravel);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MIXED_MODE_SUPPORTED), mixed);

    if (mixed) {
        controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE,
                                          ATTR_VALUE_CONTROLLER_MODE_MIXED);
    } else if (ReportsCurrentControllerMode(identify)) {
        const std::uint64_t mode = currentMode.Number(identify);
        controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, ControllerModeText(mode));
        // The read stops at an unknown mode; nothing more is asked of the controller.
        if (mode > kLastKnownMode) return;
    }
    if (!hba && !dravel && !mixed) return;

    SenseControllerCommand<SenseControllerParametersTrait> command;
    Core::OperationReturn own;
    if (!ExecuteAndReport(command, &controller, own)) return;
    const ControllerParametersData& parameters = command.GetBuffer();

    const FeaturePageView cachePage(featurePages, 0x01, 0x01);
    const bool thresholdSupported = featurePagesSupported && cachePage.HasData(0) &&
                                    (cachePage.Number(cacheFlags) & kBypassThresholdSupported) != 0;
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED),
                   thresholdSupported);
    if (controller.IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED)) {
        auto threshold = static_cast<std::uint32_t>(bypassLimit.Number(parameters));
        if (threshold == 0) threshold = kDefaultBypassThreshold;
        controller.SetAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE,
                                Core::AttributeValue(threshold));
    }
    if (mixed) return;

    const auto nvramFlags = static_cast<std::uint8_t>(nvramFlagsField.Number(parameters));
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MODE_CHANGED),
                   powerUpNvramFlags.Number(identify) != nvramFlags);
    if (dravel) {
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MODE_ENABLED),
                       (nvramFlags & kHbaModeEnabled) != 0);
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MIXED_MODE_ENABLED),
                       (nvramFlags & kMixedModeEnabled) != 0);
        controller.SetAttributeFromString(ATTR_NAME_PENDING_CONTROLLER_MODE,
                                          PendingControllerModeText(nvramFlags));
    } else {
        PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HBA_MODE_ENABLED),
                       (nvramFlags & (kHbaModeEnabled | kMixedModeEnabled)) != 0);
    }
}

}  // namespace Operations
