/*
 * Decides whether an array can be expanded, shrunk, moved, replaced or mirrored, and builds the
 * capability nodes that offer those choices. Drive searches narrow the candidates by status,
 * ownership, connector side and size; the expand and shrink plans then turn drive counts, RAID
 * levels and controller limits into step sizes and bounds. The publishers write those bounds and
 * the drive ids into capability trees, and the filters at the end ask the same searches and plans
 * for a yes or a reason. State passes through arguments and return values, so a plan is computed
 * afresh at each call. Sizes are compared in blocks or whole KiB, with arithmetic that saturates
 * instead of wrapping.
 */
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"

#include <algorithm>
#include <limits>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/transform/DriveCountRules.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

// Doubles as the result of a product that would overflow, so an oversized requirement stays larger
// than what real drives provide instead of wrapping to a small number.
constexpr std::uint64_t kEligibilityMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t EligibilityProduct(std::uint64_t a, std::uint64_t b) {
    // Dividing first detects the overflow before it happens, and the test for zero keeps the
    // division valid.
    if (a != 0 && b > kEligibilityMax / a) return kEligibilityMax;
    return a * b;
}

std::uint64_t DifferenceOrZero(std::uint64_t a, std::uint64_t b) {
    // Plain unsigned subtraction would wrap: 3 minus 5 must give 0 here, not a huge count.
    return a > b ? a - b : 0;
}

// The two-way mirrors, which come in pairs of drives; the three-way levels have their own test
// below because their step is 3.
bool IsMirrorLevel(const std::string& level) {
    return level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10;
}

bool IsTripleMirrorLevel(const std::string& level) {
    return level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL;
}

// Drives in one of these states are dropped from the candidates. A completed, failed or aborted
// erase counts just like one still running.
bool IsErasingOrUnsupported(const std::string& status) {
    for (const char* s : {ATTR_VALUE_STATUS_NOT_SUPPORTED, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
                          ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_ERASE_COMPLETED,
                          ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_STATUS_ERASE_ABORTED})
        if (status == s) return true;
    return false;
}

// A drive's usable capacity in KiB.
std::uint64_t UsableKiB(const Core::Device& drive) {
    // The blocks set aside under the RIS attribute are not usable for data, and a drive reporting
    // more of them than its total counts as having none left.
    const std::uint64_t blocks =
        DifferenceOrZero(drive.GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS),
                         drive.GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS));
    // The shift turns bytes into KiB and rounds down: 2048 usable blocks of 512 bytes give 1024.
    // RequiredDriveSizeKiB rounds the same way, so the two values can be compared directly.
    return EligibilityProduct(drive.GetAttributeAsUInt64(ATTR_NAME_BLOCK_SIZE), blocks) >> 10;
}

// One of the three conditions is enough: the drive is locked, foreign owned or otherwise owned.
bool IsSedOwnedElsewhere(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                 ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED) ||
           drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
           drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED);
}

// Only the first logical drive is asked, and its flag stands for the whole array. An array without
// logical drives counts as not secured.
bool FirstLogicalDriveSecured(const Core::DevicePtr& array) {
    const auto drives = Schema::FindLogicalDrives(array);
    return !drives.Empty() &&
           (*drives.Begin())->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
}

std::uint32_t StepDown(std::uint32_t value, std::uint32_t step) {
    // Rounds down to a whole number of steps: 7 with step 3 gives 6, and 2 with step 3 gives 0. A
    // step of 0 returns the value unchanged rather than dividing by it.
    return step == 0 ? value : step * (value / step);
}

// The logical drive the largest key picked (the earlier wins ties); stripe 0 when none.
struct PickedDrive {
    std::uint64_t key = 0;
    std::uint16_t stripe = 0;
    std::string level;
    std::uint16_t groups = 0;

    bool Present() const { return stripe != 0; }
    void Offer(std::uint64_t k, std::uint16_t s, const std::string& l, std::uint16_t g) {
        // The strict comparison lets the earlier of two equal keys win. Since the key starts at 0,
        // an offer with key 0 is never taken, and stripe, level and groups always come from the
        // same logical drive.
        if (k <= key) return;
        key = k;
        stripe = s;
        level = l;
        groups = g;
    }
};

// Reads the RAID levels from the capability of the controller's info operation. Both flags are
// cleared first, so a missing controller, operation, capability or RAID class reads as neither
// level offered.
void RaidOffered(const Core::DevicePtr& controller, bool& raid5, bool& raid6) {
    raid5 = raid6 = false;
    if (!controller) return;
    const auto info = controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_INFO);
    const auto capability = info ? info->GetCapability(controller) : TransformCapability();
    const auto raidClass = capability ? capability->FindCapability(ATTR_NAME_RAID) : capability;
    if (!raidClass) return;
    raid5 = raidClass->HasInstance(ATTR_VALUE_RAID_5);
    raid6 = raidClass->HasInstance(ATTR_VALUE_RAID_6);
}

}  // namespace

// ---- sizes ----

std::uint16_t ArrayDataDriveCount(const Core::DevicePtr& array) {
    // The count is the number of bits set in the array's data drive map. A device that is not an
    // array gives 0, which the callers treat as no drives.
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    return schemaArray ? static_cast<std::uint16_t>(schemaArray->GetDataDriveMap().CountSetBits())
                       : 0;
}

// Answers how much of each member drive the array needs, in blocks. Staying in place needs the
// full per-drive size less the RIS blocks; relocating needs only the space up to the end of the
// last logical drive, so smaller drives may qualify.
std::uint64_t RequiredDriveBlocks(const Core::DevicePtr& array, bool relocating) {
    if (!array) return 0;
    if (!relocating)
        return DifferenceOrZero(
            array->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE),
            array->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE));
    // Starting at the lowest value lets the first logical drive pass the comparison whatever its
    // offset.
    std::int64_t greatest = std::numeric_limits<std::int64_t>::min();
    std::uint64_t extent = 0;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        const std::int64_t offset =
            Common::ParseInt64Value(ld->GetAttributeString(ATTR_NAME_DATA_OFFSET));
        // Only the logical drive with the greatest offset sets the extent; on equal offsets the
        // later one does. With drives at offset 0 for 1000 blocks and offset 1000 for 500 blocks,
        // the result is 1500.
        if (offset < greatest) continue;
        greatest = offset;
        const std::int64_t blocks =
            Common::ParseInt64Value(ld->GetAttributeString(ATTR_NAME_BLOCKS_PER_DRIVE));
        const std::int64_t end = offset + blocks;
        // A negative end would become a huge number when made unsigned, so it is turned into 0. An
        // array without logical drives also ends with an extent of 0.
        extent = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    return extent;
}

