// The configuration summary of a controller (counts of arrays, logical and physical drives by
// role, the cache-array error, the no-battery warning), its minimum strip sizes and the stripe-size
// capability.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace Operations;

// Each test starts from a bare controller under a fresh root, hangs arrays, logical drives and
// physical drives below it by hand, publishes, and reads the resulting attributes back as text. No
// simulated hardware is involved, so a count can come only from the devices and attributes that
// the test itself set up.
class ControllerSummary : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        // The limits of 32 logical and 128 physical drives match the map sizes in AddArray; change
        // them together.
        device_ = Core::DevicePtr(new Schema::ArrayController("", 32, 128, "c"));
        root_->ReceiveDevice(device_);
    }
    Schema::ArrayController& C() { return static_cast<Schema::ArrayController&>(*device_); }
    // An attribute that was never set reads as an empty string here, so a test that must tell
    // "missing" from "empty" also asks HasAttribute.
    std::string Attr(const char* name) { return C().GetAttributeString(name); }

    // An array of the data drives, with logical drives of the given types (encrypted when marked
    // with a leading '*').
    Core::DevicePtr AddArray(std::uint16_t number, std::vector<std::uint16_t> drives,
                             std::vector<std::string> logicalDrives,
                             const char* arrayType = nullptr) {
        // The map only names the drive numbers, which must stay below 128. It creates no drive
        // devices: a test that needs them calls AddDrive with the same indexes.
        PhysicalDriveMap data(128);
        for (std::uint16_t d : drives) data.SetBit(d);
        // This map stays empty even when logical drives follow; they are attached as child devices
        // instead.
        LogicalDriveMap lds(32);
        Core::DevicePtr array(new Schema::Array(number, lds, data, PhysicalDriveMap(128),
                                                PhysicalDriveMap(128), PhysicalDriveMap(128),
                                                PhysicalDriveMap(128), {}, 0, 0));
        if (arrayType) array->SetAttributeFromString(ATTR_NAME_ARRAY_TYPE, arrayType);
        device_->ReceiveDevice(array);
        for (const std::string& type : logicalDrives) {
            Core::DevicePtr ld(new Schema::LogicalDrive(nextLd_++, ""));
            const bool encrypted = !type.empty() && type[0] == '*';
            // The bool converts to 0 or 1 and so skips exactly the marker: "*X" is stored as "X",
            // and an unmarked type is stored whole. An empty type is never indexed, because the
            // emptiness test comes first.
            ld->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_TYPE, type.substr(encrypted));
            if (encrypted)
                ld->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                           ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
            array->ReceiveDevice(ld);
        }
        return array;
    }
    // With exposed false the attribute is left unset rather than set to a false value, so such a
    // drive shows how the summary treats a missing entry.
    Core::DevicePtr AddDrive(std::uint32_t index, std::uint32_t type, bool exposed = false) {
        Core::DevicePtr drive(new Schema::PhysicalDrive("", index, type, 0));
        if (exposed)
            drive->SetAttributeFromString(ATTR_NAME_DRIVE_EXPOSED_TO_OS,
                                          ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE);
        device_->ReceiveDevice(drive);
        return drive;
    }

    Core::DevicePtr root_;
    Core::DevicePtr device_;
    // Shared by all arrays of a test, so logical drives in different arrays get different numbers.
    // SetUp() does not reset it: the four passes of CountsOneEncryptedDataArray use 0, 1, then
    // 2-3, then 4-5.
    std::uint16_t nextLd_ = 0;
};

const std::string kData = ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
// Built from kData during static initialization, which runs in order of definition within one
// source file, so it has to stay below kData.
const std::string kEncryptedData = "*" + kData;

