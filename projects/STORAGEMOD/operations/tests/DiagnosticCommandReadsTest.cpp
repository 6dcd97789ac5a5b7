// Failed-command nodes, the backplane discovery protocol sets, the enclosure subcomponent versions
// and the extended drive data, read from a simulated controller into diagnostic data trees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/ScsiCodes.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using CmdNode = ReadDeviceDiagnosticInfo::Node;

// Above 255, so the number needs two bytes in a command: 05 in the top byte of the parameter and
// 01 in the index byte. It equals the drive index 261 in the configuration below.
constexpr std::uint16_t kFarDrive = 0x0105;

// The three ports become the three per-port records of the backplane test, and the enclosure
// firmware "B1.0" is the source of the "1.0" expected by the version test.
constexpr char kCommandReadsConfig[] = R"({
  "name": "command-reads",
  "controllers": [
    {"id": "c1", "model": "ZK RA-840", "serial": "ZKTCMD01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 512,
     "ports": [{"name": "1I"}, {"name": "2I"}, {"name": "3I"}],
     "enclosures": [{"port": "1I", "box": 1, "bays": 4, "model": "ZK CAGE 4",
                     "serial": "ZKCAGE0009", "firmware": "B1.0"}],
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 261}]}
  ]
})";

std::string NodeField(const CmdNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
std::vector<CmdNode> NodeKids(const CmdNode& node) {
    return std::vector<CmdNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
// The reads append their nodes to the parent they are given. A new parent for each read keeps the
// child counts limited to that read.
CmdNode NewParent() {
    return CmdNode(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                                Core::AttributeValue(Core::AttributeMap())));
}
// (name, value) of each child.
std::vector<std::pair<std::string, std::string>> NodeEntries(const CmdNode& node) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CmdNode& child : NodeKids(node))
        out.emplace_back(NodeField(child, ATTR_NAME_NAME), NodeField(child, ATTR_NAME_VALUE));
    return out;
}

// Sets up a simulated controller together with matching device objects: the drive hangs below the
// controller, and the controller below the root. Tests change the simulated hardware through
// Modify, arrange failures through Inject, and read the outcome from both the node tree and the
// command log.
class DiagnosticCommandReads : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kCommandReadsConfig);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("c1"), 32, 512, "c1"));
        root_->ReceiveDevice(controller_);
        // The drive object carries the same number as the simulated drive, so commands addressed
        // through it reach that drive. It is attached to the controller, whose attributes decide
        // whether extended data is read.
        drive_ = Core::DevicePtr(
            new Schema::PhysicalDrive(PhysicalAddress("c1", kFarDrive), kFarDrive, 0, 0));
        controller_->ReceiveDevice(drive_);
        // The configuration names no index for the SEP, so it is copied from the simulated
        // hardware after loading.
        machine_->Inspect([&](const sim::Hardware& hw) {
            sepIndex_ = hw.controllers[0]->enclosures[0].sepIndex;
        });
    }
    std::vector<sim::CommandRecord> Since(std::uint64_t mark) const {
        return machine_->Log().Since(mark);
    }

    Core::DevicePtr root_, controller_, drive_;
    std::uint16_t sepIndex_ = 0;
};

