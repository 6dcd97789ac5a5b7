// The mirror operations against the simulator: split and join, split-mirror backups and their
// re-mirror, rollback and activation, and mirroring a RAID 0 array through a temporary logical
// drive; what each sends with the join/split command and what the controller then reports.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "CONFIGMOD/operations/tests/SettingsTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "tests/support/Golden.h"

namespace {

using MirrorMask = Operations::WriteSetCapabilityMask;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// Reads a field by its catalogue name out of the raw bytes of a sent configuration, lowest byte
// first, so the tests compare plain numbers and not byte offsets. The bytes C8 00 in a two-byte
// field give 0xC8 + (0 << 8) = 200. The field may be at most eight bytes wide, since the result is
// a 64-bit value.
template <StructureCatalogue::FieldName Name>
std::uint64_t SentField(const std::vector<std::uint8_t>& config) {
    const auto& field = StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", Name>();
    std::uint64_t value = 0;
    // The second condition stops at the end of the buffer, so a configuration shorter than the
    // field gives zero for the bytes it lacks and nothing is read past the end.
    for (std::uint64_t i = 0; i < field.size && field.offset + i < config.size(); ++i)
        value |= std::uint64_t{config[field.offset + i]} << (8 * i);
    return value;
}

// mirror.json: RAID 1 logical drives 0 (CN0:1:1-2) and 1 (CN0:1:3-4); 2 and 3 share a RAID 1 on
// CN0:1:5-6; CN0:1:7-16 free. The controller supports split and n-way mirrors.
class MirrorOnMachine : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { StartMirror(configtest::ConfigText("mirror.json")); }
    // The mask's switches are static and would outlive the fixture. Without the reset, a test that
    // sets Offline would leave split and join on offer for the test that runs after it.
    void TearDown() override {
        MirrorMask::ResetSwitches();
        configtest::ControllerOnMachine::TearDown();
    }
    // Starts the simulated machine on the given configuration, and may be called again inside a
    // test to begin afresh. The log is emptied last, so StateChangesSince(0) and the opcode counts
    // cover what the test itself sends and not the start-up traffic. It leaves MirrorMask::Offline
    // as it was.
    void StartMirror(const std::string& config) {
        Start(config, 32, 128);
        machine_->Log().Clear();
    }
    // The configuration with its logical drives replaced.
    static std::string WithLogicalDrives(const nlohmann::json& drives) {
        return configtest::EditedConfig("mirror.json",
                                        [&](nlohmann::json& c) { c["logicalDrives"] = drives; });
    }
    // Searches the current device tree on each call, so after Reenumerate it gives the new device
    // where a pointer kept from before would be out of date. A number that is not there gives an
    // empty pointer, which the tests use to show that a logical drive is gone.
    Core::DevicePtr LogicalDrive(std::uint16_t number) {
        for (const auto& ld : Schema::FindLogicalDrives(controller_))
            if (Schema::GetDriveNumber(*ld) == number) return ld;
        return Core::DevicePtr();
    }
    // Arrays are addressed through a logical drive they hold. Two numbers on the same array lead
    // to the same device, so comparing ArrayOf(2).Get() with ArrayOf(3).Get() tells whether the
    // two share their drives.
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(LogicalDrive(number));
    }
    std::size_t ArrayCount() {
        return Schema::FindDevicesOfType(controller_, ATTR_VALUE_TYPE_ARRAY).Size();
    }
    // Runs an operation the way a client does: arguments become attributes and the device performs
    // it. The shared pointer takes ownership, so an operation passed in must come from new and
    // have no other owner. Arguments is a list of pairs and not a map because one name may occur
    // several times, as the three unique ids of a join do.
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device, const Arguments& arguments,
                              Operation* operation = nullptr) {
        Common::shared_ptr<Operation> op(operation ? operation : new Operation());
        for (const auto& [name, value] : arguments)
            op->SetAttribute(8, name, Core::AttributeValue(value));
        return device->PerformOperation(op);
    }
    // The default choices of the drive classes of a capability, as arguments.
    static Arguments DefaultDrives(const Common::shared_ptr<Core::Capability>& capability) {
        Arguments ids;
        for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c) {
            // Other choices of the same capability, such as hiding the backup, also have defaults;
            // they are passed over so that the result holds drive ids alone.
            if (!(*c)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID)) continue;
            for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
                if ((*i)->HasAttribute(ATTR_NAME_DEFAULT_VALUE))
                    ids.emplace_back(ATTR_NAME_UNIQUE_ID,
                                     (*i)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        }
        return ids;
    }
    // Copies the join/split requests the simulated controller has recorded, as pairs of logical
    // drive number and configuration bytes. The list belongs to the controller and not to the log,
    // so Log().Clear() leaves it alone and requests from earlier steps of a test are still in
    // front. A command refused by an injected fault is not in it.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> Requests() {
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> sent;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { sent = hw.controllers[0]->joinSplitRequests; });
        return sent;
    }
    // Asks the simulated hardware and not the library's device tree, so the answer is current
    // without a Reenumerate.
    bool Exists(std::uint16_t number) {
        bool found = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            found = hw.controllers[0]->logicalDrives.count(number) != 0;
        });
        return found;
    }
    // Gives a snapshot of the simulator's own logical drive, current without a Reenumerate. The
    // number must exist, since at() throws otherwise. Fields not copied below come back with their
    // defaults, so a test that wants to look at another one has to add it here first.
    sim::LogicalDrive SimDrive(std::uint16_t number) {
        sim::LogicalDrive copy;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.at(number);
            copy.number = ld.number;
            copy.config = ld.config;
            copy.label = ld.label;
            copy.exposed = ld.exposed;
            copy.geometry = ld.geometry;
        });
        return copy;
    }
    // Counts the rescans logged since the last Clear, so a test has to empty the log just before
    // the step it wants to measure.
    std::size_t Rescans() {
        std::size_t n = 0;
        for (const auto& r : machine_->Log().Records())
            if (r.transport == sim::Transport::Rescan) ++n;
        return n;
    }
    // The join of the array of logical drives 2 and 3 with the split-off array of 4 and 5.
    Core::OperationReturn JoinSplitHalves() {
        // The first id names the array that is given up, the other two the logical drives that
        // survive. It needs the split to have been reenumerated, because ArrayOf(4) is looked up
        // in the library's device tree.
        return Run<Operations::WriteJoinArray>(
            ArrayOf(2),
            {{ATTR_NAME_UNIQUE_ID, ArrayOf(4)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
             {ATTR_NAME_UNIQUE_ID, LogicalDrive(2)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
             {ATTR_NAME_UNIQUE_ID, LogicalDrive(3)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}});
    }
    // Turns a drive index into the id the operations take as argument. In mirror.json indexes
    // count from zero, so Id(4) is CN0:1:5, one half of the mirror under logical drives 2 and 3,
    // and Id(7) is the free drive CN0:1:8.
    std::string Id(std::uint16_t driveIndex) {
        return Operations::WriteSplitArray::FindPhysicalDriveUniqueId(controller_, driveIndex);
    }
    // The controller reports split mirrors also while the host runs, and rollback, as a backup
    // asks for; reenumerated.
    void SupportSplitMirrorBackups() {
        OnController("ctl", [](sim::Controller& c) {
            SetSplitMirrorFlags(c, kSplitMirrors | kOnlineSplitMirrors, true);
        });
        // The library works from what it read at the last enumeration, so the changed flags count
        // only after this.
        Reenumerate();
    }
    // RAID feature page bFlags (bits 6 and 7 split mirrors, offline and online; mirror.json's
    // other bits kept) and background page bFlags1 (bit 6 rollback).
    static constexpr std::uint8_t kSplitMirrors = 0x40, kOnlineSplitMirrors = 0x80;
    // Both pages are written as whole bytes. With both split bits the first becomes 0x21 | 0x40 |
    // 0x80 = 0xE1; with none it stays 0x21, which keeps the bits mirror.json needs.
    static void SetSplitMirrorFlags(sim::Controller& c, std::uint8_t split, bool rollback) {
        c.overrides.Page(2, 1).SetField("bFlags", 0x21u | split);
        sim::FeaturePageOverride& background = c.overrides.Page(4, 1);
        background.structure = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1";
        background.SetField("bFlags1", rollback ? 0x40 : 0);
    }
};

// Collects the capability of three layouts into one golden file, then checks the filter on the
// plain mirror with the offline switch off and on.
TEST_F(MirrorOnMachine, SplitChoicesFollowThePairTablesAndTheFilterAsksForTheOfflineSwitch) {
    struct Case {
        const char* name;
        nlohmann::json drives;
    };
    const nlohmann::json four = {"CN0:1:1", "CN0:1:2", "CN0:1:3", "CN0:1:4"};
    const nlohmann::json six = {"CN0:1:1", "CN0:1:2", "CN0:1:3", "CN0:1:4", "CN0:1:5", "CN0:1:6"};
    // The pair table is read in two ways. For raid 10 each entry is the index of the partner, so
    // {1, 0, 3, 2} pairs 0 with 1 and 2 with 3. For 10tvl each entry is a group number, so {0, 0,
    // 0, 1, 1, 1} makes two groups of three. In the last case two logical drives on the same four
    // drives pair them differently.
    const Case cases[] = {
        {"raid10 pairs (0,1) (2,3)",
         {{{"number", 0},
           {"raid", "10"},
           {"drives", four},
           {"gb", 10},
           {"pairedDrives", {1, 0, 3, 2}}}}},
        {"triple mirror groups {0,1,2} {3,4,5}",
         {{{"number", 0},
           {"raid", "10tvl"},
           {"drives", six},
           {"gb", 10},
           {"pairedDrives", {0, 0, 0, 1, 1, 1}}}}},
        {"tables that disagree",
         {{{"number", 0},
           {"raid", "10"},
           {"drives", four},
           {"gb", 10},
           {"pairedDrives", {1, 0, 3, 2}}},
          {{"number", 1},
           {"raid", "10"},
           {"drives", four},
           {"gb", 10},
           {"pairedDrives", {2, 3, 0, 1}}}}},
    };
    nlohmann::json golden = nlohmann::json::object();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMirror(WithLogicalDrives(c.drives));
        Operations::WriteSplitArray split;
        nlohmann::json capability = settingstest::CapabilityJson(*split.GetCapability(ArrayOf(0)));
        // Drive ids as their indexes, so the file shows the pairing.
        std::string text = capability.dump();
        for (std::uint16_t i = 0; i < 6; ++i) {
            const std::string id = "\"" + Id(i) + "\"";
            // The quotes are part of the search text, so an id that is the beginning of a longer
            // one is not replaced inside it. Each pass removes one occurrence and the replacement
            // does not contain the id, so the search from the start comes to an end.
            for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id))
                text.replace(at, id.size(), "\"drive " + std::to_string(i) + "\"");
        }
        golden[c.name] = nlohmann::json::parse(text);
    }
    kvt::test::ExpectGolden("split_capability.json", golden.dump(1) + "\n");

    // The choice is offered only in the offline environment, where hiding defaults to no.
    StartMirror(configtest::ConfigText("mirror.json"));
    const Core::DevicePtr array = ArrayOf(2);
    Operations::WriteSplitArray split;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED,
              configtest::Reason(split.pFilterImpl()->Apply(array)));
    // The switch alone changes the answer: the same array device is asked again, with no new
    // enumeration and no change to the controller.
    MirrorMask::Offline = true;
    EXPECT_EQ("available", configtest::Reason(split.pFilterImpl()->Apply(array)));
    const auto hide = split.GetCapability(array)->FindInstance(ATTR_NAME_HIDE_BACKUP_VOLUME,
                                                               ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE);
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->HasAttribute(ATTR_NAME_DEFAULT_VALUE));
    // Neither the filter nor the capability may change anything on the controller; asking what is
    // possible has to be free of side effects.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// Nothing set by hand: what the reenumerated controller reports decides. Split and join run only