TEST_F(ControllerSummary, CountsOneEncryptedDataArray) {
    // The array's two drives count once, however many of its logical drives are encrypted.
    for (const std::size_t encrypted : {1u, 2u}) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::to_string(encrypted) + (enabled ? " enabled" : " disabled"));
            // The framework has already run SetUp() once; running it again per pass replaces root
            // and controller. Otherwise the second pass would find the first pass's array as well
            // and count 2 arrays instead of 1.
            SetUp();
            AddArray(0, {0, 1}, std::vector<std::string>(encrypted, kEncryptedData));
            AddDrive(0, PhysicalDriveType::Data);
            AddDrive(1, PhysicalDriveType::Data);
            if (enabled)
                C().SetAttributeFromString(ATTR_NAME_ENCRYPTION_ENABLED,
                                           ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
            PublishConfigurationSummary(C());
            EXPECT_EQ("1", Attr(ATTR_NAME_ARRAY_COUNT));
            EXPECT_EQ(std::to_string(encrypted), Attr(ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT));
            EXPECT_EQ(std::to_string(encrypted),
                      Attr(ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT));
            EXPECT_EQ("2", Attr(ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT));
            EXPECT_EQ("0", Attr(ATTR_NAME_CACHE_ARRAY_COUNT));
            // With encryption disabled the count must be absent, not "0". The text comparison
            // alone would also accept an attribute holding an empty string, hence the HasAttribute
            // check after it.
            EXPECT_EQ(enabled ? "2" : "", Attr(ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT));
            EXPECT_EQ(enabled, C().HasAttribute(ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT));
            EXPECT_FALSE(C().HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR));
        }
    }
}

// One cache array is normal and carries no error attribute; the second one raises it. The array
// type decides, since the second array has no logical drive at all.
TEST_F(ControllerSummary, MoreThanOneCacheArrayIsAnError) {
    const Core::DevicePtr cache =
        AddArray(0, {0}, {ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE}, ATTR_VALUE_ARRAY_TYPE_CACHE);
    PublishConfigurationSummary(C());
    EXPECT_EQ("1", Attr(ATTR_NAME_CACHE_ARRAY_COUNT));
    EXPECT_EQ("1", Attr(ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT));
    EXPECT_FALSE(C().HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR));

    AddArray(1, {1}, {}, ATTR_VALUE_ARRAY_TYPE_CACHE);
    // Publishing again on the same controller has to recount from nothing: the result is 2,
    // whereas adding to the previous value would give 1 + 2 = 3.
    PublishConfigurationSummary(C());
    EXPECT_EQ("2", Attr(ATTR_NAME_CACHE_ARRAY_COUNT));
    EXPECT_EQ(ATTR_VALUE_CACHE_ARRAY_COUNT_ERROR_TRUE, Attr(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR));
}

TEST_F(ControllerSummary, PhysicalDrivesCountByRole) {
    const Core::DevicePtr cache = AddArray(0, {0}, {}, ATTR_VALUE_ARRAY_TYPE_CACHE);
    const Core::DevicePtr cacheDrive = AddDrive(0, PhysicalDriveType::Data);
    // Drives 0 and 1 have the same Data type. This link to the cache array is what moves drive 0
    // into the cache count, leaving 1 data drive instead of 2.
    Core::DeviceAssociationOperation::Link(ASSOCIATION_DATA_DRIVE, cacheDrive, cache);
    AddDrive(1, PhysicalDriveType::Data);
    AddDrive(2, PhysicalDriveType::Spare);
    // This drive lands in two counts, unassigned and HBA mode, because it is exposed to the
    // operating system; the role counts therefore need not add up to the number of drives.
    AddDrive(3, PhysicalDriveType::Unassigned, true);
    AddDrive(4, PhysicalDriveType::HbaModePending, false);
    AddDrive(5, PhysicalDriveType::HbaMode);
    PublishConfigurationSummary(C());
    EXPECT_EQ("1", Attr(ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT));
    EXPECT_EQ("1", Attr(ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT));
    EXPECT_EQ("1", Attr(ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT));
    EXPECT_EQ("1", Attr(ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT));
    // The exposed unassigned drive and the HBA-mode drive; not the pending one.
    EXPECT_EQ("2", Attr(ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT));
}