std::uint64_t RequiredDriveSizeKiB(const Core::DevicePtr& array, bool relocating) {
    if (!array) return 0;
    // The product saturates before the shift, so an overflowing requirement remains very large.
    // The result is rounded down to whole KiB: 3 blocks of 512 bytes count as 1.
    return EligibilityProduct(RequiredDriveBlocks(array, relocating),
                              array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)) >>
           10;
}

// ---- drive searches ----

void CollectTransformationDrives(const Core::DevicePtr& array, TransformDeviceList& drives,
                                 bool relocating, bool sameDriveType, bool arrayOnBootConnector,
                                 BootConnectorPlacement placement) {
    // The list is replaced, not extended, and is left empty for a null array. The result can
    // include drives the array already uses, which is why callers sort them by assignment or by
    // the data drive map.
    drives.Clear();
    if (!array) return;
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    const bool bootSupported =
        controller && controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED);
    const auto candidates = CollectCandidateDrives(array, sameDriveType, true, true, 2, false);
    // Computed once before the loop because it depends only on the array and on whether the data
    // is relocated.
    const std::uint64_t required = RequiredDriveSizeKiB(array, relocating);
    const bool predictive =
        controller && controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                                  ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    for (const auto& drive : candidates) {
        const std::string status = drive->GetAttributeString(ATTR_NAME_STATUS);
        if (IsErasingOrUnsupported(status)) continue;
        // A drive expected to fail is left out only when the controller has predictive spare
        // rebuild enabled; otherwise this status alone does not exclude it.
        if (status == ATTR_VALUE_STATUS_PREDICTIVE_FAILURE && predictive) continue;
        if (IsSedOwnedElsewhere(*drive)) continue;
        // Without boot connector support on the controller the placement is ignored, and drives
        // from either side go on to the size test.
        if (placement != AnyPlacement && bootSupported) {
            const bool onBoot = drive->IsAttributeTrue(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR);
            // The right-hand side is true when drive and array sit on different sides. For
            // SameSideAsArray that mismatch skips the drive; for the other placement a match does.
            // With an array off the boot connector, a drive on it is skipped for the first and
            // kept for the second.
            if ((placement == SameSideAsArray) == (onBoot != arrayOnBootConnector)) continue;
        }
        // An exact fit is accepted; only a smaller drive is dropped.
        if (UsableKiB(*drive) < required) continue;
        drives.PushBack(drive);
    }
}

std::uint32_t CollectUnassignedTransformationDrives(const Core::DevicePtr& array,
                                                    TransformDeviceList& drives, bool relocating,
                                                    bool sameDriveType,
                                                    BootConnectorPlacement placement,
                                                    bool sedSecured) {
    // Unlike the search it builds on, this appends to the caller's list without clearing it. The
    // return value counts only the drives added by this call, so it can differ from the list's
    // size.
    if (!array) return 0;
    const bool onBoot = array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR);
    // The inner search clears its output, so it works on a local list to keep what the caller's
    // list already holds.
    TransformDeviceList all;
    CollectTransformationDrives(array, all, relocating, sameDriveType, onBoot, placement);
    std::uint32_t appended = 0;
    for (const auto& drive : all) {
        if (!Schema::IsUnassignedDrive(drive)) continue;
        // A secured array accepts only self-encrypting drives that are neither locked nor owned by
        // someone else; a plain drive is passed over even when it is large enough.
        if (sedSecured &&
            (!drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED) || IsSedOwnedElsewhere(*drive)))
            continue;
        drives.PushBack(drive);
        ++appended;
    }
    return appended;
}

// ---- plans ----

