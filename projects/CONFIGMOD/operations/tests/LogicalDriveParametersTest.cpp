// The parameter tree of a new logical drive: which RAID levels, parity-group counts and stripe
// sizes an array's drives allow, the sector geometries with their size ranges, and the volume
// count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveParameters.h"
#include "ConfigTestSupport.h"
#include "tests/support/Golden.h"

namespace {

using Cap = Common::shared_ptr<Core::Capability>;

Cap StringClass(const char* name) {
    return Cap(new Core::CapabilityClass(Core::AttributeValue(name),
                                         Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                         Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                         Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                         Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

// The controller's supported levels, each with stripe sizes 16 to 512 KiB, 256 the default.
Cap ControllerLevels() {
    Cap raid = StringClass(ATTR_NAME_RAID);
    for (const char* level : {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_1TVL,
                              ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_10TVL, ATTR_VALUE_RAID_5,
                              ATTR_VALUE_RAID_6, ATTR_VALUE_RAID_50, ATTR_VALUE_RAID_60}) {
        Cap instance(new Core::CapabilityInstance(Core::AttributeValue(level), false, false));
        Cap stripes = StringClass(ATTR_NAME_STRIPE_SIZE_KB);
        for (int kb : {16, 32, 64, 128, 256, 512})
            stripes->ReceiveCapability(Cap(new Core::CapabilityInstance(
                Core::AttributeValue(std::to_string(kb)), kb == 256, false)));
        instance->ReceiveCapability(stripes);
        raid->ReceiveCapability(instance);
    }
    return raid;
}

// The instance values of a class ("*" after the default), space separated.
std::string Values(const Cap& parameter, const char* name) {
    std::string out;
    if (!parameter) return "none";
    for (auto it = parameter->ChildrenBegin(); it != parameter->ChildrenEnd(); ++it) {
        if (!out.empty()) out += " ";
        out += (*it)->GetAttributeString(name);
        if ((*it)->GetAttributeString(ATTR_NAME_DEFAULT_VALUE) == ATTR_VALUE_DEFAULT_VALUE_TRUE)
            out += "*";
    }
    return out;
}

class CreateLogicalDriveTree : public ::testing::Test {
protected:
    Cap Build(std::uint16_t drives, const configtest::Attributes& arrayAttributes = {}) {
        configtest::Set(tree.controller, {{ATTR_NAME_MAX_LOGICAL_VOLUMES, "64"},
                                          {ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}});
        configtest::Attributes attributes = {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "512"},
                                             {ATTR_NAME_FREE_BLOCKS, "100000000"}};
        for (const auto& [name, value] : arrayAttributes) attributes[name] = value;
        array = tree.AddArray(0, attributes, drives);
        return Operations::BuildCreateLogicalDriveCapability(static_cast<Schema::Array&>(*array),
                                                             tree.controller, ControllerLevels());
    }
    std::string Levels(const Cap& root) {
        return Values(root->FindCapability(ATTR_NAME_RAID), ATTR_NAME_RAID);
    }
    Cap Level(const Cap& root, const char* level) {
        return root->FindInstance(ATTR_NAME_RAID, level);
    }
    configtest::Tree tree;
    configtest::Ptr array;
};

TEST_F(CreateLogicalDriveTree, LevelsFollowTheDriveCountLastIsDefault) {
    struct Case {
        std::uint16_t drives;
        const char* levels;
    };
    for (const Case& c :
         {Case{1, "ATTR_VALUE_RAID_0*"}, Case{2, "ATTR_VALUE_RAID_0 ATTR_VALUE_RAID_1*"},
          Case{3, "ATTR_VALUE_RAID_0 ATTR_VALUE_RAID_1TVL ATTR_VALUE_RAID_5*"},
          Case{4, "ATTR_VALUE_RAID_0 ATTR_VALUE_RAID_10 ATTR_VALUE_RAID_5 ATTR_VALUE_RAID_6*"}}) {
        configtest::Tree fresh;
        tree.root = fresh.root;
        tree.controller = fresh.controller;
        EXPECT_EQ(Levels(Build(c.drives)), c.levels) << c.drives << " drives";
    }
}

TEST_F(CreateLogicalDriveTree, ParityGroupCountsKeepValidGroupsOnly) {
    const Cap six = Build(6);
    EXPECT_EQ(Values(Level(six, ATTR_VALUE_RAID_50)->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT),
                     ATTR_NAME_PARITY_GROUP_COUNT),
              "2*");
    configtest::Tree fresh;
    tree.root = fresh.root;
    tree.controller = fresh.controller;
    const Cap twelve = Build(12);
    EXPECT_EQ(
        Values(Level(twelve, ATTR_VALUE_RAID_60)->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT),
               ATTR_NAME_PARITY_GROUP_COUNT),
        "2* 3");
}

TEST_F(CreateLogicalDriveTree, SafeFullStripeLimitsParityLevelsOnly) {
    configtest::Set(tree.controller, {{ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB, "1024"}});
    const Cap root = Build(5);
    EXPECT_EQ(Values(Level(root, ATTR_VALUE_RAID_5)->FindCapability(ATTR_NAME_STRIPE_SIZE_KB),
                     ATTR_NAME_STRIPE_SIZE_KB),
              "16 32 64 128*");
    EXPECT_EQ(Values(Level(root, ATTR_VALUE_RAID_0)->FindCapability(ATTR_NAME_STRIPE_SIZE_KB),
                     ATTR_NAME_STRIPE_SIZE_KB),
              "16 32 64 128 256* 512");
    // The block tree: KiB x 1024 / 512-byte blocks.
    EXPECT_EQ(Values(Level(root, ATTR_VALUE_RAID_5)->FindCapability(ATTR_NAME_STRIPE_SIZE),
                     ATTR_NAME_STRIPE_SIZE),
              "32 64 128 256*");
}

TEST_F(CreateLogicalDriveTree, SectorGeometriesOnASmallFreeSpace) {
    // 40,000 free blocks on one drive: both geometries, "32" the default.
    const Cap root = Build(1, {{ATTR_NAME_FREE_BLOCKS, "40000"}});
    kvt::test::ExpectGolden("create_ld_one_drive_40000.txt", root->ToText(1));
    const Cap raid0 = Level(root, ATTR_VALUE_RAID_0);
    const Cap kbSectors = raid0->FindInstance(ATTR_NAME_STRIPE_SIZE_KB, "256");
    const Cap blockSectors = raid0->FindInstance(ATTR_NAME_STRIPE_SIZE, "512");
    EXPECT_EQ(Values(kbSectors->FindCapability(ATTR_NAME_SECTORS), ATTR_NAME_SECTORS), "63 32*");
    auto range = [](const Cap& stripe, const char* geometry, const char* name) {
        const Cap size = stripe->FindInstance(ATTR_NAME_SECTORS, geometry)->FindCapability(name);
        return size->GetAttributeString(ATTR_NAME_MINIMUM_VALUE) + ".." +
               size->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE) + " " + Values(size, name);
    };
    EXPECT_EQ(range(kbSectors, "63", ATTR_NAME_VOLUME_SIZE_KB), "16065..16065 16065*");
    EXPECT_EQ(range(kbSectors, "32", ATTR_NAME_VOLUME_SIZE_KB), "16320..16320 16320*");
    EXPECT_EQ(range(blockSectors, "63", ATTR_NAME_USEABLE_BLOCKS), "32130..32130 32130*");
    EXPECT_EQ(range(blockSectors, "32", ATTR_NAME_USEABLE_BLOCKS), "32640..32640 32640*");
    EXPECT_EQ(range(blockSectors, "32", ATTR_NAME_VOLUMES_TO_CREATE), "1..1 1*");
    // 32,500: only "63" (32 sectors would give 24,480 blocks, below its minimum).
    configtest::Tree fresh;
    tree.root = fresh.root;
    tree.controller = fresh.controller;
    const Cap small = Build(1, {{ATTR_NAME_FREE_BLOCKS, "32500"}});
    const Cap stripe =
        Level(small, ATTR_VALUE_RAID_0)->FindInstance(ATTR_NAME_STRIPE_SIZE_KB, "256");
    ASSERT_TRUE(stripe);
    EXPECT_EQ(Values(stripe->FindCapability(ATTR_NAME_SECTORS), ATTR_NAME_SECTORS), "63*");
}