TEST_F(DiagnosticCommandReads, AFailedCommandLeavesItsStatusFieldByField) {
    ReadDeviceDiagnosticInfo operation;
    {
        // Delivered and refused: the five figures of the answer.
        const std::uint64_t mark = machine_->Log().Mark();
        machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x83));
        const CmdNode parent = NewParent();
        operation.ReadBackplaneDiscoveryProtocol(*controller_, parent);
        // One command is logged, yet three nodes are expected below: the sets that were not
        // requested any more still get a node with the same status.
        EXPECT_EQ(1u, Since(mark).size()) << "nothing is sent after the failure";
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(3u, nodes.size());
        for (const CmdNode& node : nodes) {
            // The command status value is taken from the node itself, so this comparison fixes the
            // name and place of that entry but not its number. The other four values follow from
            // the injected fault: status 02h is CHECK CONDITION, then come the sense key, ASC and
            // ASCQ.
            const std::vector<std::pair<std::string, std::string>> expected = {
                {"wCommandStatus", NodeEntries(node)[0].second},
                {"bScsiStatus", "0x02"},
                {"bSenseKey", "0x05"},
                {"bASC", "0x24"},
                {"bASCQ", "0x00"}};
            EXPECT_EQ(expected, NodeEntries(node));
            EXPECT_EQ("WORD", NodeField(NodeKids(node)[0], ATTR_NAME_TYPE));
            EXPECT_EQ("BYTE", NodeField(NodeKids(node)[4], ATTR_NAME_TYPE));
        }
    }
    {
        // Never delivered: the transport status alone.
        machine_->Inject(sim::Fault::IoError(170).OnBmic(0x83).Always());
        const CmdNode parent = NewParent();
        operation.ReadBackplaneDiscoveryProtocol(*controller_, parent);
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(3u, nodes.size()) << "the later sets repeat the failure";
        for (const CmdNode& node : nodes) {
            EXPECT_EQ(ATTR_NAME_STRUCTURE, node->GetName());
            // A failed set carries this common name instead of the CURRENT, PENDING_NEXT_REBOOT or
            // DEFAULT name that a successful read gives it.
            EXPECT_EQ("BACKPLANE_DISCOVERY_PROTOCOL_DATA", NodeField(node, ATTR_NAME_NAME));
            EXPECT_EQ(1u, node->GetValue().ToAttributeMap().Size()) << "the name alone";
            const std::vector<CmdNode> entries = NodeKids(node);
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(ATTR_NAME_ERROR, entries[0]->GetName());
            EXPECT_EQ("INT32", NodeField(entries[0], ATTR_NAME_TYPE));
            EXPECT_EQ("i32LowLevelStatus", NodeField(entries[0], ATTR_NAME_NAME));
            EXPECT_EQ("0x000000AA", NodeField(entries[0], ATTR_NAME_VALUE));
        }
    }
}

