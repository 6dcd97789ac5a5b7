// The array controller's diagnostic spine against simulated controllers: IDENTIFY_CONTROLLER
// first, the feature pages only when the identity data says so, the local NVRAM dump its board or
// family keeps (secret fields zeroed), and the failure record of a refused identify.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using SpineNode = ReadDeviceDiagnosticInfo::Node;

// One controller with one drive. The override plants a readable access id in the NVRAM structure,
// so that a dump which failed to blank the field would show it. The id "pq" is the name by which
// the tests ask for the adapter address.
constexpr char kSpineMachine[] = R"({
  "name": "controller-spine",
  "controllers": [
    {"id": "pq", "model": "ZK RA-1680", "serial": "ZKTSPN01", "firmware": "5.10",
     "protocol": "pqi", "pci": {"vendor": "0xC1A0", "device": "0x0606"},
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}],
     "overrides": {"fields": [
       {"structure": "MIRTOK_LOCAL_NVRAM", "field": "sAccessID", "text": "NVRAM-ACCESS-ID1"}]}}
  ]
})";

std::string SpineField(const SpineNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
// Copies the direct children, in order, into a vector, so tests can index them and take the last
// one; deeper levels need another call.
std::vector<SpineNode> SpineKids(const SpineNode& node) {
    return std::vector<SpineNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
std::vector<std::string> SpineNames(const SpineNode& node) {
    std::vector<std::string> names;
    for (const SpineNode& child : SpineKids(node))
        names.push_back(SpineField(child, ATTR_NAME_NAME));
    return names;
}

// Pairs a simulated machine with a controller device that points at it. Run() performs one
// diagnostic visit and returns its tree, while the machine's log shows which commands the visit
// sent; the tests check both sides against each other.
class ControllerSpine : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        // The machine is loaded before the address of its controller is asked for below.
        LoadConfig(kSpineMachine);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("pq"), 64, 256, "pq"));
        root_->ReceiveDevice(controller_);
        // Set by hand, since no discovery runs here; the first test expects to find it again in
        // the key of the tree's root.
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "AC:pq");
    }
    // Returns the diagnostic tree, or an empty node when the result carries none, which callers
    // catch with ASSERT_TRUE. The full operation result is handed out only on request.
    SpineNode Run(Core::OperationReturn* out = nullptr) {
        // Taken before the visit, so Opcodes() and Count() cover the latest run alone, even when a
        // test runs several cases on one machine.
        mark_ = machine_->Log().Mark();
        ReadDeviceDiagnosticInfo read;
        const Core::OperationReturn result =
            read.visit(static_cast<Schema::ArrayController&>(*controller_));
        if (out) *out = result;
        const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        // The pointer refers to data inside tree, so tree has to be a named local that lives until
        // the node is copied out.
        const SpineNode* root = tree.Get<SpineNode>();
        return root != nullptr ? *root : SpineNode();
    }
    // BMIC opcodes sent since the run began.
    std::vector<int> Opcodes() const {
        std::vector<int> opcodes;
        // Commands without a BMIC opcode are skipped, so the list can be shorter than the log.
        for (const auto& r : machine_->Log().Since(mark_))
            if (r.bmicOpcode) opcodes.push_back(*r.bmicOpcode);
        return opcodes;
    }
    int Count(int opcode) const {
        int n = 0;
        // The comparison adds 1 or 0. Resent commands count each time they appear in the log,
        // which the retry test relies on.
        for (const int o : Opcodes()) n += o == opcode;
        return n;
    }
    void Family(const char* family) {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
    }

    Core::DevicePtr root_, controller_;
    // Set by Run(); opcode counts mean something only after it.
    std::uint64_t mark_ = 0;
};

TEST_F(ControllerSpine, IdentityComesFirstAndTheReadChangesNothing) {
    Core::OperationReturn result;
    const SpineNode root = Run(&result);
    // Stops the test on an empty node before the lines below dereference it.
    ASSERT_TRUE(root);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, SpineField(root, ATTR_NAME_TYPE));
    // The association entry is itself a map nested in the root's value; it identifies the device
    // the tree belongs to.
    const Core::AttributeMap key =
        root->GetValue().ToAttributeMap().Find(ATTR_NAME_ASSOCIATION)->second.ToAttributeMap();
    EXPECT_EQ("AC:pq", key.Find(ATTR_NAME_UNIQUE_ID)->second.ToString());
    const std::vector<SpineNode> kids = SpineKids(root);
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ(ATTR_NAME_STRUCTURE, kids[0]->GetName());
    EXPECT_EQ("IDENTIFY_CONTROLLER", SpineField(kids[0], ATTR_NAME_NAME));
    EXPECT_EQ("1024", SpineField(kids[0], ATTR_NAME_SIZE));
    // Checks the log rather than the tree: the visit may send commands, but none that changes the
    // controller's state.
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

