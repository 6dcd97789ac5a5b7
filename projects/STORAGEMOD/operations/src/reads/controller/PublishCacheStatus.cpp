/*
 * Turns raw cache status, identify and subsystem data into attributes on the controller.
 * PublishCacheStatus drives the work: it removes earlier values, chooses one status text and one
 * state text, then publishes batteries, module details, sizes and overrides. Small helpers decode
 * single fields, and a table indexed by the disable code supplies the reason text. The state is a
 * local string that later checks overwrite, so the order of those checks is the order of priority.
 * The controller is both input and output, since some decisions read attributes already set on it.
 */
#include <iterator>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerCache.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"

namespace Operations {

namespace {

// These constants hold the address of a CatalogueField instance, not a value. Calling one yields
// the field, whose Number reads it from the data passed in, so the data must be of the structure
// named in the first argument.
constexpr auto kCacheStatusWord = &CatalogueField<"CACHE_CONFIG_STATUS", "dwStatus">;
constexpr auto kCacheStatusDisableCode =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wCacheDisableCode">;
constexpr auto kCacheStatusConfigurationFlags =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bCacheConfigurationFlags">;
constexpr auto kCacheStatusBatteryCount = &CatalogueField<"CACHE_CONFIG_STATUS", "wBatteryCount">;
constexpr auto kCacheStatusBatteryStatus = &CatalogueField<"CACHE_CONFIG_STATUS", "wBatteryStatus">;
constexpr auto kCacheStatusFailedBatteries =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wFailedBatteries">;
constexpr auto kCacheStatusBoardPresent = &CatalogueField<"CACHE_CONFIG_STATUS", "bBoardPresent">;
constexpr auto kCacheAutoRevision = &CatalogueField<"CACHE_CONFIG_STATUS", "bCacheAutoRev">;
constexpr auto kSupportFlags = &CatalogueField<"CACHE_CONFIG_STATUS", "bCacheSupportFlags">;
constexpr auto kBravikStatus =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bDetailedBravikHardwareStatus">;
constexpr auto kCacheStatusOverriddenRead =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wOverriddenPostedReadMemoryMiB">;
constexpr auto kCacheStatusOverriddenWrite =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wOverriddenPostedWriteMemoryMiB">;
constexpr auto kFeaturesSupported = &CatalogueField<"IDENTIFY_CONTROLLER", "pbFeaturesSupported">;
// Despite the prefix of its name, this field belongs to IDENTIFY_CONTROLLER, so it is read from
// identify and not from cacheStatus.
constexpr auto kCacheStatusYetMoreFlags =
    &CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">;
constexpr auto kSubsystemLength = &CatalogueField<"SUBSYSTEM_PARAMETERS", "dwTotalStructureLength">;
constexpr auto kModuleDataWidth = &CatalogueField<"SUBSYSTEM_PARAMETERS", "wCacheModuleDataWidth">;
constexpr auto kModuleTransferRate =
    &CatalogueField<"SUBSYSTEM_PARAMETERS", "wCacheModuleXferRate">;

// dwStatus of CACHE_CONFIG_STATUS.
constexpr std::uint32_t kConfigured = 0x1;
constexpr std::uint32_t kTemporarilyDisabled = 0x2;
constexpr std::uint32_t kPermanentlyDisabled = 0x4;
constexpr std::uint32_t kValidDataFound = 0x8;
constexpr std::uint32_t kLowBatteryDataLoss = 0x10;
// A mask of many bits that share one generic error text. It leaves out the bits named separately
// here, so a status of 0x10000, a flash-backed module and nothing else, does not count as an
// error.
constexpr std::uint32_t kOtherErrors = 0x7FF4EFE0;
constexpr std::uint32_t kFlashBackedModule = 0x10000;
constexpr std::uint32_t kFlashDetached = 0x20000;
constexpr std::uint32_t kIncompatibleModule = 0x80000;

// Why the cache is disabled, by wCacheDisableCode, and whether that marks the controller.
struct DisableReason {
    const char* state;
    // When true, PublishCacheStatus also puts the controller in the cache problem failed state,
    // besides publishing the text.
    bool cacheProblem;
};
// Shared by the codes without a text of their own and by codes past the end of the table.
constexpr char kRunDiagnostics[] = "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR";
// The position of an entry is its disable code, counted from 0, so entries must not be reordered
// or dropped; a code without its own reason still needs a filler. For example, code 17 is the read
// error and code 18 the write error, and both mark the controller.
constexpr DisableReason kDisableReasons[] = {
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD", true},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_RESOURCES", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_ACCEL_BOARD_NOT_ATTACHED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_SNAPSHOT_IN_PROGRESS", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES_ON_REDUNDANT_CONTROLLER", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CACHE_SIZE_MISMATCH", false},
    {kRunDiagnostics, false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_KPW_ENABLER_MISSING", false},
    {kRunDiagnostics, false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_CHARGE_IS_LOW", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_FLASH_MEMORY_ERASING", false},
    {kRunDiagnostics, false},
    {kRunDiagnostics, false},
    {kRunDiagnostics, false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR", true},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRITE_ERROR", true},
    {kRunDiagnostics, false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_NOT_ENOUGH_BATTERIES", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_MODULE_NOT_SUPPORTED_BY_FIRMWARE", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_UNSUPPORTED_BATTERIES", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_NOT_ATTACHED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_BACKUP_OPERATION_FAILED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_RESTORE_OPERATION_FAILED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_HARDWARE_FAILURE", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_CHARGE_FAILED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CHARGER_FAILED", false},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CABLE_ERROR", false},
};

DisableReason ReasonOf(std::uint64_t code) {
    // The bound comes from the table itself, so appending an entry extends the range. With 34
    // entries, code 33 gives the cable error and code 34 falls back to the diagnostics text
    // without marking the controller.
    return code < std::size(kDisableReasons) ? kDisableReasons[code]
                                             : DisableReason{kRunDiagnostics, false};
}

// The families that report their good batteries (as the raw charged-battery map).
bool ReportsGoodBatteries(const Schema::ArrayController& controller) {
    for (const char* family :
         {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN})
        if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family)) return true;
    return false;
}

// pbFeaturesSupported byte 3 bits 1 and 2: the firmware reports the cache module's auto-revision
// and its flash-backed hardware status.
bool ReportsCacheModuleDetail(const IdentifyData& identify) {
    // Both bits are required: 0x06000000 shifted right by 24 gives 0x06 and passes, while
    // 0x02000000 gives 0x02 and fails.
    return ((kFeaturesSupported().Number(identify) >> 24) & 0x06) == 0x06;
}

// A flash-backed module holding data while logical drives exist: the cache waits to be flushed.
bool HasDirtyCache(const Schema::ArrayController& controller,
                   const CacheConfigStatusData& cacheStatus) {
    // Bit 16 of the detailed status is the data-held flag: 0x00010000 shifted right by 16 leaves
    // 1.
    const bool moduleDirty = (kBravikStatus().Number(cacheStatus) >> 16) & 0x01;
    // A controller that has no logical drive count yet is treated as not dirty, so the count has
    // to be published before this is asked.
    if (!moduleDirty || !controller.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT)) return false;
    std::uint64_t logicalDrives = 0;
    Common::ParseUInt64(logicalDrives,
                        controller.GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    return logicalDrives > 0;
}

// Expects the caller to have removed the old battery attributes. With a battery count of zero it
// returns at once, and their absence is then what tells readers that there is no battery pack.
void PublishBatteries(Schema::ArrayController& controller,
                      const CacheConfigStatusData& cacheStatus) {
    const std::uint64_t count = kCacheStatusBatteryCount().Number(cacheStatus);
    if (count == 0) return;
    controller.SetAttributeFromString(ATTR_NAME_BATTERY_PACK_COUNT, Common::UInt64ToString(count));
    // The map is written as one decimal number and its bits are not counted: bits 0 and 2 set give
    // "5".
    if (ReportsGoodBatteries(controller))
        controller.SetAttributeFromString(
            ATTR_NAME_BATTERY_GOOD_COUNT,
            Common::UInt64ToString(kCacheStatusBatteryStatus().Number(cacheStatus)));
    const std::uint64_t failed = kCacheStatusFailedBatteries().Number(cacheStatus);
    if (failed != 0) {
        Core::AttributeList bits;
        // Lists the zero-based positions of the set bits, so a failed value of 0x0005 gives the
        // list 0, 2. With no failed battery the attribute is left absent rather than set to an
        // empty list.
        for (std::uint8_t bit = 0; bit < 16; ++bit)
            if ((failed >> bit) & 1) bits.PushBack(Core::AttributeValue(bit));
        controller.SetAttribute(ATTR_NAME_BATTERY_FAILED_LIST, Core::AttributeValue(bits));
    }
    Rows::SetUnlessEmpty(controller, ATTR_NAME_BATTERY_STATUS,
                         Core::AttributeValue(GetBatteryStatus(cacheStatus)));
}

}  // namespace

