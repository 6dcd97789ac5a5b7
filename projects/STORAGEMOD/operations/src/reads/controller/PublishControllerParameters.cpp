#include <iterator>

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/operations/src/reads/controller/DriveWriteCachePolicy.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"

namespace Operations {

namespace {

constexpr auto kParamsConfigurationFlags =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bControllerConfigurationFlags">;
constexpr auto kQueueDepth = &CatalogueField<"CONTROLLER_PARAMETERS", "wQueueDepth">;
constexpr auto kElevatorState = &CatalogueField<"CONTROLLER_PARAMETERS", "bElevatorState">;
constexpr auto kRebuildPriority = &CatalogueField<"CONTROLLER_PARAMETERS", "bRebuildPriority">;
constexpr auto kExpandPriority = &CatalogueField<"CONTROLLER_PARAMETERS", "bExpandPriority">;
constexpr auto kPostPromptTimeout = &CatalogueField<"CONTROLLER_PARAMETERS", "bPOSTPromptTimeout">;
constexpr auto kDriveConfigurationFlags =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bDriveConfigurationFlags">;
constexpr auto kPrimaryBootLun = &CatalogueField<"CONTROLLER_PARAMETERS", "sPrimaryBootLUN">;
constexpr auto kSecondaryBootLun = &CatalogueField<"CONTROLLER_PARAMETERS", "sSecondaryBootLUN">;
constexpr auto kTotalLength = &CatalogueField<"CONTROLLER_PARAMETERS", "dwTotalStructureLength">;
constexpr auto kMoreConfigFlags = &CatalogueField<"CONTROLLER_PARAMETERS", "dwMoreConfigFlags">;
constexpr auto kMoreNvramFlags = &CatalogueField<"CONTROLLER_PARAMETERS", "dwMoreNVRAMFlags">;
constexpr auto kElevatorLatency =
    &CatalogueField<"CONTROLLER_PARAMETERS", "wElevatorLatencySetting">;
constexpr auto kDcacheErrorHandling =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bDcacheErrorHandling">;
constexpr auto kIcacheErrorHandling =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bIcacheErrorHandling">;
constexpr auto kConnectorModeFlags =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bConnectorModeFlags">;
constexpr auto kSanitizePolicy = &CatalogueField<"CONTROLLER_PARAMETERS", "bSanitizePolicy">;
constexpr auto kDriveWriteCachePolicy =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bDriveWriteCachePolicy">;
constexpr auto kExpanderSpinup =
    &CatalogueField<"CONTROLLER_PARAMETERS", "wExpanderSpinupMinDuration">;
constexpr auto kScanTimeout = &CatalogueField<"CONTROLLER_PARAMETERS", "wScanDevicesTimeOutPeriod">;
constexpr auto kRelaxedOrderingCurrent =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bPCIeRelaxedOrderingCurrent">;
constexpr auto kRelaxedOrderingPending =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bPCIeRelaxedOrderingPending">;
constexpr auto kMaxPayloadSize = &CatalogueField<"CONTROLLER_PARAMETERS", "bPCIeMaxPayloadSize">;
constexpr auto kMaxReadRequestSize =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bPCIeMaxReadRequestSize">;
constexpr auto kMrrsOverride = &CatalogueField<"CONTROLLER_PARAMETERS", "bPCIeMRRSOverride">;
constexpr auto kPrebootHealthReporting =
    &CatalogueField<"CONTROLLER_PARAMETERS", "bPrebootHealthReporting">;
constexpr auto kParamsYetMoreFlags =
    &CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">;
constexpr auto kRebootReasons = &CatalogueField<"IDENTIFY_CONTROLLER", "dwRebootReasons">;
constexpr auto kConnectionMode =
    &CatalogueField<"ADDITIONAL_PHYSICAL_PORT_INFO", "bConnectionMode">;
constexpr auto kRaidFlags = &CatalogueField<"SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", "bFlags">;
constexpr auto kSpareFlags =
    &CatalogueField<"SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", "bFlagsForSpares">;

// bConnectionMode of a port; kNoMode: the port reports none.
constexpr std::uint64_t kNoMode = 0xFF;
constexpr std::uint64_t kCountedModes = 3;  // RAID, HBA, mixed
// dwYetMoreControllerFlags bit 14: no single drive write cache setting.
constexpr std::uint64_t kNoLegacyDriveWriteCache = 0x4000;
// dwRebootReasons bit 7: the MRRS override size has changed (and is valid).
constexpr std::uint64_t kMrrsOverrideChangedBit = 0x80;
// dwMoreConfigFlags lies beyond this many bytes.
constexpr std::uint64_t kMoreConfigFlagsEnd = 196;

constexpr const char* kSanitizeLocks[] = {"NONE", "FREEZE", "ANTIFREEZE", "NONE"};
constexpr const char* kLatencySettings[] = {
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT",
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250",
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_100",
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50",
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_30",
    "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_10",
};
struct QueueDepth {
    std::uint64_t depth;
    const char* value;
};
constexpr QueueDepth kQueueDepths[] = {
    {2, "ATTR_VALUE_QUEUE_DEPTH_2"},   {4, "ATTR_VALUE_QUEUE_DEPTH_4"},
    {8, "ATTR_VALUE_QUEUE_DEPTH_8"},   {16, "ATTR_VALUE_QUEUE_DEPTH_16"},
    {32, "ATTR_VALUE_QUEUE_DEPTH_32"}, {0xFFFF, ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC},
};

// The policy rows by drive type (NVMe last) and configuration.
struct PolicyRows {
    const char* configured;
    const char* unconfigured;
    const char* hba;
};
constexpr PolicyRows kPolicyRows[] = {
    {ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED, ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_SAS_HDD_HBA},
    {ATTR_NAME_DWC_POLICY_SAS_SSD_CONFIGURED, ATTR_NAME_DWC_POLICY_SAS_SSD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_SAS_SSD_HBA},
    {ATTR_NAME_DWC_POLICY_SATA_HDD_CONFIGURED, ATTR_NAME_DWC_POLICY_SATA_HDD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_SATA_HDD_HBA},
    {ATTR_NAME_DWC_POLICY_SATA_SSD_CONFIGURED, ATTR_NAME_DWC_POLICY_SATA_SSD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_SATA_SSD_HBA},
    {ATTR_NAME_DWC_POLICY_NVME_HDD_CONFIGURED, ATTR_NAME_DWC_POLICY_NVME_HDD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_NVME_HDD_HBA},
    {ATTR_NAME_DWC_POLICY_NVME_SSD_CONFIGURED, ATTR_NAME_DWC_POLICY_NVME_SSD_UNCONFIGURED,
     ATTR_NAME_DWC_POLICY_NVME_SSD_HBA},
};
constexpr std::size_t kDriveTypesWithoutNvme = 4;

// What one read hands every step.
struct Inputs {
    Schema::ArrayController& controller;
    const IdentifyData& identify;
    const ControllerParametersData& parameters;
    std::uint16_t logicalDrives;