TEST_F(DiagnosticCommandReads, BackplaneSetsGiveAPerPortViewWithinSixteenRecords) {
    // The protocols in force differ from port to port, while the next and default ones are 2
    // everywhere. A set filled from the wrong reply would therefore show the wrong texts.
    machine_->Modify([](sim::Hardware& hw) {
        auto& ports = hw.controllers[0]->ports;
        ports[0].protocol = 0;
        ports[1].protocol = 3;
        ports[2].protocol = 7;
        for (auto& p : ports) p.nextProtocol = p.defaultProtocol = 2;
    });
    ReadDeviceDiagnosticInfo operation;
    const std::uint64_t mark = machine_->Log().Mark();
    const CmdNode parent = NewParent();
    operation.ReadBackplaneDiscoveryProtocol(*controller_, parent);
    std::vector<std::uint32_t> parameters;
    for (const sim::CommandRecord& r : Since(mark))
        if (r.bmicOpcode == 0x83) parameters.push_back(r.bmicParameter);
    // One request per set, in the order current, pending, default. The parameters are not
    // consecutive: the default set is asked for with 3, not 2.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 3}), parameters);

    const std::vector<CmdNode> sets = NodeKids(parent);
    ASSERT_EQ(3u, sets.size());
    const char* names[] = {"BACKPLANE_DISCOVERY_PROTOCOL_CURRENT",
                           "BACKPLANE_DISCOVERY_PROTOCOL_PENDING_NEXT_REBOOT",
                           "BACKPLANE_DISCOVERY_PROTOCOL_DEFAULT"};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(names[s], NodeField(sets[s], ATTR_NAME_NAME));
        // Sixteen records of six bytes take 96 of the 98 bytes, which is where the limit tested at
        // the end comes from.
        EXPECT_EQ("98", NodeField(sets[s], ATTR_NAME_SIZE));
        const CmdNode perPort = ReadDeviceDiagnosticInfo::FindChildByName(
            sets[s], "Connector Structure decoded per Port");
        EXPECT_EQ(ATTR_NAME_MEMBER_STRUCTURE, perPort->GetName());
        // Compares the node pointers, so it must be the very same node and not just one with an
        // equal name.
        EXPECT_EQ(NodeKids(sets[s]).back().Get(), perPort.Get()) << "after the decoded members";
        const std::vector<CmdNode> ports = NodeKids(perPort);
        ASSERT_EQ(3u, ports.size());
        for (std::size_t i = 0; i < ports.size(); ++i) {
            // Offsets count from the first record in steps of six: 0, 6 and 12 for the three
            // ports.
            EXPECT_EQ(std::to_string(6 * i), NodeField(ports[i], ATTR_NAME_OFFSET));
            const auto entries = NodeEntries(ports[i]);
            ASSERT_EQ(s == 0 ? 5u : 2u, entries.size()) << "only the set in force shows more";
            EXPECT_EQ("Port", entries[0].first);
            // Ports are numbered from 1 although the records are indexed from 0, so the record at
            // offset 12 is port 3.
            EXPECT_EQ(std::to_string(i + 1), entries[0].second);
            EXPECT_EQ("bDiscoveryProtocol", entries[1].first);
            if (s == 0) {
                EXPECT_EQ("bFoundProtocol", entries[2].first);
                EXPECT_EQ("bLinkWidth", entries[3].first);
                EXPECT_EQ("bSupportsClockRouting", entries[4].first);
            } else {
                EXPECT_EQ("SGPIO", entries[1].second);
            }
        }
        if (s == 0) {
            // The trailing spaces belong to the text and must be kept. Code 3, set on the second
            // port, has no discovery text and so reads "Unknown".
            EXPECT_EQ("AutoDetect with SAS/SATA fallback   ", NodeEntries(ports[0])[1].second);
            EXPECT_EQ("Unknown", NodeEntries(ports[1])[1].second);
            EXPECT_EQ("Direct Attach", NodeEntries(ports[2])[1].second);
        }
    }

    // A count past the sixteen records the reply holds.
    machine_->Modify([](sim::Hardware& hw) {
        // The reply now claims 200 connectors. The view must stop at 16 records, because following
        // the count would read beyond the end of the reply.
        hw.controllers[0]->overrides.SetField("BP_DISCOVERY_PROTOCOL_DATA", "bConnectorCount", 200);
    });
    const CmdNode many = NewParent();
    operation.ReadBackplaneDiscoveryProtocol(*controller_, many);
    ASSERT_EQ(3u, NodeKids(many).size());
    const CmdNode perPort = ReadDeviceDiagnosticInfo::FindChildByName(
        NodeKids(many)[0], "Connector Structure decoded per Port");
    const std::vector<CmdNode> ports = NodeKids(perPort);
    ASSERT_EQ(16u, ports.size());
    // The last record, index 15, is still shown with its one-based port number.
    EXPECT_EQ("16", NodeEntries(ports[15])[0].second);
}

// Needs no simulator or fixture, as both lookups are called without an object and depend on the
// code alone.
TEST(DiagnosticProtocolTexts, CodesOutsideEachTableReadUnknown) {
    struct Case {
        unsigned code;
        const char* discovery;
        const char* found;
    };
    // The two tables number their protocols independently: VPP is 6 as a discovery protocol but 10
    // as a found one, and code 3 is known only in the second table. Using one table for the
    // other's codes would give wrong texts. Code 11 is in neither.
    const Case cases[] = {
        {0, "AutoDetect with SAS/SATA fallback   ", "No management or LED control"},
        {1, "UBM(I2C) with SAS/SATA fallback   ", "Direct SGPIO"},
        {3, "Unknown", "SES over STP-ATAPI"},
        {6, "VPP", "I2C UBM Backplane"},
        {10, "Unknown", "VPP"},
        {11, "Unknown", "Unknown"}};
    for (const Case& c : cases) {
        // STREQ compares the characters; a plain EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(c.discovery, ReadDeviceDiagnosticInfo::DiscoveryProtocolText(c.code));
        EXPECT_STREQ(c.found, ReadDeviceDiagnosticInfo::FoundProtocolText(c.code));
    }
}