TEST_F(CreateLogicalDriveTree, UnsafeInputsOfferNothingInsteadOfDividingByZero) {
    // Block size 0 and no alignment: sizes as for 512-byte blocks.
    const Cap root = Build(2, {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "0"}});
    EXPECT_EQ(Levels(root), "ATTR_VALUE_RAID_0 ATTR_VALUE_RAID_1*");
}

TEST(VolumeCount, UnitRaisedToTheAlignmentAndCappedBySlots) {
    struct Case {
        std::uint64_t largest, alignment, limit, count, most;
    };
    for (const Case& c :
         {Case{65000, 2048, 64, 0, 1}, Case{65500, 2048, 64, 0, 2}, Case{100000, 2048, 64, 0, 3},
          Case{65280, 1, 64, 0, 2}, Case{65280, 8, 64, 0, 2}, Case{65280, 0, 64, 0, 2},
          Case{100000000, 1, 64, 2, 62}, Case{100000000, 1, 64, 64, 0},
          Case{100000000, 1, 64, 70, 0}})
        EXPECT_EQ(Operations::MostVolumes(c.largest, c.alignment, c.limit, c.count), c.most)
            << c.largest << " / " << c.alignment;
}

}  // namespace

#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/create/DeviceOrder.h"

namespace {

TEST(DeviceOrder, VolumesByDriveNumberAbsentIsZero) {
    configtest::Tree tree;
    const configtest::Ptr array = tree.AddArray(0);
    Core::DeviceList volumes;
    for (const char* number : {"3", "0", "2", ""}) {
        configtest::Ptr volume = tree.AddLogicalDrive(array, 0);
        volume->SetAttributeFromString(ATTR_NAME_DRIVE_NUMBER, number);
        volume->SetAttributeFromString("TEST_TAG", std::string("v") + number);
        volumes.PushBack(volume);
    }
    Operations::SortDevices(volumes.Begin(), volumes.End(),
                            Operations::DeviceAttributeOrder(ATTR_NAME_DRIVE_NUMBER, false));
    std::string order;
    for (auto it = volumes.Begin(); it != volumes.End(); ++it)
        order += (*it)->GetAttributeString("TEST_TAG") + " ";
    EXPECT_EQ(order, "v v0 v2 v3 ");
}

TEST(OperationParameters, ReadAsUnsignedOfTheirWidth) {
    Operations::WriteCreateLogicalDrive create;
    create.SetAttribute(8, "count", Core::AttributeValue("300"));
    create.SetAttribute(8, "size", Core::AttributeValue("5000000000"));
    EXPECT_EQ(create.GetAttributeAsUInt8("count"), 44);
    EXPECT_EQ(create.GetAttributeAsUInt16("count"), 300);
    EXPECT_EQ(create.GetAttributeAsUInt64("size"), 5000000000u);
    EXPECT_EQ(create.GetAttributeAsUInt8("absent"), 0);
}

}  // namespace
