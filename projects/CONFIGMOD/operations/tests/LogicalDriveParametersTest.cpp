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
Cap LogicalDriveControllerLevels() {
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
std::string LogicalDriveValues(const Cap& parameter, const char* name) {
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
        return Operations::BuildCreateLogicalDriveCapability(
            static_cast<Schema::Array&>(*array), tree.controller, LogicalDriveControllerLevels());
    }
    std::string Levels(const Cap& root) {
        return LogicalDriveValues(root->FindCapability(ATTR_NAME_RAID), ATTR_NAME_RAID);
    }
    Cap Level(const Cap& root, const char* level) {
        return root->FindInstance(ATTR_NAME_RAID, level);
    }
    configtest::Tree tree;
    Core::DevicePtr array;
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
    EXPECT_EQ(LogicalDriveValues(
                  Level(six, ATTR_VALUE_RAID_50)->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT),
                  ATTR_NAME_PARITY_GROUP_COUNT),
              "2*");
    configtest::Tree fresh;
    tree.root = fresh.root;
    tree.controller = fresh.controller;
    const Cap twelve = Build(12);
    EXPECT_EQ(LogicalDriveValues(
                  Level(twelve, ATTR_VALUE_RAID_60)->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT),
                  ATTR_NAME_PARITY_GROUP_COUNT),
              "2* 3");
}