ExpandPlan ComputeExpandPlan(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                             std::uint16_t maximumDrivesPerArray) {
    // Plans two ways to grow. An ordinary expansion keeps the parity group count and makes the
    // groups wider; the new-groups variant keeps the width and adds groups. Each has its own step,
    // and the search starts from the most drives available and goes down until the controller's
    // stripe limits are met.
    ExpandPlan plan;
    if (!array) return plan;
    TransformDeviceList eligibleDrives;
    // Data stays in place here, so new drives must match the full per-drive size, not just the
    // extent in use. The last argument restricts the search to usable self-encrypting drives when
    // the first logical drive is secured.
    const std::uint32_t eligible = CollectUnassignedTransformationDrives(
        array, eligibleDrives, false, true, SameSideAsArray, FirstLogicalDriveSecured(array));
    if (eligible == 0) return plan;
    const std::uint32_t d = ArrayDataDriveCount(array);
    // Both the supply of drives and the room left under the array's maximum limit growth: 6
    // eligible drives, 14 in use and a maximum of 16 leave 2.
    const std::uint32_t available =
        std::min<std::uint32_t>(eligible, DifferenceOrZero(maximumDrivesPerArray, d));
    // Eligible drives exist at this point, so zero can only mean that the array is already at or
    // over its maximum.
    if (available == 0) {
        plan.arrayFull = true;
        return plan;
    }
    const auto logicalDrives = Schema::FindLogicalDrives(array);
    plan.canExpand = !logicalDrives.Empty();
    // The steps are least common multiples, because the added drives must suit all logical drives
    // on the array at once. Here t is the step for wider groups and u the step for extra groups.
    std::uint64_t t = 1, u = 1;
    bool raid5 = false, raid6 = false;
    RaidOffered(controller, raid5, raid6);
    // The f picks hold the logical drive with the widest parity group stripe, the d picks the one
    // with the most data per stripe. The 1 set covers ordinary expansion, the 2 set only logical
    // drives with parity groups.
    PickedDrive f1, f2, d1, d2;
    std::uint16_t mirrorStripe = 0;
    for (const auto& device : logicalDrives) {
        auto* ld = dynamic_cast<Schema::LogicalDrive*>(device.Get());
        if (!ld) continue;
        const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
        const std::uint16_t stripe = ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE_KB);
        const bool hasGroups = ld->HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT);
        const std::uint16_t count = ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT);
        // These levels put no condition on the number of added drives, so both steps stay as they
        // are. The logical drive still counts towards the data stripe pick at the end of the loop.
        if (level == ATTR_VALUE_RAID_0 || level == ATTR_VALUE_RAID_1E) {
        } else if (IsTripleMirrorLevel(level)) {
            // A three-way mirror grows by three drives at a time, whichever plan is used.
            t = LcmOfCounts(t, 3);
            u = LcmOfCounts(u, 3);
        } else if (IsMirrorLevel(level)) {
            // Without RAID 5 or 6 on the controller, a two-way mirror must keep an even drive
            // count. With either level, odd totals are allowed, and the largest mirror stripe is
            // remembered so that the loop below can measure such totals as a parity layout.
            if (!raid5 && !raid6) {
                t = LcmOfCounts(t, 2);
                u = LcmOfCounts(u, 2);
            } else {
                mirrorStripe = std::max(mirrorStripe, stripe);
            }
        } else {
            // A reported group count of 0 is raised to 1, which keeps the division by g below
            // valid.
            const std::uint16_t g = hasGroups ? std::max<std::uint16_t>(count, 1) : 1;
            if (hasGroups) {
                plan.hasParityGroups = 1;
                plan.canExpandNewGroups = true;
                // Wider groups need one drive for each group, while an extra group needs a whole
                // group's width. With 12 drives in 2 groups, t becomes a multiple of 2 and u a
                // multiple of 6.
                t = LcmOfCounts(t, g);
                u = LcmOfCounts(u, d / g);
                f2.Offer(EligibilityProduct(stripe, ld->RaidGroupWidthForConfig()), stripe, level,
                         g);
                d2.Offer(EligibilityProduct(stripe, ld->RaidDataDriveCountForConfig()), stripe,
                         level, g);
            }
            // Parity levels without groups are offered too, as one group, so a RAID 5 logical
            // drive also limits the ordinary expansion.
            f1.Offer(EligibilityProduct(stripe, ld->RaidGroupWidthForConfig()), stripe, level, g);
        }
        d1.Offer(EligibilityProduct(stripe, ld->RaidDataDriveCountForConfig()), stripe, level,
                 hasGroups ? count : 1);
    }
    // A missing controller makes both limits 0, so a picked logical drive with a nonzero stripe
    // cannot pass the checks below.
    const std::uint64_t maxSafe =
        controller ? controller->GetAttributeAsUInt64(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB) : 0;
    const std::uint64_t cache =
        controller ? controller->GetAttributeAsUInt64(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB) : 0;
    // The common multiple can outgrow the 16-bit drive counts used here, so it is capped before
    // being narrowed.
    const auto step32 = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFF));
    };
    const std::uint32_t ts = step32(t), us = step32(u);

    if (plan.canExpand) {
        // Starts at the largest whole number of steps: 5 available drives with a step of 2 give 4.
        // If not even one step fits, the plan ends without setting the limit flag, because drives
        // are lacking and not stripe room.
        std::uint32_t w = StepDown(available, ts);
        if (w < ts) plan.canExpand = false;
        while (plan.canExpand) {
            const auto n = static_cast<std::uint16_t>(d + w);
            // The group width is worked out again for the new total of n drives with the group
            // count unchanged, then multiplied by the stripe size to get KiB.
            std::uint64_t full =
                f1.Present() ? RaidGroupWidth(n, f1.level, f1.groups) * f1.stripe : 0;
            std::uint64_t data =
                d1.Present() ? std::uint64_t{RaidDataDriveCount(n, d1.level, d1.groups)} * d1.stripe
                             : 0;
            // An odd total cannot remain a two-way mirror, so the stripes are also measured as
            // RAID 6 if offered, otherwise RAID 5. The larger of this and the picked value must
            // pass the limits.
            if (n % 2 != 0 && mirrorStripe != 0) {
                const char* level = raid6 ? ATTR_VALUE_RAID_6 : ATTR_VALUE_RAID_5;
                full = std::max(full, RaidGroupWidth(n, level, 0) * mirrorStripe);
                data =
                    std::max(data, std::uint64_t{RaidDataDriveCount(n, level, 0)} * mirrorStripe);
            }
            // The full stripe is held against the controller's safe maximum and the data part
            // against its transformation cache. Going down from the top, the first count that
            // passes both is the maximum.
            if ((!f1.Present() || full <= maxSafe) && (!d1.Present() || data <= cache)) {
                plan.expandMaximum = w;
                break;
            }
            // One step fewer is tried. With 4 drives, w of 4 and a step of 2, totals of 8 and then
            // 6 are tested; if 6 fails as well, w reaches 0 and the stripe limit is recorded as
            // the cause.
            w -= ts;
            if (w < ts) {
                plan.canExpand = false;
                plan.expandLimitReached = true;
            }
        }
    }
    if (plan.canExpandNewGroups) {
        std::uint32_t w = StepDown(available, us);
        if (w < us) plan.canExpandNewGroups = false;
        // Keeps the group width of today and derives the group count for n drives. With 12 drives
        // in 2 groups the width is 6, so 18 drives make 3 groups. A pick without groups gives 0
        // instead of dividing by zero.
        const auto groupsOf = [&](const PickedDrive& x, std::uint16_t n) {
            const std::uint32_t width = x.groups != 0 ? d / x.groups : 0;
            return static_cast<std::uint16_t>(width != 0 ? n / width : 0);
        };
        // The same downward search as above, except that the group count grows with n while the
        // width stays fixed.
        while (plan.canExpandNewGroups) {
            const auto n = static_cast<std::uint16_t>(d + w);
            const std::uint64_t full =
                f2.Present() ? RaidGroupWidth(n, f2.level, groupsOf(f2, n)) * f2.stripe : 0;
            const std::uint64_t data =
                d2.Present()
                    ? std::uint64_t{RaidDataDriveCount(n, d2.level, groupsOf(d2, n))} * d2.stripe
                    : 0;
            if ((!f2.Present() || full <= maxSafe) && (!d2.Present() || data <= cache)) {
                plan.newGroupsMaximum = w;
                break;
            }
            w -= us;
            if (w < us) {
                plan.canExpandNewGroups = false;
                plan.newGroupsLimitReached = true;
            }
        }
    }
    // Set even when neither plan is possible, because GetExpandDriveIncrement compares the maxima
    // with these steps to choose its reason.
    plan.expandIncrement = ts;
    plan.newGroupsIncrement = us;
    return plan;
}

