// Configuring free storage in one step on a simulated controller: the unassigned drives grouped
// into arrays with spares, the arrays' free space filled with logical drives, both driven by
// auto-configuration; the loops' bounds; a failure at any write of the sequence.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/AutoConfigure.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

// count drives of gb GB each in one enclosure, behind a controller the library supports; with
// volumes, the first two drives already hold a RAID 1 volume of 100 GB.
std::string AutoConfigMachine(std::size_t count, bool volume = false,
                              const std::vector<int>& sizes = {}) {
    nlohmann::json controller = {
        {"id", "ctl"},
        {"protocol", "ciss"},
        {"slot", 3},
        {"model", "ZK RA-2400"},
        {"serial", "ZKT0AUTO01"},
        {"firmware", "4.00"},
        {"pci",
         {{"vendor", "0x1E2B"},
          {"device", "0x0400"},
          {"subvendor", "0x2000"},
          {"subdevice", "0x0100"}}},
        {"maxLogicalDrives", 32},
        {"maxPhysicalDrives", 128},
        {"cache", {{"mib", 1024}}},
        {"enclosures", nlohmann::json::array({{{"port", "CN0"}, {"box", 1}, {"bays", 24}}})}};
    nlohmann::json drives = nlohmann::json::array();
    // Bays are counted from 1, so drive i sits in bay i + 1. A list of sizes shorter than the
    // count is filled up with 600 GB, and an empty one makes all drives equal.
    for (std::size_t i = 0; i < count; ++i)
        drives.push_back({{"at", "CN0:1:" + std::to_string(i + 1)},
                          {"kind", "sas-hdd"},
                          {"gb", i < sizes.size() ? sizes[i] : 600}});
    controller["drives"] = drives;
    // Without this key the controller starts with no logical drives, and all its drives are
    // unassigned.
    if (volume)
        controller["logicalDrives"] = nlohmann::json::array(
            {{{"raid", "1"}, {"drives", {"CN0:1:1", "CN0:1:2"}}, {"gb", 100}}});
    // The configuration is returned as text because Start takes it in that form; a test that needs
    // more settings parses it back and adds them.
    return nlohmann::json({{"name", "auto-configure"}, {"controllers", {controller}}}).dump();
}