TEST_F(ControllerSpine, TheBoardOrTheFamilyChoosesTheNVRAMDump) {
    struct Case {
        const char* family;
        std::uint32_t boardId;  // dwBoardID as the controller reports it; 0: the simulator's
        const char* dump;       // null: none
        const char* rawSize;    // null: no raw dump member
    };
    // Rows one and three share a family and differ only in the board id, so the board outranks the
    // family there. The last row has that same board id and still gets no dump, so its family
    // rules the dump out before the board is considered.
    const Case cases[] = {
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK", 0, "MIRTOK_LOCAL_NVRAM", "8192"},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD", 0, "MIRTOK_LOCAL_NVRAM", "8192"},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK", 0x01011E2B, "GANTREL_LOCAL_NVRAM", "1024"},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OTHER", 0, "PERVAN_LOCAL_NVRAM", nullptr},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR", 0x01011E2B, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.boardId));
        Family(c.family);
        machine_->Modify([&](sim::Hardware& hw) {
            sim::ReplyOverrides& o = hw.controllers[0]->overrides;
            // Overrides stay on the machine from case to case. The fourth case follows one that
            // set a board id, so it must erase that field; otherwise it would run with 0x01011E2B
            // instead of the simulator's own value.
            if (c.boardId != 0)
                o.SetField("IDENTIFY_CONTROLLER", "dwBoardID", c.boardId);
            else
                o.fields.erase(std::remove_if(o.fields.begin(), o.fields.end(),
                                              [](const sim::FieldOverride& f) {
                                                  return f.field == "dwBoardID";
                                              }),
                               o.fields.end());
        });
        const SpineNode root = Run();
        ASSERT_TRUE(root);
        const std::vector<std::string> names = SpineNames(root);
        // Counts the dumps as well as keeping the node, because a tree with two dumps would
        // otherwise look the same as one with the right dump last.
        int dumps = 0;
        SpineNode dump;
        for (const SpineNode& kid : SpineKids(root)) {
            const std::string name = SpineField(kid, ATTR_NAME_NAME);
            if (name.find("_LOCAL_NVRAM") != std::string::npos) {
                ++dumps;
                dump = kid;
            }
        }
        EXPECT_EQ(c.dump ? 1 : 0, dumps);
        // The tree shows only what was recorded; the log also reveals a second attempt that left
        // no node.
        EXPECT_EQ(c.dump ? 1 : 0, Count(0x43)) << "one dump at most is attempted";
        // The same family that gets no dump also lacks the MNP_STATUS entry, while the other
        // families in the table must have it.
        if (std::string(c.family).ends_with("QBX_SKELDOR")) {
            EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "MNP_STATUS"));
        } else {
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "MNP_STATUS"));
        }
        // The rest of the loop looks into the dump node, which is empty in a case that expects
        // none.
        if (!c.dump) continue;
        EXPECT_EQ(c.dump, SpineField(dump, ATTR_NAME_NAME));
        const std::vector<SpineNode> members = SpineKids(dump);
        // Needed before back(), which is undefined on an empty vector.
        ASSERT_FALSE(members.empty());
        const SpineNode& last = members.back();
        // This dump consists of decoded members alone, so its last member must not be the raw one.
        if (!c.rawSize) {
            EXPECT_NE("bNVRAMRawHexDump", SpineField(last, ATTR_NAME_NAME));
            continue;
        }
        EXPECT_EQ("bNVRAMRawHexDump", SpineField(last, ATTR_NAME_NAME));
        // The raw member spans the whole dump: it starts at offset 0 and is as long as the
        // structure, 8192 or 1024 bytes depending on the dump.
        EXPECT_EQ(c.rawSize, SpineField(last, ATTR_NAME_SIZE));
        EXPECT_EQ("0", SpineField(last, ATTR_NAME_OFFSET));
        EXPECT_EQ("BYTE []", SpineField(last, ATTR_NAME_TYPE));
        // The access id the overrides set never shows: not as a member, not in the raw bytes
        // (399-414 read zero).
        const std::string raw = SpineField(last, ATTR_NAME_VALUE);
        // The five bytes are the ASCII codes of N, V, R, A and M, the start of the planted id.
        EXPECT_EQ(std::string::npos, raw.find("0x4E 0x56 0x52 0x41 0x4D")) << "\"NVRAM\"";
        // Each byte takes five characters, so byte 399 begins at character 1995. Sixteen bytes
        // take 80 characters, less the space after the last one: 79. The planted id is exactly 16
        // characters long and would fill this range.
        const std::size_t accessId = 399 * 5;  // "0xNN " per byte
        EXPECT_EQ(
            raw.substr(accessId, 16 * 5 - 1),
            "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00");
        for (const SpineNode& member : members)
            EXPECT_NE("sAccessID", SpineField(member, ATTR_NAME_NAME));
    }
}

