/*
 * Builds a small device tree for each case, sets attributes on its controller, arrays or drives,
 * and compares the answer a creation filter's Apply gives for one device. Verdict turns that
 * answer into "available" or three parts joined by " | ", the first being the reason; Reason keeps
 * the first part alone. Within a test the tree is often carried from step to step, so the order of
 * the steps matters and a later answer rests on earlier changes. The last tests run the filters
 * against simulated controllers, where the attributes come from the controller's own reads.
 */
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"

#include <gtest/gtest.h>

#include <string>

#include "CONFIGMOD/operations/src/create/ArrayDriveSEDLock.h"
#include "ConfigTestSupport.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using configtest::Attributes;
using configtest::Reason;
using configtest::Set;
using configtest::Tree;
using configtest::Verdict;

// The type and status that let a drive count as a candidate for a new array in these tests.
const Attributes kUnassignedOk = {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
                                  {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}};

// A data array of one drive with room for a logical drive of free blocks.
Core::DevicePtr RoomyArray(Tree& tree, const std::string& freeBlocks,
                           const std::string& nextOffset = "0") {
    // The sizes go in as text, as attributes hold them. The default offset of 0 stays far below
    // the offset limit, so a caller that passes only free blocks tests the size alone.
    return tree.AddArray(0,
                         {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
                          {ATTR_NAME_FREE_BLOCKS, freeBlocks},
                          {ATTR_NAME_NEXT_DATA_OFFSET, nextOffset}},
                         1);
}

TEST(CreationFilters, CreateArrayCountsUsableUnassignedDrives) {
    Tree tree;
    // No drive exists yet. This reason comes without the two further texts, which is why the
    // verdict ends in empty parts.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE |  | ",
              Verdict(FilterCreateArray().Apply(tree.controller)));
    // A locked self-encrypting drive does not count; a second, usable one does.
    tree.AddPhysicalDrive(
        0, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
            {ATTR_NAME_DRIVE_FEATURE_SED, "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"},
            {ATTR_NAME_DRIVE_SED_SECURITY_STATUS, ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED}});
    // Type and status are the same as in kUnassignedOk, so only the SED attributes can keep this
    // drive from counting.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE",
              Reason(FilterCreateArray().Apply(tree.controller)));
    // The locked drive stays in the tree: one usable drive is enough, and an unusable one beside
    // it does no harm.
    tree.AddPhysicalDrive(1, kUnassignedOk);
    EXPECT_EQ("available", Verdict(FilterCreateArray().Apply(tree.controller)));
    // The same answer for the unassigned drive itself, through its adapter.
    const Core::DevicePtr drive = tree.AddPhysicalDrive(2, kUnassignedOk);
    // This filter is handed the drive and has to find the controller from it, so the drive must
    // belong to a tree. A drive without one gives an internal error, as a later test shows.
    EXPECT_EQ("available", Verdict(FilterConfigureUnassignedPhysicalDrive().Apply(drive)));
}

TEST(CreationFilters, CreateArrayOnTheBootConnector) {
    Tree tree;
    tree.AddPhysicalDrive(
        0, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
            {ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE}});
    // With the argument true the filter wants a drive on the boot connector. One is present, but
    // the controller has not published support, and that is what the reason reports.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED |  | ",
              Verdict(FilterCreateArray(true).Apply(tree.controller)));
    Set(tree.controller,
        {{ATTR_NAME_BOOT_CONNECTOR_SUPPORTED, "ATTR_VALUE_BOOT_CONNECTOR_SUPPORTED_TRUE"}});
    // Only the controller's attribute has changed since the refusal above; the drive is the same.
    EXPECT_EQ("available", Verdict(FilterCreateArray(true).Apply(tree.controller)));
    // Without the flag a drive on the boot connector is no candidate.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE",
              Reason(FilterCreateArray().Apply(tree.controller)));
}