std::uint32_t GetExpandDriveIncrement(const Core::DevicePtr& array,
                                      const Core::DevicePtr& controller,
                                      std::uint16_t maximumDrivesPerArray, std::string& reason) {
    // The reason is preset so that it always holds a value, but it only has meaning when 0 is
    // returned.
    reason = ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN;
    const ExpandPlan plan = ComputeExpandPlan(array, controller, maximumDrivesPerArray);
    // Ordinary expansion takes precedence: the step for new groups is returned only when widening
    // the present groups is impossible.
    if (plan.canExpand) return plan.expandIncrement;
    if (plan.canExpandNewGroups) return plan.newGroupsIncrement;
    // Tested before the shortage of drives, because a plan that ran into the stripe limit never
    // set its maximum and could match the next condition too.
    if (plan.expandLimitReached || plan.newGroupsLimitReached)
        reason = ATTR_VALUE_UNAVAILABLE_REASON_MAX_PHYSICAL_DRIVE_AND_STRIPE_SIZE_REACHED;
    else if (plan.expandMaximum < plan.expandIncrement ||
             plan.newGroupsMaximum < plan.newGroupsIncrement)
        reason = ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS;
    else if (plan.arrayFull)
        reason = ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_REACHED_MAXIMUM_PHYSICAL_DRIVES;
    else
        reason = ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE;
    return 0;
}

// Plans two ways to give up drives. The A values keep the group count and narrow the groups; the B
// values keep the width and remove whole groups. The current data drive count goes back through
// the second argument.
ShrinkPlan ComputeShrinkPlan(const Core::DevicePtr& array, std::uint16_t& dataDriveCount) {
    ShrinkPlan plan;
    const std::int64_t d = ArrayDataDriveCount(array);
    dataDriveCount = static_cast<std::uint16_t>(d);
    // Until a smaller count passes, the minimum is the current count, so the plan reports no
    // reduction.
    plan.shrinkMinimumCount = static_cast<std::uint32_t>(d);
    if (!array) return plan;
    // The minima are the strictest floor over all logical drives and the t values the common step,
    // since a single drive count has to suit each of them.
    std::int64_t minA = 1, minB = 1;
    std::uint64_t tA = 1, tB = 1;
    std::int64_t walked = 0;
    const std::int64_t alignment =
        Common::ParseInt64Value(array->GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    const std::int64_t blockSize = array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    PickedDrive a, b;
    for (const auto& device : Schema::FindLogicalDrives(array)) {
        auto* ld = dynamic_cast<Schema::LogicalDrive*>(device.Get());
        if (!ld) break;
        ++walked;
        const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
        const std::uint16_t stripe = ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE_KB);
        std::uint16_t g = 0;
        // Mirrors need at least one full set of copies and shrink by whole sets, so m serves as
        // both floor and step: 2 for two-way, 3 for three-way.
        if (IsMirrorLevel(level) || IsTripleMirrorLevel(level)) {
            const std::int64_t m = IsMirrorLevel(level) ? 2 : 3;
            minA = std::max(minA, m);
            minB = std::max(minB, m);
            tA = LcmOfCounts(tA, static_cast<std::uint64_t>(m));
            tB = LcmOfCounts(tB, static_cast<std::uint64_t>(m));
        } else if (level == ATTR_VALUE_RAID_5) {
            // Single-group parity levels only set a floor, 3 drives for RAID 5 and 4 for RAID 6,
            // and may shrink one drive at a time.
            minA = std::max<std::int64_t>(minA, 3);
            minB = std::max<std::int64_t>(minB, 3);
        } else if (level == ATTR_VALUE_RAID_6) {
            minA = std::max<std::int64_t>(minA, 4);
            minB = std::max<std::int64_t>(minB, 4);
        } else if (level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60) {
            plan.hasParityGroups = 1;
            g = ld->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT);
            if (g != 0) {
                // Each group needs 3 drives for RAID 50 or 4 for RAID 60, and removal takes one
                // drive from each group. RAID 50 on 12 drives in 3 groups gives a floor of 9 and a
                // step of 3.
                minA = std::max<std::int64_t>(minA, (level == ATTR_VALUE_RAID_50 ? 3 : 4) * g);
                tA = LcmOfCounts(tA, g);
                const std::int64_t p = d / g;
                // Removing groups must leave two of them, and one group's width goes at a time.
                // The same 12 drives in 3 groups have width 4, so the floor is 8 and the step 4.
                minB = std::max(minB, 2 * p);
                tB = LcmOfCounts(tB, static_cast<std::uint64_t>(p));
            } else {
                // No group count, no layout to shrink to.
                minA = minB = std::numeric_limits<std::int32_t>::max();
            }
        }
        // The key here is the data drive count alone, unlike the expand plan, where the stripe
        // size is multiplied in. On equal counts the earlier logical drive supplies the stripe.
        const std::uint64_t key = ld->RaidDataDriveCountForConfig();
        a.Offer(key, stripe, level, g);
        if (ld->HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)) b.Offer(key, stripe, level, g);
    }
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    const std::uint64_t cache =
        controller ? controller->GetAttributeAsUInt64(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB) : 0;
    // Shrinking packs the data onto fewer drives, so the whole per-drive space is counted, not
    // just the extent in use.
    const std::uint64_t perDrive = RequiredDriveBlocks(array, false);
    const auto capacity = [&](std::int64_t c) {
        return EligibilityProduct(perDrive, static_cast<std::uint64_t>(c));
    };
    const auto need = [&](std::int64_t c, bool groups) {
        return GetRequiredArrayBlocks(array, static_cast<std::uint16_t>(d),
                                      static_cast<std::uint16_t>(c), groups);
    };
    // Each logical drive after the first may lose up to one alignment unit less a block on each
    // drive. An alignment of 4096 with 512-byte blocks and 3 logical drives gives (8 - 1) * 2 = 14
    // blocks. The conditions rule out a zero divisor and a negative padding.
    const std::uint64_t padPerDrive =
        (blockSize != 0 && alignment / blockSize > 1 && walked > 1)
            ? static_cast<std::uint64_t>((alignment / blockSize - 1) * (walked - 1))
            : 0;
    // The steps are capped and held as signed values, so that d minus a step can fall below zero
    // and fail the comparison instead of wrapping.
    const auto sA = static_cast<std::int64_t>(std::min<std::uint64_t>(tA, 0xFFFF));
    const auto sB = static_cast<std::int64_t>(std::min<std::uint64_t>(tB, 0xFFFF));
    if (d - sA >= minA) {
        std::int64_t c = d;
        // Goes down one step at a time and stops at the first count that fails, so the minimum is
        // the lowest count reached with all steps before it passing. The floor is checked before c
        // is lowered, which keeps c at or above minA.
        while (c > minA && c > sA && c - sA >= minA) {
            c -= sA;
            const std::uint64_t padding =
                EligibilityProduct(padPerDrive, static_cast<std::uint64_t>(c));
            const std::uint64_t required = need(c, false);
            // The sum of need and padding is saturated as well, so an overflow reads as too large
            // and ends the walk.
            if (capacity(c) <
                (required > kEligibilityMax - padding ? kEligibilityMax : required + padding))
                break;
            // The group count stays as picked because this variant only narrows the groups. The
            // data stripe at the new count must still fit the transformation cache.
            if (a.Present() && std::uint64_t{RaidDataDriveCount(static_cast<std::uint16_t>(c),
                                                                a.level, a.groups)} *
                                       a.stripe >
                                   cache)
                break;
            plan.canShrink = true;
            plan.shrinkMinimumCount = static_cast<std::uint32_t>(c);
        }
    }
    plan.canShrinkGroups = plan.hasParityGroups != 0 && d - sB >= minB;
    // Starts at the floor and is replaced by each smaller count that passes the loop below.
    plan.groupsMinimumCount = static_cast<std::uint32_t>(std::min<std::int64_t>(minB, 0xFFFF));
    if (plan.canShrinkGroups) {
        std::int64_t c = d;
        while (!(c <= minB || c <= sB || c - sB < minB)) {
            c -= sB;
            // The width comes from the present layout and the group count from the remaining
            // drives: 12 drives in 3 groups have width 4, so 8 drives leave 2 groups.
            const std::int64_t width = b.groups != 0 ? d / b.groups : 0;
            const auto groups = static_cast<std::uint16_t>(width != 0 ? c / width : 0);
            if (capacity(c) < need(c, true) ||
                (b.Present() &&
                 std::uint64_t{RaidDataDriveCount(static_cast<std::uint16_t>(c), b.level, groups)} *
                         b.stripe >
                     cache)) {
                // A count that fails ends the walk and clears the flag, so group removal is then
                // not offered at all.
                plan.canShrinkGroups = false;
                break;
            }
            plan.groupsMinimumCount = static_cast<std::uint32_t>(c);
        }
    }
    plan.shrinkIncrement = static_cast<std::uint32_t>(sA);
    plan.groupsIncrement = static_cast<std::uint32_t>(sB);
    return plan;
}