TEST_F(ControllerSpine, ARefusedIdentifyLeavesItsRecordFirstAndTheRestGoesOn) {
    Family("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK");
    // Set directly on the device, so the backplane reads counted at the end do not depend on the
    // refused identify.
    controller_->SetAttributeFromString(
        ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG,
        "ATTR_VALUE_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG_TRUE");
    // Refuses every identify of the visit, not just the first. The status 170 is 0xAA and comes
    // back below as 0x000000AA in eight hex digits.
    machine_->Inject(sim::Fault::IoError(170).OnBmic(0x11).Always());
    const SpineNode root = Run();
    ASSERT_TRUE(root);
    const std::vector<SpineNode> kids = SpineKids(root);
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ("IDENTIFY_CONTROLLER", SpineField(kids[0], ATTR_NAME_NAME));
    const std::vector<SpineNode> entries = SpineKids(kids[0]);
    // The record of a refused command holds the status and nothing else, with no half-decoded
    // identity members.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("i32LowLevelStatus", SpineField(entries[0], ATTR_NAME_NAME));
    EXPECT_EQ("0x000000AA", SpineField(entries[0], ATTR_NAME_VALUE));
    EXPECT_EQ(0, Count(0x61)) << "no feature pages without identity data";
    EXPECT_EQ(1, Count(0x43)) << "the dump follows the family alone";
    EXPECT_EQ("CACHE_CONFIG_STATUS", SpineField(kids[1], ATTR_NAME_NAME))
        << "the later steps follow the record directly";
    const std::vector<std::string> names = SpineNames(root);
    // Without identity data no board id is known, so the family alone picks the dump, and the dump
    // that depends on a board id must not appear.
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "MIRTOK_LOCAL_NVRAM"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "GANTREL_LOCAL_NVRAM"));
    EXPECT_EQ(3, Count(0x83)) << "the backplane sets are still read";
}

// Both commands keep answering with sense key 02h and additional sense code 04h, which in SCSI
// means "not ready" and is worth retrying. Were the budget per command, each of them would wait
// its own 60 seconds.
TEST_F(ControllerSpine, ANotReadyControllerSpendsOneRetryBudgetForTheWholeVisit) {
    Family("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK");
    machine_->Inject(sim::Fault::CheckCondition(0x02, 0x04, 0x00).OnBmic(0x11).Always());
    machine_->Inject(sim::Fault::CheckCondition(0x02, 0x04, 0x00).OnBmic(0x43).Always());
    // Drops pauses recorded earlier, so the sum below belongs to this visit alone.
    clock_.ClearSleeps();
    const SpineNode root = Run();
    ASSERT_TRUE(root);
    // 60 s of 2 s pauses: the identify goes 1 + 30 times; the controller parameters' own identify
    // and the NVRAM dump after it once.
    EXPECT_EQ(32, Count(0x11));
    // By the time of the dump the budget is used up, so it gets its first attempt and no retry.
    EXPECT_EQ(1, Count(0x43));
    std::uint64_t slept = 0;
    // Thirty pauses of 2000 ms make 60000 ms. A later command that paused even once more would
    // push the sum above that.
    for (const std::uint32_t ms : clock_.Sleeps()) slept += ms;
    EXPECT_EQ(60000u, slept);
    const std::vector<std::string> names = SpineNames(root);
    // Uses at(), which throws on an empty list, where plain indexing would be undefined.
    EXPECT_EQ("IDENTIFY_CONTROLLER", names.at(0));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "MIRTOK_LOCAL_NVRAM"))
        << "the refused dump leaves its record";
    // The budget belongs to the visit: a command sent afterwards has its own retries again.
    EXPECT_EQ(-1, BmicRetryBudget::Left());
}

