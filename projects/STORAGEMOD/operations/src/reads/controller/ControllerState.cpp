#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

constexpr char kCacheStatus[] = "CACHE_CONFIG_STATUS";
constexpr char kExpansion[] = "SENSE_EXPANSION_ABILITY";
constexpr char kLogicalDriveConfig[] = "LOGICAL_DRIVE_CONFIG";
constexpr char kLogicalDriveStatus[] = "LOGICAL_DRIVE_STATUS";

constexpr std::uint64_t kMinSSDCacheBlocks = 0x2000000;
// A logical drive written by a configuration module newer than this one's major version.
constexpr std::uint8_t kConfigModMajorVersion = 20;
// bUnitStatus of a logical drive whose drive was wrongly replaced or is improperly connected.
constexpr std::uint8_t kWrongDriveReplaced = 6;
constexpr std::uint8_t kDriveImproperlyConnected = 7;

// The fields read here, each looked up once.
#define KVT_FIELD(function, structure, name)      \
    const FieldPlace& function() {                \
        return CatalogueField<structure, name>(); \
    }
KVT_FIELD(SwappedCableFlags, "IDENTIFY_CONTROLLER", "bSwappedCableFlags")
KVT_FIELD(TaskFlags, "IDENTIFY_CONTROLLER", "wTaskFlags")
KVT_FIELD(MoreSwappedCableFlags, "IDENTIFY_CONTROLLER", "bMoreSwappedCableFlags")
KVT_FIELD(YetMoreControllerFlags, "IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags")
KVT_FIELD(YetMoreSwappedCableFlags, "IDENTIFY_CONTROLLER", "wYetMoreSwappedCableFlags")
KVT_FIELD(EncryptionStatus, "IDENTIFY_CONTROLLER", "dwEncryptionStatus")
KVT_FIELD(RawExtraControllerFlags, "IDENTIFY_CONTROLLER", "dwExtraControllerFlags")
KVT_FIELD(MarketingRevisionMinor, "IDENTIFY_CONTROLLER", "bMarketingRevisionMinor")
KVT_FIELD(NandType, "IDENTIFY_CONTROLLER", "sNANDType")
KVT_FIELD(NorType, "IDENTIFY_CONTROLLER", "sNORType")
KVT_FIELD(SupportFlags, kExpansion, "dwSupportFlags")
KVT_FIELD(ExpansionMemorySize, kExpansion, "dwExpansionMemorySize")
KVT_FIELD(CurrentControllerPower, "SUBSYSTEM_PARAMETERS", "dwCurrentControllerPowermW")
KVT_FIELD(ReadCacheSize, kCacheStatus, "wReadCacheSize")
KVT_FIELD(WriteCacheSize, kCacheStatus, "wWriteCacheSize")
KVT_FIELD(TotalMemorySize, kCacheStatus, "wTotalMemorySize")
KVT_FIELD(BoardPresent, kCacheStatus, "bBoardPresent")
KVT_FIELD(MemorySizeShiftFactor, kCacheStatus, "bMemorySizeShiftFactor")
KVT_FIELD(PercentReadCache, kCacheStatus, "bPercentReadCache")
KVT_FIELD(PercentWriteCache, kCacheStatus, "bPercentWriteCache")
KVT_FIELD(AssignedDrives, kLogicalDriveConfig, "wAssignedDrives")
KVT_FIELD(ConfigModMajorVersion, kLogicalDriveConfig, "bKVTScratchPadConfigModMajorVer")
KVT_FIELD(UnitStatus, kLogicalDriveStatus, "bUnitStatus")
KVT_FIELD(BackgroundFlags1, "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1", "bFlags1")
KVT_FIELD(CacheFlags, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", "bFlags")
KVT_FIELD(AdditionalInternalPorts, "SUBSYSTEM_PARAMETERS", "additionalInternalPortInfo")
KVT_FIELD(ConnModeSupport, "ADDITIONAL_PHYSICAL_PORT_INFO", "bConnModeSupport")
KVT_FIELD(InvalidationRemaining, "DEBUG_TOKEN_INVALIDATION_REMAINING", "qwInvalidationRemaining")
#undef KVT_FIELD

BMICDevice& Bmic(Schema::ArrayController& controller) {
    return controller;
}

void SetTrueFalse(Schema::ArrayController& controller, const char* name, bool value,
                  const char* trueValue, const char* falseValue) {
    controller.SetAttributeFromString(name, value ? trueValue : falseValue);
}

}  // namespace

// ---- shared routines ----