TEST(CreationFilters, CreateArrayStopsAtTheFirstControllerProblem) {
    struct Row {
        const char* name;
        Attributes controller;
        const char* expected;
    };
    // The first two rows also set a status that is not OK, yet expect their own reason. That fixes
    // the order: the abnormal volume and the encryption check must both come before the status
    // check. If the status were tested first, both rows would report CONTROLLER_STATUS_NOT_OK.
    const Row rows[] = {
        {"abnormal volume",
         {{ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
           "ATTR_VALUE_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE_TRUE"},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}},
         "ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_HAS_ABNORMAL_STATE"},
        {"encryption forbids volumes",
         {{ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE},
          {ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED,
           ATTR_VALUE_ENCRYPTION_VOLUME_CREATION_ENABLED_FALSE},
          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}},
         "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT"},
        {"status not OK",
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}},
         "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK"},
        {"configuration locked out",
         {{ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT, ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE}},
         "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree tree;
        // A usable drive is there in each row, so a lack of drives cannot be the cause of a
        // refusal.
        tree.AddPhysicalDrive(0, kUnassignedOk);
        Set(tree.controller, row.controller);
        EXPECT_EQ(row.expected, Reason(FilterCreateArray().Apply(tree.controller)));
    }
}

TEST(CreationFilters, TheMinimumSizeAndTheOffsetLimit) {
    // 32130 is two cylinders of 255 x 63 = 16065 blocks.
    EXPECT_EQ(32130u, FilterCreateLogicalDrive::MinimumCreationBlocks(false));
    // For a caching drive the minimum is 33554432 blocks, or 2^25, which is not a whole number of
    // cylinders. The smallest free space that passes is therefore somewhat larger, as the table
    // below shows.
    EXPECT_EQ(33554432u, FilterCreateLogicalDrive::MinimumCreationBlocks(true));
    // The limit is the largest 32-bit value, or the largest 64-bit value when large drives are
    // supported.
    EXPECT_EQ(4294967295u, FilterCreateLogicalDrive::MaximumCreationOffset(false));
    EXPECT_EQ(~std::uint64_t{0}, FilterCreateLogicalDrive::MaximumCreationOffset(true));

    // On one data drive the free space rounds down to whole cylinders of 255 x 63 blocks.
    struct Row {
        const char* freeBlocks;
        const char* nextOffset;
        bool largeDrives;
        bool caching;
        const char* expected;
    };
    // Both limits are inclusive. 32129 blocks round down to one cylinder, 16065, and fail; 32130
    // are exactly two and pass. For caching, 33559784 round down to 2,088 cylinders, or 33543720
    // blocks, under the minimum of 33554432. An offset of 4294967295 passes and the next one fails
    // unless large drives are supported. The offset rows have 1000000 free blocks, 62 cylinders,
    // so size cannot refuse them.
    const Row rows[] = {
        {"32129", "0", false, false,
         "ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE"},
        {"32130", "0", false, false, "available"},
        {"33559784", "0", false, true,  // a block short of 2,089 cylinders
         "ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE"},
        {"33559785", "0", false, true, "available"},  // 2,089 cylinders
        {"1000000", "4294967296", false, false,
         "ATTR_VALUE_UNAVAILABLE_REASON_MAX_CREATEABLE_OFFSET_REACHED"},
        {"1000000", "4294967296", true, false, "available"},
        {"1000000", "4294967295", false, false, "available"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.freeBlocks) + " at " + row.nextOffset);
        Tree tree;
        // Set for each row, caching or not, so that the cases differ only by what the table lists.
        Set(tree.controller, {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK},
                              {ATTR_NAME_BATTERY_PACK_COUNT, "1"}});
        // When the row says no, the attribute is left out instead of being set to a false value,
        // so its absence must count as no support.
        if (row.largeDrives)
            Set(tree.controller, {{ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                   ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE}});
        const Core::DevicePtr array = RoomyArray(tree, row.freeBlocks, row.nextOffset);
        // RoomyArray makes a data array; a caching row replaces that type to go with the filter's
        // second argument.
        if (row.caching) Set(array, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
        EXPECT_EQ(row.expected, Reason(FilterCreateLogicalDrive(false, row.caching).Apply(array)));
    }
}