// Two conditions have to hold together before command 61h is sent: a fixed length of at least 269
// and bit 31 of dwEvenMoreControllerFlags. The first case breaks the length by one, the last one
// clears the bit.
TEST_F(ControllerSpine, FeaturePagesFollowTheIdentityFlagsAndFixedLength) {
    struct Case {
        std::uint32_t fixedLength, evenMoreFlags;
        int senses;
    };
    // The sweep and the controller parameters' look at page 0Eh/5 each send one under the
    // same condition.
    const Case cases[] = {{268, 0x80000000u, 0}, {269, 0x80000000u, 2}, {269, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedLength);
        machine_->Modify([&](sim::Hardware& hw) {
            sim::ReplyOverrides& o = hw.controllers[0]->overrides;
            // Bit 20 is set in each case, so the outcome depends only on the two values that vary.
            o.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 1u << 20);
            o.SetField("IDENTIFY_CONTROLLER", "dwFixedStructureLength", c.fixedLength);
            o.SetField("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", c.evenMoreFlags);
        });
        // Run() moves the log mark, so the count below starts from zero in each case. The three
        // fields are overwritten each time and need no erasing.
        ASSERT_TRUE(Run());
        EXPECT_EQ(c.senses, Count(0x61));
    }
}

}  // namespace

namespace {

// The smallest machine beyond the 128-drive limit: 129 drives allowed, and its single drive at
// index 128, the first index that a map covering 0 to 127 cannot hold.
constexpr char kLargeSpineMachine[] = R"({
  "name": "large-spine",
  "controllers": [
    {"id": "big", "model": "ZK RA-1680", "serial": "ZKTSPN02", "firmware": "5.10",
     "protocol": "pqi", "pci": {"vendor": "0xC1A0", "device": "0x0606"},
     "maxPhysicalDrives": 129,
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 128}]}
  ]
})";

// Bit entries of one identity member: (bit, meaning) in order.
std::vector<std::pair<std::string, std::string>> IdentityBits(const SpineNode& identify,
                                                              const char* member) {
    std::vector<std::pair<std::string, std::string>> bits;
    const SpineNode entry = ReadDeviceDiagnosticInfo::FindChildByName(identify, member);
    for (const SpineNode& bit : SpineKids(entry)) {
        // Kept as a named local because the iterator and the pointer below both refer into it.
        const Core::AttributeMap map = bit->GetValue().ToAttributeMap();
        const auto meta = map.Find(ATTR_NAME_META_VALUE);
        const Core::Attribute* pair =
            meta == map.End() ? nullptr : meta->second.Get<Core::Attribute>();
        // A bit without a meaning is still listed, with an empty second half, so an unnamed bit
        // shows up in a comparison instead of vanishing.
        bits.emplace_back(SpineField(bit, ATTR_NAME_VALUE),
                          pair ? pair->second.ToString() : std::string());
    }
    return bits;
}

// Loads no machine itself: each test must call LoadConfig, and place its overrides or faults,
// before Identify() runs the visit.
class LargeControllerSpine : public simtest::SimCommandTest {
protected:
    // Builds a new root and controller on each call and returns the first node of the tree, which
    // is the identity structure. The drive limit passed here is the device's own and decides about
    // the extended maps, so it should agree with the machine loaded.
    SpineNode Identify(std::uint16_t maxPhysical, const char* id) {
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress(id), 64, maxPhysical, id));
        root_->ReceiveDevice(controller_);
        ReadDeviceDiagnosticInfo read;
        const Core::OperationReturn result =
            read.visit(static_cast<Schema::ArrayController&>(*controller_));
        const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const SpineNode* root = tree.Get<SpineNode>();
        // Tests the node as well as the pointer, since a tree may be present but empty; at(0) then
        // throws if the root has no child.
        return root != nullptr && *root ? SpineKids(*root).at(0) : SpineNode();
    }
    Core::DevicePtr root_, controller_;
};