// ---- capability nodes ----

TransformCapability NewTransformTypeClass(const char* attributeName) {
    // Describes a choice of exactly one text value from a closed set; the permitted values are
    // added later as child instances.
    return TransformCapability(new Core::CapabilityClass(
        Core::AttributeValue(attributeName), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

TransformCapability NewDriveIdClass(std::uint64_t minimum, std::uint64_t maximum,
                                    std::uint64_t increment) {
    // Describes a choice of several devices by unique id. Minimum and maximum bound how many may
    // be selected, and the ids themselves are added by the caller.
    TransformCapability drives(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM,
                         Core::AttributeValue(Common::UInt64ToString(minimum)));
    drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                         Core::AttributeValue(Common::UInt64ToString(maximum)));
    // An increment of 0 means no step applies, so the attribute is left out instead of being
    // published as 0.
    if (increment != 0)
        drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT,
                             Core::AttributeValue(Common::UInt64ToString(increment)));
    return drives;
}

TransformCapability NewTransformInstance(const std::string& value, bool isDefault, bool isCurrent) {
    return TransformCapability(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

void PublishMoveDriveChoice(const Core::DevicePtr& array, const TransformCapability& moveInstance,
                            const TransformCapability& transformationClass,
                            bool arrayOnBootConnector, bool acrossBootConnector) {
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    if (!schemaArray) return;
    const std::uint16_t n = ArrayDataDriveCount(array);
    // Minimum and maximum are both n, because a move must end on exactly as many drives as the
    // array uses now.
    const TransformCapability drives = NewDriveIdClass(n, n, 0);
    TransformDeviceList candidates;
    // Relocating is true, so a drive only has to hold the extent in use. Drives of the array
    // itself can pass this search as well, which lets a move keep some of them.
    CollectTransformationDrives(array, candidates, true, true, arrayOnBootConnector,
                                acrossBootConnector ? AcrossBootConnector : SameSideAsArray);
    std::uint32_t unassigned = 0;
    for (const auto& device : candidates) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        if (!drive) continue;
        const std::string id = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The array's present drives are preselected and marked current, unassigned drives are
        // offered without being selected, and drives in use elsewhere are skipped.
        if (schemaArray->GetDataDriveMap().IsBitSet(drive->GetDriveMapIndex())) {
            Core::CapabilitySubscriber::AddCapability(drives, NewTransformInstance(id, true, true));
        } else if (Schema::IsUnassignedDrive(*drive)) {
            Core::CapabilitySubscriber::AddCapability(drives,
                                                      NewTransformInstance(id, false, false));
            ++unassigned;
        }
    }
    // With only its own drives to choose from the array has nowhere to move, so neither the drive
    // list nor the move instance is added.
    if (unassigned == 0) return;
    Core::CapabilitySubscriber::AddCapability(moveInstance, drives);
    Core::CapabilitySubscriber::AddCapability(transformationClass, moveInstance);
}

void PublishShrinkChoices(const Core::DevicePtr& array,
                          const TransformCapability& transformationClass, bool arrayOnBootConnector,
                          bool expandOffered, bool moveOffered) {
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    if (!schemaArray) return;
    std::uint16_t d = 0;
    // The plan supplies the bounds for both shrink variants and also fills d, which the lambda
    // below uses for the maximum.
    const ShrinkPlan plan = ComputeShrinkPlan(array, d);
    TransformDeviceList candidates;
    CollectTransformationDrives(array, candidates, true, false, arrayOnBootConnector,
                                SameSideAsArray);
    const auto publish = [&](const char* value, bool isDefault, std::uint32_t minimum,
                             std::uint32_t increment) {
        const TransformCapability instance = NewTransformInstance(value, isDefault, false);
        // At least one step of drives has to go, so the maximum is d less the increment. With 12
        // drives, a step of 2 and a minimum of 8, the user may keep 8 to 10.
        const TransformCapability drives =
            NewDriveIdClass(minimum, DifferenceOrZero(d, increment), increment);
        for (const auto& device : candidates) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
            // Shrinking never brings in new drives, so only candidates already in the data drive
            // map are listed, all preselected as current.
            if (drive && schemaArray->GetDataDriveMap().IsBitSet(drive->GetDriveMapIndex()))
                Core::CapabilitySubscriber::AddCapability(
                    drives, NewTransformInstance(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                                 true, true));
        }
        Core::CapabilitySubscriber::AddCapability(instance, drives);
        Core::CapabilitySubscriber::AddCapability(transformationClass, instance);
    };
    // With parity groups the type that keeps the group count is named, otherwise the plain shrink
    // type. It becomes the default only if neither expansion nor a move was offered before.
    if (plan.canShrink)
        publish(plan.hasParityGroups ? ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG
                                     : ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY,
                !expandOffered && !moveOffered, plan.shrinkMinimumCount, plan.shrinkIncrement);
    // Group removal is the default only when the ordinary shrink is missing too, so these two
    // calls cannot both mark a default.
    if (plan.canShrinkGroups)
        publish(ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NPG,
                !expandOffered && !moveOffered && !plan.canShrink, plan.groupsMinimumCount,
                plan.groupsIncrement);
}

void PublishReplaceDriveChoice(const Core::DevicePtr& array,
                               const TransformCapability& replaceInstance,
                               const TransformCapability& transformationClass) {
    if (!array) return;
    const std::uint16_t n = ArrayDataDriveCount(array);
    // Replacing needs exactly n drives, hence n for both bounds, and the required size is that of
    // a relocation because all data moves to the new set.
    const TransformCapability kinds = PublishDriveChoiceCapability(
        array, RequiredDriveSizeKiB(array, true), n, n,
        array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE), true, 2, false, false,
        false);
    // The replace instance is added to the class even when no drive kinds came back.
    // AllowReplaceArrayFilter therefore looks inside the instance instead of relying on its
    // presence.
    if (kinds) Core::CapabilitySubscriber::AddCapability(replaceInstance, kinds);
    Core::CapabilitySubscriber::AddCapability(transformationClass, replaceInstance);
}