std::uint8_t RoundToMultipleOfFive(std::uint8_t percent) {
    return Common::NearestMultipleOf5(percent);
}

CacheRatio ComputeCacheRatio(const std::uint8_t* cacheStatus, std::uint64_t length) {
    const std::uint32_t shift =
        static_cast<std::uint32_t>(MemorySizeShiftFactor().Number(cacheStatus, length)) % 32;
    const auto sized = [&](const FieldPlace& field) {
        return static_cast<std::uint32_t>(field.Number(cacheStatus, length) << shift);
    };
    const std::uint32_t read = sized(ReadCacheSize());
    const std::uint32_t write = sized(WriteCacheSize());
    std::uint64_t total = sized(TotalMemorySize());
    const auto readPercent =
        static_cast<std::uint8_t>(PercentReadCache().Number(cacheStatus, length));
    const auto writePercent =
        static_cast<std::uint8_t>(PercentWriteCache().Number(cacheStatus, length));
    if (readPercent + writePercent == 100) return CacheRatio{readPercent, writePercent};
    if (read == 0 && write == 0) return CacheRatio{100, 0};
    // A total of 0 divides nothing: the read and write sizes stand for the whole cache.
    if (total == 0) total = std::uint64_t{read} + write;
    const auto percentOf = [&](std::uint32_t size) {
        return RoundToMultipleOfFive(static_cast<std::uint8_t>(std::uint64_t{size} * 100 / total));
    };
    return CacheRatio{percentOf(read), percentOf(write)};
}

bool SupportsCacheOperations(const IdentifyData& identify, const CacheConfigStatusData& cacheStatus,
                             const FeaturePageData& featurePages, bool featurePagesSupported) {
    if (featurePagesSupported) {
        const FeaturePageView page(featurePages, 0x01, 0x01);
        return page.HasData(0) && (page.Number(CacheFlags()) & 0x04) != 0;
    }
    if (IdentifyHasExtraControllerFlags(identify))
        return (ExtraControllerFlags(identify) & 0x80) == 0;
    return BoardPresent().Number(cacheStatus) != 0;
}

std::uint64_t GetMinSSDCacheSize(Common::shared_ptr<Core::Device>) {
    return kMinSSDCacheBlocks;
}

bool FirstInternalPortSupportsMixedMode(Schema::ArrayController& controller) {
    SenseControllerCommand<SenseSubsystemInformationTrait> command;
    Core::OperationReturn own;
    if (!ExecuteAndReport(command, &controller, own)) return false;
    const std::uint64_t at = AdditionalInternalPorts().offset;
    if (command.GetBufferSize() <= at) return false;
    const std::uint64_t mode =
        ConnModeSupport().Number(command.GetBytes() + at, command.GetBufferSize() - at);
    return (mode & 0x04) != 0;
}

// ---- steps of the pass ----

void ResetControllerState(Schema::ArrayController& controller) {
    Rows::SetUnlessEmpty(controller, ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_OK));
    controller.RemoveAttribute(ATTR_NAME_CONTROLLER_STATE);
}

void CheckFirmwareAndName(Schema::ArrayController& controller, const std::string& controllerName) {
    if (ControllerModels::IsVortaneModel(controllerName) &&
        controller.AttributeEquals(ATTR_NAME_FIRMWARE_VERSION, "2.04")) {
        controller.SetFailedControllerState(
            ATTR_VALUE_CONTROLLER_STATE_VORTANE_204_FIRMWARE_NEEDS_UPGRADE);
    } else if (controllerName == ATTR_VALUE_CONTROLLER_NAME_GENERIC) {
        controller.SetFailedControllerState(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED);
    }
}

void CheckDirtyCache(Schema::ArrayController& controller, const IdentifyData& identify) {
    if (RawExtraControllerFlags().Number(identify) & 0x10000000)
        controller.SetFailedControllerState(
            ATTR_VALUE_CONTROLLER_STATE_DIRTY_CACHE_NEEDS_FIRMWARE_DOWNGRADE);
}

