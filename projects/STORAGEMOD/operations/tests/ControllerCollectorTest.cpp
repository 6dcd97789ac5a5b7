// The array controller's diagnostic spine against simulated controllers: IDENTIFY_CONTROLLER
// first, the feature pages only when the identity data says so, the local NVRAM dump its board or
// family keeps (secret fields zeroed), and the failure record of a refused identify.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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
using SpineHandle = Common::shared_ptr<Core::Device>;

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
std::vector<SpineNode> SpineKids(const SpineNode& node) {
    return std::vector<SpineNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
std::vector<std::string> SpineNames(const SpineNode& node) {
    std::vector<std::string> names;
    for (const SpineNode& child : SpineKids(node))
        names.push_back(SpineField(child, ATTR_NAME_NAME));
    return names;
}

class ControllerSpine : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kSpineMachine);
        root_ = Schema::ModRoot::Create();
        controller_ = SpineHandle(new Schema::ArrayController(AdapterAddress("pq"), 64, 256, "pq"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "AC:pq");
    }
    SpineNode Run(Core::OperationReturn* out = nullptr) {
        mark_ = machine_->Log().Mark();
        ReadDeviceDiagnosticInfo read;
        const Core::OperationReturn result =
            read.visit(static_cast<Schema::ArrayController&>(*controller_));
        if (out) *out = result;
        const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const SpineNode* root = tree.Get<SpineNode>();
        return root != nullptr ? *root : SpineNode();
    }
    // BMIC opcodes sent since the run began.
    std::vector<int> Opcodes() const {
        std::vector<int> opcodes;
        for (const auto& r : machine_->Log().Since(mark_))
            if (r.bmicOpcode) opcodes.push_back(*r.bmicOpcode);
        return opcodes;
    }
    int Count(int opcode) const {
        int n = 0;
        for (const int o : Opcodes()) n += o == opcode;
        return n;
    }
    void Family(const char* family) {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
    }

    SpineHandle root_, controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(ControllerSpine, IdentityComesFirstAndTheReadChangesNothing) {
    Core::OperationReturn result;
    const SpineNode root = Run(&result);
    ASSERT_TRUE(root);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, SpineField(root, ATTR_NAME_TYPE));
    const Core::AttributeMap key =
        root->GetValue().ToAttributeMap().Find(ATTR_NAME_ASSOCIATION)->second.ToAttributeMap();
    EXPECT_EQ("AC:pq", key.Find(ATTR_NAME_UNIQUE_ID)->second.ToString());
    const std::vector<SpineNode> kids = SpineKids(root);
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ(ATTR_NAME_STRUCTURE, kids[0]->GetName());
    EXPECT_EQ("IDENTIFY_CONTROLLER", SpineField(kids[0], ATTR_NAME_NAME));
    EXPECT_EQ("1024", SpineField(kids[0], ATTR_NAME_SIZE));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

TEST_F(ControllerSpine, TheBoardOrTheFamilyChoosesTheNVRAMDump) {
    struct Case {
        const char* family;
        std::uint32_t boardId;  // dwBoardID as the controller reports it; 0: the simulator's
        const char* dump;       // null: none
        const char* rawSize;    // null: no raw dump member
    };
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
        EXPECT_EQ(c.dump ? 1 : 0, Count(0x43)) << "one dump at most is attempted";
        if (!c.dump) continue;
        EXPECT_EQ(c.dump, SpineField(dump, ATTR_NAME_NAME));
        const std::vector<SpineNode> members = SpineKids(dump);
        ASSERT_FALSE(members.empty());
        const SpineNode& last = members.back();
        if (!c.rawSize) {
            EXPECT_NE("bNVRAMRawHexDump", SpineField(last, ATTR_NAME_NAME));
            continue;
        }
        EXPECT_EQ("bNVRAMRawHexDump", SpineField(last, ATTR_NAME_NAME));
        EXPECT_EQ(c.rawSize, SpineField(last, ATTR_NAME_SIZE));
        EXPECT_EQ("0", SpineField(last, ATTR_NAME_OFFSET));
        EXPECT_EQ("BYTE []", SpineField(last, ATTR_NAME_TYPE));
        // The access id the overrides set never shows: not as a member, not in the raw bytes
        // (399-414 read zero).
        const std::string raw = SpineField(last, ATTR_NAME_VALUE);
        EXPECT_EQ(std::string::npos, raw.find("0x4E 0x56 0x52 0x41 0x4D")) << "\"NVRAM\"";
        const std::size_t accessId = 399 * 5;  // "0xNN " per byte
        EXPECT_EQ(
            raw.substr(accessId, 16 * 5 - 1),
            "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00");
        for (const SpineNode& member : members)
            EXPECT_NE("sAccessID", SpineField(member, ATTR_NAME_NAME));
        if (std::string(c.family).ends_with("QBX_SKELDOR")) {
            EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "MNP_STATUS"));
        }
    }
}