class AutoConfigureOnMachine : public configtest::ControllerOnMachine {
protected:
    // The operations are registered and enabled before the machine starts, so that the devices
    // found by discovery offer them. Registration belongs to the process and not to the machine,
    // which is why the tests run their bodies in a fresh process.
    void Begin(const std::string& config) {
        CONFIGMOD::RegisterOperations();
        for (const char* name :
             {OPERATION_WRITE_CREATE_ARRAY, OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE,
              OPERATION_WRITE_AUTO_CONFIGURE_STORAGE})
            Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                               name);
        // These operations act on an array, so they are enabled for that type and not for the
        // controller.
        for (const char* name :
             {OPERATION_WRITE_CREATE_LOGICAL_DRIVE, OPERATION_WRITE_CONFIGURE_UNUSED_SPACE,
              OPERATION_WRITE_MANAGE_SPARE_DRIVE})
            Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY, name);
        Start(config, 32, 128);
    }
    // The search runs anew at each call and collects the matches below the controller, so the
    // result reflects the last enumeration.
    Core::DeviceList Find(const char* name, const std::string& value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(name, Core::AttributeValue(value));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
    std::size_t Unassigned() {
        return Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size();
    }
    Core::OperationReturn Perform(const Core::DevicePtr& device, const char* operation,
                                  const configtest::Attributes& parameters) {
        // The operation is taken from the device and not constructed, so the filters and
        // registrations have their say: one that is not offered is a failure of the test.
        const auto op = device->GetOperation(operation);
        EXPECT_TRUE(op) << operation << " not offered";
        // EXPECT lets the function go on, so a null operation has to be caught here. The failed
        // result then makes the caller's own checks fail without a crash.
        if (!op) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        for (const auto& [name, value] : parameters)
            op->SetAttribute(8, name, Core::AttributeValue(value));
        return device->PerformOperation(op);
    }
    // Each array of the tree: "<data drives>+<spares>", in tree order.
    std::vector<std::string> Arrays() {
        // The counts come from the drive maps in the tree, so arrays that no logical drive uses
        // yet are included. Volumes, in contrast, asks the controller.
        std::vector<std::string> out;
        for (const auto& a : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
            auto* array = dynamic_cast<Schema::Array*>(a.Get());
            out.push_back(std::to_string(array->GetDataDriveMap().CountSetBits()) + "+" +
                          std::to_string(array->GetSpareDriveMap().CountSetBits()));
        }
        return out;
    }
    // Each volume the controller holds: "<raid fault tolerance>:<data drives>+<spares>".
    std::vector<std::string> Volumes() {
        // What is read here is the controller's own state, so a volume shows up only if it was
        // really created there. In the expected texts a RAID 1 volume of two drives reads "2:2+0"
        // and a RAID 5 of four with a spare "3:4+1".
        std::vector<std::string> out;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [n, ld] : hw.controllers[0]->logicalDrives)
                out.push_back(std::to_string(ld.geometry.faultTolerance) + ":" +
                              std::to_string(ld.geometry.dataDrives.size()) + "+" +
                              std::to_string(ld.geometry.spareDrives.size()));
        });
        return out;
    }
    // No array offers a new logical drive and no drive waits for an array.
    void ExpectNothingLeftToConfigure() {
        // The tree may still show the state before the last writes, so it is read again before
        // anything is judged.
        Reenumerate();
        EXPECT_EQ(Unassigned(), 0u);
        // The check is made from both ends: the filter asks for the controller as a whole, the
        // loop below for each array by itself, and that one names the array and its free blocks
        // when it fails.
        EXPECT_EQ(configtest::Reason(FilterConfigureUnusedSpace().Apply(controller_)),
                  ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE);
        for (const auto& array : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
            EXPECT_FALSE(array->HasOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE))
                << array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) << " "
                << array->GetAttributeString(ATTR_NAME_FREE_BLOCKS);
    }
};

// The levels offered as "<level>[*][+spare]", * the default.
std::string OfferedLevels(const Common::shared_ptr<Core::Capability>& capability) {
    std::string out;
    const auto raid = capability ? capability->FindCapability(ATTR_NAME_RAID)
                                 : Common::shared_ptr<Core::Capability>();
    // A capability without a RAID class gives this text, while a class without any level gives an
    // empty string. The row without unassigned drives expects the latter, so the two must stay
    // distinct.
    if (!raid) return "no class";
    for (auto it = raid->ChildrenBegin(); it != raid->ChildrenEnd(); ++it) {
        std::string level = (*it)->GetAttributeString(ATTR_NAME_RAID);
        // Only the part after the common prefix is kept, so ATTR_VALUE_RAID_10 becomes "10".
        level = level.substr(std::string("ATTR_VALUE_RAID_").size());
        if ((*it)->AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE))
            level += "*";
        // A level can take a spare when it has a class for that choice below it.
        if ((*it)->FindCapability(ATTR_NAME_ASSIGN_SPARE)) level += "+spare";
        out += (out.empty() ? "" : " ") + level;
    }
    return out;
}