TEST_F(LargeControllerSpine, ExtendedMapsListTheirDrivesBeyond128) {
    LoadConfig(kLargeSpineMachine);
    // The values translate into bits as follows: 0x80000000 is bit 31, 0x08000001 is bits 0 and
    // 27, and 0xFF is bits 0 to 7.
    machine_->Modify([](sim::Hardware& hw) {
        sim::ReplyOverrides& o = hw.controllers[0]->overrides;
        o.SetField("IDENTIFY_CONTROLLER", "dwRebootReasons", 0x80000000u);
        o.SetField("IDENTIFY_CONTROLLER", "dwEncryptionStatus", 0x08000001u);
        o.SetField("IDENTIFY_CONTROLLER", "dwManagedSEDModeStatus", 0xFFu);
    });
    const SpineNode identify = Identify(129, "big");
    ASSERT_TRUE(identify);
    std::vector<std::string> maps;
    for (const SpineNode& member : SpineKids(identify)) {
        const std::string name = SpineField(member, ATTR_NAME_NAME);
        if (!name.starts_with("bExtended")) continue;
        maps.push_back(name);
        EXPECT_EQ("136", SpineField(member, ATTR_NAME_SIZE)) << name;
        EXPECT_EQ("BYTE []", SpineField(member, ATTR_NAME_TYPE));
        // Only the present map has a known content, the one drive of the machine; the other maps
        // are checked for name, size and type.
        if (name != "bExtendedDrivePresentMap") continue;
        const std::vector<SpineNode> drives = SpineKids(member);
        ASSERT_EQ(1u, drives.size());
        // Drive 128 is bit 0 of byte 16 in the map. The number appears twice, as the entry's value
        // and in the association key that leads to the drive device.
        EXPECT_EQ("128", SpineField(drives[0], ATTR_NAME_VALUE));
        const Core::AttributeMap key = drives[0]
                                           ->GetValue()
                                           .ToAttributeMap()
                                           .Find(ATTR_NAME_ASSOCIATION)
                                           ->second.ToAttributeMap();
        EXPECT_EQ("128", key.Find(ATTR_NAME_DEVICE_NUMBER)->second.ToString());
    }
    EXPECT_EQ((std::vector<std::string>{"bExtendedDrivePresentMap", "bExtendedExternalDriveMap",
                                        "bExtendedNonDiskMap"}),
              maps)
        << "no zoned-in map while its offset word is 0";
    using Bits = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Bits{{"31", "ATTR_VALUE_CONTROLLER_REBOOT_REASON_COLD_REBOOT_REQUIRED"}}),
              IdentityBits(identify, "dwRebootReasons"));
    EXPECT_EQ((Bits{{"0", "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_ENCRYPTION_ENABLED"},
                    {"27", "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_REMOTE_KEY_NAME_SET"}}),
              IdentityBits(identify, "dwEncryptionStatus"));
    // Eight bits are set but seven entries come back: one bit has no row and is left out without a
    // trace.
    EXPECT_EQ(7u, IdentityBits(identify, "dwManagedSEDModeStatus").size());
}

TEST_F(LargeControllerSpine, AMapBitAboveTheDrivesCountsAndTheZonedInMapComesLast) {
    LoadConfig(kLargeSpineMachine);
    // Maps at 600, 620, 640 and (zoned-in) 660; byte 16 of the present map holds bit 130.
    std::vector<std::uint8_t> identify(1024, 0);
    // Bytes 162, 164, 166 and 238 hold little-endian offsets of the maps within the identity data.
    // A map is listed only if its offset is not 0, so the fourth write is what brings in the
    // zoned-in map that the previous test did not have.
    Common::PutLe16(identify, 162, 600);
    Common::PutLe16(identify, 164, 620);
    Common::PutLe16(identify, 166, 640);
    Common::PutLe16(identify, 238, 660);
    // Byte 16 with value 0x04 is bit 16 * 8 + 2 = 130, beyond the 129 drives the controller
    // allows, so the listing is bounded by the map and not by the drive limit. The maps are 136
    // bytes long yet start 20 apart and overlap; byte 616 lies before the second map's start at
    // 620 and so belongs to the present map alone.
    identify[600 + 16] = 0x04;
    // Replaces the whole reply, so apart from the four offsets and this one bit the visit sees
    // zeros.
    machine_->Inject(sim::Fault::Raw(identify).OnBmic(0x11));
    const SpineNode node = Identify(129, "big");
    ASSERT_TRUE(node);
    std::vector<std::string> maps;
    for (const SpineNode& member : SpineKids(node)) {
        const std::string name = SpineField(member, ATTR_NAME_NAME);
        if (!name.starts_with("bExtended")) continue;
        // Name and size are joined so that a single comparison covers the set, the order and the
        // sizes.
        maps.push_back(name + " " + SpineField(member, ATTR_NAME_SIZE));
    }
    EXPECT_EQ(
        (std::vector<std::string>{"bExtendedDrivePresentMap 136", "bExtendedExternalDriveMap 136",
                                  "bExtendedNonDiskMap 136", "bExtendedZonedInDriveMap 136"}),
        maps);
    const std::vector<SpineNode> drives =
        SpineKids(ReadDeviceDiagnosticInfo::FindChildByName(node, "bExtendedDrivePresentMap"));
    ASSERT_EQ(1u, drives.size());
    EXPECT_EQ("130", SpineField(drives[0], ATTR_NAME_VALUE));
    const Core::AttributeMap key =
        drives[0]->GetValue().ToAttributeMap().Find(ATTR_NAME_ASSOCIATION)->second.ToAttributeMap();
    EXPECT_EQ("130", key.Find(ATTR_NAME_DEVICE_NUMBER)->second.ToString());
}