// offline; a backup also online when the controller splits mirrors while the host runs.
TEST_F(MirrorOnMachine, TheControllersSplitMirrorFlagsDecideWhatIsOffered) {
    const char* const no = ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED;
    const char* const online = ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED;
    // Bit 6 is the basic ability and bit 7 only extends it to a running host. That is why 0x80
    // alone is refused as not supported at all, while 0x40 alone is refused online with the online
    // reason and accepted offline.
    const struct {
        std::uint8_t split;
        bool offline;
        const char *splitReason, *joinReason, *backupReason;
    } cases[] = {
        {0, true, no, no, no},
        {kOnlineSplitMirrors, false, no, no, no},
        {kSplitMirrors, false, online, online, online},
        {kSplitMirrors, true, "available", "available", "available"},
        {kSplitMirrors | kOnlineSplitMirrors, false, online, online, "available"},
        {kSplitMirrors | kOnlineSplitMirrors, true, "available", "available", "available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.split) + (c.offline ? " offline" : " online"));
        StartMirror(configtest::EditedConfig("mirror.json", [&](nlohmann::json& ctl) {
            // Relies on bFlags being the first field of the first feature page in mirror.json;
            // reordering that file would put the value into another field. For kSplitMirrors the
            // byte becomes 0x21 | 0x40 = 0x61.
            ctl["overrides"]["featurePages"][0]["fields"][0]["value"] = 0x21 | c.split;
            ctl["overrides"]["featurePages"].push_back(
                {{"page", 4},
                 {"subPage", 1},
                 {"structure", "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1"},
                 {"fields", {{{"field", "bFlags1"}, {"value", 0x40}}}}});
        }));
        // Assigned in both directions for each row, because the static switch would otherwise keep
        // the value of the row before.
        MirrorMask::Offline = c.offline;
        Operations::WriteSplitArray split;
        Operations::WriteCreateSplitMirrorBackup backup;
        Operations::WriteJoinArray join;
        EXPECT_EQ(c.splitReason, configtest::Reason(split.pFilterImpl()->Apply(ArrayOf(2))));
        EXPECT_EQ(c.backupReason, configtest::Reason(backup.pFilterImpl()->Apply(ArrayOf(2))));
        // A refusal for lack of support shows on the unsplit array already, so these rows end
        // here. The available rows have to make a split pair first.
        if (std::string(c.joinReason) != "available") {
            EXPECT_EQ(c.joinReason, configtest::Reason(join.pFilterImpl()->Apply(ArrayOf(2))));
            continue;
        }
        // A join needs a split pair: split first, then both halves are offered the join.
        ASSERT_TRUE(Run<Operations::WriteSplitArray>(ArrayOf(2),
                                                     DefaultDrives(split.GetCapability(ArrayOf(2))))
                        .IsSuccess());
        // Logical drives 4 and 5 come into being on the controller; ArrayOf(4) below finds them
        // only after the tree is read again.
        Reenumerate();
        EXPECT_EQ("available", configtest::Reason(join.pFilterImpl()->Apply(ArrayOf(2))));
        EXPECT_EQ("available", configtest::Reason(join.pFilterImpl()->Apply(ArrayOf(4))));
    }
}

TEST_F(MirrorOnMachine, SplitThenJoinGivesTwoCrossSignedArraysThenOneMirror) {
    MirrorMask::Offline = true;
    Operations::WriteSplitArray split;
    // The ids passed to a split name the drives that stay with the existing logical drives. A
    // two-way mirror has one pair, hence one default; its partner moves to the new logical drives.
    const Arguments chosen = DefaultDrives(split.GetCapability(ArrayOf(2)));
    ASSERT_EQ(1u, chosen.size());
    const auto result = Run<Operations::WriteSplitArray>(ArrayOf(2), chosen);
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    // One request goes out for each logical drive on the array: 2 gets the new number 4 and 3 gets
    // 5. The request describes the half that stays, so it carries one drive and fault tolerance 0,
    // and flag 1 marks it as a split.
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(2 + k, requests[k].first);
        EXPECT_EQ(1u, SentField<"bBreakUpFlags">(requests[k].second));
        EXPECT_EQ(4 + k, SentField<"wOtherVolumeDriveNumber">(requests[k].second));
        EXPECT_EQ(0u, SentField<"wFaultToleranceMode">(requests[k].second));
        EXPECT_EQ(1u, SentField<"wAssignedDrives">(requests[k].second));
    }
    Reenumerate();
    // Arrays of logical drives 0 and 1, the kept half with 2 and 3, and the split-off half with 4
    // and 5.
    EXPECT_EQ(4u, ArrayCount());
    for (std::uint16_t n : {2, 3}) {
        const Core::DevicePtr kept = LogicalDrive(n);
        const Core::DevicePtr other = LogicalDrive(static_cast<std::uint16_t>(n + 2));
        ASSERT_TRUE(kept && other);
        EXPECT_EQ(ATTR_VALUE_RAID_0, kept->GetAttributeString(ATTR_NAME_RAID));
        // Each half records the signature of the other, checked in both directions and for both
        // pairs, 2 with 4 and 3 with 5.
        EXPECT_EQ(kept->GetAttributeString(ATTR_NAME_SIGNATURE),
                  other->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER));
        EXPECT_EQ(other->GetAttributeString(ATTR_NAME_SIGNATURE),
                  kept->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER));
    }
    EXPECT_NE(ArrayOf(2).Get(), ArrayOf(4).Get());

    // The join names the other array and keeps the visited array's logical drives.
    Operations::WriteJoinArray join;
    const auto offer = join.GetCapability(ArrayOf(2));
    ASSERT_TRUE(offer->FindInstance(ATTR_NAME_UNIQUE_ID,
                                    ArrayOf(4)->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    machine_->Log().Clear();
    const auto joined = JoinSplitHalves();
    ASSERT_TRUE(joined.IsSuccess()) << joined.GetAttributeString(ATTR_NAME_STATUS);
    // The two split requests are still at the front, since clearing the log does not touch this
    // list. The join's requests are therefore entries 2 and 3.
    const auto after = Requests();
    ASSERT_EQ(4u, after.size());
    // Here the position in the list happens to equal the logical drive number: entry 2 is for
    // drive 2 and names 4 as its partner, entry 3 is for drive 3 and names 5. Flag 2 marks a join,
    // and the configuration is now that of the result, two drives with fault tolerance 2.
    for (std::size_t k = 2; k < 4; ++k) {
        EXPECT_EQ(k, after[k].first);
        EXPECT_EQ(2u, SentField<"bBreakUpFlags">(after[k].second));
        EXPECT_EQ(2u, SentField<"wFaultToleranceMode">(after[k].second));
        EXPECT_EQ(2u, SentField<"wAssignedDrives">(after[k].second));
        EXPECT_EQ(k + 2, SentField<"wOtherVolumeDriveNumber">(after[k].second));
    }
    Reenumerate();
    EXPECT_EQ(3u, ArrayCount());
    // The join uses up the partner's logical drives; their numbers are free again and the data
    // lives on under 2 and 3.
    EXPECT_FALSE(LogicalDrive(4));
    EXPECT_FALSE(LogicalDrive(5));
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(2)->GetAttributeString(ATTR_NAME_RAID));
    EXPECT_EQ(ArrayOf(2).Get(), ArrayOf(3).Get());
}