TEST_F(AutoConfigureOnMachine, LevelsFollowTheLongestRunOfEqualDrivesAndTheController) {
    struct Row {
        const char* name;
        std::size_t drives;
        bool dualParity;
        std::vector<int> sizes;
        const char* expected;
    };
    // With sizes 600, 600, 600, 300, 300 the longest equal run is three drives. RAID 5 uses all of
    // them and so has no spare to offer, RAID 1 needs two and leaves one over, and RAID 10 and 6
    // need four. Counting all five drives would offer levels that equal drives cannot fill.
    const Row rows[] = {
        {"five equal drives, parity and dual parity",
         5,
         true,
         {},
         "0 1+spare 10+spare 5+spare 6*+spare"},
        {"five equal drives without dual parity", 5, false, {}, "0* 1+spare 10+spare 5+spare"},
        {"three of one size, two smaller", 5, true, {600, 600, 600, 300, 300}, "0 1+spare 5*"},
        {"two drives", 2, true, {}, "0 1*"},
        {"no unassigned drive", 0, true, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row registers its operations and starts its machine in a process of its own, so
        // nothing is carried over from the row before.
        configtest::InFreshProcess([&] {
            Begin(AutoConfigMachine(row.drives, false, row.sizes));
            // The attribute is overridden after discovery, in the tree alone; the capability is
            // computed from the tree, so the simulated controller need not change.
            if (!row.dualParity)
                controller_->SetAttributeFromString(ATTR_NAME_IS_KPW_SUPPORTED,
                                                    "ATTR_VALUE_IS_KPW_SUPPORTED_FALSE");
            Operations::WriteConfigureUnassignedPhysicalDrive configure;
            EXPECT_EQ(OfferedLevels(configure.GetCapability(controller_)), row.expected);
            // Auto-configuration offers the same while unassigned drives remain.
            if (row.drives != 0) {
                // Here the operation comes from the controller instead of being constructed, which
                // also shows that it is offered while drives are unassigned.
                const auto automatic =
                    controller_->GetOperation(OPERATION_WRITE_AUTO_CONFIGURE_STORAGE);
                ASSERT_TRUE(automatic);
                EXPECT_EQ(OfferedLevels(automatic->GetCapability(controller_)), row.expected);
            }
        });
    }
}

TEST_F(AutoConfigureOnMachine, GroupsBecomeArraysWithTheirSpares) {
    struct Row {
        const char* name;
        std::size_t drives;
        const char* level;
        const char* spare;
        std::vector<std::string> arrays;
    };
    // Each array is written as "data+spares". Twenty drives do not become one wide RAID 5: the
    // first group ends at fifteen and the other five make a second array. In the RAID 0 row a
    // spare is asked for and not given, because the level has no redundancy to rebuild from.
    const Row rows[] = {
        {"RAID 5 with a spare", 5, ATTR_VALUE_RAID_5, ATTR_VALUE_ASSIGN_SPARE_TRUE, {"4+1"}},
        // The first drive is the spare, the data trimmed from three to two; the fourth forms
        // the next group alone.
        {"RAID 1 with a spare over four",
         4,
         ATTR_VALUE_RAID_1,
         ATTR_VALUE_ASSIGN_SPARE_TRUE,
         {"2+1", "1+0"}},
        {"RAID 0 never takes a spare", 3, ATTR_VALUE_RAID_0, ATTR_VALUE_ASSIGN_SPARE_TRUE, {"3+0"}},
        {"RAID 5 over twenty drives",
         20,
         ATTR_VALUE_RAID_5,
         ATTR_VALUE_ASSIGN_SPARE_FALSE,
         {"15+0", "5+0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configtest::InFreshProcess([&] {
            Begin(AutoConfigMachine(row.drives));
            // The mark is taken after discovery, so the loop at the end examines just the commands
            // of the operation and of the re-enumeration after it.
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result =
                Perform(controller_, OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE,
                        {{ATTR_NAME_RAID, row.level}, {ATTR_NAME_ASSIGN_SPARE, row.spare}});
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
                << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
            // The controller knows nothing of these arrays yet, since no volume uses them, so this
            // also checks that a re-enumeration does not drop them from the tree.
            Reenumerate();
            EXPECT_EQ(Arrays(), row.arrays);
            EXPECT_EQ(Unassigned(), 0u);
            // Arrays and spares live in the tree until a logical drive brings them in.
            for (const auto& r : machine_->Log().Since(mark)) EXPECT_FALSE(r.ChangesState());
        });
    }
}

TEST(ConfigureUnassignedSplit, AnExistingSpareServesOnlyWhenLargeEnough) {
    configtest::Tree tree;
    std::vector<Core::DevicePtr> group;
    for (std::uint16_t i = 0; i < 4; ++i)
        group.push_back(
            tree.AddPhysicalDrive(i, {{ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SAS_HDD"},
                                      {ATTR_NAME_TOTAL_BLOCKS, "1000"}}));
    // The existing spare is one block smaller than the four data drives of 1000 blocks, the
    // closest case that must still be turned down.
    const Core::DevicePtr spare =
        tree.AddPhysicalDrive(9, {{ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SAS_HDD"},
                                  {ATTR_NAME_TOTAL_BLOCKS, "999"},
                                  {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE}});
    Common::list<Core::DevicePtr> drives, data, spares;
    for (const auto& d : group) drives.PushBack(d);
    using Operations::WriteConfigureUnassignedPhysicalDrive;
    // The split is called directly with a bare tree, so no machine is needed. The last two
    // arguments are its results.
    WriteConfigureUnassignedPhysicalDrive::SplitDataAndSpares(
        tree.controller, drives, ATTR_VALUE_RAID_5, ATTR_VALUE_ASSIGN_SPARE_TRUE, data, spares);
    ASSERT_EQ(spares.Size(), 1u);
    EXPECT_EQ(spares.Begin()->Get(), group[0].Get()) << "the smaller spare is not used";
    // Four drives minus the one taken as a spare leave three, which is just enough for RAID 5.
    EXPECT_EQ(data.Size(), 3u);

    // Equal size is enough. Now the spare at hand can serve, so no drive of the group is given up
    // and all four hold data.
    spare->SetAttributeFromString(ATTR_NAME_TOTAL_BLOCKS, "1000");
    WriteConfigureUnassignedPhysicalDrive::SplitDataAndSpares(
        tree.controller, drives, ATTR_VALUE_RAID_5, ATTR_VALUE_ASSIGN_SPARE_TRUE, data, spares);
    // The same lists are passed in again with their earlier contents, and the counts show that the
    // call replaces them: one spare and four data drives, not two and seven.
    ASSERT_EQ(spares.Size(), 1u);
    EXPECT_EQ(spares.Begin()->Get(), spare.Get());
    EXPECT_EQ(data.Size(), 4u);

    // A level the operation does not know: spares possible, nothing trimmed.
    WriteConfigureUnassignedPhysicalDrive::SplitDataAndSpares(
        tree.controller, drives, "Any", ATTR_VALUE_ASSIGN_SPARE_FALSE, data, spares);
    EXPECT_EQ(data.Size(), 4u);
    // The spare from the call before is gone too, since none was asked for this time.
    EXPECT_TRUE(spares.Empty());
}

TEST(ConfigureUnusedSpaceFilter, NotOnACacheArray) {
    configtest::Tree tree;
    const Core::DevicePtr cache =
        tree.AddArray(0, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}}, 2);
    // The filter is asked directly about an array marked as a cache array, so the answer does not
    // depend on what a controller offers.
    Operations::WriteConfigureUnusedSpace configure;
    EXPECT_EQ(configtest::Reason(configure.pFilterImpl()->Apply(cache)),
              ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE);
}

TEST(AutoConfigureLevels, DefaultLevelAndMinimumDrives) {
    using Operations::SelectDefaultRaidLevel;
    // (n, dual parity, parity RAID, RAID 5 permitted) -> level
    EXPECT_EQ(SelectDefaultRaidLevel(0, true, true, true), ATTR_VALUE_RAID_0);
    // A single drive can have no redundancy, so RAID 0 is all that is left, the same as for an
    // empty group.
    EXPECT_EQ(SelectDefaultRaidLevel(1, true, true, true), ATTR_VALUE_RAID_0);
    EXPECT_EQ(SelectDefaultRaidLevel(2, true, true, true), ATTR_VALUE_RAID_1);
    EXPECT_EQ(SelectDefaultRaidLevel(3, true, true, true), ATTR_VALUE_RAID_5);
    // Three drives without permission for RAID 5 fall to RAID 0, but if the controller has no
    // parity RAID at all the next line gives RAID 1. The two flags are therefore not
    // interchangeable.
    EXPECT_EQ(SelectDefaultRaidLevel(3, true, true, false), ATTR_VALUE_RAID_0);
    EXPECT_EQ(SelectDefaultRaidLevel(3, true, false, true), ATTR_VALUE_RAID_1);
    EXPECT_EQ(SelectDefaultRaidLevel(8, true, true, true), ATTR_VALUE_RAID_6);
    // Eight drives without dual parity default to RAID 0 and not to RAID 5, the same answer as for
    // the five equal drives without dual parity in the table of offered levels.
    EXPECT_EQ(SelectDefaultRaidLevel(8, false, true, true), ATTR_VALUE_RAID_0);
    EXPECT_EQ(SelectDefaultRaidLevel(8, true, false, true), ATTR_VALUE_RAID_10);
    // RAID 60 stripes over at least two RAID 6 groups of four drives, hence eight.
    EXPECT_EQ(Operations::GetRaidMinimumDrives(ATTR_VALUE_RAID_60), 8);
    // An unknown level asks for one drive, so the minimum never rules out a group that has a drive
    // in it.
    EXPECT_EQ(Operations::GetRaidMinimumDrives("Any"), 1);
}

TEST_F(AutoConfigureOnMachine, UnusedSpaceFilledWithTheLargestVolumeAcceleratorOn) {
    configtest::InFreshProcess([&] {
        // Drives 1 and 2 hold a 100 GB mirror and have the rest of their space free, while drives
        // 3 and 4 are unassigned and should be left alone.
        Begin(AutoConfigMachine(4, true));
        const Core::DevicePtr array = *Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Begin();
        const auto configure = array->GetOperation(OPERATION_WRITE_CONFIGURE_UNUSED_SPACE);
        ASSERT_TRUE(configure);
        // The array has two data drives, so RAID 0 and RAID 1 are what it can take, with RAID 1 as
        // the default. No spare is offered, since no further drive of the array is there to be
        // one.
        EXPECT_EQ(OfferedLevels(configure->GetCapability(array)), "0 1*");
        // A level the array cannot take falls back to the default of the pass.
        const Core::OperationReturn result = Perform(array, OPERATION_WRITE_CONFIGURE_UNUSED_SPACE,
                                                     {{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}});
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        // RAID 6 was asked for, yet the second volume is a mirror over the same two drives as the
        // first.
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"2:2+0", "2:2+0"}));
        Reenumerate();
        EXPECT_FALSE(array->HasOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE));
        // The operation belongs to the array, so the two unassigned drives are still waiting for
        // one; grouping them is the task of the controller's operation.
        EXPECT_EQ(Unassigned(), 2u);
        // The loop includes the volume that was there before, so the accelerator has to be on for
        // both.
        for (const auto& volume : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_ARRAY_ACCELERATOR),
                      ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
    });
}

