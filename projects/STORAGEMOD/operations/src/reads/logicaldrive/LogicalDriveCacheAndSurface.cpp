/*
 * Turns cache and surface replies into attributes of one logical drive. Both entry points clear a
 * list of attributes left by an earlier read before they set new ones, then take the owning
 * controller and the drive number as the keys for everything else. The cache side picks one of two
 * SSD caching helpers by the controller's support attribute and folds the helper's boolean into a
 * single accelerator verdict. The surface side looks up the drive's own entry in several arrays of
 * one reply. Attributes of the controller steer the branches, so they must be published before
 * these functions run.
 */
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveCacheAndSurface.h"

#include <cstdio>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveProgress.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

namespace Operations {

namespace {

// These constants hold the address of a CatalogueField instance, not its result. The lookup runs
// at the call, as in kCacheBits(), so nothing is looked up while statics are initialised.
constexpr auto kConfigFixedLength =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwFixedStructureLength">;
constexpr auto kCacheBits = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bLUCacheBits">;
constexpr auto kOtherUnit = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wLUCacheOtherUnitNumber">;
constexpr auto kAlgorithm = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bLUCacheCachingAlgorithm">;
constexpr auto kWritePolicy = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bLUCacheWritePolicy">;
constexpr auto kLineBlocks = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwCacheLineSizeBlocks">;
constexpr auto kSurfaceMoreUnitFlags = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags">;
constexpr auto kDisableFlag = &CatalogueField<"CACHE_CONFIG_STATUS", "bDisableFlag">;
constexpr auto kCacheState = &CatalogueField<"LU_CACHE_STATS", "bCacheState">;
constexpr auto kDirtyLines = &CatalogueField<"LU_CACHE_STATS", "dwDirtyCacheLines">;
constexpr auto kStartingDirtyLines = &CatalogueField<"LU_CACHE_STATS", "dwStartingDirtyCacheLines">;
constexpr auto kRequestedPolicy = &CatalogueField<"LU_CACHE_SENSE", "bRequestedWritePolicy">;
constexpr auto kPolicyReason = &CatalogueField<"LU_CACHE_SENSE", "bWritePolicyReason">;
constexpr auto kSurfaceFixedLength = &CatalogueField<"SURFACE_STATUS", "dwFixedStructureLength">;
constexpr auto kParityPercentOffset =
    &CatalogueField<"SURFACE_STATUS", "dwOffsetToExtendedInitializationPercentComplete">;
constexpr auto kCurrentVolume = &CatalogueField<"SURFACE_STATUS", "wCurrentVolume">;
constexpr auto kInitPercent =
    &CatalogueField<"SURFACE_STATUS", "bInitializationPercentageComplete">;

// An empty value leaves the attribute as the removal step left it. Attributes that must be present
// after a read are set through SetAttribute directly instead.
void Set(Schema::LogicalDrive& drive, const char* name, const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(drive, Core::Attribute(name, value));
}

// Maps the configured policy for both SSD caching helpers. Code 0 and codes above 3 read as
// unknown.
const char* WritePolicyText(std::uint64_t policy) {
    switch (policy) {
        case 1:
            return ATTR_VALUE_CACHE_WRITE_POLICY_READONLY;
        case 2:
            return ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH;
        case 3:
            return ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK;
        default:
            return ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN;
    }
}

// The codes are compared as whole values and not tested as bits, although from 4 upwards they are
// powers of two. 3 is a state of its own, not 1 and 2 together, and a combination such as 48 reads
// as unknown.
const char* CacheStateText(std::uint64_t state) {
    switch (state) {
        case 1:
            return ATTR_VALUE_LU_CACHE_STATE_GOOD;
        case 2:
            return ATTR_VALUE_LU_CACHE_STATE_LIMITED;
        case 3:
            return ATTR_VALUE_LU_CACHE_STATE_DDR_UNSAFE;
        case 4:
            return ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE;
        case 8:
            return ATTR_VALUE_LU_CACHE_STATE_PRIMARY_LUN_OFFLINE;
        case 16:
            return ATTR_VALUE_LU_CACHE_STATE_DESTROYED;
        case 32:
            return ATTR_VALUE_LU_CACHE_STATE_FLUSHING;
        case 64:
            return ATTR_VALUE_LU_CACHE_STATE_CONFIGURING;
        case 128:
            return ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP;
        default:
            return ATTR_VALUE_LU_CACHE_STATE_UNKNOWN;
    }
}

// The CACHE_LUN (cache unit) or PRIMARY_LUN association with both unit numbers.
void PublishAssociation(Schema::LogicalDrive& drive, bool cacheUnit, std::uint16_t self,
                        std::uint16_t other) {
    Set(drive, ATTR_NAME_CACHING_ASSOCIATION,
        cacheUnit ? ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN
                  : ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN);
    // Both numbers are set on either side of the pair. For drive 5 with partner 9, a cache unit
    // publishes primary 9 and cache 5, while a primary unit publishes primary 5 and cache 9.
    Set(drive, ATTR_NAME_PRIMARY_LUN, Core::AttributeValue(cacheUnit ? other : self));
    Set(drive, ATTR_NAME_CACHE_LUN, Core::AttributeValue(cacheUnit ? self : other));
}

// The SSD caching rows of a controller that supports SSD caching; true when the drive is a
// primary unit served by a cache unit (the SSD-cache accelerator).
bool PublishSsdCaching(Schema::LogicalDrive& drive, const Core::Device& controller,
                       const LogicalDriveConfigData& config, std::uint16_t number) {
    // Bit 0 marks a cache unit and bit 1 a primary unit. With both set the cache role wins: in the
    // association, in the number used for the settings command and in the return value.
    const std::uint64_t bits = kCacheBits().Number(config);
    const bool cacheUnit = (bits & 0x01) != 0;
    const bool primary = (bits & 0x02) != 0;
    const auto other = static_cast<std::uint16_t>(kOtherUnit().Number(config));
    // Without any bit there is no relation, and neither the statistics nor the settings command is
    // sent.
    if (bits == 0) {
        Set(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
        return false;
    }
    // Stays false when the statistics command fails, so the association is then published from the
    // configuration alone.
    bool destroyed = false;
    SenseControllerCacheConfigStatistics statistics(number);
    if (statistics.Execute(drive)) {
        const auto& stats = statistics.GetBuffer();
        const std::uint64_t state = kCacheState().Number(stats);
        destroyed = state == 16;
        // State 16 means the cache is destroyed. A cache unit still shows that state, while a unit
        // without the cache bit shows none.
        if (!destroyed || cacheUnit) Set(drive, ATTR_NAME_LU_CACHE_STATE, CacheStateText(state));
        const std::uint64_t dirty = kDirtyLines().Number(stats);
        // Needs a role bit, unlike the state above: a unit whose bits are 4 gets a state but no
        // dirty line count.
        if (cacheUnit || (primary && !destroyed))
            Set(drive, ATTR_NAME_DIRTY_CACHE_LINES, Common::UInt64ToDecimal(dirty));
        const std::uint64_t starting = kStartingDirtyLines().Number(stats);
        // The test for more than 0 also protects the division below. A destroyed cache reports its
        // starting count on the cache unit only.
        if (!(destroyed && !cacheUnit) && starting > 0) {
            Set(drive, ATTR_NAME_STARTING_DIRTY_CACHE_LINES, Common::UInt64ToDecimal(starting));
            // A fraction of the lines flushed; more dirty lines than at the start count as none.
            const double flushed = dirty > starting ? 0.0 : static_cast<double>(starting - dirty);
            // With 200 lines at the start and 50 still dirty this publishes 0.75, not 75. With 250
            // dirty lines it publishes 0.
            Set(drive, ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT,
                Common::DoubleToString(flushed / static_cast<double>(starting)));
        }
    }
    // The configuration can still carry the role bits after the cache is destroyed, so this must
    // come before the association is published. A primary unit reports no association, a pure
    // cache unit gets no association attribute, and false keeps the SSD cache verdict away from
    // both.
    if (destroyed) {
        if (primary) Set(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
        return false;
    }
    // Bits other than the two roles do not make a relation, so the association stays unset here.
    if (!cacheUnit && !primary) return false;
    PublishAssociation(drive, cacheUnit, number, other);
    Set(drive, ATTR_NAME_CACHE_WRITE_POLICY, WritePolicyText(kWritePolicy().Number(config)));
    // The settings are requested by the cache unit's number: a primary unit passes its partner's,
    // a cache unit its own. The statistics above used the drive's own number in both cases.
    SenseControllerCacheConfigSettings settings(primary && !cacheUnit ? other : number);
    // The version is tested after the command, so a controller at version "1" is still asked, but
    // neither the policy status nor the requested policy is published for it.
    if (settings.Execute(drive) &&
        controller.GetAttributeString(ATTR_NAME_SSD_CACHING_VERSION) != "1") {
        const auto& sense = settings.GetBuffer();
        const std::uint64_t reason = kPolicyReason().Number(sense);
        // Reasons 2 and 3 have no text of their own and read as unknown.
        Set(drive, ATTR_NAME_CACHE_WRITE_POLICY_STATUS,
            reason == 0   ? ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_OK
            : reason == 1 ? ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_DDR_UNSAFE
            : reason == 4 ? ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED
            : reason == 5 ? ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_DDR_UNSAFE_AND_LUN_DEGRADED
                          : ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_UNKNOWN);
        // Uses the same codes as WritePolicyText but the values of another attribute, hence the
        // separate mapping.
        const std::uint64_t requested = kRequestedPolicy().Number(sense);
        Set(drive, ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED,
            requested == 1   ? ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_READONLY
            : requested == 2 ? ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITETHROUGH
            : requested == 3 ? ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITEBACK
                             : ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_UNKNOWN);
    }
    const std::uint64_t algorithm = kAlgorithm().Number(config);
    Set(drive, ATTR_NAME_CACHE_ALGORITHM,
        algorithm == 1   ? ATTR_VALUE_CACHE_ALGORITHM_HASHING
        : algorithm == 2 ? ATTR_VALUE_CACHE_ALGORITHM_HASHING2
        : algorithm == 3 ? ATTR_VALUE_CACHE_ALGORITHM_REGIONAL
        : algorithm == 4 ? ATTR_VALUE_CACHE_ALGORITHM_SIMPLE
                         : ATTR_VALUE_CACHE_ALGORITHM_UNKNOWN);
    // Halving the block count gives KB for blocks of 512 bytes: 128 blocks become 64.
    Set(drive, ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB,
        Core::AttributeValue(static_cast<std::uint32_t>(kLineBlocks().Number(config) >> 1)));
    // A cache unit returns false because it serves another drive and is not itself accelerated.
    return primary && !cacheUnit;
}

// The association a controller without SSD caching support still reports from the
// configuration; true for a primary unit.
bool PublishUnsupportedSsdCaching(Schema::LogicalDrive& drive, const LogicalDriveConfigData& config,
                                  std::uint16_t number) {
    const std::uint64_t bits = kCacheBits().Number(config);
    // A fixed length of 268 or less reports no association whatever the bits hold; 269 is the
    // first length at which they count.
    if (kConfigFixedLength().Number(config) <= 268 || bits == 0) {
        Set(drive, ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE);
        return false;
    }
    const bool cacheUnit = (bits & 0x01) != 0;
    const bool primary = (bits & 0x02) != 0;
    if (!cacheUnit && !primary) return false;
    PublishAssociation(drive, cacheUnit, number,
                       static_cast<std::uint16_t>(kOtherUnit().Number(config)));
    Set(drive, ATTR_NAME_CACHE_WRITE_POLICY, WritePolicyText(kWritePolicy().Number(config)));
    // One of the two role bits is set by now, so a unit that is not a cache unit must be a primary
    // one.
    return !cacheUnit;
}

}  // namespace

// A drive without an owning controller is not treated as permanently disabled, and it takes the
// path without SSD caching support, so the null pointer is not dereferenced.
void PublishCacheAttributes(Schema::LogicalDrive& drive, const LogicalDriveConfigData& config) {
    const Common::shared_ptr<Core::Device> controller =
        Schema::FindOwningController(drive.GetSelf());
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    const bool permanentlyDisabled =
        controller && controller->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                                  ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED);
    bool accelerator = false;
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
    if (status.Execute(drive)) {
        const CacheConfigStatusCacheDisabledMap disabled(status.GetBuffer());
        // A set bit in the map means disabled for that drive. With the flag at 0 and just bit 3
        // set, drive 3 loses the accelerator and the others keep it.
        accelerator = !permanentlyDisabled && kDisableFlag().Number(status.GetBuffer()) == 0 &&
                      !disabled.IsBitSet(number);
    }
    drive.SetAttribute(ATTR_NAME_ARRAY_ACCELERATOR,
                       Core::AttributeValue(accelerator ? ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED
                                                        : ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED));
    // The removal must precede the helpers, which set only what applies now. A drive that is no
    // longer part of a pair would otherwise keep its old partner numbers and flush progress.
    for (const char* name :
         {ATTR_NAME_CACHING_ASSOCIATION, ATTR_NAME_PRIMARY_LUN, ATTR_NAME_CACHE_LUN,
          ATTR_NAME_LU_CACHE_STATE, ATTR_NAME_CACHE_ALGORITHM, ATTR_NAME_CACHE_WRITE_POLICY,
          ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB, ATTR_NAME_DIRTY_CACHE_LINES,
          ATTR_NAME_STARTING_DIRTY_CACHE_LINES, ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT})
        drive.RemoveAttribute(name);
    const bool ssdCaching =
        controller && Rows::EqualsTrue(*controller, ATTR_NAME_SSD_CACHING_SUPPORTED);
    // ssdCaching is true only with a controller at hand, which makes the dereference valid.
    const bool ssdAccelerator = ssdCaching ? PublishSsdCaching(drive, *controller, config, number)
                                           : PublishUnsupportedSsdCaching(drive, config, number);
    const char* verdict = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED;
    // The first match wins. A primary unit whose controller cache is also enabled reports the SSD
    // cache, and the bypass bit is looked at only when neither cache serves the drive.
    if (ssdAccelerator)
        verdict = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE;
    else if (accelerator)
        verdict = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE;
    else if ((kSurfaceMoreUnitFlags().Number(config) & 0x08) != 0)
        verdict = ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS;
    drive.SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, Core::AttributeValue(verdict));
}

void PublishSurfaceStatus(Schema::LogicalDrive& drive, const LogicalDriveSurfaceData& surface) {
    for (const char* name :
         {ATTR_NAME_PARITY_INITIALIZATION_STATUS, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS,
          ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT,
          ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED,
          ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE,
          ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP,
          ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS})
        drive.RemoveAttribute(name);
    // Starts as not completed and is turned to completed below only together with a timestamp, so
    // the two attributes agree.
    drive.SetAttribute(
        ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED,
        Core::AttributeValue(Rows::YesNo(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED, false)));
    const Common::shared_ptr<Core::Device> controller =
        Schema::FindOwningController(drive.GetSelf());
    const std::uint16_t n = Schema::GetDriveNumber(drive);
    // A 32-bit count of entry n, when the reply holds it.
    const auto setEntry = [&](const char* name, const std::optional<std::uint64_t>& entry) {
        if (entry) Set(drive, name, Core::AttributeValue(static_cast<std::uint32_t>(*entry)));
    };
    // Kept in a variable because two attributes use it: the last pass seconds under the
    // controller's date and time support, and the pass time at the end.
    const SurfaceAnalysisPassTimeArray passTimes(drive, surface);
    if (controller &&
        controller->IsAttributeTrue(ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED)) {
        const auto date = SurfaceScanCompletionDateArray(drive, surface).Entry(n);
        const auto time = SurfaceScanCompletionTimeArray(drive, surface).Entry(n);
        if (date && time && *date != 0xFFFFFFFF) {
            // The date packs the year in the upper 16 bits, then a byte each for month and day:
            // 0x07E8030F is 2024-03-15.
            const std::uint64_t year = *date >> 16, month = (*date >> 8) & 0xFF, day = *date & 0xFF;
            const std::uint64_t t = *time;
            // The time counts seconds from midnight: 3725 is 01:02:05 and 86399 is the last value
            // accepted. An entry outside these bounds publishes no timestamp, and the drive stays
            // marked as not completed.
            if (year >= 2001 && year <= 2099 && month <= 12 && day <= 31 && t < 86400) {
                char text[32];
                std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d",
                              static_cast<int>(year), static_cast<int>(month),
                              static_cast<int>(day), static_cast<int>(t / 3600),
                              static_cast<int>(t % 3600 / 60), static_cast<int>(t % 60));
                Set(drive, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP, text);
                drive.SetAttribute(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED,
                                   Core::AttributeValue(Rows::YesNo(
                                       ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED, true)));
            }
        }
        // Stands outside the date test, so the seconds are published even when no valid completion
        // date exists.
        setEntry(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS, passTimes.Entry(n));
    }
    // RAID 0 has no redundancy to initialise or verify. Leaving here keeps the completion data set
    // above, while the error, parity and pass attributes stay removed. The RAID level and the
    // status are read from the drive, so both must be published before this call.
    if (drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0) ||
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
        return;
    const auto flags = SurfaceAnalysisStatusFlagsArray(drive, surface).Entry(n);
    if (flags) {
        const std::uint64_t f = *flags;
        const bool current = (f & 0x20) != 0, previous = (f & 0x10) != 0;
        // Bit 5 stands for the current pass and bit 4 for the previous one: flags of 0x30 report
        // both passes.
        Set(drive, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
            current && previous ? ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES
            : current           ? ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS
            : previous          ? ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS
                                : ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_NONE);
        // Bit 3 gates the parity group. When it is clear, both the status and the percentage stay
        // removed.
        if ((f & 0x08) != 0) {
            const bool inProgress = (f & 0x0200) != 0 || (f & 0x80) != 0;
            // Failure outranks completion, and completion outranks progress: flags of 0x020B have
            // bits 0, 1, 3 and 9 set and read as failed.
            Set(drive, ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                (f & 0x02) != 0   ? ATTR_VALUE_PARITY_INITIALIZATION_STATUS_FAILED
                : (f & 0x01) != 0 ? ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED
                : inProgress      ? ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS
                                  : ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED);
            // A percentage needs bit 9 without bit 7. Flags of 0x0208 can get one, while 0x0288
            // reads as in progress with no percentage.
            if ((f & 0x03) == 0 && inProgress && (f & 0x80) == 0) {
                std::optional<std::uint64_t> percent;
                // A structure that reaches past the offset field has a percentage per drive. A
                // shorter one has a single percentage for the volume being worked on, so other
                // drives get none. A drive missing from the array does not fall back to the single
                // value.
                if (kSurfaceFixedLength().Number(surface) > kParityPercentOffset().offset)
                    percent = SurfaceParityInitializationArray(drive, surface).Entry(n);
                else if (kCurrentVolume().Number(surface) == n)
                    percent = kInitPercent().Number(surface);
                if (percent)
                    Set(drive, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE,
                        Core::AttributeValue(static_cast<std::uint8_t>(*percent)));
            }
        }
        Set(drive, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS,
            Rows::YesNo(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS, (f & 0x0100) != 0));
    }
    // These counters do not depend on the flags entry and are published even when the reply has
    // none for this drive.
    setEntry(ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, passTimes.Entry(n));
    setEntry(ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT,
             SurfaceAnalysisPassCountArray(drive, surface).Entry(n));
    setEntry(ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED,
             SurfaceBlocksReassignedArray(drive, surface).Entry(n));
}

}  // namespace Operations