void PublishDestinationChoice(const TransformCapability& root, const char* typeName,
                              const char* existingValue, const TransformCapability& targets,
                              const char* newValue, const TransformCapability& drives,
                              const char* unavailableReason) {
    const TransformCapability types = NewTransformTypeClass(typeName);
    // Decides both whether the existing targets are published and which of the two types becomes
    // the default: an existing target wins, and a new one is the default only without it.
    const bool anyTarget = targets && targets->ChildCount() != 0;
    if (anyTarget) {
        const TransformCapability existing = NewTransformInstance(existingValue, true, false);
        Core::CapabilitySubscriber::AddCapability(existing, targets);
        Core::CapabilitySubscriber::AddCapability(types, existing);
    }
    // The child count is tested first because the first child is then dereferenced and marked as
    // the default drive choice.
    if (drives && drives->ChildCount() != 0) {
        (*drives->ChildrenBegin())
            ->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                           Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
        const TransformCapability created = NewTransformInstance(newValue, !anyTarget, false);
        Core::CapabilitySubscriber::AddCapability(created, drives);
        Core::CapabilitySubscriber::AddCapability(types, created);
    }
    // If neither type was added, the root gets the caller's reason instead of an empty class, so
    // the user learns why there is nothing to choose.
    if (types->ChildCount() != 0)
        Core::CapabilitySubscriber::AddCapability(root, types);
    else
        root->SetAttribute(ATTR_NAME_UNAVAILABLE_REASON, Core::AttributeValue(unavailableReason));
}

// ---- what the bodies share ----

Common::list<std::string> ChosenDriveIds(const Core::DeviceOperation& operation) {
    // Picks the unique ids out of the operation's attributes, taking only entries with the
    // absolute action. The order is that of the operation, and an id given twice appears twice.
    Common::list<std::string> ids;
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it)
        if (it->first == Core::DeviceOperation::ACTION_ABSOLUTE &&
            it->second.first == ATTR_NAME_UNIQUE_ID)
            ids.PushBack(it->second.second.ToString());
    return ids;
}

// Walks the capability tree depth first and adds to the set without clearing it, so several trees
// can be gathered into one set. An id offered under more than one node is kept once.
void CollectOfferedIds(const TransformCapability& node, std::set<std::string>& ids) {
    if (!node) return;
    for (auto child = node->ChildrenBegin(); child != node->ChildrenEnd(); ++child) {
        // An instance in a class holds its value under the class's attribute name.
        if ((*child)->GetKind() == ATTR_NAME_CAPABILITY_INSTANCE &&
            node->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID))
            ids.insert((*child)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        CollectOfferedIds(*child, ids);
    }
}