    std::uint64_t Parameter(const FieldPlace& field) const { return field.Number(parameters); }
    bool IsTrue(const char* name) const { return controller.IsAttributeTrue(name); }
    bool EqualsTrue(const char* name) const { return Rows::EqualsTrue(controller, name); }
    void Set(const char* name, const Core::AttributeValue& value) const {
        Rows::SetUnlessEmpty(controller, name, value);
    }
    void SetYesNo(const char* name, bool flag) const {
        Rows::SetUnlessEmpty(controller, name, Rows::YesNo(name, flag));
    }
    void SetEnabled(const char* name, bool enabled) const {
        Rows::SetUnlessEmpty(controller, name, Rows::Enabled(name, enabled));
    }
};

std::uint8_t Byte(std::uint64_t value) {
    return static_cast<std::uint8_t>(value);
}

// Every port's mode, internal ports first; the survey stops at the first port that breaks the
// match (counted all the same).
void SurveyPorts(const Inputs& in, const SubsystemData& subsystem) {
    bool match = true;
    std::uint64_t first = kNoMode;
    std::uint64_t counted[kCountedModes] = {};
    const Rows::PortEntries ports(subsystem);
    for (std::uint64_t i = 0; i < ports.Count() && match; ++i) {
        const std::uint64_t mode = ports.Number(i, kConnectionMode());
        if (first == kNoMode)
            first = mode;
        else if (mode != kNoMode && mode != first)
            match = false;
        if (mode < kCountedModes) ++counted[mode];
    }
    in.SetYesNo(ATTR_NAME_ALL_PORTS_MATCH, match);
    const auto [raid, hba, mixed] = counted;
    const char* mode = ATTR_VALUE_CONTROLLER_MODE_MIXED;
    if (raid > 0 && hba == 0 && mixed == 0)
        mode = ATTR_VALUE_CONTROLLER_MODE_QUORVEX;
    else if (raid == 0 && hba > 0 && mixed == 0)
        mode = ATTR_VALUE_CONTROLLER_MODE_HBA;
    in.Set(ATTR_NAME_CONTROLLER_MODE, mode);
}

std::string BootVolume(const Inputs& in, const FieldPlace& field) {
    const std::string lun = field.AllBytes(in.parameters);
    return FormatHexBytes(reinterpret_cast<const std::uint8_t*>(lun.data()), lun.size(), "");
}

void PublishSettings(const Inputs& in) {
    const std::uint64_t nvram = in.Parameter(kMoreNvramFlags());
    if (in.IsTrue(ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED))
        in.Set(ATTR_NAME_PERSISTENT_LOGGING_POLICY,
               (nvram & 0x10000) ? ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED
                                 : ATTR_VALUE_PERSISTENT_LOGGING_POLICY_LEAST_RECENT_CONSUMED);
    if (in.IsTrue(ATTR_NAME_SPINDOWN_SPARES_SUPPORTED))
        in.SetEnabled(ATTR_NAME_SPINDOWN_SPARES_POLICY, nvram & 0x400000);
    if (in.IsTrue(ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED))
        in.SetYesNo(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS,
                    in.Parameter(kPrebootHealthReporting()) == 0);
    in.Set(ATTR_NAME_POST_PROMPT_TIMEOUT,
           Common::UInt64ToString(in.Parameter(kPostPromptTimeout())));
    if (in.EqualsTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED)) {
        in.Set(ATTR_NAME_BOOT_VOLUME_PRIMARY, BootVolume(in, kPrimaryBootLun()));
        in.Set(ATTR_NAME_BOOT_VOLUME_SECONDARY, BootVolume(in, kSecondaryBootLun()));
    }
}

void PublishConnectorSettings(const Inputs& in) {
    if (in.IsTrue(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED)) {
        const std::uint64_t state = in.Parameter(kConnectorModeFlags()) & 0x3;
        in.SetYesNo(ATTR_NAME_PORT_MODE_CHANGED_WITHOUT_USER_INPUT, state == 1);
        in.SetYesNo(ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED, state == 2);
    }
    if (in.IsTrue(ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED)) {
        in.Set(ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS,
               static_cast<std::uint16_t>(in.Parameter(kExpanderSpinup())));
        in.Set(ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS,
               static_cast<std::uint16_t>(in.Parameter(kScanTimeout())));
    }
    if (in.IsTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED)) {
        const std::uint64_t policy = in.Parameter(kSanitizePolicy());
        const std::uint64_t current = policy & 0x3;
        const std::uint64_t pending = (policy >> 4) & 0x3;
        in.Set(ATTR_NAME_SANITIZE_LOCK,
               std::string("ATTR_VALUE_SANITIZE_LOCK_") + kSanitizeLocks[current]);
        in.Set(ATTR_NAME_PENDING_SANITIZE_LOCK,
               std::string("ATTR_VALUE_PENDING_SANITIZE_LOCK_") + kSanitizeLocks[pending]);
        in.SetYesNo(ATTR_NAME_SANITIZE_LOCK_CHANGED, current != pending);
    }
}

