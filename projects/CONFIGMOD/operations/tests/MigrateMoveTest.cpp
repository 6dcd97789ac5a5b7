// Migrating a logical drive's level and stripe in place, and moving an array's or a logical
// drive's data onto other drives, against the simulated controller of migrate.json, whose online
// changes run on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

// Tests count this opcode in the command log. A count of zero shows that a refusal came before the
// controller was asked for a change, and a count of one or two shows how many changes a successful
// operation needed.
constexpr std::uint8_t kChangeConfiguration = 0x54;

// migrate.json: logical drives 0-4 RAID 0 on 2, 3, 4, 6 and 12 drives; 5 RAID 5 on 4 drives;
// 6 RAID 5 on 4 drives of 4096-byte blocks; 7 and 8 RAID 1 on 2 drives each; 9 and 10 RAID 1
// sharing 2 drives; free: four SAS drives of 512 bytes, two of 4096 bytes, one SATA drive.
class MigrateOnMachine : public configtest::ControllerOnMachine {
protected:
    // Clearing the log after Start drops whatever was sent while the machine came up, so counts
    // and state-change checks in a test begin from nothing. A test that calls Start again must
    // clear the log again too.
    void SetUp() override {
        Start(configtest::ConfigText("migrate.json"), 32, 128);
        machine_->Log().Clear();
    }
    // Searches the tree below the controller afresh on each call, so after a job or a
    // reenumeration a test gets the drive as it now stands. The number is the stable handle here:
    // drive 7 is still found as 7 once its data lies on other drives.
    Core::DevicePtr LogicalDrive(std::uint16_t number) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(std::to_string(number)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    // Arguments are a list of pairs rather than a map because a name may occur several times: a
    // set of drives is passed as repeated ATTR_NAME_UNIQUE_ID entries. They are set in list order
    // on a fresh operation, so nothing carries over from one run to the next.
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device,
                              const std::vector<std::pair<std::string, std::string>>& arguments) {
        Common::shared_ptr<Operation> operation(new Operation());
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(8, name, Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    // Counts from the last Log().Clear(), so a test with several steps either clears between them
    // or expects the running total.
    std::size_t Sent(std::uint8_t opcode) { return machine_->Log().BmicSince(opcode).size(); }
    // Turns each refusal the simulated controller recorded into a test failure carrying its text.
    // Used beside IsSuccess(), it also catches a refused layout that the operation did not report.
    void ExpectNoRefusal() {
        machine_->Inspect([](const sim::Hardware& hw) {
            for (const auto& r : hw.controllers[0]->transformRefusals) ADD_FAILURE() << r;
        });
    }
    // Reaches the array through a logical drive lying on it. After a move the same number
    // therefore gives the new array, and an array with no logical drive cannot be found this way.
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(LogicalDrive(number));
    }
    // ATTR_NAME_DRIVE_TYPE is the drive's current role, such as data or unassigned, so a drive
    // passes from one result to another as jobs finish and the tree is refreshed.
    std::vector<Core::DevicePtr> Drives(const char* driveType) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(driveType));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return std::vector<Core::DevicePtr>(found.Begin(), found.End());
    }
    // Free drives of that interface and block size.
    std::vector<std::string> FreeIds(const char* interface, const char* blockSize) {
        // The IDs keep the order of discovery. A caller that later compares them with DataIds has
        // to sort them first.
        std::vector<std::string> ids;
        for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (d->AttributeEquals(ATTR_NAME_INTERFACE, interface) &&
                d->AttributeEquals(ATTR_NAME_BLOCK_SIZE, blockSize))
                ids.push_back(d->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        return ids;
    }
    // An array without a data drive association gives an empty list rather than a failure.
    std::vector<std::string> DataIds(const Core::DevicePtr& array) {
        std::vector<std::string> ids;
        if (const auto association = array->GetAssociation(ASSOCIATION_DATA_DRIVE))
            for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
                ids.push_back((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        // Sorting makes the comparison one of sets: the order in which the association holds its
        // drives does not matter to the tests.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::size_t ArrayCount() {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found.Size();
    }
    // Builds the repeated-name form that Run accepts: two IDs become two ATTR_NAME_UNIQUE_ID
    // pairs, and an empty list becomes no arguments at all.
    std::vector<std::pair<std::string, std::string>> Named(const std::vector<std::string>& ids) {
        std::vector<std::pair<std::string, std::string>> arguments;
        for (const std::string& id : ids) arguments.emplace_back(ATTR_NAME_UNIQUE_ID, id);
        return arguments;
    }
    bool IsUnassigned(const std::string& id) {
        for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (d->AttributeEquals(ATTR_NAME_UNIQUE_ID, id)) return true;
        return false;
    }
    // Reads the field from the configuration bytes the simulated controller holds, not from the
    // device tree, so it shows what was really sent. The offset comes from the structure catalogue
    // by field name, and the value is read as 16 bits, little-endian.
    std::uint16_t ConfigField(std::uint16_t number, const char* field) {
        const auto at = StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", field);
        // Stays 0xFFFF when the catalogue has no such field. None of the values the tests expect
        // (5, 512 and 64) equals it, so a misspelt field name fails the comparison.
        std::uint16_t value = 0xFFFF;
        if (!at) return value;
        machine_->Inspect([&](const sim::Hardware& hw) {
            value = Common::GetLe16(hw.controllers[0]->logicalDrives.at(number).config, *at);
        });
        return value;
    }
};

// The levels a capability offers, each grouped level with its group counts ("50:2,3").
std::vector<std::string> LevelsOffered(const Common::shared_ptr<Core::Capability>& root) {
    // A level without group counts is written bare. One with counts 2, 3 and 4 becomes the level,
    // a colon and "2,3,4". A capability with no level list at all gives an empty result.
    std::vector<std::string> out;
    const auto levels = root->FindCapability(ATTR_NAME_RAID);
    if (!levels) return out;
    for (auto it = levels->ChildrenBegin(); it != levels->ChildrenEnd(); ++it) {
        std::string text = (*it)->GetAttributeString(ATTR_NAME_RAID);
        if (const auto counts = (*it)->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT)) {
            text += ":";
            // The comma goes before each count but the first, so a single count gives ":2" with no
            // trailing separator.
            for (auto c = counts->ChildrenBegin(); c != counts->ChildrenEnd(); ++c)
                text += (c == counts->ChildrenBegin() ? "" : ",") +
                        (*c)->GetAttributeString(ATTR_NAME_PARITY_GROUP_COUNT);
        }
        out.push_back(text);
    }
    // The order in which the capability lists its levels is not under test, so both sides of the
    // comparison are sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// The group counts follow from the drive count. Six drives make two RAID 50 groups of three, but
// cannot make two RAID 60 groups of four. Twelve drives make RAID 50 groups of 6, 4 or 3 drives
// (2, 3 or 4 groups), and RAID 60 groups of 6 or 4, since four groups would leave three drives in
// each.
TEST_F(MigrateOnMachine, LevelsFollowTheDataDriveCountAndNoCommandIsSent) {
    // The rows use the RAID 0 drives 0 to 4, with 2, 3, 4, 6 and 12 data drives, so the drive
    // count is what varies from row to row. The drive's own level, RAID 0, is expected among those
    // offered.
    const std::vector<std::pair<std::uint16_t, std::vector<std::string>>> rows = {
        {0, {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1}},
        {1, {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1TVL, ATTR_VALUE_RAID_5}},
        {2, {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_5, ATTR_VALUE_RAID_6}},
        {3,
         {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_10TVL, ATTR_VALUE_RAID_5,
          std::string(ATTR_VALUE_RAID_50) + ":2", ATTR_VALUE_RAID_6}},
        {4,
         {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_10TVL, ATTR_VALUE_RAID_5,
          std::string(ATTR_VALUE_RAID_50) + ":2,3,4", ATTR_VALUE_RAID_6,
          std::string(ATTR_VALUE_RAID_60) + ":2,3"}},
    };
    // A controller that offers every level (the simulated one lacks the triple mirrors and the
    // grouped parity levels).
    controller_->SetAttributeFromString(ATTR_NAME_RAID_50_SUPPORTED,
                                        "ATTR_VALUE_RAID_50_SUPPORTED_TRUE");
    controller_->SetAttributeFromString(ATTR_NAME_RAID_60_SUPPORTED,
                                        "ATTR_VALUE_RAID_60_SUPPORTED_TRUE");
    // This is a copy, so the changed flag takes effect through SetRaidCapabilities below. The
    // whole setup has to precede the loop, because GetCapability and the filter are evaluated
    // there.
    auto raid = Controller().GetRaidCapabilities();
    raid.raid1Tvl = true;
    Controller().SetRaidCapabilities(raid);
    for (const auto& [number, expected] : rows) {
        SCOPED_TRACE(number);
        Operations::WriteMigrateLogicalDrive migrate;
        const Core::DevicePtr ld = LogicalDrive(number);
        ASSERT_TRUE(ld);
        // The row is const and written in readable order, so a copy is sorted by the same string
        // order that LevelsOffered uses.
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, LevelsOffered(migrate.GetCapability(ld)));
        EXPECT_TRUE(migrate.pFilterImpl()->Apply(ld).IsAvailable());
    }
    // Building the capability and applying the filter are queries: for all five drives they must
    // leave the controller's state alone.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// The two rows differ in block size, which shows that the strip is converted from KB to the
// drive's own blocks: 256 KB is 262144 bytes, which is 512 blocks of 512 bytes or 64 blocks of
// 4096 bytes.
TEST_F(MigrateOnMachine, Raid5BecomesRaid6InPlaceAndKeepsItsData) {
    struct Row {
        std::uint16_t number;
        std::uint16_t stripeBlocks;
    };
    for (const Row row : {Row{5, 512}, Row{6, 64}}) {
        SCOPED_TRACE(row.number);
        // The bytes are put straight into the simulated drive's data and read back the same way
        // after the job, so the comparison does not depend on any host read or write command.
        const std::vector<std::uint8_t> pattern = {0xC0, 0xFF, 0xEE, 0x11, 0x22};
        OnController("ctl", [&](sim::Controller& c) {
            c.logicalDrives.at(row.number).data.Write(0, pattern.size(), pattern.data());
        });
        // Cleared for each row, otherwise the second row would count the first row's command as
        // well and find two.
        machine_->Log().Clear();
        const auto result = Run<Operations::WriteMigrateLogicalDrive>(
            LogicalDrive(row.number),
            {{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}, {ATTR_NAME_STRIPE_SIZE_KB, "256"}});
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        ExpectNoRefusal();
        EXPECT_EQ(1u, Sent(kChangeConfiguration));
        // The configuration fields are checked before the job is run to its end, since they
        // describe the requested layout as soon as the command is accepted. The 5 is the field
        // value expected for RAID 6 and must not be read as the level the drive started with.
        EXPECT_EQ(5u, ConfigField(row.number, "wFaultToleranceMode"));
        EXPECT_EQ(row.stripeBlocks, ConfigField(row.number, "wDistributionBlocks"));
        FinishJobs();
        // The drive is looked up again after the jobs, so its level is read from the tree as it
        // stands once the migration is done.
        const Core::DevicePtr ld = LogicalDrive(row.number);
        EXPECT_EQ(ATTR_VALUE_RAID_6, ld->GetAttributeString(ATTR_NAME_RAID));
        std::vector<std::uint8_t> back(pattern.size());
        OnController("ctl", [&](sim::Controller& c) {
            c.logicalDrives.at(row.number).data.Read(0, back.size(), back.data());
        });
        EXPECT_EQ(pattern, back);
    }
}

// Drive 5 has four data drives. The rows are, in order: no level given, a level not offered, RAID
// 1, which the table for four drives does not list, then a good level with a strip of 0, and a
// good level with a strip of 3 KB. The fourth row passes its strip under ATTR_NAME_STRIPE_SIZE
// rather than the KB name, so that argument is checked too.
TEST_F(MigrateOnMachine, MigrateRefusesALevelOrStripeNotOfferedBeforeAnyCommand) {
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, const char*>>
        rows = {
            {{{ATTR_NAME_STRIPE_SIZE_KB, "256"}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_1E}, {ATTR_NAME_STRIPE_SIZE_KB, "256"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_1}, {ATTR_NAME_STRIPE_SIZE_KB, "256"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}, {ATTR_NAME_STRIPE_SIZE, "0"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}, {ATTR_NAME_STRIPE_SIZE_KB, "3"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        };
    // One drive serves all rows without a reset, because a refused run leaves it as it was.
    for (const auto& [arguments, status] : rows) {
        const auto result = Run<Operations::WriteMigrateLogicalDrive>(LogicalDrive(5), arguments);
        EXPECT_EQ(status, result.GetStatus());
    }
    // The first check covers the configuration command, the second anything else that would change
    // the controller's state.
    EXPECT_EQ(0u, Sent(kChangeConfiguration));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// The form as it opens (the drive's own level and strip) changes nothing: that is said, and no
// command goes out, on 512- and 4096-byte-block drives alike; another strip does change.
TEST_F(MigrateOnMachine, TheDrivesOwnLevelAndStripSendNothingAndSaySo) {
    // The list spans the RAID 0 widths, both RAID 5 block sizes, a mirror with its own pair and
    // one that shares its pair. Drives 8 and 9 would repeat the last two shapes.
    for (const std::uint16_t number : {0, 1, 2, 3, 4, 5, 6, 7, 10}) {
        SCOPED_TRACE(number);
        const Core::DevicePtr ld = LogicalDrive(number);
        ASSERT_TRUE(ld);
        // Level and strip are read from the drive itself, so the test holds whatever strip the
        // configuration gives it.
        const auto result = Run<Operations::WriteMigrateLogicalDrive>(
            ld, {{ATTR_NAME_RAID, ld->GetAttributeString(ATTR_NAME_RAID)},
                 {ATTR_NAME_STRIPE_SIZE_KB, ld->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB)}});
        EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
        // Success alone would not tell an unchanged drive from a started migration; the note does.
        EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_MIGRATE", Core::WhatWasDoneLine(result));
    }
    // Has to stand before the run below, which does change the controller.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
    const Core::DevicePtr ld = LogicalDrive(5);
    // Picks a strip sure to differ from the present one: 64 becomes 128, and any other value
    // becomes 64.
    const std::string other =
        ld->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB) == "64" ? "128" : "64";
    const auto changed = Run<Operations::WriteMigrateLogicalDrive>(
        ld, {{ATTR_NAME_RAID, ld->GetAttributeString(ATTR_NAME_RAID)},
             {ATTR_NAME_STRIPE_SIZE_KB, other}});
    EXPECT_TRUE(changed.IsSuccess()) << changed.GetStatus();
    EXPECT_FALSE(Core::IsNothingChanged(changed));
    // The migration started says so, and where it is followed.
    EXPECT_EQ(STR_NOTE_MIGRATION_STARTED, Core::WhatWasDoneLine(changed));
    // The log was not cleared in this test, so the single command also confirms that the nine runs
    // in the loop sent none.
    EXPECT_EQ(1u, Sent(kChangeConfiguration));
}

// A RAID 50 the controller does not list among the levels it migrates to (the simulated one lists
// no grouped level): no level is proposed in its place; its own level asked for, with or without
// its strip and groups, changes nothing and says so; another strip on it is refused. Nothing is
// sent.
TEST_F(MigrateOnMachine, AnOwnLevelTheControllerDoesNotListIsNotReplacedAndChangesNothing) {
    // Starts the machine again in place of the one from SetUp. Drive 3 has six drives, so two
    // parity groups give three drives in each.
    Start(configtest::EditedConfig("migrate.json",
                                   [](nlohmann::json& c) {
                                       c["logicalDrives"][3]["raid"] = "50";
                                       c["logicalDrives"][3]["groups"] = 2;
                                   }),
          32, 128);
    machine_->Log().Clear();
    const Core::DevicePtr ld = LogicalDrive(3);
    ASSERT_TRUE(ld);
    // Confirms that the edit took effect. On a drive of another level the checks below would say
    // nothing about an unlisted own level.
    ASSERT_EQ(ATTR_VALUE_RAID_50, ld->GetAttributeString(ATTR_NAME_RAID));
    Operations::WriteMigrateLogicalDrive migrate;
    const auto levels = migrate.GetCapability(ld)->FindCapability(ATTR_NAME_RAID);
    ASSERT_TRUE(levels);
    EXPECT_FALSE(levels->FindInstanceByValue(ATTR_VALUE_RAID_50));
    // A default among the other levels would turn a form confirmed as it opened into a real
    // migration, so no entry may carry the mark.
    for (auto it = levels->ChildrenBegin(); it != levels->ChildrenEnd(); ++it)
        EXPECT_FALSE((*it)->AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE))
            << (*it)->GetAttributeString(ATTR_NAME_RAID) << " proposed";
    const std::string strip = ld->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB);
    const std::string other = strip == "64" ? "128" : "64";
    // The pairs hold the arguments and the note expected back. The second and fourth rows have the
    // same shape and differ in the strip value, which separates "nothing changed" from a refusal.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, const char*>>
        rows = {
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_50}}, "STR_NOTE_NOTHING_CHANGED_MIGRATE"},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_50}, {ATTR_NAME_STRIPE_SIZE_KB, strip}},
             "STR_NOTE_NOTHING_CHANGED_MIGRATE"},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_50},
              {ATTR_NAME_PARITY_GROUP_COUNT, "2"},
              {ATTR_NAME_STRIPE_SIZE_KB, strip}},
             "STR_NOTE_NOTHING_CHANGED_MIGRATE"},
            {{{ATTR_NAME_RAID, ATTR_VALUE_RAID_50}, {ATTR_NAME_STRIPE_SIZE_KB, other}}, ""},
        };
    for (const auto& [arguments, done] : rows) {
        SCOPED_TRACE(arguments.size());
        const auto result = Run<Operations::WriteMigrateLogicalDrive>(LogicalDrive(3), arguments);
        // The expected status is derived from the note: a row with a note must succeed, and a row
        // without one must be refused as an invalid argument and yield no note.
        EXPECT_EQ(*done ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                  result.GetStatus());
        EXPECT_EQ(done, Core::WhatWasDoneLine(result));
    }
    EXPECT_EQ(0u, Sent(kChangeConfiguration));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// Follows the drives through three states: refused with a foreign drive, running with the old pair