// Reads the firmware family, logical drive count and split cache attributes from the controller,
// so those must be current before the call. It can also put the controller in a failed state.
void PublishCacheStatus(Schema::ArrayController& controller,
                        const CacheConfigStatusData& cacheStatus, const IdentifyData& identify,
                        const SubsystemData& subsystem, const FeaturePageData& featurePages,
                        bool featurePagesSupported) {
    const std::uint64_t status = kCacheStatusWord().Number(cacheStatus);
    const std::uint64_t code = kCacheStatusDisableCode().Number(cacheStatus);
    const bool disabled = (status & (kTemporarilyDisabled | kPermanentlyDisabled)) != 0;
    std::string cacheStatusText = ATTR_VALUE_CACHE_STATUS_OK;
    std::string state;

    // These are set again only under some conditions further down, so a value from an earlier call
    // would otherwise outlive the condition that produced it.
    controller.RemoveAttribute(ATTR_NAME_CACHE_STATUS);
    controller.RemoveAttribute(ATTR_NAME_CACHE_STATE);
    controller.RemoveAttribute(ATTR_NAME_WAIT_FOR_CACHE_ROOM);
    // Stays false when the firmware does not report module detail, because the hardware status
    // field is not consulted then.
    bool dirty = false;
    if (ReportsCacheModuleDetail(identify)) {
        controller.SetAttribute(ATTR_NAME_CACHE_AUTO_REVISION,
                                Core::AttributeValue(static_cast<std::uint8_t>(
                                    kCacheAutoRevision().Number(cacheStatus))));
        dirty = HasDirtyCache(controller, cacheStatus);
    }
    Rows::SetYesNo(controller, ATTR_NAME_CACHE_BOARD_PRESENT,
                   kCacheStatusBoardPresent().Number(cacheStatus) != 0);

    if (IsCacheUsable(controller)) {
        Rows::SetYesNo(controller, ATTR_NAME_CACHE_DISABLED, disabled);
        // Removed first so that a cache that is enabled again does not keep the code of its last
        // disabling.
        controller.RemoveAttribute(ATTR_NAME_CACHE_STATE_DISABLE_CODE);
        if (disabled)
            controller.SetAttributeFromString(
                ATTR_NAME_CACHE_STATE_DISABLE_CODE,
                CacheStateDisableCodeText(static_cast<std::uint32_t>(code)));
        // The status text leaves OK only when the configured bit is clear. Status 0x0 gives not
        // configured, 0x2 temporarily disabled, and 0x4 or 0x6 permanently disabled, as the
        // permanent bit wins. Status 0x3 keeps OK, though the disabled attribute and the code
        // above are still published.
        if ((status & kConfigured) == 0) {
            cacheStatusText = ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED;
            if (disabled) {
                cacheStatusText = (status & kPermanentlyDisabled)
                                      ? ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED
                                      : ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED;
                // A wrong board while the module still holds data is the dirty cache below.
                if (code != 0 || !dirty) {
                    // Code 0 is the wrong board entry, which marks the controller. The condition
                    // above keeps a dirty module with code 0 from being reported as a cache
                    // problem; any other code is still looked up.
                    const DisableReason reason = ReasonOf(code);
                    if (reason.cacheProblem)
                        controller.SetFailedControllerState(
                            ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM);
                    state = reason.state;
                }
            }
        }
    }

    // From here on each match replaces the state chosen before it, including the disable reason,
    // so reordering these checks changes what is reported. Status 0x18 ends as possible data loss,
    // and 0x38 as error detected. They run whether or not the cache is usable.
    if (status & kValidDataFound) state = ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE;
    if (status & kLowBatteryDataLoss)
        state = ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT;
    if (status & kOtherErrors) state = ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR;
    if (status & kIncompatibleModule) {
        state = ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE;
        // This mark stays even when a later check replaces the state text.
        controller.SetFailedControllerState(
            ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED);
    }
    if (status & kFlashDetached)
        controller.SetAttributeFromString(ATTR_NAME_FLASH_MEMORY_DETACHED,
                                          Rows::YesNo(ATTR_NAME_FLASH_MEMORY_DETACHED, true));
    const std::uint64_t support = kSupportFlags().Number(cacheStatus);
    Rows::SetYesNo(controller, ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM, support & 0x04);
    // The two 0x04 tests look at different fields: the support flags say whether the firmware can
    // wait for room, the configuration flags whether it is set to. The setting is published only
    // where the ability exists.
    if (support & 0x04)
        Rows::SetYesNo(controller, ATTR_NAME_WAIT_FOR_CACHE_ROOM,
                       kCacheStatusConfigurationFlags().Number(cacheStatus) & 0x04);
    Rows::SetYesNo(controller, ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE, support & 0x20);
    const bool flashBackedSupported = kCacheStatusYetMoreFlags().Number(identify) & 0x80000000;
    Rows::SetYesNo(controller, ATTR_NAME_BRAVIK_SUPPORTED, flashBackedSupported);
    if (flashBackedSupported)
        Rows::SetYesNo(controller, ATTR_NAME_BRAVIK_INSTALLED, status & kFlashBackedModule);
    // Placed after the status bits so that data waiting to be flushed takes priority over them;
    // only the failsafe speed state below can replace it.
    if (dirty) state = ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUELLAN_CACHE;
    if (EvenMoreControllerFlags(identify) & 0x8000000)
        state = ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED;
    controller.SetAttributeFromString(ATTR_NAME_CACHE_STATUS, cacheStatusText);
    // With no condition matched the state is empty, and the attribute stays absent after its
    // removal above.
    Rows::SetUnlessEmpty(controller, ATTR_NAME_CACHE_STATE, Core::AttributeValue(state));

    // Must run before PublishBatteries and PublishCacheSizes: later it would wipe what they wrote,
    // and without it a controller whose batteries are gone would keep the old battery values.
    for (const char* name :
         {ATTR_NAME_CACHE_SIZE_READ, ATTR_NAME_CACHE_SIZE_WRITE, ATTR_NAME_CACHE_SIZE_TOTAL,
          ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC,
          ATTR_NAME_CACHE_RATIO, ATTR_NAME_BATTERY_PACK_COUNT, ATTR_NAME_BATTERY_GOOD_COUNT,
          ATTR_NAME_BATTERY_STATUS, ATTR_NAME_BATTERY_FAILED_LIST})
        controller.RemoveAttribute(name);
    PublishBatteries(controller, cacheStatus);
    const bool hasSplitCache = Rows::EqualsTrue(controller, ATTR_NAME_HAS_SPLITCACHE);

    const std::uint64_t subsystemLength = kSubsystemLength().Number(subsystem);
    // The structure states its own length, and a field that starts at or past that length is not
    // read. If the field began at offset 40, a length of 40 would cover bytes 0 to 39 and the
    // attribute would be skipped.
    if (subsystemLength > kModuleDataWidth().offset)
        controller.SetAttribute(
            ATTR_NAME_CACHE_MODULE_MEMORY_DATA_WIDTH,
            Core::AttributeValue(static_cast<std::uint16_t>(kModuleDataWidth().Number(subsystem))));
    if (subsystemLength > kModuleTransferRate().offset)
        controller.SetAttribute(ATTR_NAME_CACHE_MODULE_MEMORY_TRANSFER_RATE,
                                Core::AttributeValue(static_cast<std::uint16_t>(
                                    kModuleTransferRate().Number(subsystem))));

    if (IsCacheUsable(controller)) {
        PublishCacheSizes(controller, cacheStatus, identify, featurePages, featurePagesSupported,
                          hasSplitCache);
        // PublishConfigurationSummary reads this attribute and the battery status for its SSD
        // caching warning, so it sees current values only when it runs after this function.
        controller.SetAttributeFromString(
            ATTR_NAME_NO_BATTERY_WRITE_CACHE,
            Rows::Enabled(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                          kCacheStatusConfigurationFlags().Number(cacheStatus) & 0x02));
    } else {
        // Undoes the status set above, since a controller without a usable cache should show none.
        // Sizes are still published here when the cache is split.
        controller.RemoveAttribute(ATTR_NAME_CACHE_STATUS);
        if (hasSplitCache)
            PublishCacheSizes(controller, cacheStatus, identify, featurePages,
                              featurePagesSupported, hasSplitCache);
        // The first attribute carries twice the KiB figure and the second the figure itself: 1024
        // gives "2048" and "1024".
        const std::uint32_t kib = controller.GetTransformationCacheSize();
        controller.SetAttributeFromString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE,
                                          Common::UInt32ToString(2 * kib));
        controller.SetAttributeFromString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB,
                                          Common::UInt32ToString(kib));
        Rows::SetYesNo(controller, ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT,
                       controller.IsPowerlessTransformationSupported());
    }

    // Removed up front so that the sizes disappear once the override bit is clear, while the yes
    // or no attribute is published either way.
    controller.RemoveAttribute(ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB);
    controller.RemoveAttribute(ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB);
    const bool overridden = (status & kSizesOverridden) != 0;
    Rows::SetYesNo(controller, ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN, overridden);
    if (overridden) {
        // Converts MiB to KiB: 256 becomes 262144. Even 65535 MiB gives 67107840, which fits the
        // signed 32-bit value.
        controller.SetAttribute(ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB,
                                Core::AttributeValue(static_cast<std::int32_t>(
                                    kCacheStatusOverriddenRead().Number(cacheStatus) * 1024)));
        controller.SetAttribute(ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB,
                                Core::AttributeValue(static_cast<std::int32_t>(
                                    kCacheStatusOverriddenWrite().Number(cacheStatus) * 1024)));
    }
}

}  // namespace Operations