// Sets up the whole combination that yields the warning (write-back policy on a logical drive,
// write cache enabled without battery, SSD caching supported, version 2) and then takes away one
// part, the version.
TEST_F(ControllerSummary, NoBatteryWarningNeedsEveryCondition) {
    const Core::DevicePtr array = AddArray(0, {0}, {kData});
    // The search result is a temporary, but the drive lives on in the array's tree, so the
    // reference stays usable for the rest of the test.
    Core::Device& ld = **Schema::FindLogicalDrives(array).begin();
    ld.SetAttributeFromString(ATTR_NAME_CACHE_WRITE_POLICY,
                              ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK);
    C().SetAttributeFromString(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                               ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED);
    C().SetAttributeFromString(ATTR_NAME_SSD_CACHING_SUPPORTED,
                               ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE);
    C().SetAttribute(ATTR_NAME_SSD_CACHING_VERSION, Core::AttributeValue(std::uint8_t{2}));
    PublishConfigurationSummary(C());
    EXPECT_EQ(ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE,
              Attr(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING));

    C().SetAttribute(ATTR_NAME_SSD_CACHING_VERSION, Core::AttributeValue(std::uint8_t{1}));
    // The warning from the first publish is still on the controller at this point, so the second
    // publish must remove it and not merely refrain from setting it.
    PublishConfigurationSummary(C());
    EXPECT_FALSE(C().HasAttribute(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING));
}

// Rereads that come again and again (a quick configuration's, one per logical drive made) take
// what an unchanged device gave the summary before: each change of a logical drive's or a
// drive's entries still shows, as a summary without that help counts it.
TEST_F(ControllerSummary, KeptReadsFollowEachChange) {
    // Two data logical drives, of which the changes below touch only the first, so the other one
    // keeps contributing to the counts throughout.
    const Core::DevicePtr array = AddArray(0, {0, 1}, {kData, kData});
    AddArray(1, {2}, {}, ATTR_VALUE_ARRAY_TYPE_CACHE);
    AddDrive(0, PhysicalDriveType::Data);
    AddDrive(1, PhysicalDriveType::Data);
    // Drive 3 is in neither array's map, which leaves it free to change from unassigned to exposed
    // to data drive.
    const Core::DevicePtr loose = AddDrive(3, PhysicalDriveType::Unassigned);
    C().SetAttributeFromString(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    Core::Device& ld = **Schema::FindLogicalDrives(array).begin();
    // Joins nine counts into one string, so a difference in any of them makes two snapshots
    // unequal. A missing count adds only its separating space and thus still differs from "0".
    const auto counts = [this] {
        std::string all;
        for (const char* name :
             {ATTR_NAME_ARRAY_COUNT, ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT,
              ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT, ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT,
              ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT,
              ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT,
              ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT})
            all += Attr(name) + " ";
        return all;
    };
    // The changes pile up on the same devices in this order: the logical drive that becomes a
    // cache drive is already encrypted and accelerated. A new entry must alter at least one of the
    // nine counts compared with the entry before it, or the inequality check below fails.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"encrypted",
         [&] {
             ld.SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                       ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
         }},
        {"accelerated",
         [&] {
             ld.SetAttributeFromString(ATTR_NAME_ARRAY_ACCELERATOR,
                                       ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
         }},
        {"a cache logical drive",
         [&] {
             ld.SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                       ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE);
         }},
        {"no type", [&] { ld.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE); }},
        {"exposed",
         [&] {
             loose->SetAttributeFromString(ATTR_NAME_DRIVE_EXPOSED_TO_OS,
                                           ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE);
         }},
        {"a data drive",
         [&] { loose->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA); }},
        {"a new logical drive", [&] { AddArray(2, {4}, {kData}); }},
    };
    std::string before;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        std::string kept;
        {
            // Lives only to the end of this block, so the publish inside it may use kept reads and
            // the one after the block counts without them.
            const ConfigurationSummaryKept soon;
            PublishConfigurationSummary(C());
            // The snapshot has to be taken before the block ends and the plain publish below
            // writes the same attributes again.
            kept = counts();
        }
        PublishConfigurationSummary(C());
        EXPECT_EQ(counts(), kept);
        // Guards against a comparison that passes because neither publish noticed the change. The
        // first entry changes nothing and has no earlier snapshot, so it is exempt.
        if (std::string(name) != "nothing") {
            EXPECT_NE(before, kept);
        }
        before = kept;
    }
}