Core::DevicePtr FindPhysicalDriveById(const Core::DevicePtr& root, const std::string& id) {
    // An empty id is refused at once and never reaches the search.
    if (!root || id.empty()) return Core::DevicePtr();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    const Core::DevicePtr device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // Only the first match below the root is considered. If that device is not a physical drive,
    // the result is null and no further match is looked for.
    return dynamic_cast<Schema::PhysicalDrive*>(device.Get()) ? device : Core::DevicePtr();
}

bool AlignForDrive(std::uint32_t& alignment, std::uint64_t nativeBlockSize) {
    // The least common multiple suits both block sizes: 1536 and 4096 give 12288. Calling this for
    // one drive after another builds an alignment that fits them all.
    const std::uint64_t aligned = LcmOfCounts(alignment, nativeBlockSize);
    // On failure the caller's alignment keeps its old value, because it is written only once the
    // result is known to fit 32 bits.
    if (aligned > 0xFFFFFFFFull) return false;
    alignment = static_cast<std::uint32_t>(aligned);
    return true;
}

void ReleaseDrivesFromBootVolumes(const Core::DevicePtr& controller,
                                  const TransformDeviceList& drives) {
    // Only controllers with mixed mode support have boot volumes cleared here; for others, or
    // without a controller, the call does nothing.
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) return;
    for (const auto& drive : drives) ClearDriveBootVolume(controller, drive);
}

namespace {

bool AnyAssociatedDriveErasing(const Core::DevicePtr& array, const char* association) {
    const auto devices = array->GetAssociation(association);
    // A missing association means there are no such drives, so nothing is erasing; null entries in
    // it are passed over as well.
    if (!devices) return false;
    for (auto it = devices->DevicesBegin(); it != devices->DevicesEnd(); ++it)
        if (*it && (*it)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS))
            return true;
    return false;
}

}  // namespace

bool ArrayStatusAllowsTransform(Core::FilterReturn& answer, const Core::DevicePtr& array) {
    // A missing status counts as OK, so an array is not refused merely because the attribute was
    // never set.
    const std::string status = array->HasAttribute(ATTR_NAME_STATUS)
                                   ? array->GetAttributeString(ATTR_NAME_STATUS)
                                   : std::string(ATTR_VALUE_STATUS_OK);
    // Tested before the general case so that the user sees the more precise reason for an array
    // that is still initializing.
    if (status == ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
        return false;
    }
    if (status != ATTR_VALUE_STATUS_OK) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        return false;
    }
    return true;
}

bool ArrayAllowsLogicalDriveChange(Core::FilterReturn& answer, const Core::DevicePtr& array,
                                   const Core::DevicePtr& logicalDrive) {
    // Both devices are used without a null test, so callers must pass real ones. The checks stop
    // at the first refusal, which makes the order decide the reason shown: alignment, then
    // erasing, then array status.
    if (array->AttributeEquals(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
                               ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES);
        return false;
    }
    // Spare drives count as well as data drives, and so does the logical drive itself; one erase
    // in progress blocks the change.
    if (AnyAssociatedDriveErasing(array, ASSOCIATION_DATA_DRIVE) ||
        AnyAssociatedDriveErasing(array, ASSOCIATION_SPARE_DRIVE) ||
        logicalDrive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING);
        return false;
    }
    return ArrayStatusAllowsTransform(answer, array);
}

Core::FilterReturn ArrayTransformFilterStart(const Core::DevicePtr& array) {
    Core::FilterReturn answer;
    Chain(answer, FilterIsDataLogicalDevice(false), array);
    Chain(answer, FilterIsNotCaching(), array);
    // Leaves before the array is inspected, so the reason set by the first two filters is the one
    // reported.
    if (!answer.IsAvailable()) return answer;
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    // An array without logical drives has nothing to transform. It is made unavailable without a
    // reason being set here.
    if (!schemaArray || schemaArray->GetLogicalDriveMap().IsEmpty()) {
        answer.SetAvailability(false);
        return answer;
    }
    Chain(answer, FilterControllerStatus(), array);
    Chain(answer, FilterOFAStatus(1), array);
    Chain(answer, FilterTransformationCapable(), array);
    Chain(answer, FilterArrayTransformationCapable(), array);
    Chain(answer, FilterCacheStatus(false), array);
    return answer;
}

// ---- filters ----

Core::FilterReturn ACERequirementFilter::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    // A null array yields a null controller, so it is refused like a controller without ACE
    // support. Filters that run this one first may use the array once it has passed.
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_ACE_SUPPORTED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED);
    return answer;
}

Core::FilterReturn AllowExpandArrayFilter::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    if (!array) {
        ConfigFilterShape::FailMissingDevice(answer, "No array");
        return answer;
    }
    if (array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return answer;
    }
    if (array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        return answer;
    }
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    // Mixed arrays are refused only while managed SED is enabled on the controller; otherwise the
    // mix does not matter to this filter.
    if (controller && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                               ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_MIXED_SED_AND_NON_SED,
             "Arrays of mixed SED and non-SED drives cannot be modified.");
        return answer;
    }
    const std::uint32_t c = ArrayDataDriveCount(array);
    // Without a controller the maximum is 0, so a nonempty array cannot pass the comparisons
    // below.
    const std::uint32_t m =
        controller ? controller->GetAttributeAsUInt16(ATTR_NAME_MAX_DRIVES_PER_ARRAY) : 0;
    std::string reason;
    const std::uint32_t k =
        GetExpandDriveIncrement(array, controller, static_cast<std::uint16_t>(m), reason);
    if (array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) {
        TransformDeviceList secured;
        // A secured array needs at least one full step of usable self-encrypting drives. If k is 0
        // this comparison can never be true, so the planner's own reason is still reported further
        // down.
        if (CollectUnassignedTransformationDrives(array, secured, true, true, SameSideAsArray,
                                                  true) < k) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE);
            return answer;
        }
    }
    // Comes before the test of k so that a full array is reported as full, whatever reason the
    // planner gave.
    if (c == m) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_REACHED_MAXIMUM_PHYSICAL_DRIVES);
        return answer;
    }
    // Even with a step available, one step must fit under the maximum: 14 drives plus a step of 4
    // exceed 16 and are refused.
    if (k == 0)
        Fail(answer, reason.c_str());
    else if (c + k > m)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_REACHED_MAXIMUM_PHYSICAL_DRIVES);
    return answer;
}