TEST_F(AutoConfigureOnMachine, EndsWithNoUnassignedDriveAndNoFreeSpace) {
    configtest::InFreshProcess([&] {
        // Of the seven drives two carry the mirror with free space beside it and five are
        // unassigned, so both halves of the operation have work: grouping drives and filling
        // space.
        Begin(AutoConfigMachine(7, true));
        const Core::OperationReturn result =
            Perform(controller_, OPERATION_WRITE_AUTO_CONFIGURE_STORAGE,
                    {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                     {ATTR_NAME_ASSIGN_SPARE, ATTR_VALUE_ASSIGN_SPARE_TRUE}});
        // This is an ASSERT because the checks that follow describe a complete configuration and
        // would only repeat the failure.
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        ExpectNothingLeftToConfigure();
        // The RAID 1 array keeps its level (RAID 5 needs three drives); the five free drives are
        // a RAID 5 of four with a spare.
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"2:2+0", "2:2+0", "3:4+1"}));
        // With nothing left to configure the operation is no longer offered, so a user cannot
        // start it for nothing.
        EXPECT_FALSE(controller_->HasOperation(OPERATION_WRITE_AUTO_CONFIGURE_STORAGE));
    });
}

// A controller whose feature pages offer the SPDM authority-key read, which it then refuses at
// every reread: the read is optional, so no step of the sequence fails for it.
TEST_F(AutoConfigureOnMachine, ARefusedOptionalReadFailsNoStep) {
    configtest::InFreshProcess([&] {
        // The text is parsed back so that the feature page can be added to the one controller it
        // describes.
        nlohmann::json config = nlohmann::json::parse(AutoConfigMachine(5));
        config["controllers"][0]["featurePages"] = true;
        config["controllers"][0]["overrides"] = {
            {"featurePages",
             {{{"page", 14},
               {"subPage", 13},
               {"structure", "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM"},
               {"fields", {{{"field", "bFlags"}, {"value", 0x20}}}}}}}};
        Begin(config.dump());
        // As the application offers it.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                           OPERATION_READ_SPDM_AUTHORITY_KEY_ID);
        // The read was enabled after discovery, so the tree is enumerated again for the devices to
        // take it up.
        Reenumerate();
        const Core::OperationReturn result =
            Perform(controller_, OPERATION_WRITE_AUTO_CONFIGURE_STORAGE,
                    {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                     {ATTR_NAME_ASSIGN_SPARE, ATTR_VALUE_ASSIGN_SPARE_TRUE}});
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        EXPECT_EQ(Volumes(), (std::vector<std::string>{"3:4+1"}));
        // Without this check the test would also pass if the read were never sent. The search
        // covers the log from its start, so the rereads before the operation count as well.
        EXPECT_FALSE(machine_->Log().BmicSince(0xEB, 0).empty()) << "the read was asked";
    });
}