void PublishExpansionAbility(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported) {
    const bool expansion =
        featurePagesSupported
            ? (FeaturePageView(featurePages, 0x04, 0x01).Number(BackgroundFlags1()) & 0x01) != 0
            : (YetMoreControllerFlags().Number(identify) & 0x00400000) != 0;
    if (!expansion) return;
    SenseControllerCommand<SenseExpansionAbilityTrait> command;
    if (!command.Execute(Bmic(controller))) return;
    const std::uint64_t flags = SupportFlags().Number(command.GetBuffer());
    controller.SetPowerlessTransformationSupported((flags & 0x20) != 0);
    controller.SetTransformationCacheSize(
        static_cast<std::uint32_t>(ExpansionMemorySize().Number(command.GetBuffer())));
    struct Row {
        const char* name;
        const char* trueValue;
        const char* falseValue;
    };
    const Row rows[] = {
        {ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION, ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXPANSION_TRUE,
         ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXPANSION_FALSE},
        {ATTR_NAME_SENSE_SUPPORT_STRIPE_MIGRATION, ATTR_VALUE_SENSE_SUPPORT_STRIPE_MIGRATION_TRUE,
         ATTR_VALUE_SENSE_SUPPORT_STRIPE_MIGRATION_FALSE},
        {ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION, ATTR_VALUE_SENSE_SUPPORT_RAID_MIGRATION_TRUE,
         ATTR_VALUE_SENSE_SUPPORT_RAID_MIGRATION_FALSE},
        {ATTR_NAME_SENSE_SUPPORT_VOLUME_EXTENSION, ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXTENSION_TRUE,
         ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXTENSION_FALSE},
    };
    for (std::size_t bit = 0; bit < std::size(rows); ++bit)
        SetTrueFalse(controller, rows[bit].name, (flags >> bit) & 1, rows[bit].trueValue,
                     rows[bit].falseValue);
}

void PublishEncryptionConfigLockout(Schema::ArrayController& controller,
                                    const std::string& controllerName,
                                    const IdentifyData& identify) {
    if (controllerName != ControllerModels::kEncryptionLockoutModel) return;
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT);
    if ((EncryptionStatus().Number(identify) & 0x01) == 0)
        Rows::SetUnlessEmpty(controller, ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT,
                             Core::AttributeValue(ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE));
}

void CheckZmrMode(Schema::ArrayController& controller, const IdentifyData& identify) {
    if (EvenMoreControllerFlags(identify) & 0x100)
        controller.SetFailedControllerState(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE);
}

void PublishPmsRunning(Schema::ArrayController& controller, const IdentifyData& identify) {
    SetTrueFalse(controller, ATTR_NAME_PMS_RUNNING, (TaskFlags().Number(identify) & 0x400) != 0,
                 ATTR_VALUE_PMS_RUNNING_TRUE, ATTR_VALUE_PMS_RUNNING_FALSE);
}

void PublishDisabledConfigStatus(Schema::ArrayController& controller,
                                 const IdentifyData& identify) {
    const std::uint64_t swapped = SwappedCableFlags().Number(identify);
    const std::uint64_t moreSwapped = MoreSwappedCableFlags().Number(identify);
    const std::uint64_t yetMoreSwapped = YetMoreSwappedCableFlags().Number(identify);
    const char* status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK;
    if (swapped & 0x04)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG;
    if (swapped & 0x20)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED;
    else if (swapped & 0x40)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED;
    else if (swapped & 0x80)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE;
    if (moreSwapped & 0x18)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID;
    if (moreSwapped & 0x40)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED;
    if (yetMoreSwapped & 0x1000)
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNFLUSHABLE_CACHE_FROM_LOCKED_SED;
    else if (yetMoreSwapped & 0x2000)
        status = ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP;
    Rows::SetUnlessEmpty(controller, ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS,
                         Core::AttributeValue(status));
}

namespace {

thread_local int t_logicalDriveStatesKept = 0;

}  // namespace

LogicalDriveStatesKept::LogicalDriveStatesKept() {
    ++t_logicalDriveStatesKept;
}

LogicalDriveStatesKept::~LogicalDriveStatesKept() {
    --t_logicalDriveStatesKept;
}

bool LogicalDriveStatesKept::Open() {
    return t_logicalDriveStatesKept > 0;
}

void PublishAbnormalLogicalDriveState(Schema::ArrayController& controller,
                                      const IdentifyData& identify, std::uint16_t logicalDrives) {
    if (LogicalDriveStatesKept::Open()) return;
    controller.RemoveAttribute(ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE);
    bool abnormal = false;
    if (logicalDrives > 0) {
        const std::uint16_t most = Bmic(controller).GetMaxLogicalDrives();
        // One command reads every number (the status reply is 3.5 KB).
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> command(0);
        for (std::uint16_t number = 0; number < most && !abnormal; ++number) {
            command.SetLogicalDrive(number);
            if (!command.Execute(Bmic(controller))) continue;
            const std::uint64_t status = UnitStatus().Number(command.GetBuffer());
            abnormal = status == kWrongDriveReplaced || status == kDriveImproperlyConnected;
        }
    }
    if (abnormal || (YetMoreSwappedCableFlags().Number(identify) & 0x3800) != 0)
        Rows::SetUnlessEmpty(
            controller, ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
            Core::AttributeValue(ATTR_VALUE_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE_TRUE));
}