// A controller addressing 256 drives keeps the maps of drives past 127 in the extended maps: a
// mirror on drives 200 and 201 splits into one drive each and joins back onto both.
TEST_F(MirrorOnMachine, SplitAndJoinCarryDrivesPast127InTheExtendedMaps) {
    // Calls Start directly because StartMirror always passes 128, which would not cover drive
    // indexes 200 and 201.
    Start(configtest::EditedConfig("mirror.json",
                                   [](nlohmann::json& c) {
                                       c["maxPhysicalDrives"] = 256;
                                       c["drives"][4]["index"] = 200;  // CN0:1:5
                                       c["drives"][5]["index"] = 201;  // CN0:1:6
                                   }),
          32, 256);
    machine_->Log().Clear();
    MirrorMask::Offline = true;
    // Reads the drives from the simulator's geometry, that is, what the controller made of the
    // maps it was sent and not what the library believes.
    const auto dataDrives = [&](std::uint16_t number) {
        std::vector<std::uint16_t> drives;
        machine_->Inspect([&](const sim::Hardware& hw) {
            drives = hw.controllers[0]->logicalDrives.at(number).geometry.dataDrives;
        });
        return drives;
    };
    ASSERT_EQ((std::vector<std::uint16_t>{200, 201}), dataDrives(2));
    Operations::WriteSplitArray split;
    const Arguments chosen = DefaultDrives(split.GetCapability(ArrayOf(2)));
    // The default is the lower index of the pair, so 200 stays with logical drives 2 and 3 and 201
    // goes to 4 and 5.
    ASSERT_EQ((Arguments{{ATTR_NAME_UNIQUE_ID, Id(200)}}), chosen);
    const auto result = Run<Operations::WriteSplitArray>(ArrayOf(2), chosen);
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    for (std::uint16_t n : {2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::vector<std::uint16_t>{200}, dataDrives(n));
        EXPECT_EQ(std::vector<std::uint16_t>{201}, dataDrives(static_cast<std::uint16_t>(n + 2)));
    }
    // Needed before JoinSplitHalves, which looks up the array of logical drive 4 in the library's
    // tree.
    Reenumerate();
    EXPECT_EQ(4u, ArrayCount());

    const auto joined = JoinSplitHalves();
    ASSERT_TRUE(joined.IsSuccess()) << joined.GetAttributeString(ATTR_NAME_STATUS);
    for (std::uint16_t n : {2, 3}) EXPECT_EQ((std::vector<std::uint16_t>{200, 201}), dataDrives(n));
    Reenumerate();
    EXPECT_EQ(3u, ArrayCount());
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(2)->GetAttributeString(ATTR_NAME_RAID));
}