TEST_F(ControllerSpine, ARefusedIdentifyLeavesItsRecordFirstAndTheRestGoesOn) {
    Family("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK");
    controller_->SetAttributeFromString(
        ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG,
        "ATTR_VALUE_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG_TRUE");
    machine_->Inject(sim::Fault::IoError(170).OnBmic(0x11).Always());
    const SpineNode root = Run();
    ASSERT_TRUE(root);
    const std::vector<SpineNode> kids = SpineKids(root);
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ("IDENTIFY_CONTROLLER", SpineField(kids[0], ATTR_NAME_NAME));
    const std::vector<SpineNode> entries = SpineKids(kids[0]);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("i32LowLevelStatus", SpineField(entries[0], ATTR_NAME_NAME));
    EXPECT_EQ("0x000000AA", SpineField(entries[0], ATTR_NAME_VALUE));
    EXPECT_EQ(0, Count(0x61)) << "no feature pages without identity data";
    EXPECT_EQ(1, Count(0x43)) << "the dump follows the family alone";
    EXPECT_EQ("MIRTOK_LOCAL_NVRAM", SpineField(kids[1], ATTR_NAME_NAME));
    EXPECT_EQ(3, Count(0x83)) << "the backplane sets are still read";
}

TEST_F(ControllerSpine, FeaturePagesFollowTheIdentityFlagsAndFixedLength) {
    struct Case {
        std::uint32_t fixedLength, evenMoreFlags;
        int senses;
    };
    const Case cases[] = {{268, 0x80000000u, 0}, {269, 0x80000000u, 1}, {269, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedLength);
        machine_->Modify([&](sim::Hardware& hw) {
            sim::ReplyOverrides& o = hw.controllers[0]->overrides;
            o.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 1u << 20);
            o.SetField("IDENTIFY_CONTROLLER", "dwFixedStructureLength", c.fixedLength);
            o.SetField("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", c.evenMoreFlags);
        });
        ASSERT_TRUE(Run());
        EXPECT_EQ(c.senses, Count(0x61));
    }
}

}  // namespace

namespace {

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
        const Core::AttributeMap map = bit->GetValue().ToAttributeMap();
        const auto meta = map.Find(ATTR_NAME_META_VALUE);
        const Core::Attribute* pair =
            meta == map.End() ? nullptr : meta->second.Get<Core::Attribute>();
        bits.emplace_back(SpineField(bit, ATTR_NAME_VALUE),
                          pair ? pair->second.ToString() : std::string());
    }
    return bits;
}

class LargeControllerSpine : public simtest::SimCommandTest {
protected:
    SpineNode Identify(std::uint16_t maxPhysical, const char* id) {
        root_ = Schema::ModRoot::Create();
        controller_ =
            SpineHandle(new Schema::ArrayController(AdapterAddress(id), 64, maxPhysical, id));
        root_->ReceiveDevice(controller_);
        ReadDeviceDiagnosticInfo read;
        const Core::OperationReturn result =
            read.visit(static_cast<Schema::ArrayController&>(*controller_));
        const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const SpineNode* root = tree.Get<SpineNode>();
        return root != nullptr && *root ? SpineKids(*root).at(0) : SpineNode();
    }
    SpineHandle root_, controller_;
};

TEST_F(LargeControllerSpine, ExtendedMapsListTheirDrivesBeyond128) {
    LoadConfig(kLargeSpineMachine);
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
        if (name != "bExtendedDrivePresentMap") continue;
        const std::vector<SpineNode> drives = SpineKids(member);
        ASSERT_EQ(1u, drives.size());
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
    EXPECT_EQ(7u, IdentityBits(identify, "dwManagedSEDModeStatus").size());
}

TEST_F(LargeControllerSpine, UpTo128DrivesNoExtendedMapAndNoStatusBits) {
    LoadConfig(kSpineMachine);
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
    EXPECT_TRUE(IdentityBits(identify, "dwRebootReasons").empty());
    EXPECT_TRUE(IdentityBits(identify, "dwEncryptionStatus").empty());
    std::vector<std::string> extra;
    for (const auto& [bit, meaning] : IdentityBits(identify, "dwExtraControllerFlags"))
        extra.push_back(bit);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "11", "12", "15", "24", "25"}),
              extra);
}

}  // namespace