TEST(CreationFilters, CreateLogicalDriveArrayStateAndLimits) {
    Tree tree(2);
    // The same array serves the whole test. Each step changes one thing and the next relies on the
    // state left behind.
    const Core::DevicePtr array = RoomyArray(tree, "1000000");
    EXPECT_EQ("available", Verdict(FilterCreateLogicalDrive().Apply(array)));

    // An initializing array needs enhanced RPI; any other status fails.
    Set(array, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE",
              Reason(FilterCreateLogicalDrive().Apply(array)));
    // The array is still initializing here; the controller's support alone turns the refusal into
    // a pass.
    Set(tree.controller,
        {{ATTR_NAME_ENHANCED_RPI_SUPPORTED, ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE}});
    EXPECT_EQ("available", Verdict(FilterCreateLogicalDrive().Apply(array)));
    // Back to OK, so that the next refusal can come only from the number of logical drives.
    Set(array, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});

    // Two logical drives on a controller of two: the count limit, unless skipped.
    tree.AddLogicalDrive(array, 0);
    tree.AddLogicalDrive(array, 1);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED",
              Reason(FilterCreateLogicalDrive().Apply(array)));
    // The first argument drops the count limit and nothing else: the last step passes it too and
    // is still refused.
    EXPECT_EQ("available", Verdict(FilterCreateLogicalDrive(true).Apply(array)));

    // Space not published.
    array->RemoveAttribute(ATTR_NAME_NEXT_DATA_OFFSET);
    // The array's status attribute is still OK at this point. A missing offset is reported under
    // the array status reason and not as a lack of space.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK",
              Reason(FilterCreateLogicalDrive(true).Apply(array)));
}

TEST(CreationFilters, ConfigureUnusedSpaceTriesEachArrayAndKeepsTheLastAnswer) {
    Tree tree;
    // With no arrays to try, the answer is the plain reason without a message.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE |  | ",
              Verdict(FilterConfigureUnusedSpace().Apply(tree.controller)));
    tree.AddArray(0,
                  {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
                   {ATTR_NAME_FREE_BLOCKS, "100"},
                   {ATTR_NAME_NEXT_DATA_OFFSET, "0"}},
                  1);
    const Core::DevicePtr second =
        tree.AddArray(1,
                      {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
                       {ATTR_NAME_FREE_BLOCKS, "100"},
                       {ATTR_NAME_NEXT_DATA_OFFSET, "0"}},
                      1);
    // 100 blocks do not fill one cylinder of 16065, so both arrays fail. The reason is the same as
    // with no arrays, but the message now comes from the attempt on an array, which tells the two
    // cases apart.
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE | The size available "
        "is smaller than the minimum allowable data volume size | ",
        Verdict(FilterConfigureUnusedSpace().Apply(tree.controller)));
    // Only the second array gets room. The first still fails, so its refusal must not end the
    // search.
    Set(second, {{ATTR_NAME_FREE_BLOCKS, "1000000"}});
    EXPECT_EQ("available", Verdict(FilterConfigureUnusedSpace().Apply(tree.controller)));
}

TEST(CreationFilters, SedIssuesAndTheLockedDriveTest) {
    Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    const Core::DevicePtr volume = tree.AddLogicalDrive(array, 0);
    const Core::DevicePtr data = tree.AddPhysicalDrive(0);
    const Core::DevicePtr spare = tree.AddPhysicalDrive(1);
    // The drives are created without naming the array, so a named association is what ties each to
    // it. The name decides whether the drive serves as data drive or spare.
    auto associate = [&](const char* name, const Core::DevicePtr& drive) {
        Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
        association->ReceiveDevice(drive);
        array->AddAssociation(association);
    };
    associate(ASSOCIATION_DATA_DRIVE, data);
    associate(ASSOCIATION_SPARE_DRIVE, spare);
    EXPECT_FALSE(Operations::IsArrayDriveSEDLocked(array));
    EXPECT_EQ("available", Verdict(FilterSEDIssues().Apply(volume)));

    // Only the spare is marked. One such drive, even one that holds no data, makes the whole array
    // count as locked.
    Set(spare, {{ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE,
                 "ATTR_VALUE_DRIVE_MANAGED_SED_IS_INCOMPATIBLE_TRUE"}});
    EXPECT_TRUE(Operations::IsArrayDriveSEDLocked(array));
    // Only the array answers; its volumes and drives are handed in through it.
    EXPECT_FALSE(Operations::IsArrayDriveSEDLocked(volume));
    // A null device is answered with false, so callers need not test for it first.
    EXPECT_FALSE(Operations::IsArrayDriveSEDLocked(Core::DevicePtr()));
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_SED_LOCKED | The array or physical drive is a "
        "locked SED | Unlock the SED and warm boot (not cold boot)",
        Verdict(FilterSEDIssues().Apply(volume)));
    // The controller itself answers only the adapter-password test.
    Set(tree.controller,
        {{ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
          "ATTR_VALUE_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD_TRUE"}});
    // The spare is still marked, yet the reason given for the controller is the password one and
    // not the locked volume.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD",
              Reason(FilterSEDIssues().Apply(tree.controller)));
}

