/*
 * Applies availability filters to hand-built device trees and checks the answers as text. A test
 * hangs arrays and drives under a controller, sets string attributes on them, calls a filter's
 * Apply on one device and compares the whole verdict or just its reason. A refusal reads as three
 * parts joined by " | ": the reason constant, a message and a remedy, the last two possibly empty;
 * a pass reads "available". Attributes set earlier in a test stay in force, so the order of the
 * steps within a test matters. The capability switches near the end are static and outlive a test,
 * so they are put back by hand.
 */
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"

#include <gtest/gtest.h>

#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/controller/FailedArrayController.h"

namespace {

using configtest::Attributes;
using configtest::Reason;
using configtest::Set;
using configtest::Tree;
using configtest::Verdict;

TEST(FilterResult, TheReasonFirstConstructorStartsUnavailableWithTheReasonAlone) {
    // Built from a reason alone, the answer is a refusal whose message and remedy are empty, hence
    // the bars with nothing between them.
    Core::FilterReturn answer(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED |  | ", Verdict(answer));
    // Availability overrides the reason in the verdict: the reason given at construction no longer
    // shows once the flag is true.
    answer.SetAvailability(true);
    EXPECT_EQ("available", Verdict(answer));
}

TEST(ControllerStateFilters, ConfiguredControllerNeedsLogicalDrivesAndAUsableDrive) {
    struct Row {
        const char* name;
        const char* count;  // null: absent
        const char* driveStatus;
        const char* expected;
    };
    // The first three rows keep the drive OK and vary the count, so the count alone causes the
    // refusal; text that is not a number counts like "0". The fourth has a good count but no
    // usable drive. The fifth shows two tolerances at once: the leading blank in " 2" is accepted,
    // and a drive in predictive failure is still usable.
    const Row rows[] = {
        {"no count", nullptr, ATTR_VALUE_STATUS_OK, "CONTROLLER_NOT_CONFIGURED"},
        {"count 0", "0", ATTR_VALUE_STATUS_OK, "CONTROLLER_NOT_CONFIGURED"},
        {"count not a number", "many", ATTR_VALUE_STATUS_OK, "CONTROLLER_NOT_CONFIGURED"},
        {"only a failed drive", "2", ATTR_VALUE_STATUS_FAILED, "CONTROLLER_NOT_CONFIGURED"},
        {"a drive in predictive failure", " 2", ATTR_VALUE_STATUS_PREDICTIVE_FAILURE, "available"},
        {"an OK drive", "1", ATTR_VALUE_STATUS_OK, "available"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree tree;
        // A null count skips the call, so that row tests a missing attribute and not one holding
        // empty text.
        if (row.count) Set(tree.controller, {{ATTR_NAME_LOGICAL_DRIVE_COUNT, row.count}});
        tree.AddPhysicalDrive(0, {{ATTR_NAME_STATUS, row.driveStatus}});
        const Core::FilterReturn answer = FilterConfiguredController().Apply(tree.controller);
        // The expected column only picks a branch. A value other than "available" leads to the one
        // refusal text spelled out below, so a row with another reason would need its own text
        // here.
        if (std::string(row.expected) == "available") {
            EXPECT_EQ("available", Verdict(answer));
        } else {
            // The message speaks of missing logical drives even in the row where the count is 2
            // and the failed drive is the cause.
            EXPECT_EQ(
                "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED | There are no "
                "logical drives on this controller | ",
                Verdict(answer));
        }
    }
}

TEST(ControllerStateFilters, ControllerStatusReadsTheOwningControllerFromAnyDevice) {
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    const Core::DevicePtr drive = tree.AddLogicalDrive(array, 0);
    // The filter is asked about a logical drive, two levels below the controller whose attributes
    // decide the answer.
    EXPECT_EQ("available", Verdict(FilterControllerStatus().Apply(drive)));
    Set(tree.controller,
        {{ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE}});
    // The lock was set on the controller and not on the drive, so this reason can only come from
    // walking up the tree. Asking the controller itself, next, has to give the same reason.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED",
              Reason(FilterControllerStatus().Apply(drive)));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED",
              Reason(FilterControllerStatus().Apply(tree.controller)));
    // The chained status check comes first and decides.
    Set(tree.controller, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}});
    // The lock is still set from the step above, so two refusals apply at once and this one shows
    // which wins.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK",
              Reason(FilterControllerStatus().Apply(drive)));
}

