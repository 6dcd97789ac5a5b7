// Mirror-group and parity-group discovery: the groups each RAID level forms from the paired-drive
// table over a simulated controller, the levels that send nothing, a failing command, and the
// table's bounds (entries outside the reply, the extended table, more pairs than group numbers).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverMirrorGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverParityGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/PairedDriveGroups.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// "number:[members]" of each group of that class below the drive, in child order.
template <class Group>
std::string Groups(Core::Device& drive) {
    std::string text;
    for (const Core::DevicePtr& child : Children(drive)) {
        auto* group = dynamic_cast<Group*>(child.Get());
        if (!group) continue;
        std::string members;
        for (std::uint16_t m : group->GetMemberList())
            members += (members.empty() ? "" : ",") + std::to_string(m);
        text += (text.empty() ? "" : " ") + group->GetAttributeString(Group::kNumberName) + ":[" +
                members + "]";
    }
    return text;
}

class GroupDiscovery : public simtest::SimCommandTest {
protected:
    // One logical drive of the sim level on drives 0 to count - 1, with the pair table when given,
    // placed as discovery places it; its ATTR_NAME_RAID is raid (null: none).
    Schema::LogicalDrive& Start(const std::string& level, int count, const std::string& pairs,
                                const char* raid, std::uint16_t maxLogical = 32) {
        std::string drives, bays;
        for (int i = 1; i <= count; ++i) {
            drives += std::string(i > 1 ? ", " : "") + R"({"at": "1I:1:)" + std::to_string(i) +
                      R"(", "gb": 300})";
            bays += std::string(i > 1 ? ", " : "") + "\"1I:1:" + std::to_string(i) + "\"";
        }
        std::string ld = R"({"raid": ")" + level + R"(", "gb": 10, "drives": [)" + bays + "]";
        if (level == "50") ld += R"(, "groups": 2)";
        if (!pairs.empty()) ld += R"(, "pairedDrives": [)" + pairs + "]";
        LoadConfig(
            R"({"controllers": [)" +
            PervanController("ctl", 2,
                             R"("drives": [)" + drives + R"(], "logicalDrives": [)" + ld + "}]") +
            "]}");
        root_ = Schema::ModRoot::Create();
        controller_ = Core::DevicePtr(
            new Schema::ArrayController(AdapterAddress("ctl"), maxLogical, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        Operations::DiscoverArray arrays;
        EXPECT_TRUE(arrays.visit(static_cast<Schema::ArrayController&>(*controller_)).IsSuccess());
        const std::vector<Core::DevicePtr> found = Children(*controller_);
        EXPECT_EQ(1u, found.size());
        auto& array = static_cast<Schema::Array&>(*found.at(0));
        Operations::DiscoverLogicalDrive logicalDrives;
        EXPECT_TRUE(logicalDrives.visit(array).IsSuccess());
        auto& drive = static_cast<Schema::LogicalDrive&>(*Children(array).at(0));
        if (raid) drive.SetAttributeFromString(ATTR_NAME_RAID, raid);
        return drive;
    }
    // Both discoveries on the drive; the 5Dh commands they sent.
    std::size_t Discover(Schema::LogicalDrive& drive) {
        const auto mark = machine_->Log().Mark();
        Operations::DiscoverMirrorGroup mirror;
        Operations::DiscoverParityGroup parity;
        EXPECT_TRUE(mirror.visit(drive).IsSuccess());
        EXPECT_TRUE(parity.visit(drive).IsSuccess());
        return machine_->Log().BmicSince(0x5D, mark).size();
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

TEST_F(GroupDiscovery, EachLevelFormsItsGroupsFromThePairTable) {
    struct Case {
        const char* name;
        const char* level;  // the simulator's
        int drives;
        const char* pairs;  // empty: the simulator's own table
        const char* raid;   // ATTR_NAME_RAID
        const char* mirror;
        const char* parity;
    };
    const Case cases[] = {
        {"RAID 1", "1", 2, "", ATTR_VALUE_RAID_1, "0:[0,1]", ""},
        {"RAID 10 with its own pairs", "10", 4, "1, 0, 3, 2", ATTR_VALUE_RAID_10, "0:[0,1] 1:[2,3]",
         "0:[0,1] 1:[2,3]"},
        {"RAID 10, partner outside the data drives", "10", 4, "9, 0, 3, 2", ATTR_VALUE_RAID_10,
         "0:[0,9] 1:[1,0] 2:[2,3]", "0:[0,9] 1:[1,0] 2:[2,3]"},
        {"RAID 1TVL of three", "1tvl", 3, "0, 0, 0", ATTR_VALUE_RAID_1TVL, "0:[2] 1:[1] 2:[0]", ""},
        {"RAID 1TVL of six", "10tvl", 6, "0, 0, 0, 1, 1, 1", ATTR_VALUE_RAID_1TVL,
         "0:[2,5] 1:[1,4] 2:[0,3]", ""},
        {"RAID 1TVL of five", "5", 5, "0, 0, 0, 1, 1", ATTR_VALUE_RAID_1TVL, "", ""},
        {"RAID 1TVL, entry 96", "1tvl", 3, "0, 96, 0", ATTR_VALUE_RAID_1TVL, "", ""},
        {"RAID 1TVL, a short queue", "10tvl", 6, "0, 0, 1, 1, 2, 2", ATTR_VALUE_RAID_1TVL, "", ""},
        {"RAID 10TVL", "10tvl", 6, "0, 0, 0, 1, 1, 1", ATTR_VALUE_RAID_10TVL, "0:[0,1,2] 1:[3,4,5]",
         "0:[0,1,2] 1:[3,4,5]"},
        {"RAID 10TVL, a number beyond the groups", "10tvl", 6, "0, 0, 0, 1, 1, 2",
         ATTR_VALUE_RAID_10TVL, "0:[0,1,2] 1:[3,4]", "0:[0,1,2] 1:[3,4] 2:[5]"},
        {"RAID 50", "50", 6, "", ATTR_VALUE_RAID_50, "", "0:[0,1,2] 1:[3,4,5]"},
        {"RAID 60, low byte", "5", 4, "256, 257, 1, 0", ATTR_VALUE_RAID_60, "", "0:[0,3] 1:[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Schema::LogicalDrive& drive = Start(c.level, c.drives, c.pairs, c.raid);
        Discover(drive);
        EXPECT_EQ(c.mirror, Groups<Schema::MirrorGroup>(drive));
        EXPECT_EQ(c.parity, Groups<Schema::ParityGroup>(drive));
        // Found again, the groups keep their nodes.
        const std::size_t children = Children(drive).size();
        Discover(drive);
        EXPECT_EQ(children, Children(drive).size());
        scope_.reset();
        machine_.reset();
    }
}

TEST_F(GroupDiscovery, LevelsWithoutGroupsSendNothingAndAFailureGivesNoGroup) {
    for (const char* raid : {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_5, ATTR_VALUE_RAID_6,
                             static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(raid ? raid : "no level");
        Schema::LogicalDrive& drive = Start("5", 4, "", raid);
        EXPECT_EQ(0u, Discover(drive));
        EXPECT_TRUE(Children(drive).empty());
        scope_.reset();
        machine_.reset();
    }
    Schema::LogicalDrive& drive = Start("10", 4, "", ATTR_VALUE_RAID_10);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x5D));
    EXPECT_EQ(2u, Discover(drive));
    EXPECT_TRUE(Children(drive).empty());
}

TEST_F(GroupDiscovery, AStatedLengthBeyond64KiBKeepsTheDefault) {
    Schema::LogicalDrive& drive = Start("10", 4, "1, 0, 3, 2", ATTR_VALUE_RAID_10, 64);
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("MIRROR_DRIVE_PAIR_INFO", "dwTotalStructureLength", 0xFFFFFF00);
    });
    const auto mark = machine_->Log().Mark();
    Operations::DiscoverMirrorGroup mirror;
    EXPECT_TRUE(mirror.visit(drive).IsSuccess());
    const auto sent = machine_->Log().BmicSince(0x5D, mark);
    ASSERT_EQ(2u, sent.size()) << "asks for the size, then reads";
    EXPECT_EQ(1536u, sent[0].length);
    EXPECT_EQ(1536u, sent[1].length) << "an implausible length is not believed";
    EXPECT_EQ("0:[0,1] 1:[2,3]", Groups<Schema::MirrorGroup>(drive));
}

// The forming rules on tables the test writes.
class PairTable : public ::testing::Test {
protected:
    using Reply = Common::copy_ptr<MirrorDrivePairInfoTrait::Structure>;
    // A reply of size bytes whose entries are the words given from offset 0.
    static Operations::PairedDriveTable Table(std::uint64_t size,
                                              const std::vector<std::uint16_t>& words) {
        Reply reply(size);
        for (std::size_t i = 0; i < words.size() && 2 * i + 1 < size; ++i) {
            reply.Bytes()[2 * i] = static_cast<std::uint8_t>(words[i]);
            reply.Bytes()[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        Operations::PairedDriveTable table;
        table.Assign(reply);
        return table;
    }
    static PhysicalDriveMap Data(std::uint16_t maximum, std::vector<std::uint16_t> drives) {
        PhysicalDriveMap map(maximum);
        for (std::uint16_t d : drives) map.SetBit(d);
        return map;
    }
};

TEST_F(PairTable, EntriesAreReadOnlyInsideTheReply) {
    // Five bytes hold entries 0 and 1 only: drive 2 has none, so no group at all.
    const auto table = Table(5, {1, 0, 7});
    Operations::DriveGroups groups;
    EXPECT_FALSE(Operations::FormParityGroups(Data(128, {0, 1, 2}), table, groups));
    EXPECT_FALSE(Operations::FormPairGroups(Data(128, {0, 1, 2}), table, groups));
    groups.clear();
    EXPECT_TRUE(Operations::FormPairGroups(Data(128, {0, 1}), table, groups));
    EXPECT_EQ(1u, groups.size());
    std::uint16_t value = 0;
    EXPECT_FALSE(table.Entry(300, value)) << "no extended table";
    Operations::PairedDriveTable empty;
    EXPECT_FALSE(empty.Entry(0, value)) << "nothing read";
}

TEST_F(PairTable, EntriesFrom256OnComeFromTheExtendedTable) {
    // 300 drives: the table for every index lies at offset 1536.
    std::vector<std::uint16_t> words(768 + 300, 0);
    words[256] = 1536;  // wOffsetToExtendedPairedDrive (byte 512)
    for (std::uint16_t n = 256; n < 300; ++n) words[768 + n] = static_cast<std::uint16_t>(n ^ 1);
    const auto table = Table(1536 + 600, words);
    Operations::DriveGroups groups;
    ASSERT_TRUE(Operations::FormPairGroups(Data(300, {256, 257, 298, 299}), table, groups));
    ASSERT_EQ(2u, groups.size());
    EXPECT_EQ((Schema::MemberList{256, 257}), groups[0]);
    EXPECT_EQ((Schema::MemberList{298, 299}), groups[1]);
    // An extended table that ends early holds no entry past its end.
    const auto cut = Table(1536 + 520, words);
    EXPECT_FALSE(Operations::FormPairGroups(Data(300, {299}), cut, groups));
}

TEST_F(PairTable, GroupNumbersStopAt255AndTripleMirrorsNeedFullQueues) {
    // 600 drives in 300 pairs: the pairs beyond group 255 get no group.
    std::vector<std::uint16_t> words(768 + 600, 0);
    words[256] = 1536;
    for (std::uint16_t n = 0; n < 600; ++n) {
        words[768 + n] = static_cast<std::uint16_t>(n ^ 1);
        if (n < 256) words[n] = static_cast<std::uint16_t>(n ^ 1);
    }
    std::vector<std::uint16_t> all;
    for (std::uint16_t n = 0; n < 600; ++n) all.push_back(n);
    Operations::DriveGroups groups;
    ASSERT_TRUE(Operations::FormPairGroups(Data(600, all), Table(1536 + 1200, words), groups));
    EXPECT_EQ(256u, groups.size());
    EXPECT_EQ((Schema::MemberList{510, 511}), groups[255]);

    // No data drive: three empty copies.
    groups.clear();
    ASSERT_TRUE(Operations::FormTripleMirrorGroups(Data(128, {}), Table(1536, {}), groups));
    EXPECT_EQ(3u, groups.size());
    EXPECT_TRUE(groups[2].Empty());
}

}  // namespace