// ---- strip sizes ----

struct Level {
    std::string level;
    std::vector<std::string> sizes;
    // Empty when the capability publishes no default for the level.
    std::string defaultSize;
    // Lets a test compare a whole level at once; the order of the sizes counts too.
    bool operator==(const Level&) const = default;
};

// Flattens the capability tree into rows: below the RAID capability sits one child per level, and
// below that level's stripe-size capability one child per size. Tree order is kept, so tests can
// address levels by index.
std::vector<Level> Levels(const Common::shared_ptr<Core::Capability>& root) {
    std::vector<Level> levels;
    const auto raid = root->FindCapability(ATTR_NAME_RAID);
    // Without a RAID capability the list is empty, and the size assertions in the tests stop
    // before any level is indexed.
    if (!raid) return levels;
    for (auto it = raid->ChildrenBegin(); it != raid->ChildrenEnd(); ++it) {
        Level level{(*it)->GetAttributeString(ATTR_NAME_RAID), {}, ""};
        const auto sizes = (*it)->FindCapability(ATTR_NAME_STRIPE_SIZE);
        for (auto s = sizes->ChildrenBegin(); s != sizes->ChildrenEnd(); ++s)
            level.sizes.push_back((*s)->GetAttributeString(ATTR_NAME_STRIPE_SIZE));
        level.defaultSize = sizes->GetDefaultValueText(ATTR_NAME_STRIPE_SIZE);
        levels.push_back(level);
    }
    return levels;
}

class StripeSizes : public ControllerSummary {
protected:
    // Reads the current capabilities, changes three flags and writes the set back, so the other
    // flags keep their values.
    void Raid(bool parity, bool raid5, bool tvl = false) {
        auto values = C().GetRaidCapabilities();
        values.parityRaid = parity;
        values.raid5 = raid5;
        values.raid1Tvl = tvl;
        C().SetRaidCapabilities(values);
    }
    void Maximums(unsigned short all) {
        for (const char* name : {ATTR_NAME_RAID_01_STRIPE_SIZE, ATTR_NAME_RAID_45_STRIPE_SIZE,
                                 ATTR_NAME_RAID_6_STRIPE_SIZE})
            C().SetAttribute(name, Core::AttributeValue(all));
    }
    // Publishes anew on each call, so attributes changed since the last call show in the result.
    std::vector<Level> Capability() { return Levels(PublishStripeSizeCapability(device_)); }
};

const std::vector<std::string> k16To512 = {"16", "32", "64", "128", "256", "512"};

TEST_F(StripeSizes, WithoutFirmwareMaximumsTheFixedLimitsHold) {
    Raid(true, true);
    // A maximum of 0 must act like a missing one: RAID 0, 1 and 10 still reach 512 blocks. The
    // maximum for RAID 5 is not set at all, and that level stops at 128 with a default of 32.
    C().SetAttribute(ATTR_NAME_RAID_01_STRIPE_SIZE, Core::AttributeValue(std::uint16_t{0}));
    const std::vector<Level> levels = Capability();
    ASSERT_EQ(4u, levels.size());
    EXPECT_EQ((Level{ATTR_VALUE_RAID_0, k16To512, "256"}), levels[0]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_1, k16To512, "256"}), levels[1]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_10, k16To512, "256"}), levels[2]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_5, {"16", "32", "64", "128"}, "32"}), levels[3]);

    // The KiB class mirrors the block class, with the same default.
    const auto root = PublishStripeSizeCapability(device_);
    const auto raid0 = root->FindInstance(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
    ASSERT_TRUE(raid0);
    // The same default in the other unit: 256 blocks of 512 bytes are 128 KiB.
    EXPECT_EQ("128", raid0->FindCapability(ATTR_NAME_STRIPE_SIZE_KB)
                         ->GetDefaultValueText(ATTR_NAME_STRIPE_SIZE_KB));
}