TEST_F(DiagnosticCommandReads, EnclosureVersionsStandUnderOneNodeAndAFailureBesideIt) {
    // The versions are read from the enclosure's SEP, addressed by the index that SetUp took from
    // the simulator, and not from the controller.
    ConcreteSCSIDevice sep(PhysicalAddress("c1", sepIndex_, "SEP"));
    ReadDeviceDiagnosticInfo operation;
    {
        const CmdNode parent = NewParent();
        operation.ReadSESSubcomponentVersions(sep, parent);
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(1u, nodes.size());
        EXPECT_EQ("SUBCOMPONENT_VERSIONS", NodeField(nodes[0], ATTR_NAME_NAME));
        EXPECT_EQ("<none>", NodeField(nodes[0], ATTR_NAME_SIZE));
        const auto members = NodeEntries(nodes[0]);
        // Guards the access to the first member. Only that one is compared, so further
        // subcomponents may follow it without breaking the test.
        ASSERT_LE(2u, members.size());
        EXPECT_EQ(std::make_pair(std::string("SEP"), std::string("(1) 1.0")), members[0])
            << "only digits and dots of B1.0";
        EXPECT_EQ("<none>", NodeField(NodeKids(nodes[0])[0], ATTR_NAME_OFFSET));
        EXPECT_EQ("BYTE", NodeField(NodeKids(nodes[0])[0], ATTR_NAME_TYPE));
    }
    {
        // After(1) lets the first RECEIVE DIAGNOSTIC RESULTS (1Ch) pass and refuses the second.
        // The version found by then must be kept, and the failure goes into a second node of the
        // same name instead of replacing the first.
        machine_->Inject(sim::Fault::Reject().OnScsi(0x1C).After(1));
        const CmdNode parent = NewParent();
        operation.ReadSESSubcomponentVersions(sep, parent);
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(2u, nodes.size());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"SEP", "(1) 1.0"}}),
                  NodeEntries(nodes[0]));
        EXPECT_EQ("SUBCOMPONENT_VERSIONS", NodeField(nodes[1], ATTR_NAME_NAME));
        // The five entries of a command that was delivered and refused, as in the failed-command
        // test above.
        ASSERT_EQ(5u, NodeKids(nodes[1]).size());
        EXPECT_EQ(ATTR_NAME_ERROR, NodeKids(nodes[1])[0]->GetName());
    }
    {
        const std::uint64_t mark = machine_->Log().Mark();
        const CmdNode parent = NewParent();
        operation.ReadBufferSubcomponentVersions(sep, parent);
        const std::vector<sim::CommandRecord> sent = Since(mark);
        ASSERT_EQ(1u, sent.size());
        // A READ BUFFER (3Ch) with mode 01h, buffer ID D0h, offset zero and an allocation length
        // of A4h, or 164 bytes. This single command gives the same SEP version text as the
        // diagnostic pages do.
        EXPECT_EQ((std::vector<std::uint8_t>{0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0xA4, 0}),
                  std::vector<std::uint8_t>(sent[0].cdb.begin(), sent[0].cdb.begin() + 10));
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(1u, nodes.size());
        const auto members = NodeEntries(nodes[0]);
        ASSERT_FALSE(members.empty());
        EXPECT_EQ(std::make_pair(std::string("SEP"), std::string("(1) 1.0")), members[0]);
    }
}