TEST(ControllerStateFilters, NotCachingLooksAtTheLogicalDriveCountOnlyWithAnArrayCount) {
    Tree tree;
    Set(tree.controller, {{ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, "1"}});
    // A logical drive count of 1 without an array count is ignored, so the controller passes as
    // not caching.
    EXPECT_EQ("available", Verdict(FilterIsNotCaching().Apply(tree.controller)));
    // Adding the array count, even as "0", makes the filter look at the logical drive count, and
    // the 1 set earlier now blocks. The presence of this attribute matters here, not a positive
    // value.
    Set(tree.controller, {{ATTR_NAME_CACHE_ARRAY_COUNT, "0"}});
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE | The array "
        "controller currently has a caching array | Delete the caching array on this controller",
        Verdict(FilterIsNotCaching().Apply(tree.controller)));
}

TEST(ControllerStateFilters, CacheStatusTable) {
    const std::string badStatus =
        "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK | The cache status is bad - "
        "ATTR_NAME_CACHE_STATUS is not (OK | NOT_CONFIGURED) | ";
    struct Row {
        const char* name;
        Attributes controller;
        // Passed to the filter's constructor. The battery rows set it to true; with false, a
        // controller without battery attributes can still pass.
        bool requireBackupPower;
        std::string expected;
    };
    // The rows also pin the order of the checks. "powerless transformation" passes with no cache
    // status at all, so that support flag goes ahead of the status check. "expanding" has no cache
    // status either, yet reports the transformation and not the bad status. "run ZOR" has an OK
    // status and is refused on its state. In the last two rows a good count of "0" refuses while a
    // missing one passes, so absence is not read as zero.
    const Row rows[] = {
        {"no cache status", {}, false, badStatus},
        {"powerless transformation",
         {{ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT,
           ATTR_VALUE_POWERLESS_TRANSFORMATION_SUPPORT_TRUE}},
         false,
         "available"},
        {"expanding",
         {{ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS}},
         false,
         "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS | The cache is disabled - "
         "ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS is TRUE | "},
        {"cache not configured",
         {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED}},
         false,
         "available"},
        {"run ZOR",
         {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK},
          {ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR}},
         false,
         "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATE_NOT_OK | The cache state is bad - "
         "ATTR_NAME_CACHE_STATE is RUN_ZOR | "},
        {"no battery count",
         {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK}},
         true,
         "ATTR_VALUE_UNAVAILABLE_REASON_BACKUP_POWER_SOURCE_NOT_PRESENT | The Battery Pack Count "
         "is 0 | "},
        {"two packs, none good",
         {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK},
          {ATTR_NAME_BATTERY_PACK_COUNT, "2"},
          {ATTR_NAME_BATTERY_GOOD_COUNT, "0"}},
         true,
         "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK | No cache backup battery found | "},
        {"two packs, the good count absent",
         {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK},
          {ATTR_NAME_BATTERY_PACK_COUNT, "2"}},
         true,
         "available"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree tree;
        Set(tree.controller, row.controller);
        // The tree is new for each row, so no attribute leaks from one row into the next.
        EXPECT_EQ(row.expected,
                  Verdict(FilterCacheStatus(row.requireBackupPower).Apply(tree.controller)));
    }
}

TEST(ControllerStateFilters, CacheStatusBlocksOnAnyTransformingArrayOfTheController) {
    Tree tree;
    Set(tree.controller, {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK}});
    const Core::DevicePtr idle = tree.AddArray(0);
    const Core::DevicePtr drive = tree.AddLogicalDrive(idle, 0);
    const Core::DevicePtr busy = tree.AddArray(1);
    // No battery attribute is set by this test, and the filter still passes: built without an
    // argument, it does not ask for backup power. With true, the same OK status and no battery
    // count is refused in the table above.
    EXPECT_EQ("available", Verdict(FilterCacheStatus().Apply(drive)));
    // The flag goes on array 1, while the drive asked about lives in array 0. A refusal for that
    // drive shows that the filter looks at the controller's other arrays too.
    Set(busy, {{ATTR_NAME_IS_ARRAY_TRANSFORMING, ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE}});
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS | An ARRAY reports that "
        "it is transforming | ",
        Verdict(FilterCacheStatus().Apply(drive)));
    // The wording tells the two cases apart: "The ARRAY" when the device asked about is itself
    // transforming, "An ARRAY" when the filter found another one.
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS | The ARRAY reports that "
        "it is transforming | ",
        Verdict(FilterCacheStatus().Apply(busy)));
}