// Splits with the backup half hidden, then joins in the opposite direction to the other tests, so
// that the hidden half survives and has to be made visible.
TEST_F(MirrorOnMachine, AHiddenHalfJoinedWithExposeIsShownAgainFromItsJoinedConfiguration) {
    MirrorMask::Offline = true;
    Operations::WriteSplitArray split;
    Arguments chosen = DefaultDrives(split.GetCapability(ArrayOf(2)));
    chosen.emplace_back(ATTR_NAME_HIDE_BACKUP_VOLUME, ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE);
    ASSERT_TRUE(Run<Operations::WriteSplitArray>(ArrayOf(2), chosen).IsSuccess());
    EXPECT_FALSE(SimDrive(4).exposed);
    Reenumerate();
    // The hidden half stays: its logical drives take the visible half's drives.
    const Core::DevicePtr hidden = ArrayOf(4);
    const auto joined = Run<Operations::WriteJoinArray>(
        hidden, {{ATTR_NAME_UNIQUE_ID, ArrayOf(2)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                 {ATTR_NAME_UNIQUE_ID, LogicalDrive(4)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                 {ATTR_NAME_UNIQUE_ID, LogicalDrive(5)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                 {ATTR_NAME_EXPOSE_JOIN_VOLUME, ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE}});
    ASSERT_TRUE(joined.IsSuccess()) << joined.GetAttributeString(ATTR_NAME_STATUS);
    // The log is not cleared after the split, so this is the total for split and join together:
    // two 54h commands for the two logical drives.
    EXPECT_EQ(2u, machine_->Log().BmicSince(0x54).size());
    const std::size_t hiddenAt =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">().offset;
    for (std::uint16_t n : {4, 5}) {
        SCOPED_TRACE(n);
        const sim::LogicalDrive ld = SimDrive(n);
        // Two things must hold at once. The hidden bit is cleared, and the drive still has both
        // data drives: writing back a configuration read before the join would carry one drive and
        // undo the mirror.
        EXPECT_EQ(0, ld.config[hiddenAt] & 0x02);
        EXPECT_EQ(2u, ld.geometry.dataDrives.size());
    }
    // The visible half was the one given up, so this time its numbers 2 and 3 disappear.
    EXPECT_FALSE(Exists(2));
    EXPECT_FALSE(Exists(3));
}

TEST_F(MirrorOnMachine, SplittingThreeCopiesLeavesATwoWayMirror) {
    const nlohmann::json three = {"CN0:1:5", "CN0:1:6", "CN0:1:7"};
    // Logical drives 0 and 1 are kept as in mirror.json so that the pair under test still has
    // numbers 2 and 3 and the first free number is still 4.
    StartMirror(WithLogicalDrives(
        {{{"number", 0}, {"raid", "1"}, {"drives", {"CN0:1:1", "CN0:1:2"}}, {"gb", 10}},
         {{"number", 1}, {"raid", "1"}, {"drives", {"CN0:1:3", "CN0:1:4"}}, {"gb", 10}},
         {{"number", 2}, {"raid", "1tvl"}, {"drives", three}, {"gb", 10}},
         {{"number", 3}, {"raid", "1tvl"}, {"drives", three}, {"gb", 10}}}));
    MirrorMask::Offline = true;
    Operations::WriteSplitArray split;
    const Arguments chosen = DefaultDrives(split.GetCapability(ArrayOf(2)));
    // With three copies two drives stay and one leaves. The request therefore keeps fault
    // tolerance 2 with two drives, where a two-way mirror would drop to 0 with one.
    ASSERT_EQ(2u, chosen.size());
    const auto result = Run<Operations::WriteSplitArray>(ArrayOf(2), chosen);
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    for (const auto& [unit, sent] : Requests()) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(2u, SentField<"wFaultToleranceMode">(sent));
        EXPECT_EQ(2u, SentField<"wAssignedDrives">(sent));
    }
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(2)->GetAttributeString(ATTR_NAME_RAID));
    // The split-off side has a single drive, so it is RAID 0 although the side that stays is still
    // a mirror.
    EXPECT_EQ(ATTR_VALUE_RAID_0, LogicalDrive(4)->GetAttributeString(ATTR_NAME_RAID));
}

// Each bad choice has to be refused before anything is sent. A missing id and a wrong one differ
// in status, but both name the unique id as the argument at fault. Choosing drives 4 and 5
// together is wrong because no copy would be left to split off.
TEST_F(MirrorOnMachine, SplitRefusesDrivesTheCapabilityDoesNotOffer) {
    MirrorMask::Offline = true;
    const struct {
        const char* name;
        Arguments arguments;
        const char* status;
    } cases[] = {
        {"no drive", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {"another array's drive",
         {{ATTR_NAME_UNIQUE_ID, Id(0)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"both halves of the pair",
         {{ATTR_NAME_UNIQUE_ID, Id(4)}, {ATTR_NAME_UNIQUE_ID, Id(5)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"an unknown id", {{ATTR_NAME_UNIQUE_ID, "nothing"}}, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Run<Operations::WriteSplitArray>(ArrayOf(2), c.arguments);
        EXPECT_EQ(c.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_NAME_UNIQUE_ID, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    // Checked once after the loop: the log runs from the start of the test, so one command that
    // changes state in any of the cases would show here.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// Follows a backup through its whole life on a running host: Offline stays off, and the online
// flag set by SupportSplitMirrorBackups is what makes the operation available. Re-mirror, rollback
// and activation each use the backup up, so each starts from a new one.
TEST_F(MirrorOnMachine, BackupsAreHiddenMarkedStampedAndLabelledThenRemirroredOrActivated) {
    std::tm when{};
    // Years count from 1900 and months from zero, so month 11 is December.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 18;
    when.tm_hour = 7;
    when.tm_min = 5;
    clock_.SetNow(std::chrono::system_clock::from_time_t(timegm(&when)));
    // Taken from the clock's local time and not from the fields above, so the expected stamp is
    // right in whatever time zone the test runs. It must come after SetNow.
    const std::uint32_t stamp = MakeBackupTimestamp(clock_.LocalTime());
    SupportSplitMirrorBackups();
    Operations::WriteCreateSplitMirrorBackup backup;
    EXPECT_EQ("available", configtest::Reason(backup.pFilterImpl()->Apply(ArrayOf(2))));
    // Used again after each restart below. That works because the restarts load the same
    // configuration, in which the drives have the same ids.
    const Arguments chosen = DefaultDrives(backup.GetCapability(ArrayOf(2)));
    const auto made = Run<Operations::WriteCreateSplitMirrorBackup>(ArrayOf(2), chosen);
    ASSERT_TRUE(made.IsSuccess()) << made.GetAttributeString(ATTR_NAME_STATUS);
    const std::size_t markAt =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG",
                                           "bKVTScratchPadLogicalDriveProperty">()
            .offset;
    for (std::uint16_t n : {4, 5}) {
        SCOPED_TRACE(n);
        const sim::LogicalDrive ld = SimDrive(n);
        EXPECT_FALSE(ld.exposed);
        // Bit 0x02 of this byte marks the logical drive as a backup; activation has to clear it
        // again.
        EXPECT_EQ(0x02, ld.config[markAt] & 0x02);
        EXPECT_EQ(stamp, SentField<"dwKVTScratchPadBackupTimestamp">(ld.config));
        // Labels count from one, so logical drive 4 is labelled "Logical Drive 5".
        EXPECT_EQ("Logical Drive " + std::to_string(n + 1), ld.label);
    }
    Reenumerate();
    const Core::DevicePtr primary = ArrayOf(2);
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
              primary->GetAttributeString(ATTR_NAME_ARRAY_TYPE));
    ASSERT_TRUE(Operations::WriteManageSplitMirrorBackup::FindMatchingBackupArray(primary));
    // This is the plain starting configuration, not a copy of the present state. Starting from it
    // gives back the unsplit mirror, without the split-mirror flags, so they have to be set again
    // each time.
    const std::string snapshot = configtest::ConfigText("mirror.json");

    // Re-mirror goes to the primary's logical drives, rollback to the backup's.
    const struct {
        const char* action;
        std::uint16_t first;
        // Rollback's 14 is 2 + 4 + 8: the join flag 2 with two more bits that a re-mirror does not
        // send.
        std::uint64_t flags;
    } joins[] = {{ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR, 2, 2},
                 {ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK, 4, 14}};
    for (const auto& j : joins) {
        SCOPED_TRACE(j.action);
        // Drops the requests of the split that made the backup, so that the two expected below are
        // those of the action alone.
        OnController("ctl", [](sim::Controller& c) { c.joinSplitRequests.clear(); });
        // Both actions are run on the primary's array. For a rollback the operation itself turns
        // to the backup, which is why the first request then goes to logical drive 4.
        const auto copy = Run<Operations::WriteManageSplitMirrorBackup>(
            ArrayOf(2), {{ATTR_NAME_SPLIT_MIRROR_ACTION, j.action}});
        EXPECT_TRUE(copy.IsSuccess()) << copy.GetAttributeString(ATTR_NAME_STATUS);
        const auto sent = Requests();
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(j.first, sent[0].first);
        EXPECT_EQ(j.flags, SentField<"bBreakUpFlags">(sent[0].second));
        EXPECT_EQ(2u, SentField<"wFaultToleranceMode">(sent[0].second));
        Reenumerate();
        EXPECT_EQ(3u, ArrayCount());
        // A fresh backup for the next action.
        if (j.flags == 2) {
            StartMirror(snapshot);
            SupportSplitMirrorBackups();
            ASSERT_TRUE(
                Run<Operations::WriteCreateSplitMirrorBackup>(ArrayOf(2), chosen).IsSuccess());
            Reenumerate();
        }
    }

    // Activation makes the backup ordinary and visible and rescans once.
    StartMirror(snapshot);
    SupportSplitMirrorBackups();
    ASSERT_TRUE(Run<Operations::WriteCreateSplitMirrorBackup>(ArrayOf(2), chosen).IsSuccess());
    Reenumerate();
    // Leaves out the rescans of making the backup and of the enumeration, so the count at the end
    // is that of the activation.
    machine_->Log().Clear();
    const auto activated = Run<Operations::WriteManageSplitMirrorBackup>(
        ArrayOf(2),
        {{ATTR_NAME_SPLIT_MIRROR_ACTION, ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP}});
    ASSERT_TRUE(activated.IsSuccess()) << activated.GetAttributeString(ATTR_NAME_STATUS);
    const std::size_t hiddenAt =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">().offset;
    for (std::uint16_t n : {4, 5}) {
        const sim::LogicalDrive ld = SimDrive(n);
        EXPECT_EQ(0, ld.config[hiddenAt] & 0x02);
        EXPECT_EQ(0, ld.config[markAt] & 0x02);
        EXPECT_TRUE(ld.exposed);
    }
    // Two logical drives become visible, yet the host is asked to look again once, after both, and
    // not once for each.
    EXPECT_EQ(1u, Rescans());
}

TEST_F(MirrorOnMachine, ManagingAPrimaryWithoutItsBackupFailsWithoutSending) {
    SupportSplitMirrorBackups();
    Operations::WriteCreateSplitMirrorBackup backup;
    const Arguments chosen = DefaultDrives(backup.GetCapability(ArrayOf(2)));
    ASSERT_TRUE(Run<Operations::WriteCreateSplitMirrorBackup>(ArrayOf(2), chosen).IsSuccess());
    // The backup's logical drives go behind the library's back.
    for (std::uint16_t n : {4, 5})
        OnController("ctl", [n](sim::Controller& c) { c.logicalDrives.erase(n); });
    // The library now sees a primary whose partner is gone, the state the operation has to notice
    // by itself.
    Reenumerate();
    machine_->Log().Clear();
    const auto result = Run<Operations::WriteManageSplitMirrorBackup>(
        ArrayOf(2), {{ATTR_NAME_SPLIT_MIRROR_ACTION, ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED, result.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    // The partner is looked for before any command goes out, so the primary is left as it was.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// Logical drives 0, 1 and 3 exist, which leaves 2 as the lowest free number for the temporary
// drive. With two logical drives to mirror, a failure in the second join shows what is cleaned up
// and what is kept.
TEST_F(MirrorOnMachine, RemirroringTakesTheFreeNumberAndRemovesItsTemporaryDriveWhenAJoinFails) {
    StartMirror(WithLogicalDrives(
        {{{"number", 0}, {"raid", "0"}, {"drives", {"CN0:1:1"}}, {"gb", 10}},
         {{"number", 1}, {"raid", "0"}, {"drives", {"CN0:1:1"}}, {"gb", 10}},
         {{"number", 3}, {"raid", "1"}, {"drives", {"CN0:1:3", "CN0:1:4"}}, {"gb", 10}}}));
    Operations::WriteMirrorArray mirror;
    const auto capability = mirror.GetCapability(ArrayOf(0));
    ASSERT_TRUE(
        capability->FindInstance(ATTR_NAME_MIRROR_TYPE, ATTR_VALUE_MIRROR_TYPE_TEMP_REMIRROR));
    const Arguments request = {{ATTR_NAME_MIRROR_TYPE, ATTR_VALUE_MIRROR_TYPE_TEMP_REMIRROR},
                               {ATTR_NAME_UNIQUE_ID, Id(7)}};
    // 5Eh is the join/split command. After(1) lets the first one through, so logical drive 0 is
    // joined and the join for logical drive 1 is refused.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x5E).After(1));
    const auto failed = Run<Operations::WriteMirrorArray>(ArrayOf(0), request);
    EXPECT_FALSE(failed.IsSuccess());
    // The refused join never reached the controller's state.
    const auto sent = Requests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(2u, SentField<"wOtherVolumeDriveNumber">(sent[0].second));
    // The log holds both commands, the accepted and the refused one, while the controller's own
    // list above holds just the first.
    EXPECT_EQ(2u, machine_->Log().BmicSince(0x5E).size());
    // After the refused join: 50h and 51h of number 2 with no drives, and nothing more.
    const auto records = machine_->Log().Records();
    // Guards the index size() - 2 below, which would wrap round with fewer than two records.
    ASSERT_GE(records.size(), 2u);
    const auto& sense = records[records.size() - 2];
    const auto& set = records.back();
    // The opcode is optional in a record; value_or(0) turns a missing one into a failed comparison
    // instead of an exception.
    EXPECT_EQ(0x50, sense.bmicOpcode.value_or(0));
    EXPECT_EQ(2, sense.bmicUnit);
    EXPECT_EQ(0x51, set.bmicOpcode.value_or(0));
    EXPECT_EQ(2, set.bmicUnit);
    EXPECT_FALSE(Exists(2));
    machine_->ClearFaults();
    Reenumerate();
    // The first join is not taken back when the second fails: logical drive 0 stays a mirror and
    // logical drive 1 stays as it was, with just the temporary drive removed.
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(0)->GetAttributeString(ATTR_NAME_RAID));
    EXPECT_EQ(ATTR_VALUE_RAID_0, LogicalDrive(1)->GetAttributeString(ATTR_NAME_RAID));
}

TEST_F(MirrorOnMachine, MirroringByExpansionMakesRaid1AndRefusesWhatItDoesNotOffer) {
    StartMirror(WithLogicalDrives(
        {{{"number", 0}, {"raid", "0"}, {"drives", {"CN0:1:1"}}, {"gb", 10}},
         {{"number", 1}, {"raid", "1"}, {"drives", {"CN0:1:3", "CN0:1:4"}}, {"gb", 10}}}));
    Operations::WriteMirrorArray mirror;
    const auto capability = mirror.GetCapability(ArrayOf(0));
    ASSERT_TRUE(
        capability->FindInstance(ATTR_NAME_MIRROR_TYPE, ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING));
    const auto drives = capability->FindCapability(ATTR_NAME_UNIQUE_ID);
    ASSERT_TRUE(drives);
    // One data drive needs exactly one more drive as its copy, so minimum and maximum are both 1.
    // The last case below, with two free drives, breaks this limit.
    EXPECT_EQ("1", drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM));
    EXPECT_EQ("1", drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM));
    const std::string expand = ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING;
    const struct {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;
    } refused[] = {
        {"no drive",
         {{ATTR_NAME_MIRROR_TYPE, expand}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_UNIQUE_ID},
        {"no type",
         {{ATTR_NAME_UNIQUE_ID, Id(7)}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_MIRROR_TYPE},
        {"an unknown type",
         {{ATTR_NAME_MIRROR_TYPE, "ATTR_VALUE_MIRROR_TYPE_SIDEWAYS"}, {ATTR_NAME_UNIQUE_ID, Id(7)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_MIRROR_TYPE},
        {"a drive of another array",
         {{ATTR_NAME_MIRROR_TYPE, expand}, {ATTR_NAME_UNIQUE_ID, Id(2)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"an array's id",
         {{ATTR_NAME_MIRROR_TYPE, expand},
          {ATTR_NAME_UNIQUE_ID, ArrayOf(1)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"two drives for one",
         {{ATTR_NAME_MIRROR_TYPE, expand},
          {ATTR_NAME_UNIQUE_ID, Id(7)},
          {ATTR_NAME_UNIQUE_ID, Id(8)}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
    };
    // All cases run against the same array without a restart, which is sound because a refusal
    // must leave it unchanged; the empty log after the loop confirms that.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const auto result = Run<Operations::WriteMirrorArray>(ArrayOf(0), r.arguments);
        EXPECT_EQ(r.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(r.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());

    const auto result = Run<Operations::WriteMirrorArray>(
        ArrayOf(0), {{ATTR_NAME_MIRROR_TYPE, expand}, {ATTR_NAME_UNIQUE_ID, Id(7)}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    // This way of mirroring sends one 54h configuration for the single logical drive and no
    // join/split request, unlike the one through a temporary drive.
    EXPECT_EQ(1u, machine_->Log().BmicSince(0x54).size());
    EXPECT_TRUE(Requests().empty());
    // The expansion proceeds with the simulated clock. Each step moves it on by a minute and reads
    // the tree again, for at most 20 minutes; the check after the loop fails if the drive is not
    // RAID 1 by then.
    for (int i = 0;
         i < 20 && LogicalDrive(0)->GetAttributeString(ATTR_NAME_RAID) != ATTR_VALUE_RAID_1; ++i) {
        clock_.Advance(std::chrono::seconds(60));
        Reenumerate();
    }
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(0)->GetAttributeString(ATTR_NAME_RAID));
}

// Goes past the operations and their checks and sends requests directly, to show that the
// simulated controller enforces the rules itself. The offline switch plays no part, since no
// filter is asked.
TEST_F(MirrorOnMachine, TheControllerRefusesSplitsAndJoinsThatDoNotFit) {
    BMICDevice& ctl = Controller();
    // Starts from the logical drive's present configuration and overwrites just the fields a join
    // or split depends on. It gives false both when that configuration cannot be read and when the
    // request is refused, so a missing logical drive may fail before anything is sent.
    const auto request = [&](std::uint16_t unit, std::uint8_t flags, std::uint16_t other,
                             std::vector<std::uint16_t> drives, std::uint8_t tolerance) {
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        Operations::MirrorConfig config;
        if (!Operations::SenseMirrorConfig(ctl, unit, config, result)) return false;
        PhysicalDriveMap map(ctl);
        for (const std::uint16_t d : drives) map.SetBit(d);
        Operations::PutAssignedDrives(ctl, config, map);
        // The count is taken from the same list as the map, so a refusal cannot come from the two
        // disagreeing.
        Operations::PutConfigField<"wAssignedDrives">(config, drives.size());
        Operations::PutConfigField<"bBreakUpFlags">(config, flags);
        Operations::PutConfigField<"wOtherVolumeDriveNumber">(config, other);
        Operations::PutConfigField<"wFaultToleranceMode">(config, tolerance);
        return Operations::SendJoinSplit(ctl, unit, config, result);
    };
    // Drive indexes 4 and 5 are the pair of logical drives 2 and 3.
    const struct {
        const char* name;
        std::uint16_t unit;
        std::uint8_t flags;
        std::uint16_t other;
        std::vector<std::uint16_t> drives;
        std::uint8_t tolerance;
    } refused[] = {
        {"both halves stay", 2, 1, 4, {4, 5}, 0},
        {"a drive of another array", 2, 1, 4, {0}, 0},
        {"a number in use", 2, 1, 3, {4}, 0},
        {"a fault tolerance the half cannot have", 2, 1, 4, {4}, 2},
        {"a join without its partner", 2, 2, 9, {4, 5}, 2},
        {"a join with a map of other drives", 2, 2, 0, {4, 5}, 2},
        {"no such logical drive", 7, 1, 8, {4}, 0},
        {"an unknown flag", 2, 3, 4, {4}, 0},
    };
    // Most split cases differ in one value from the request that succeeds below, unit 2, flags 1,
    // other 4, drive 4, tolerance 0, so that value is what causes the refusal. For example, "a
    // number in use" changes 4 to 3, which is taken.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(request(r.unit, r.flags, r.other, r.drives, r.tolerance));
    }
    // A refused request must leave no trace: number 4 was not created and logical drive 2 still
    // has both its drives.
    EXPECT_FALSE(Exists(4));
    EXPECT_EQ(2u, SimDrive(2).geometry.dataDrives.size());
    EXPECT_TRUE(request(2, 1, 4, {4}, 0));
    // The request names only the drive that stays. The controller works out the other half itself:
    // of the pair {4, 5}, 4 was kept, so 5 goes to the new logical drive 4.
    EXPECT_EQ(std::vector<std::uint16_t>{5}, SimDrive(4).geometry.dataDrives);
    EXPECT_EQ(std::vector<std::uint16_t>{4}, SimDrive(2).geometry.dataDrives);
}

}  // namespace