TEST_F(LargeControllerSpine, UpTo128DrivesNoExtendedMapAndNoStatusBits) {
    LoadConfig(kSpineMachine);
    // Fills the reboot and encryption words with ones, so an empty list further down means that
    // they were not decoded, not that there was nothing to report.
    machine_->Modify([](sim::Hardware& hw) {
        sim::ReplyOverrides& o = hw.controllers[0]->overrides;
        o.SetField("IDENTIFY_CONTROLLER", "dwRebootReasons", 0xFFFFFFFFu);
        o.SetField("IDENTIFY_CONTROLLER", "dwEncryptionStatus", 0xFFFFFFFFu);
        o.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 1u << 20);
        o.SetField("IDENTIFY_CONTROLLER", "dwFixedStructureLength", 287);
        o.SetField("IDENTIFY_CONTROLLER", "dwExtraControllerFlags", 0xFFFFFFFFu);
    });
    const SpineNode identify = Identify(128, "pq");
    ASSERT_TRUE(identify);
    for (const SpineNode& member : SpineKids(identify))
        EXPECT_FALSE(SpineField(member, ATTR_NAME_NAME).starts_with("bExtended"));
    // The words are the same as in the 129-drive test, where single bits did produce entries; here
    // the limit of 128 suppresses them.
    EXPECT_TRUE(IdentityBits(identify, "dwRebootReasons").empty());
    EXPECT_TRUE(IdentityBits(identify, "dwEncryptionStatus").empty());
    std::vector<std::string> extra;
    // All 32 bits are set, but only the ten with a name appear; the other 22 are dropped silently.
    for (const auto& [bit, meaning] : IdentityBits(identify, "dwExtraControllerFlags"))
        extra.push_back(bit);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "11", "12", "15", "24", "25"}),
              extra);
}

}  // namespace