TEST_F(StripeSizes, FamiliesSetTheWideMaximumsAndDefaults) {
    Raid(true, true);
    C().SetAttributeFromString(ATTR_NAME_IS_KPW_SUPPORTED, "ATTR_VALUE_IS_KPW_SUPPORTED_TRUE");
    // Larger than any size expected below, so the lists end where the family's own limit lies and
    // not at the firmware's value.
    Maximums(4096);
    const std::vector<std::string> k16To2048 = {"16",  "32",  "64",   "128",
                                                "256", "512", "1024", "2048"};
    C().SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                               ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL);
    std::vector<Level> levels = Capability();
    ASSERT_EQ(5u, levels.size());
    EXPECT_EQ((Level{ATTR_VALUE_RAID_0, k16To2048, "512"}), levels[0]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_5, k16To2048, "512"}), levels[3]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_6, k16To2048, "512"}), levels[4]);

    C().SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                               ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK);
    // Only the family differs from the first half. RAID 0 now ends at 512 while RAID 5 keeps 2048,
    // so the limit is set per level group, not once per controller.
    levels = Capability();
    EXPECT_EQ((Level{ATTR_VALUE_RAID_0, k16To512, "512"}), levels[0]);
    EXPECT_EQ((Level{ATTR_VALUE_RAID_5, k16To2048, "512"}), levels[3]);
}

TEST_F(StripeSizes, FirmwareMinimumsStartTheDoubling) {
    // RAID 5 and, below, RAID 50 are marked as supported while parity RAID is off; the three
    // levels expected are 0, 1 and 10.
    Raid(false, true);
    Maximums(512);
    C().SetAttributeFromString(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED,
                               "ATTR_VALUE_MIN_STRIP_SIZE_SUPPORTED_TRUE");
    C().SetAttributeFromString(ATTR_NAME_RAID_50_SUPPORTED, "ATTR_VALUE_RAID_50_SUPPORTED_TRUE");
    IdentifyData identify;
    identify.Bytes()[385] = 24;
    // Copies the identity byte into the controller's attributes, from which the capability is then
    // built, so it has to run before Capability().
    PublishMinimumStripSizes(C(), identify);
    EXPECT_EQ(Core::AttributeValue(static_cast<unsigned short>(24)),
              C().GetAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE));
    std::vector<Level> levels = Capability();
    // No parity level without parity RAID, whatever else is supported.
    ASSERT_EQ(3u, levels.size());
    // Doubling from 24 gives 24, 48, 96, 192, 384; the next step, 768, exceeds the maximum of 512.
    // The usual default of 256 is not in this series, and the default is empty.
    EXPECT_EQ((Level{ATTR_VALUE_RAID_0, {"24", "48", "96", "192", "384"}, ""}), levels[0]);

    // A firmware minimum of 0 starts at 16 blocks instead of doubling 0 for ever.
    identify.Bytes()[385] = 0;
    PublishMinimumStripSizes(C(), identify);
    levels = Capability();
    EXPECT_EQ((Level{ATTR_VALUE_RAID_0, k16To512, "256"}), levels[0]);
}

// A single flag adds two levels, each placed directly after its plain counterpart; the comparison
// covers the order as well as the names.
TEST_F(StripeSizes, TripleMirrorLevelsFollowTheController) {
    Raid(false, false, true);
    const std::vector<Level> levels = Capability();
    std::vector<std::string> names;
    for (const Level& l : levels) names.push_back(l.level);
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_1TVL,
                                        ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_10TVL}),
              names);
}

}  // namespace