TEST_F(CreateLogicalDriveTree, SafeFullStripeLimitsParityLevelsOnly) {
    configtest::Set(tree.controller, {{ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB, "1024"}});
    const Cap root = Build(5);
    EXPECT_EQ(
        LogicalDriveValues(Level(root, ATTR_VALUE_RAID_5)->FindCapability(ATTR_NAME_STRIPE_SIZE_KB),
                           ATTR_NAME_STRIPE_SIZE_KB),
        "16 32 64 128*");
    EXPECT_EQ(
        LogicalDriveValues(Level(root, ATTR_VALUE_RAID_0)->FindCapability(ATTR_NAME_STRIPE_SIZE_KB),
                           ATTR_NAME_STRIPE_SIZE_KB),
        "16 32 64 128 256* 512");
    // The block tree: KiB x 1024 / 512-byte blocks.
    EXPECT_EQ(
        LogicalDriveValues(Level(root, ATTR_VALUE_RAID_5)->FindCapability(ATTR_NAME_STRIPE_SIZE),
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
    EXPECT_EQ(LogicalDriveValues(kbSectors->FindCapability(ATTR_NAME_SECTORS), ATTR_NAME_SECTORS),
              "63 32*");
    auto range = [](const Cap& stripe, const char* geometry, const char* name) {
        const Cap size = stripe->FindInstance(ATTR_NAME_SECTORS, geometry)->FindCapability(name);
        return size->GetAttributeString(ATTR_NAME_MINIMUM_VALUE) + ".." +
               size->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE) + " " +
               LogicalDriveValues(size, name);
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
    EXPECT_EQ(LogicalDriveValues(stripe->FindCapability(ATTR_NAME_SECTORS), ATTR_NAME_SECTORS),
              "63*");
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
    const Core::DevicePtr array = tree.AddArray(0);
    Core::DeviceList volumes;
    for (const char* number : {"3", "0", "2", ""}) {
        Core::DevicePtr volume = tree.AddLogicalDrive(array, 0);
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

// The root's classes in order; under a class, its instances' subclasses in brackets.
std::string Shape(const Cap& node) {
    std::string out;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        const std::string name = (*it)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
        if (name.empty()) {
            const std::string below = Shape(*it);
            if (!below.empty()) out += "[" + below + "]";
            continue;
        }
        if (!out.empty()) out += " ";
        out += name.substr(std::string("ATTR_NAME_").size());
        if (name != ATTR_NAME_RAID) out += Shape(*it);
    }
    return out;
}

class CreateLogicalDriveOptions : public CreateLogicalDriveTree {
protected:
    void Encrypting(const configtest::Attributes& more = {}) {
        configtest::Set(tree.controller,
                        {{ATTR_NAME_ENCRYPTION_ENABLED, "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"},
                         {ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                          "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE"}});
        configtest::Set(tree.controller, more);
    }
    Core::DevicePtr Drive(std::uint16_t index, const char* association, const char* kind) {
        const Core::DevicePtr drive = tree.AddPhysicalDrive(index);
        configtest::Set(drive,
                        {{ATTR_NAME_DRIVE_FEATURE_SED, "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}});
        drive->SetAttributeFromString(kind,
                                      std::string(kind).replace(0, 9, "ATTR_VALUE") + "_TRUE");
        Common::shared_ptr<Core::DeviceAssociation> list =
            array->HasAssociation(association) ? array->GetAssociation(association)
                                               : Common::shared_ptr<Core::DeviceAssociation>(
                                                     new Core::DeviceAssociation(association));
        list->ReceiveDevice(drive);
        array->AddAssociation(list);
        return drive;
    }
    void ManagedSed() {
        configtest::Set(tree.controller, {{ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED,
                                           "ATTR_VALUE_CONTROLLER_MANAGED_SED_SUPPORTED_TRUE"},
                                          {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
                                           "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"}});
    }
    Cap Rebuild() {
        return Operations::BuildCreateLogicalDriveCapability(
            static_cast<Schema::Array&>(*array), tree.controller, LogicalDriveControllerLevels());
    }
};

TEST_F(CreateLogicalDriveOptions, EveryOptionInItsPlace) {
    Encrypting();
    ManagedSed();
    configtest::Set(tree.controller, {{ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED,
                                       "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_SUPPORTED_TRUE"},
                                      {ATTR_NAME_CACHE_OPERATIONS_SUPPORTED,
                                       "ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE"}});
    Build(2, {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD}});
    Drive(0, ASSOCIATION_DATA_DRIVE, ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL);
    Drive(1, ASSOCIATION_DATA_DRIVE, ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL);
    const Cap root = Rebuild();
    EXPECT_EQ(
        Shape(root),
        "AUTO_REENUMERATE VOLUME_VISIBLE ENCRYPTION_CREATE_PLAINTEXT_VOLUME[ENCRYPTION_PASSWORD] "
        "RAID OVERPROVISIONING_OPTIMIZATION_ENABLED ARRAY_ACCELERATOR LOGICAL_DRIVE_NAME "
        "MANAGED_SED_ENCRYPTION_ENABLE");
    EXPECT_EQ(
        LogicalDriveValues(root->FindCapability(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED),
                           ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED),
        "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE "
        "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_FALSE*");
    const Cap plaintextTrue =
        root->FindInstance(ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME,
                           ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_TRUE);
    ASSERT_TRUE(plaintextTrue);
    const Cap password = plaintextTrue->FindCapability(ATTR_NAME_ENCRYPTION_PASSWORD);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->GetAttributeString(ATTR_NAME_MINIMUM_VALUE), "8");
    EXPECT_EQ(password->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE), "16");

    // No room for any level: only the managed-SED choice is left besides visibility.
    configtest::Set(array, {{ATTR_NAME_FREE_BLOCKS, "0"}});
    EXPECT_EQ(Shape(Rebuild()), "AUTO_REENUMERATE VOLUME_VISIBLE MANAGED_SED_ENCRYPTION_ENABLE");
}

TEST_F(CreateLogicalDriveOptions, PlaintextAsksForThePasswordAndItsRole) {
    struct Case {
        const char* what;
        configtest::Attributes controller;
        const char* shape;
    };
    const Case cases[] = {
        {"no user password", {}, "ENCRYPTION_CREATE_PLAINTEXT_VOLUME[ENCRYPTION_PASSWORD]"},
        {"user password set",
         {{ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET, "ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE"}},
         "ENCRYPTION_CREATE_PLAINTEXT_VOLUME[ENCRYPTION_MYROLE ENCRYPTION_PASSWORD]"},
        {"one-button mode",
         {{ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE"}},
         ""},
        {"mixed volumes off",
         {{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
           "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::Tree fresh;
        tree.root = fresh.root;
        tree.controller = fresh.controller;
        Encrypting(c.controller);
        const std::string shape = Shape(Build(1));
        const std::string start = "AUTO_REENUMERATE VOLUME_VISIBLE ";
        const std::string rest = shape.substr(start.size());
        EXPECT_EQ(rest.substr(0, rest.find(" RAID") == std::string::npos ? 0 : rest.find(" RAID")),
                  c.shape)
            << shape;
    }
}

TEST_F(CreateLogicalDriveOptions, AcceleratorSeesTheCacheOfQuellanBoards) {
    struct Case {
        const char* family;
        const char* nonBatteryCache;
        const char* acceleration;
        bool offered;
    };
    for (const Case& c : {Case{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, "0", "", false},
                          Case{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, "512", "", true},
                          Case{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, "", "", true},
                          Case{"other", "512", "", false},
                          Case{ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, "512",
                               ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH, false}}) {
        configtest::Tree fresh;
        tree.root = fresh.root;
        tree.controller = fresh.controller;
        configtest::Set(tree.controller, {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family}});
        if (*c.nonBatteryCache)
            configtest::Set(tree.controller,
                            {{ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, c.nonBatteryCache}});
        const Cap root = Build(1, {{ATTR_NAME_ACCELERATION_MODE, c.acceleration}});
        EXPECT_EQ(static_cast<bool>(root->FindCapability(ATTR_NAME_ARRAY_ACCELERATOR)), c.offered)
            << c.family << " '" << c.nonBatteryCache << "' " << c.acceleration;
    }
}

TEST_F(CreateLogicalDriveOptions, ManagedSedNeedsOneKindOfCapableDriveAndAnEmptyArray) {
    ManagedSed();
    Build(1);
    Drive(0, ASSOCIATION_DATA_DRIVE, ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL);
    EXPECT_TRUE(Rebuild()->FindCapability(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE));

    const Core::DevicePtr spare =
        Drive(1, ASSOCIATION_SPARE_DRIVE, ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE);
    EXPECT_FALSE(Rebuild()->FindCapability(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE))
        << "Opal data drive, Enterprise spare";
    configtest::Set(spare, {{ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE,
                             "ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_FALSE"},
                            {ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL,
                             "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE"}});
    EXPECT_TRUE(Rebuild()->FindCapability(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE));
    configtest::Set(spare, {{ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
                             "ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE"}});
    EXPECT_FALSE(Rebuild()->FindCapability(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE));
    configtest::Set(spare, {{ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
                             "ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_FALSE"}});

    tree.AddLogicalDrive(array, 0);
    EXPECT_FALSE(Rebuild()->FindCapability(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE))
        << "the array already holds a logical drive";
}

}  // namespace