TEST_F(DiagnosticCommandReads, ExtendedDriveDataNeedsControllerSupportAndOemIdOne) {
    struct Case {
        const char* support;  // null: attribute missing
        std::uint8_t oemId;
        std::vector<std::uint8_t> opcodes;
        bool node;
    };
    // Support is checked first: if it is false or missing, nothing is sent. Otherwise 15h goes
    // out, and 84h follows only for an OEM ID of 1, so ID 2 ends after one command and leaves no
    // node.
    const Case cases[] = {
        {"ATTR_VALUE_EXTENDED_DRIVE_DATA_SUPPORTED_TRUE", 1, {0x15, 0x84}, true},
        {"ATTR_VALUE_EXTENDED_DRIVE_DATA_SUPPORTED_TRUE", 2, {0x15}, false},
        {"ATTR_VALUE_EXTENDED_DRIVE_DATA_SUPPORTED_FALSE", 1, {}, false},
        {nullptr, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcodes.size());
        // The controller is shared by all cases, so the attribute is removed first. Otherwise the
        // case without it would still see the value set by the one before.
        controller_->RemoveAttribute(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED);
        if (c.support != nullptr)
            controller_->SetAttributeFromString(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED, c.support);
        machine_->Modify([&](sim::Hardware& hw) {
            hw.controllers[0]->DriveByIndex(kFarDrive)->extendedDataOemId = c.oemId;
        });
        ReadDeviceDiagnosticInfo operation;
        const std::uint64_t mark = machine_->Log().Mark();
        const CmdNode parent = NewParent();
        operation.ReadExtendedDriveData(*drive_, parent, kFarDrive);
        std::vector<std::uint8_t> opcodes;
        for (const sim::CommandRecord& r : Since(mark)) {
            // Commands without a BMIC opcode are skipped before the optional is dereferenced.
            if (!r.bmicOpcode) continue;
            opcodes.push_back(*r.bmicOpcode);
            // Both commands carry the drive's low byte 05 at the top of the parameter. The 84h
            // command also has the lowest bit set, giving 0x05000001 against 0x05000000 for 15h.
            EXPECT_EQ(0x05000000u | (*r.bmicOpcode == 0x84 ? 1u : 0u), r.bmicParameter);
            EXPECT_EQ(1, r.bmicUnit >> 8) << "the number's high byte in the index byte";
        }
        EXPECT_EQ(c.opcodes, opcodes);
        const std::vector<CmdNode> nodes = NodeKids(parent);
        ASSERT_EQ(c.node ? 1u : 0u, nodes.size());
        if (c.node) {
            EXPECT_EQ("EXTENDED_DRIVE_DATA", NodeField(nodes[0], ATTR_NAME_NAME));
            EXPECT_EQ("26", NodeField(nodes[0], ATTR_NAME_SIZE));
        }
    }
    // A refused 84h leaves its status under the structure's name.
    controller_->SetAttributeFromString(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED,
                                        "ATTR_VALUE_EXTENDED_DRIVE_DATA_SUPPORTED_TRUE");
    machine_->Modify([&](sim::Hardware& hw) {
        hw.controllers[0]->DriveByIndex(kFarDrive)->extendedDataOemId = 1;
    });
    // Only 84h is refused, so the preceding 15h still succeeds and the read gets as far as the
    // second command. The attribute had to be set again above because the last case ran without
    // it.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x84));
    ReadDeviceDiagnosticInfo operation;
    const CmdNode parent = NewParent();
    operation.ReadExtendedDriveData(*drive_, parent, kFarDrive);
    ASSERT_EQ(1u, NodeKids(parent).size());
    EXPECT_EQ("EXTENDED_DRIVE_DATA", NodeField(NodeKids(parent)[0], ATTR_NAME_NAME));
    // Five entries mean a refused command with its status and sense data; a failed delivery would
    // leave one.
    EXPECT_EQ(5u, NodeKids(NodeKids(parent)[0]).size());
}

}  // namespace