// Creations that answer success yet build nothing: the loops stop after one pass, failed, where
// they would otherwise repeat for ever.
int g_emptyCreates = 0;

// The class keeps the name and filter of the real operation and replaces only what it does on a
// controller. The using declaration keeps the other overloads of visit visible, which the override
// would hide.
class CreateArrayBuildingNothing : public Operations::WriteCreateArray {
public:
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController&) override {
        ++g_emptyCreates;
        return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    }
};

class CreateLogicalDriveBuildingNothing : public Operations::WriteCreateLogicalDrive {
public:
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array&) override {
        ++g_emptyCreates;
        return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    }
};

TEST_F(AutoConfigureOnMachine, ACreationThatBuildsNothingEndsTheLoopFailed) {
    using Core::DeviceOperationRegistration;
    const auto expectOnePassFailed = [&](const Core::DevicePtr& device, const char* operation) {
        // The counter is global because the operations are created by the registration and the
        // test has no pointer to them. It is reset first so that it counts this run alone.
        g_emptyCreates = 0;
        const Core::OperationReturn result = Perform(device, operation, {});
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
        // Exactly one creation proves both points: the loop did reach the creation, and it did not
        // try again after seeing no progress.
        EXPECT_EQ(g_emptyCreates, 1);
    };
    configtest::InFreshProcess([&] {
        // The first creator of a name is the one kept.
        DeviceOperationRegistration::Declare<Schema::ArrayController, CreateArrayBuildingNothing>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
        // Begin registers the real operations, so it must come after the declaration above; the
        // other way round the real creation would be kept and the loop would make progress.
        Begin(AutoConfigMachine(3));
        expectOnePassFailed(controller_, OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE);
        // All three drives are still unassigned, which is what makes the claimed success untrue.
        EXPECT_EQ(Unassigned(), 3u);
    });
    configtest::InFreshProcess([&] {
        DeviceOperationRegistration::Declare<Schema::Array, CreateLogicalDriveBuildingNothing>(
            ATTR_VALUE_TYPE_ARRAY, false);
        // Here the existing mirror of 100 GB provides an array with free space, without which the
        // operation would not be offered.
        Begin(AutoConfigMachine(2, true));
        expectOnePassFailed(*Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Begin(),
                            OPERATION_WRITE_CONFIGURE_UNUSED_SPACE);
        EXPECT_EQ(Volumes().size(), 1u);
    });
}