void PublishDriveWriteCache(const Inputs& in) {
    if (!in.IsTrue(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT)) {
        if (kParamsYetMoreFlags().Number(in.identify) & kNoLegacyDriveWriteCache) return;
        const bool enabled =
            in.logicalDrives != 0 && (in.Parameter(kDriveConfigurationFlags()) & 0x01);
        in.SetEnabled(ATTR_NAME_DRIVE_WRITE_CACHE, enabled);
        return;
    }
    const bool mixedSupported = in.IsTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    const bool raid = in.IsTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID);
    const bool mixed = mixedSupported && in.IsTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED);
    const bool hba = mixedSupported && in.IsTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA);
    const bool nvme = in.IsTrue(ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED, raid || mixed);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_UNCONFIGURED, mixed);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_HBA, hba);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_SAS, true);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_SATA, true);
    in.SetYesNo(ATTR_NAME_DWC_POLICY_SUPPORTS_NVME, nvme);

    std::uint8_t policies[6] = {};
    const std::string bytes = kDriveWriteCachePolicy().AllBytes(in.parameters);
    for (std::size_t i = 0; i < bytes.size() && i < std::size(policies); ++i)
        policies[i] = static_cast<std::uint8_t>(bytes[i]);
    const std::size_t types = nvme ? std::size(kPolicyRows) : kDriveTypesWithoutNvme;
    const auto publish = [&](const char* name) { in.Set(name, DwcPolicyValue(name, policies)); };
    for (std::size_t type = 0; type < types; ++type) {
        if (raid || mixed) {
            publish(kPolicyRows[type].configured);
            if (mixed) publish(kPolicyRows[type].unconfigured);
        }
        if (hba) publish(kPolicyRows[type].hba);
    }
}