TEST(ControllerStateFilters, CacheVolumeStatusFindsTheVolumeByNumber) {
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    // The drive names volume 5 as its cache volume, but no volume 5 exists yet. A number that
    // matches nothing does not block.
    const Core::DevicePtr cached = tree.AddLogicalDrive(array, 0, {{ATTR_NAME_CACHE_LUN, "5"}});
    EXPECT_EQ("available", Verdict(FilterIsCacheVolumeStatusOK().Apply(cached)));
    // Volume 5 now exists and has failed. Only its number links it to the cached drive, whose own
    // status is not touched, so the refusal proves the lookup.
    tree.AddLogicalDrive(array, 5, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK",
              Reason(FilterIsCacheVolumeStatusOK().Apply(cached)));
}

TEST(ControllerStateFilters, VolumeKindFilters) {
    Tree tree;
    const Core::DevicePtr data =
        tree.AddArray(0, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA}});
    // The backup volume sits in an array of type DATA, so filters that read the array's type and
    // filters that read its volumes' types give different answers for the same array.
    const Core::DevicePtr backupVolume = tree.AddLogicalDrive(
        data, 0,
        {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP}});
    const Core::DevicePtr cacheArray =
        tree.AddArray(1, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
    const Core::DevicePtr cacheVolume = tree.AddLogicalDrive(cacheArray, 1);
    const Core::DevicePtr drive = tree.AddPhysicalDrive(3);

    EXPECT_EQ("available", Verdict(FilterIsDataLogicalDevice().Apply(data)));
    // A physical drive passes as well: the filter refuses arrays and volumes of the wrong kind and
    // lets this device through.
    EXPECT_EQ("available", Verdict(FilterIsDataLogicalDevice().Apply(drive)));
    // With true, the array check is turned round: the CACHE array passes and the DATA array is
    // refused.
    EXPECT_EQ("available", Verdict(FilterIsDataLogicalDevice(true).Apply(cacheArray)));
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE | This array is not "
        "a cache array - ATTR_NAME_ARRAY_TYPE != ATTR_VALUE_ARRAY_TYPE_CACHE | ",
        Verdict(FilterIsDataLogicalDevice(true).Apply(data)));
    // For a volume, the text names the data type even though the filter was built with true. This
    // volume was added without a type attribute, and being in a cache array does not let it pass.
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE | This logical volume "
        "is not a data volume - (ATTR_NAME_LOGICAL_DRIVE_TYPE) != "
        "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA | ",
        Verdict(FilterIsDataLogicalDevice(true).Apply(cacheVolume)));

    // The array's own type against the types of its volumes.
    EXPECT_EQ("available", Verdict(FilterIsNotBackupLogicalDevice().Apply(data)));
    // This filter looks at the array's volumes, and the one backup volume is enough to refuse an
    // array that the filter above accepts.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_BACKUP_SET",
              Reason(FilterIsNotBackupSet().Apply(data)));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE",
              Reason(FilterIsNotBackupLogicalDevice().Apply(backupVolume)));
}

TEST(ControllerStateFilters, ADeviceWithoutAControllerIsAnInternalError) {
    // The drive is never attached to a tree, so a walk up from it finds no controller. The filters
    // have to answer with a reason instead of failing on the missing parent.
    const Core::DevicePtr loose(new Schema::LogicalDrive(0, ""));
    // The filters have different types, so the list holds base pointers to heap objects, and the
    // loop body owns each one until its delete. EXPECT_EQ does not leave the function on a
    // mismatch, so the delete is still reached; an ASSERT would skip it.
    for (Core::Filter* filter : std::initializer_list<Core::Filter*>{
             new FilterAbnormalVolumeState, new FilterIsNotCaching, new FilterCacheStatus(true),
             new FilterIsCacheVolumeStatusOK, new FilterArrayLDStatus,
             new FilterTransformationCapable}) {
        EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR", Reason(filter->Apply(loose)));
        delete filter;
    }
}