bool CheckLogicalDriveConfigModVersions(Schema::ArrayController& controller,
                                        std::uint16_t logicalDrives) {
    const std::uint16_t most = Bmic(controller).GetMaxLogicalDrives();
    std::uint16_t seen = 0;
    bool newer = false;
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> command(0);
    for (std::uint16_t number = 0; number < most && seen < logicalDrives && !newer; ++number) {
        command.SetLogicalDrive(number);
        if (!command.Execute(Bmic(controller))) continue;
        if (AssignedDrives().Number(command.GetBuffer()) == 0) continue;
        ++seen;
        newer = ConfigModMajorVersion().Number(command.GetBuffer()) > kConfigModMajorVersion;
    }
    if (!newer) return true;
    controller.SetFailedControllerState(
        ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION);
    return false;
}

void PublishSsdCacheableSizes(Schema::ArrayController& controller) {
    if (!controller.IsAttributeTrue(ATTR_NAME_SSD_CACHING_SUPPORTED)) return;
    const int kind = controller.AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1") ? 2 : 1;
    const std::uint64_t largest = GetMaxSSDCacheSize(controller.GetSelf(), kind) / 2;
    Rows::SetUnlessEmpty(controller, ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB,
                         Core::AttributeValue(largest));
    const std::uint64_t smallest = GetMinSSDCacheSize(controller.GetSelf()) / 2;
    Rows::SetUnlessEmpty(controller, ATTR_NAME_SSD_CACHING_MIN_CACHEABLE_DATA_VOLUME_SIZE_KB,
                         Core::AttributeValue(smallest));
}

void PublishCurrentPower(Schema::ArrayController& controller, const IdentifyData& identify,
                         const SubsystemData& subsystem) {
    if (!IdentifyHasExtraControllerFlags(identify)) return;
    controller.SetAttribute(ATTR_NAME_CONTROLLER_CURRENT_POWER_MW,
                            Core::AttributeValue(static_cast<std::uint32_t>(
                                CurrentControllerPower().Number(subsystem))));
}

void PublishCacheOperationsSupport(Schema::ArrayController& controller,
                                   const IdentifyData& identify,
                                   const CacheConfigStatusData& cacheStatus,
                                   const FeaturePageData& featurePages,
                                   bool featurePagesSupported) {
    SetTrueFalse(
        controller, ATTR_NAME_CACHE_OPERATIONS_SUPPORTED,
        SupportsCacheOperations(identify, cacheStatus, featurePages, featurePagesSupported),
        ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE, ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_FALSE);
}

void PublishDebugTokenInvalidation(Schema::ArrayController& controller,
                                   Core::OperationReturn& result) {
    if (!controller.IsAttributeTrue(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED)) return;
    GetValidationRemaining command;
    if (ExecuteAndReport(command, &controller, result)) {
        controller.SetAttribute(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING,
                                Core::AttributeValue(static_cast<std::uint64_t>(
                                    InvalidationRemaining().Number(command.GetBuffer()))));
    } else {
        controller.SetAttribute(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING,
                                Core::AttributeValue(std::int32_t{0}));
    }
}

void PublishHardwareRevisionAndMemoryTypes(Schema::ArrayController& controller,
                                           const IdentifyData& identify) {
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_MARKETING_REV_MINOR_FIELD))
        Rows::SetUnlessEmpty(controller, ATTR_NAME_HARDWARE_REVISION_MINOR,
                             Core::AttributeValue(static_cast<std::uint8_t>(
                                 MarketingRevisionMinor().Number(identify))));
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_NAND_FIELD))
        Rows::SetUnlessEmpty(controller, ATTR_NAME_NAND_TYPE,
                             Core::AttributeValue(NandType().AllBytes(identify)));
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_NOR_FIELD))
        Rows::SetUnlessEmpty(controller, ATTR_NAME_NOR_TYPE,
                             Core::AttributeValue(NorType().AllBytes(identify)));
}

void MarkCommunicationError(Schema::ArrayController& controller,
                            const Core::OperationReturn& result) {
    if (!result.IsSuccess())
        controller.SetFailedControllerState(
            ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR);
}

}  // namespace Operations