std::string QueueDepthText(const Inputs& in) {
    if (in.logicalDrives == 0) return ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC;
    const std::uint64_t depth = in.Parameter(kQueueDepth());
    for (const QueueDepth& row : kQueueDepths)
        if (row.depth == depth) return row.value;
    return std::string();  // an unknown depth publishes nothing
}

// RAID1 write buffering and predictive spare rebuild: from page 2 sub-page 1 with feature pages,
// else from dwEvenMoreControllerFlags.
struct RaidSupport {
    bool raid1WriteBuffering = false;
    bool predictiveSpareRebuild = false;
};
RaidSupport ReadRaidSupport(const IdentifyData& identify, const FeaturePageData& featurePages,
                            bool featurePagesSupported) {
    RaidSupport support;
    if (featurePagesSupported) {
        const FeaturePageView raid(featurePages, 0x02, 0x01);
        support.raid1WriteBuffering = raid.HasData(0) && (raid.Number(kRaidFlags()) & 0x08);
        const std::uint64_t sparesAt = kSpareFlags().offset - kRaidFlags().offset;
        support.predictiveSpareRebuild =
            raid.HasData(sparesAt) && (raid.Number(kSpareFlags()) & 0x04);
    } else {
        const std::uint32_t flags = EvenMoreControllerFlags(identify);
        support.raid1WriteBuffering = flags & 0x20;
        support.predictiveSpareRebuild = flags & 0x8000;
    }
    return support;
}

void PublishRaidSettings(const Inputs& in, const RaidSupport& support) {
    Schema::ArrayController& controller = in.controller;
    const bool transformation = controller.GetTransformationCacheSize() != 0 ||
                                controller.IsPowerlessTransformationSupported();
    const std::uint64_t flags = in.Parameter(kParamsConfigurationFlags());
    const std::uint64_t driveFlags = in.Parameter(kDriveConfigurationFlags());
    const std::uint64_t nvram = in.Parameter(kMoreNvramFlags());
    const bool vod = in.EqualsTrue(ATTR_NAME_VOD_SUPPORTED);
    const bool drives = in.logicalDrives > 0;

    if (transformation) {
        const std::uint8_t priority = Byte(in.Parameter(kExpandPriority()));
        in.Set(ATTR_NAME_EXPAND_PRIORITY, ExpandPriorityText(in.logicalDrives, &priority));
    }
    const std::uint8_t rebuild = Byte(in.Parameter(kRebuildPriority()));
    in.Set(ATTR_NAME_REBUILD_PRIORITY,
           RebuildPriorityText(in.EqualsTrue(ATTR_NAME_RAPID_REBUILD_SUPPORTED), in.logicalDrives,
                               &rebuild));
    in.SetEnabled(ATTR_NAME_ELEVATOR_SORT, !drives || in.Parameter(kElevatorState()) == 0);
    if (vod) {
        in.Set(ATTR_NAME_QUEUE_DEPTH, QueueDepthText(in));
        if (in.IsTrue(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED))
            in.SetEnabled(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION, drives && (flags & 0x08));
        if (in.IsTrue(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED))
            in.SetEnabled(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, drives && (flags & 0x04));
    }
    if (in.EqualsTrue(ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL))
        in.SetYesNo(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION, flags & 0x10);
    // The bit says coalescing is off.
    in.SetYesNo(ATTR_NAME_FIRMWARE_REQUEST_COALESCING, (flags & 0x80) == 0);
    Rows::SetYesNo(controller, ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING,
                   support.raid1WriteBuffering);
    Rows::SetYesNo(controller, ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING,
                   EvenMoreControllerFlags(in.identify) & 0x40);
    if (support.raid1WriteBuffering) in.SetYesNo(ATTR_NAME_RAID1_WRITE_BUFFERING, flags & 0x40);
    Rows::SetYesNo(controller, ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED,
                   support.predictiveSpareRebuild);
    in.SetEnabled(ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS, driveFlags & 0x40);
    if (support.predictiveSpareRebuild)
        controller.SetAttributeFromString(
            ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
            Rows::Enabled(ATTR_NAME_PREDICTIVE_SPARE_REBUILD, driveFlags & 0x80));
    if (in.EqualsTrue(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED))
        in.SetYesNo(ATTR_NAME_RIGHT_PHYS_ENABLED, nvram & 0x20);
    // The bit says not to look.
    if (in.IsTrue(ATTR_NAME_LOOK_FOR_SPARES_DURING_LOAD_SWITCH_SUPPORTED))
        in.SetYesNo(ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT, (nvram & 0x200) == 0);
    if (in.IsTrue(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED))
        in.SetYesNo(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT, nvram & 0x4000);
    if (in.EqualsTrue(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED)) {
        const std::uint64_t latency = in.Parameter(kElevatorLatency());
        in.Set(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING,
               kLatencySettings[latency < std::size(kLatencySettings) ? latency : 0]);
    }
    if (in.IsTrue(ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED))
        in.Set(ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, Byte(in.Parameter(kDcacheErrorHandling())));
    if (in.IsTrue(ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED))
        in.Set(ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE, Byte(in.Parameter(kIcacheErrorHandling())));
    if (transformation) {
        const bool manual = in.Parameter(kTotalLength()) > kMoreConfigFlagsEnd &&
                            (in.Parameter(kMoreConfigFlags()) & 0x04);
        in.Set(ATTR_NAME_CURRENT_REBUILD_MODE, manual ? ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL
                                                      : ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC);
    }
}