// marked transient, and finished with the old pair unassigned.
TEST_F(MigrateOnMachine, AMirrorMovesOntoTwoFreeDrivesAndReleasesItsOwnAfterTheJob) {
    // The move is offered while the controller reports this support, so the flag is set on the
    // controller's node before the filter is applied.
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    const Core::DevicePtr array = ArrayOf(7);
    // Taken before the move, because afterwards ArrayOf(7) leads to the new drives and the old
    // pair could no longer be read from it.
    const std::vector<std::string> old = DataIds(array);
    std::vector<std::string> free = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    ASSERT_GE(free.size(), 2u);
    // The mirror has two data drives and the move wants the same number, so the four free drives
    // are cut down to two.
    free.resize(2);
    std::sort(free.begin(), free.end());

    Operations::WriteMoveArray move;
    EXPECT_TRUE(move.pFilterImpl()->Apply(array).IsAvailable());
    // Another array's data drive is never a target.
    const std::vector<std::string> foreign = {free[0], DataIds(ArrayOf(8))[0]};
    // Two distinct drives are named, as many as the array needs, so the count cannot be the reason
    // for the refusal.
    EXPECT_FALSE(Run<Operations::WriteMoveArray>(array, Named(foreign)).IsSuccess());
    EXPECT_EQ(0u, Sent(kChangeConfiguration));

    const auto result = Run<Operations::WriteMoveArray>(array, Named(free));
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    // One millisecond is enough to be inside the job but not at its end. The tree is then
    // refreshed to show the drives as they are while data is being moved.
    clock_.Advance(std::chrono::milliseconds(1));
    Reenumerate();
    std::vector<std::string> transient;
    for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_DATA))
        if (d->IsAttributeTrue(ATTR_NAME_TRANSIENT_DATA_DRIVE))
            transient.push_back(d->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    std::sort(transient.begin(), transient.end());
    // Equality, not mere inclusion: during the job both old drives are still data drives marked
    // transient, and neither of the new ones bears the mark.
    EXPECT_EQ(old, transient);
    FinishJobs();
    // Drive 7 keeps its number, so looking up its array again gives the array on the new pair.
    EXPECT_EQ(free, DataIds(ArrayOf(7)));
    for (const std::string& id : old) EXPECT_TRUE(IsUnassigned(id)) << id;
}