TEST(CreationFilters, ALogicalDriveOutsideAnArrayIsAnInternalError) {
    Tree tree;
    const Core::DevicePtr stray(new Schema::LogicalDrive(9, ""));
    // The logical drive hangs directly under the controller, so the filter finds no array above it
    // to test for locked drives.
    tree.controller->ReceiveDevice(stray);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR",
              Reason(FilterSEDIssues().Apply(stray)));
    // This drive is never handed to a parent, so there is no controller to be reached from it.
    const Core::DevicePtr loose(
        new Schema::PhysicalDrive("x", 0, PhysicalDriveType::Unassigned, 0));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR",
              Reason(FilterConfigureUnassignedPhysicalDrive().Apply(loose)));
    // The filter expects an array and is given a lone drive. It answers with an internal error
    // instead of judging space that the drive does not publish.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR",
              Reason(FilterCreateLogicalDrive().Apply(loose)));
}

// On simulated controllers, as their reads publish them.
class CreationOnMachine : public configtest::ControllerOnMachine {
protected:
    // The controller's unassigned drive.
    Core::DevicePtr UnassignedDrive() {
        // Searches down from the controller and returns the first match, or a null pointer if
        // there is none, which is why callers assert on it. The result is the device in the tree
        // itself: a status set on it changes what the filters answer.
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
};

TEST_F(CreationOnMachine, ArraysAndLogicalDrivesAtTheControllersMaximum) {
    Start(configtest::ConfigText("create-64-arrays.json"), 64, 128);
    // A lack of unassigned drives would be refused as well, so the test first makes sure that one
    // exists and the limit is the cause.
    ASSERT_TRUE(UnassignedDrive());
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED |  | ",
              Verdict(FilterCreateArray().Apply(controller_)));

    // Starting again replaces the configuration within the same test, so the drive has to be
    // looked up afresh under the new controller.
    Start(configtest::ConfigText("create-10-arrays-64-lds.json"), 64, 128);
    ASSERT_TRUE(UnassignedDrive());
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED |  | ",
              Verdict(FilterCreateArray().Apply(controller_)));
}

TEST_F(CreationOnMachine, APredictiveFailureDriveCountsOnlyWhilePredictiveSpareRebuildIsOff) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // The setting is edited in the configuration before the start, so the tree learns it
        // through the controller's reads and not from the test.
        Start(configtest::EditedConfig("spare-rebuild.json",
                                       [on](nlohmann::json& c) {
                                           c["parameters"]["predictiveSpareRebuild"]["enabled"] =
                                               on;
                                       }),
              32, 128);
        // Checks that the edit reached the tree; otherwise the filter's answer below would prove
        // nothing about the setting.
        EXPECT_EQ(on ? ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED
                     : "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED",
                  controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));
        const Core::DevicePtr drive = UnassignedDrive();
        ASSERT_TRUE(drive);
        drive->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
        // With the setting on, this drive drops out and no candidate is left. That holds only
        // while the configuration has no other usable unassigned drive.
        EXPECT_EQ(on ? "ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE"
                     : "available",
                  Reason(FilterCreateArray().Apply(controller_)));
        // Filters only read: nothing reached the controller.
        machine_->Log().Clear();
        // The log was cleared just before, so commands sent during the start do not count. The
        // answers are dropped because only the traffic matters here.
        FilterCreateArray().Apply(controller_);
        FilterConfigureUnusedSpace().Apply(controller_);
        EXPECT_TRUE(machine_->Log().Records().empty());
    }
}

}  // namespace