void PublishPciExpressSettings(const Inputs& in) {
    Schema::ArrayController& controller = in.controller;
    if (in.IsTrue(ATTR_NAME_PCIE_RELAXED_ORDERING_SUPPORTED)) {
        for (const auto& [name, field] :
             {std::pair{ATTR_NAME_PCIE_RELAXED_ORDERING_CURRENT, &kRelaxedOrderingCurrent()},
              std::pair{ATTR_NAME_PCIE_RELAXED_ORDERING_PENDING, &kRelaxedOrderingPending()}})
            controller.SetAttributeFromString(name, Rows::Enabled(name, in.Parameter(*field) != 0));
    }
    controller.RemoveAttribute(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE);
    if (!in.IsTrue(ATTR_NAME_MPS_MRRS_SUPPORTED)) return;
    const std::uint8_t override = Byte(in.Parameter(kMrrsOverride()));
    in.Set(ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE, Byte(in.Parameter(kMaxPayloadSize())));
    in.Set(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, Byte(in.Parameter(kMaxReadRequestSize())));
    in.Set(ATTR_NAME_PCIE_MRRS_OVERRIDE, override);
    if (kRebootReasons().Number(in.identify) & kMrrsOverrideChangedBit)
        in.Set(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE, override);
}

}  // namespace

void PublishControllerParameters(Schema::ArrayController& controller, const IdentifyData& identify,
                                 const ControllerParametersData& parameters,
                                 const SubsystemData& subsystem,
                                 const FeaturePageData& featurePages, bool featurePagesSupported) {
    const Inputs in{controller, identify, parameters, ConfiguredLogicalDriveCount(identify)};
    if (controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) SurveyPorts(in, subsystem);
    PublishSettings(in);
    // Only the RAID settings publish these again.
    controller.RemoveAttribute(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION);
    controller.RemoveAttribute(ATTR_NAME_RAID1_WRITE_BUFFERING);
    controller.RemoveAttribute(ATTR_NAME_FIRMWARE_REQUEST_COALESCING);
    PublishConnectorSettings(in);
    PublishDriveWriteCache(in);
    if (controller.IsRaidModeActive())
        PublishRaidSettings(in, ReadRaidSupport(identify, featurePages, featurePagesSupported));
    PublishPciExpressSettings(in);
}

}  // namespace Operations