TEST_F(MigrateOnMachine, ReplacingIntoANewArrayLeavesTheOldOneGone) {
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    const std::vector<std::string> old = DataIds(ArrayOf(7));
    std::vector<std::string> free = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    ASSERT_GE(free.size(), 2u);
    free.resize(2);
    // Counted beforehand, since a new array appears and the old one goes: the total must come out
    // the same, while a leftover source array would make it one higher.
    const std::size_t arrays = ArrayCount();
    // The drive IDs and the replace type travel in the same list; the type tells the operation to
    // treat the IDs as drives for a new array.
    auto arguments = Named(free);
    arguments.emplace_back(ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY);
    const auto result = Run<Operations::WriteReplaceArray>(ArrayOf(7), arguments);
    EXPECT_TRUE(result.IsSuccess())
        << result.GetAttributeString(ATTR_NAME_STATUS) << " "
        << result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME) << " "
        << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    ExpectNoRefusal();
    FinishJobs();
    EXPECT_EQ(arrays, ArrayCount());
    // Sorted after the run, just in time for the comparison with the sorted DataIds.
    std::sort(free.begin(), free.end());
    EXPECT_EQ(free, DataIds(ArrayOf(7)));
    for (const std::string& id : old) EXPECT_TRUE(IsUnassigned(id)) << id;
}