TEST(TransformationFilters, ArrayAndLogicalDriveStatus) {
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    const Core::DevicePtr first =
        tree.AddLogicalDrive(array, 0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    EXPECT_EQ("available", Verdict(FilterArrayLDStatus().Apply(array)));
    const Core::DevicePtr second =
        tree.AddLogicalDrive(array, 1, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNKNOWN}});
    // One volume with status UNKNOWN is enough to refuse the whole array, although the other
    // volume is OK.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT",
              Reason(FilterArrayLDStatus().Apply(array)));
    // The second volume stays UNKNOWN, so the array now holds both bad states; asked through the
    // failed volume, the filter reports the failure.
    Set(first, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE | One or more logical "
        "drives have failed - ATTR_NAME_STATUS = FAILED | Replace the failed physical drives "
        "or perform Heal Array",
        Verdict(FilterArrayLDStatus().Apply(first)));
    // The flag is on the second volume and the question goes to the array, so one volume is
    // enough. Both volumes keep their bad statuses, yet this filter reports the stripe size.
    Set(second, {{ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
                  "ATTR_VALUE_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM_TRUE"}});
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM | A logical drive "
        "in the array has a stripe size too large to transform | ",
        Verdict(FilterArrayTransformationCapable().Apply(array)));
}

TEST(TransformationFilters, TransformationCapable) {
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    const Core::DevicePtr drive = tree.AddLogicalDrive(
        array, 0,
        {{ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON},
         {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING}});
    // Key states count only on a controller with encryption support.
    EXPECT_EQ("available", Verdict(FilterTransformationCapable().Apply(array)));
    // Nothing on the drive changes here. Turning on the controller's support alone moves the same
    // rekeying volume from available to refused.
    Set(tree.controller, {{ATTR_NAME_ENCRYPTION_SUPPORTED, ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK",
              Reason(FilterTransformationCapable().Apply(array)));
    Set(drive, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED",
              Reason(FilterTransformationCapable().Apply(drive)));
    // The status goes back to OK so that the next answers come from the controller's memory size
    // and not from the volume.
    Set(drive, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    // Only the exact text "0" means no transformation memory.
    Set(tree.controller, {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "0"}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO",
              Reason(FilterTransformationCapable().Apply(drive)));
    // As a number "00" is also zero, but the filter compares text, so it passes. It also clears
    // the refusal above before the array check.
    Set(tree.controller, {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "00"}});
    EXPECT_EQ("available", Verdict(FilterTransformationCapable().Apply(drive)));
    // The flag is on the array and the question goes to its drive, so the filter must consult the
    // owning array.
    Set(array, {{ATTR_NAME_IS_ARRAY_TRANSFORMING, ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING",
              Reason(FilterTransformationCapable().Apply(drive)));
}

TEST(TransformationFilters, SplitMirrorSupportedAndTheCapabilitySwitches) {
    using Switches = Operations::WriteSetCapabilityMask;
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED |  | ",
              Verdict(FilterSplitMirrorSupported().Apply(array)));
    Set(tree.controller,
        {{ATTR_NAME_SPLIT_MIRROR_SUPPORTED, ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE}});
    // Basic support on the controller is not enough. It takes either the Offline switch or the
    // online support attribute as well, and the next steps try these one at a time.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED |  | ",
              Verdict(FilterSplitMirrorSupported().Apply(array)));
    // The switch is static and so shared by the whole test program. It is reset right after the
    // check, both for other tests and so that the next pass is owed to the attribute alone. The
    // check between is an EXPECT, which carries on after a mismatch and so reaches the reset.
    Switches::Offline = true;
    EXPECT_EQ("available", Verdict(FilterSplitMirrorSupported().Apply(array)));
    Switches::Offline = false;
    Set(tree.controller,
        {{ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED, ATTR_VALUE_ONLINE_SPLIT_MIRROR_SUPPORTED_TRUE}});
    EXPECT_EQ("available", Verdict(FilterSplitMirrorSupported().Apply(array)));

    // A failed controller cannot split a mirror: an internal error, which the scripted switch
    // overrides like any other answer.
    const Core::DevicePtr failed(new Schema::FailedArrayController("failed"));
    // The failed controller hangs directly under the root, so the support attributes set on the
    // first controller do not apply to it.
    tree.root->ReceiveDevice(failed);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR |  | ",
              Verdict(FilterSplitMirrorSupported().Apply(failed)));
    Switches::KvtScriptingSplitJoin = true;
    EXPECT_EQ("available", Verdict(FilterSplitMirrorSupported().Apply(failed)));
    Switches::KvtScriptingSplitJoin = false;
}

}  // namespace