namespace {

// (bit, meaning, status) of each bit entry under one identity member.
using FlagEntries = std::vector<std::tuple<std::string, std::string, std::string>>;
// Does what IdentityBits does and adds the status of each bit. A missing status becomes an empty
// string, so the expected tables can write "" for a bit that carries none.
FlagEntries IdentityFlagEntries(const SpineNode& identify, const char* member) {
    FlagEntries entries;
    const SpineNode entry = ReadDeviceDiagnosticInfo::FindChildByName(identify, member);
    for (const SpineNode& bit : SpineKids(entry)) {
        const Core::AttributeMap map = bit->GetValue().ToAttributeMap();
        const auto meta = map.Find(ATTR_NAME_META_VALUE);
        const Core::Attribute* pair =
            meta == map.End() ? nullptr : meta->second.Get<Core::Attribute>();
        const std::string status = SpineField(bit, ATTR_NAME_STATUS);
        entries.emplace_back(SpineField(bit, ATTR_NAME_VALUE),
                             pair ? pair->second.ToString() : std::string(),
                             status == "<none>" ? std::string() : status);
    }
    return entries;
}

// Adds nothing to its base; it gives these tests a suite name of their own while reusing
// Identify().
class IdentityFlagSpine : public LargeControllerSpine {};

TEST_F(IdentityFlagSpine, FlagWordsGiveTheirNamedBitsWithTheirStatus) {
    struct Case {
        const char* name;
        // Overrides applied together before the visit. Several are needed where one field decides
        // whether another is read at all.
        std::vector<std::pair<const char*, std::uint32_t>> fields;
        const char* member;
        // The complete list in bit order: an extra entry fails the case just as a missing one
        // does.
        FlagEntries expected;
        int featureSenses;  // 61h sent by the visit (the sweep and the parameters' page); -1: the
                            // simulator's own identity decides
    };
    const char* kWarning = "ATTR_VALUE_STATUS_WARNING";
    const char* kCritical = "ATTR_VALUE_STATUS_CRITICAL";
    const char* kInfo = "ATTR_VALUE_STATUS_INFORMATIONAL";
    // In bits, 0x84 is 2 and 7, and 0x1003 is 0, 1 and 12. 0xEFFC is the 16-bit complement of
    // 0x1003 and yields nothing, which proves that no other bit of that word has a name.
    // 0x80010000 sets 16 and 31 but shows 31 alone, while 0x20010000, without bit 31, shows 16 and
    // 29.
    const Case cases[] = {
        {"swapped cable 0x84",
         {{"bSwappedCableFlags", 0x84}},
         "bSwappedCableFlags",
         {{"2", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT", kCritical},
          {"7",
           "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_"
           "INFORMATION_FORMAT",
           kWarning}},
         -1},
        {"yet more swapped cable 0x1003",
         {{"wYetMoreSwappedCableFlags", 0x1003}},
         "wYetMoreSwappedCableFlags",
         {{"0", "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_MIXED_IO_MODULES_CABLED",
           kInfo},
          {"1", "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_DIRECT_LOOPBACK", kInfo},
          {"12", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNFLUSHABLE_DIRTY_CACHE_FROM_LOCKED_SED", kInfo}},
         -1},
        {"yet more swapped cable 0xEFFC",
         {{"wYetMoreSwappedCableFlags", 0xEFFC}},
         "wYetMoreSwappedCableFlags",
         {},
         -1},
        {"redundancy status 0 still tells the location",
         {{"bRedundantControllerStatus", 0}},
         "bRedundantControllerStatus",
         {{"0", "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_EXTERNAL", ""}},
         -1},
        {"even more flags, fixed part of 268",
         {{"dwYetMoreControllerFlags", 1u << 20},
          {"dwFixedStructureLength", 268},
          {"dwEvenMoreControllerFlags", 0xFFFFFFFFu}},
         "dwEvenMoreControllerFlags",
         {},
         0},
        {"even more flags, bit 31 hides the rest",
         {{"dwYetMoreControllerFlags", 1u << 20},
          {"dwFixedStructureLength", 269},
          {"dwEvenMoreControllerFlags", 0x80010000u}},
         "dwEvenMoreControllerFlags",
         {{"31", "ATTR_VALUE_CONTROLLER_FLAG_SENSE_FEATURES_COMMAND_SUPPORTED", ""}},
         2},
        {"even more flags without bit 31",
         {{"dwYetMoreControllerFlags", 1u << 20},
          {"dwFixedStructureLength", 269},
          {"dwEvenMoreControllerFlags", 0x20010000u}},
         "dwEvenMoreControllerFlags",
         {{"16", "ATTR_VALUE_CONTROLLER_FLAG_RAPID_PARITY_INITIALIZATION_SUPPORTED", ""},
          {"29", "ATTR_VALUE_CONTROLLER_FLAG_RAPID_REBUILD_SUPPORTED", ""}},
         0},
        {"yet more flags: bit 24 has no row",
         {{"dwYetMoreControllerFlags", 0x01000009u}},
         "dwYetMoreControllerFlags",
         {{"0", "ATTR_VALUE_CONTROLLER_FLAG_RAID_WITH_PARITY_NOT_SUPPORTED", kInfo},
          {"3", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_LOCKUP_OCCURED", kWarning}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading per case discards the previous case's overrides, so no field has to be erased by
        // hand.
        LoadConfig(kSpineMachine);
        machine_->Modify([&](sim::Hardware& hw) {
            for (const auto& [field, value] : c.fields)
                hw.controllers[0]->overrides.SetField("IDENTIFY_CONTROLLER", field, value);
        });
        // Taken after the load and the overrides, so only commands from the visit itself are
        // counted.
        const std::uint64_t mark = machine_->Log().Mark();
        const SpineNode identify = Identify(128, "pq");
        ASSERT_TRUE(identify);
        EXPECT_EQ(c.expected, IdentityFlagEntries(identify, c.member));
        int senses = 0;
        // A log record without a BMIC opcode compares unequal to 0x61 and adds nothing.
        for (const auto& r : machine_->Log().Since(mark)) senses += r.bmicOpcode == 0x61;
        if (c.featureSenses >= 0) {
            EXPECT_EQ(c.featureSenses, senses);
        }
    }
}

// The mode byte is told in one of two ways: as a single meaning on the member itself, or as a list
// of bits below it. The three cases show the first, neither and the second.
TEST_F(IdentityFlagSpine, RedundancyGroupAndDriveMaps) {
    struct Case {
        // Mode 0x04 has no meaning and no named bit. A reason of 0 stays without a meaning, 8 has
        // its own, and 200, which has none of its own, falls back to the "unknown reason" text.
        std::uint32_t mode, reason;
        const char* modeMeaning;    // member meta value; null: none
        const char* reasonMeaning;  // null: none
    };
    const Case cases[] = {
        {0, 8, "ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT",
         "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
        {0x04, 200, nullptr, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"},
        {0x0B, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LoadConfig(kSpineMachine);
        machine_->Modify([&](sim::Hardware& hw) {
            sim::ReplyOverrides& o = hw.controllers[0]->overrides;
            o.SetField("IDENTIFY_CONTROLLER", "bCurrentRedundantControllerMode", c.mode);
            o.SetField("IDENTIFY_CONTROLLER", "bRedundantFailureReason", c.reason);
        });
        const SpineNode identify = Identify(128, "pq");
        ASSERT_TRUE(identify);
        // Reads the meaning from the member itself, whereas IdentityFlagEntries reads it from the
        // children. Without a meaning both halves come back empty, even if the member has a
        // status.
        const auto meta = [&](const char* member) -> std::pair<std::string, std::string> {
            const SpineNode entry = ReadDeviceDiagnosticInfo::FindChildByName(identify, member);
            const Core::AttributeMap map = entry->GetValue().ToAttributeMap();
            const auto it = map.Find(ATTR_NAME_META_VALUE);
            if (it == map.End()) return {};
            return {it->second.Get<Core::Attribute>()->second.ToString(),
                    SpineField(entry, ATTR_NAME_STATUS)};
        };
        EXPECT_EQ(c.modeMeaning ? c.modeMeaning : "",
                  meta("bCurrentRedundantControllerMode").first);
        if (c.reasonMeaning)
            EXPECT_EQ(std::make_pair(std::string(c.reasonMeaning),
                                     std::string("ATTR_VALUE_STATUS_CRITICAL")),
                      meta("bRedundantFailureReason"));
        else
            EXPECT_EQ("", meta("bRedundantFailureReason").first);
        std::vector<std::string> modeBits;
        for (const auto& entry : IdentityFlagEntries(identify, "bCurrentRedundantControllerMode"))
            modeBits.push_back(std::get<0>(entry));
        // 0x0B is 1 + 2 + 8, hence bits 0, 1 and 3.
        const std::vector<std::string> expectedModeBits =
            c.mode == 0x0B ? std::vector<std::string>{"0", "1", "3"} : std::vector<std::string>{};
        EXPECT_EQ(expectedModeBits, modeBits);
        // The one drive of the machine is present, at index 0, with its key.
        const SpineNode present =
            ReadDeviceDiagnosticInfo::FindChildByName(identify, "pbBigDrivePresentMap");
        // These maps do not depend on the mode, so the same result is expected in each case.
        const std::vector<SpineNode> drives = SpineKids(present);
        ASSERT_EQ(1u, drives.size());
        EXPECT_EQ("0", SpineField(drives[0], ATTR_NAME_VALUE));
        const Core::AttributeMap key = drives[0]
                                           ->GetValue()
                                           .ToAttributeMap()
                                           .Find(ATTR_NAME_ASSOCIATION)
                                           ->second.ToAttributeMap();
        EXPECT_EQ("0", key.Find(ATTR_NAME_DEVICE_NUMBER)->second.ToString());
        // The machine's one drive is a disk, so it must not show up in the map of non-disk
        // devices.
        EXPECT_TRUE(
            SpineKids(ReadDeviceDiagnosticInfo::FindChildByName(identify, "pbBigNonDiskMap"))
                .empty());
    }
}

}  // namespace