// Here ATTR_NAME_UNIQUE_ID names an array, not a drive, because the replace type is an existing
// array.
TEST_F(MigrateOnMachine, ReplacingIntoAnEmptyArrayTakesOnlyAnOfferedOne) {
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    std::vector<std::string> free = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    ASSERT_GE(free.size(), 2u);
    free.resize(2);
    std::sort(free.begin(), free.end());
    // An empty array of two free drives: tree only until something is laid on it.
    Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArray());
    // Both IDs are set under the same name on one operation, which is why this does not overwrite
    // the first drive with the second.
    for (const std::string& id : free)
        create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    const Core::OperationReturn made = controller_->PerformOperation(create);
    ASSERT_TRUE(made.IsSuccess()) << made.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    Core::DevicePtr empty;
    {
        // ArrayOf cannot be used, since the new array holds no logical drive; it is found by the
        // number the create operation returned.
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        finder.AddAttribute(ATTR_NAME_ARRAY_NUMBER,
                            Core::AttributeValue(made.GetAttributeString(ATTR_NAME_ARRAY_NUMBER)));
        empty = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    ASSERT_TRUE(empty);
    Core::Device::ReenumeratePredicate everything;
    empty->Reenumerate(everything);
    const std::string emptyId = empty->GetAttributeString(ATTR_NAME_UNIQUE_ID);

    // The existing array is the default type and the empty array its default target.
    Operations::WriteReplaceArray replace;
    EXPECT_TRUE(replace.pFilterImpl()->Apply(ArrayOf(7)).IsAvailable());
    const auto capability = replace.GetCapability(ArrayOf(7));
    const auto types = capability->FindCapability(ATTR_NAME_REPLACE_TYPE);
    ASSERT_TRUE(types);
    const auto existing = types->FindInstanceByValue(ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY);
    ASSERT_TRUE(existing);
    EXPECT_TRUE(existing->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE));
    const auto targets = existing->FindCapability(ATTR_NAME_UNIQUE_ID);
    ASSERT_TRUE(targets);
    // One target and no more: neither the source array nor any array that holds logical drives may
    // be offered.
    ASSERT_EQ(1u, targets->ChildCount());
    EXPECT_EQ(emptyId, (*targets->ChildrenBegin())->GetAttributeString(ATTR_NAME_UNIQUE_ID));

    // Refused before any command: no type, the source itself, an array holding a logical drive.
    const std::string self = ArrayOf(7)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const std::string busy = ArrayOf(8)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // The second row gives the type but no target, and is a missing argument just like a target
    // without a type. The last two rows name real arrays that were not offered, so they are
    // invalid rather than missing.
    const struct {
        std::vector<std::pair<std::string, std::string>> arguments;
        const char* status;
    } refused[] = {
        {{{ATTR_NAME_UNIQUE_ID, emptyId}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {{{ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {{{ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY},
          {ATTR_NAME_UNIQUE_ID, self}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {{{ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY},
          {ATTR_NAME_UNIQUE_ID, busy}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
    };
    for (const auto& c : refused)
        EXPECT_EQ(c.status, Run<Operations::WriteReplaceArray>(ArrayOf(7), c.arguments)
                                .GetAttributeString(ATTR_NAME_STATUS));
    // The log has not been cleared since SetUp, so this also shows that creating the empty array
    // sent no configuration command.
    EXPECT_EQ(0u, Sent(kChangeConfiguration));

    const std::vector<std::string> old = DataIds(ArrayOf(7));
    const auto result = Run<Operations::WriteReplaceArray>(
        ArrayOf(7), {{ATTR_NAME_REPLACE_TYPE, ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY},
                     {ATTR_NAME_UNIQUE_ID, emptyId}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    EXPECT_EQ(1u, Sent(kChangeConfiguration));
    ExpectNoRefusal();
    FinishJobs();
    // The logical drive now lies on the two drives the empty array was made from, not on others
    // picked by the operation.
    EXPECT_EQ(free, DataIds(ArrayOf(7)));
    for (const std::string& id : old) EXPECT_TRUE(IsUnassigned(id)) << id;
}

TEST_F(MigrateOnMachine, MovingAnArrayNeedsAsManyDistinctDrivesAndAnUnlockedController) {
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    const std::vector<std::string> free = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    ASSERT_GE(free.size(), 2u);
    // No drive, one drive, and one drive named twice. The last passes two arguments but one
    // distinct drive, so counting arguments instead of drives would wrongly accept it for the
    // two-drive mirror.
    const std::vector<std::string> counts[] = {{}, {free[0]}, {free[0], free[0]}};
    for (const auto& ids : counts) {
        const auto result = Run<Operations::WriteMoveArray>(ArrayOf(7), Named(ids));
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS,
                  result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    }
    EXPECT_EQ(0u, Sent(kChangeConfiguration));

    Operations::WriteMoveArray move;
    // Establishes that the move is available first, so that each reason below comes from the one
    // attribute changed before it.
    EXPECT_TRUE(move.pFilterImpl()->Apply(ArrayOf(7)).IsAvailable());
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_FALSE");
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED,
        move.pFilterImpl()->Apply(ArrayOf(7)).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    // Support is switched back on before the lock is set. Otherwise the missing support would
    // still be a reason of its own, and the lock could not be shown to block the move by itself.
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                        ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE);
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED,
        move.pFilterImpl()->Apply(ArrayOf(7)).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
}

TEST_F(MigrateOnMachine, AMovedLogicalDriveFollowsTheTargetsLastAndTheSourceClosesItsGap) {
    // Moving a logical drive depends on its own support flag, separate from the one the array move
    // tests set.
    controller_->SetAttributeFromString(ATTR_NAME_MOVE_LUN_SUPPORTED,
                                        ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE);
    const std::string target = ArrayOf(8)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // Remembered now, to be compared after the job with the drives found under drive 9.
    const std::vector<std::string> targetDrives = DataIds(ArrayOf(8));
    const Core::DevicePtr ld = LogicalDrive(9);
    Operations::WriteMoveLogicalDrive move;
    EXPECT_TRUE(move.pFilterImpl()->Apply(ld).IsAvailable());
    // Its own array is no target.
    const std::string own = ArrayOf(9)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // The type is valid and the array exists, so what is refused is the choice of the source array
    // as its own target.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
              Run<Operations::WriteMoveLogicalDrive>(
                  ld, {{ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY},
                       {ATTR_NAME_UNIQUE_ID, own}})
                  .GetStatus());
    EXPECT_EQ(0u, Sent(kChangeConfiguration));

    // The first block past drive 8 on each of its drives. With an offset of 0 and 1000 blocks per
    // drive it would be 1000, and the moved drive must start at 1000 or later.
    std::uint64_t targetEnd = 0;
    machine_->Inspect([&](const sim::Hardware& hw) {
        const auto& g = hw.controllers[0]->logicalDrives.at(8).geometry;
        targetEnd = g.dataOffset + g.blocksPerDrive;
    });
    const auto result = Run<Operations::WriteMoveLogicalDrive>(
        ld, {{ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY},
             {ATTR_NAME_UNIQUE_ID, target}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    // The moved drive and the compaction of the one left behind.
    EXPECT_EQ(2u, Sent(kChangeConfiguration));
    // Offsets are read before the jobs are finished, because the simulated controller's geometry
    // already describes the new layout. Drive 10 must start at 0: with 9 gone from their shared
    // pair, nothing lies before it.
    machine_->Inspect([&](const sim::Hardware& hw) {
        EXPECT_LE(targetEnd, hw.controllers[0]->logicalDrives.at(9).geometry.dataOffset);
        EXPECT_EQ(0u, hw.controllers[0]->logicalDrives.at(10).geometry.dataOffset);
    });
    FinishJobs();
    // Drive 9 is now reached through the array that holds drive 8, so it shares exactly that
    // array's drives.
    EXPECT_EQ(targetDrives, DataIds(ArrayOf(9)));

    // The last logical drive of an array leaves no gap: no command to the source.
    machine_->Log().Clear();
    // Drive 10 was left alone on its pair by the first move. With no neighbour to compact, the
    // total is one command instead of two.
    const auto last = Run<Operations::WriteMoveLogicalDrive>(
        LogicalDrive(10),
        {{ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY},
         {ATTR_NAME_UNIQUE_ID, ArrayOf(8)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}});
    EXPECT_TRUE(last.IsSuccess()) << last.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(1u, Sent(kChangeConfiguration));
}

TEST_F(MigrateOnMachine, ANewArrayOfMixedInterfacesIsRefusedBeforeAnyCommand) {
    controller_->SetAttributeFromString(ATTR_NAME_MOVE_LUN_SUPPORTED,
                                        ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE);
    // Both lists ask for 512-byte blocks, so the two drives chosen differ in interface and not in
    // block size, and the failure reason can be tied to the interface.
    const std::vector<std::string> sas = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    const std::vector<std::string> sata = FreeIds(ATTR_VALUE_INTERFACE_SATA, "512");
    ASSERT_FALSE(sas.empty());
    ASSERT_FALSE(sata.empty());
    const auto result = Run<Operations::WriteMoveLogicalDrive>(
        LogicalDrive(7), {{ATTR_NAME_MOVE_TYPE, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY},
                          {ATTR_NAME_UNIQUE_ID, sas[0]},
                          {ATTR_NAME_UNIQUE_ID, sata[0]}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    // The count is right for a mirror of two, so the failure must name the drive type and not the
    // number of drives.
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(MigrateOnMachine, TheControllerRefusesALayoutOnPartOfAnotherArraysDrives) {
    // A plan that bypasses the operations' drive checks: one free drive and one of LD 8's pair.
    const auto index = [&](const std::string& id) {
        // Both roles are searched because the plan mixes a data drive with a free one; the drive
        // map wants their indexes, not their unique IDs.
        for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_DATA))
            if (d->AttributeEquals(ATTR_NAME_UNIQUE_ID, id))
                return static_cast<Schema::PhysicalDrive&>(*d).GetDriveMapIndex();
        for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (d->AttributeEquals(ATTR_NAME_UNIQUE_ID, id))
                return static_cast<Schema::PhysicalDrive&>(*d).GetDriveMapIndex();
        return std::uint32_t{0xFFFF};
    };
    PhysicalDriveMap drives(128);
    drives.SetBit(index(FreeIds(ATTR_VALUE_INTERFACE_SAS, "512").front()));
    drives.SetBit(index(DataIds(ArrayOf(8)).front()));
    PhysicalDriveMap spares(128);
    Core::OperationReturn result;
    {
        // The plan is leased for this block alone and given back at its end, before the outcome is
        // inspected. The result is declared outside so that it outlives the lease.
        Operations::VirtualArray::Lease plan(ArrayOf(7));
        plan->SetDrives(drives, spares);
        result = plan->ApplyConfiguration(false, false);
    }
    EXPECT_FALSE(result.IsSuccess());
    // Looks for the wording of this particular refusal, so a plan turned down on other grounds
    // does not pass the test.
    bool refused = false;
    machine_->Inspect([&](const sim::Hardware& hw) {
        for (const auto& r : hw.controllers[0]->transformRefusals)
            refused = refused || r.find("in part") != std::string::npos;
    });
    EXPECT_TRUE(refused);
    // A refused layout must not leave a job behind that would start when the clock moves on.
    machine_->Inspect(
        [&](const sim::Hardware& hw) { EXPECT_TRUE(hw.controllers[0]->transformQueue.empty()); });
}

// Tests the boundary of the size check: a drive with exactly the needed blocks has to be accepted,
// so the comparison must allow equality.
TEST_F(MigrateOnMachine, AFreeDriveJustAsLargeAsTheUsedBlocksIsAMoveTarget) {
    const std::uint64_t required = Operations::RequiredDriveBlocks(ArrayOf(7), true);
    // With a requirement of 0 any drive would be large enough and the boundary would not be
    // tested.
    ASSERT_NE(0u, required);
    std::vector<std::string> free = FreeIds(ATTR_VALUE_INTERFACE_SAS, "512");
    ASSERT_GE(free.size(), 2u);
    // The first free drive shrinks until its usable blocks equal the blocks the array uses.
    Core::DevicePtr exact;
    for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
        if (d->AttributeEquals(ATTR_NAME_UNIQUE_ID, free[0])) exact = d;
    ASSERT_TRUE(exact);
    // Usable blocks are the total less the RIS blocks, so the size must be worked out from both
    // attributes.
    const std::uint64_t usable = exact->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) -
                                 exact->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS);
    // The map index ties the drive in the tree to the same drive in the simulated controller,
    // where its size is changed.
    const std::uint32_t index = static_cast<Schema::PhysicalDrive&>(*exact).GetDriveMapIndex();
    // The surplus is taken off the raw size. With 1000 usable and 600 required, 400 blocks go and
    // 600 usable remain, as long as the RIS blocks stay the same.
    OnController("ctl", [&](sim::Controller& c) {
        for (auto& d : c.drives)
            if (d->index == index) d->blocks -= usable - required;
    });
    // The tree still holds the old size until it is refreshed, and the operation would otherwise
    // judge the drive by it.
    Reenumerate();
    for (const Core::DevicePtr& d : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)) {
        if (d->AttributeEquals(ATTR_NAME_UNIQUE_ID, free[0])) {
            // Checks the arithmetic above on the refreshed tree: had the RIS blocks changed with
            // the size, the drive would no longer sit on the boundary.
            EXPECT_EQ(required, d->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) -
                                    d->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS));
        }
    }
    // Reenumeration republishes what the simulated controller reports.
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    machine_->Log().Clear();
    // The shrunken drive is paired with one of full size, so acceptance hangs on the drive that
    // fits exactly.
    const auto result = Run<Operations::WriteMoveArray>(ArrayOf(7), Named({free[0], free[1]}));
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(1u, Sent(kChangeConfiguration));
}

}  // namespace