Core::FilterReturn AllowMirrorArrayFilter::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    if (!array) {
        ConfigFilterShape::FailMissingDevice(answer, "No array");
        return answer;
    }
    if (array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return answer;
    }
    // One logical drive that is not OK or not RAID 0 rules out mirroring for the whole array,
    // because mirroring affects the array as a unit.
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        if (!ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
            return answer;
        }
        if (!ld->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0);
            return answer;
        }
    }
    TransformDeviceList drives;
    // Each data drive needs a partner, so 4 data drives require at least 4 unassigned ones. The
    // data stays in place, so partners must offer the full per-drive size.
    if (CollectUnassignedTransformationDrives(
            array, drives, false, true, SameSideAsArray,
            array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) <
        ArrayDataDriveCount(array))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE);
    return answer;
}

Core::FilterReturn AllowMoveArrayFilter::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    // Checked before the ACE requirement, so a move to the other connector side on a controller
    // without one gets the specific message.
    if (acrossBootConnector_ &&
        !(controller && controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "Boot Connector is not supported on this controller");
        return answer;
    }
    Chain(answer, ACERequirementFilter(), array);
    if (!answer.IsAvailable()) return answer;
    TransformDeviceList drives;
    // A single unassigned drive is enough, matching PublishMoveDriveChoice, which also lists the
    // array's present drives and publishes nothing when no unassigned drive is found.
    if (CollectUnassignedTransformationDrives(
            array, drives, true, true, acrossBootConnector_ ? AcrossBootConnector : SameSideAsArray,
            array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) == 0)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE);
    return answer;
}

Core::FilterReturn AllowReplaceArrayFilter::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (acrossBootConnector_ &&
        !(controller && controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "Boot Connector not supported on this controller");
        return answer;
    }
    answer = ACERequirementFilter().Apply(array);
    if (!answer.IsAvailable()) return answer;
    if (!dynamic_cast<Schema::Array*>(array.Get())) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    // The choice is built into a throwaway class with the same publisher that builds the real one,
    // so this answer and the drives offered later follow the same rules.
    const TransformCapability scratch = NewTransformTypeClass(ATTR_NAME_TRANSFORMATION_TYPE);
    const TransformCapability instance =
        NewTransformInstance(ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY, false, false);
    PublishReplaceDriveChoice(array, instance, scratch);
    const std::uint16_t n = ArrayDataDriveCount(array);
    const auto kinds = instance->FindCapability(ATTR_NAME_ARRAY_DRIVE);
    if (kinds) {
        for (auto group = kinds->ChildrenBegin(); group != kinds->ChildrenEnd(); ++group) {
            const auto drives = (*group)->FindCapability(ATTR_NAME_UNIQUE_ID);
            // One drive kind alone must supply all n drives. For 4 drives, two kinds with 3 each
            // are refused, while one kind with 4 is enough.
            if (drives && drives->ChildCount() >= n) return answer;
        }
    }
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE);
    return answer;
}

Core::FilterReturn AllowShrinkArrayFilter::Apply(Core::DevicePtr array) {
    // This filter refuses a null array, so the lines after the availability test can use the array
    // directly.
    Core::FilterReturn answer = ACERequirementFilter().Apply(array);
    if (!answer.IsAvailable()) return answer;
    if (array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "Shrink not supported on Boot Connector ports");
        return answer;
    }
    if (array->IsAttributeTrue(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES);
        return answer;
    }
    std::uint16_t d = 0;
    // The plan is computed only to learn whether either variant is possible; the count it fills in
    // is not needed here.
    const ShrinkPlan plan = ComputeShrinkPlan(array, d);
    if (!plan.canShrink && !plan.canShrinkGroups)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED);
    return answer;
}

Core::FilterReturn WriteManageDataDrivesFilter::Apply(Core::DevicePtr array) {
    // The answer is overwritten at each of these first steps, so it has to be tested before the
    // next filter runs.
    Core::FilterReturn answer = FilterIsDataLogicalDevice(false).Apply(array);
    if (!answer.IsAvailable()) return answer;
    answer = FilterIsNotCaching().Apply(array);
    if (!answer.IsAvailable()) return answer;
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!schemaArray || schemaArray->GetLogicalDriveMap().IsEmpty()) {
        answer.SetAvailability(false);
    } else if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "No controller above the array");
    } else {
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        Chain(answer, FilterTransformationCapable(), array);
        Chain(answer, FilterArrayTransformationCapable(), array);
        Chain(answer, FilterCacheStatus(false), array);
        // A spare that is too small does not block managing the drives in general. The expand
        // filter refuses that status itself, leaving the decision to the other transformations.
        if (answer.IsAvailable() &&
            !array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            !array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        Chain(answer, FilterArrayLDStatus(), array);
        Chain(answer, FilterArrayLDTransformStatus(), array);
        if (answer.IsAvailable()) {
            // One possible transformation is enough. Each refusal is overwritten by the next
            // filter's answer, and the first that is available ends the search.
            answer = AllowExpandArrayFilter().Apply(array);
            if (!answer.IsAvailable()) answer = AllowMoveArrayFilter().Apply(array);
            if (!answer.IsAvailable()) answer = AllowShrinkArrayFilter().Apply(array);
            if (!answer.IsAvailable()) answer = AllowReplaceArrayFilter().Apply(array);
            if (!answer.IsAvailable()) answer = AllowMirrorArrayFilter().Apply(array);
        }
    }
    // The reasons collected so far belong to single transformations or checks, so they are
    // replaced by one general reason.
    if (!answer.IsAvailable()) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    // The lockout check comes last and outside that replacement, so its own reason reaches the
    // user. The controller is set here, because a missing one was refused above.
    return FilterEncryptionCheckControllerLockout().Apply(controller);
}

}  // namespace Operations