// A configuration write refused anywhere in the sequence: the operation fails, what it leaves is
// read back whole, and a second run completes it. (The disk signature written into a new volume,
// 30h, is data, not configuration: its refusal does not fail a creation.)
TEST_F(AutoConfigureOnMachine, ARefusedWriteAnywhereFailsAndLeavesAConfigurationToComplete) {
    const configtest::Attributes request = {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                                            {ATTR_NAME_ASSIGN_SPARE, ATTR_VALUE_ASSIGN_SPARE_TRUE}};
    configtest::InFreshProcess([&] {
        // The first run has no faults and serves to record the sequence of writes; the loop below
        // then replays it with one of them refused each time.
        Begin(AutoConfigMachine(6, true));
        ASSERT_TRUE(
            Perform(controller_, OPERATION_WRITE_AUTO_CONFIGURE_STORAGE, request).IsSuccess());
        // (opcode, earlier writes of that opcode) of each configuration write.
        std::vector<std::pair<std::uint8_t, std::uint32_t>> writes;
        // The postfix increment gives the number of writes of the same opcode before this one. For
        // a sequence of 51h, 57h, 51h the entries would be (51h, 0), (57h, 0) and (51h, 1).
        std::map<std::uint8_t, std::uint32_t> seen;
        for (const auto& r : machine_->Log().Since(0))
            if (r.ChangesState() && r.bmicOpcode && *r.bmicOpcode != 0x30)
                writes.emplace_back(*r.bmicOpcode, seen[*r.bmicOpcode]++);
        // Two volumes with three writes each make six. A shorter list would mean that the loop
        // below leaves part of the sequence untested.
        ASSERT_GE(writes.size(), 6u) << "two volumes: configuration, cache, label each";
        for (const auto& [opcode, earlier] : writes) {
            SCOPED_TRACE("BMIC " + std::to_string(opcode) + " refused after " +
                         std::to_string(earlier));
            // Start is called and not Begin, since the operations are already registered in this
            // process. The machine is new for each write, so the faults and volumes of the round
            // before are gone.
            Start(AutoConfigMachine(6, true), 32, 128);
            // The fault lets the earlier writes of this opcode pass and refuses the one after
            // them. It is limited to state changes, because reads with the same opcode would
            // otherwise shift the count.
            machine_->Inject(
                sim::Fault::CommandStatus(4).OnBmic(opcode).OnStateChanges().After(earlier));
            const Core::OperationReturn result =
                Perform(controller_, OPERATION_WRITE_AUTO_CONFIGURE_STORAGE, request);
            // The operation must report the failure even if the refused write came late and a
            // volume had already been made.
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
            // Every volume the controller holds is read back.
            Core::Device::ReenumeratePredicate everything;
            // The default predicate is used to read the tree again, and every single result has to
            // be a success, so a half-finished configuration must still be readable.
            for (const auto& r : controller_->Reenumerate(everything)) EXPECT_TRUE(r.IsSuccess());
            // The tree is compared with the controller by count: a volume created just before the
            // refusal must not be missing from the tree, nor may one appear that was never
            // created.
            EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size(), Volumes().size());
            // A refusal late in the sequence can come when all the storage is already used, and
            // then the operation is not offered any more. In that case there is nothing to repeat,
            // and the check below has to hold as things stand.
            if (controller_->HasOperation(OPERATION_WRITE_AUTO_CONFIGURE_STORAGE)) {
                const Core::OperationReturn again =
                    Perform(controller_, OPERATION_WRITE_AUTO_CONFIGURE_STORAGE, request);
                EXPECT_EQ(again.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
                    << again.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
            }
            ExpectNothingLeftToConfigure();
        }
    });
}

}  // namespace
