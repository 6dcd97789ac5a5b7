// The controller decoders of settings, erase, expansion, maintenance, surface status and vital
// product data against a simulated controller, and the wear gauge of a drive from its attributes:
// the meanings they add, the drives they tie entries to, and replies that place arrays or texts
// outside the bytes received.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using CsNode = ReadDeviceDiagnosticInfo::Node;
using CsTexts = std::vector<std::string>;

// The baseline machine that SetUp loads. The parameter bytes are chosen to be traced by the tests:
// rebuildPriority 65 is 0x41, and writeCachePolicy has one byte per drive kind, with 25 (0x19) at
// index 3 as the sole non-zero policy, so a wrong byte or bit position shows up in the decoded
// entries.
constexpr char kSettingsMachine[] = R"({
  "name": "controller-settings",
  "controllers": [
    {"id": "c1", "model": "ZK RA-1680", "serial": "ZKTSET01", "firmware": "5.10",
     "protocol": "pqi", "pci": {"vendor": "0xC1A0", "device": "0x0606"}, "maxLogicalDrives": 64,
     "parameters": {"writeCachePolicy": [0, 0, 0, 25, 0, 0], "rebuildPriority": 65},
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]}
  ]
})";

// An empty map as value makes the node a bare parent that a decoder can hang its structure under.
// One also returns such a node when nothing was hung, so that its callers still have something to
// dereference.
CsNode CsRoot() {
    return CsNode(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                               Core::AttributeValue(Core::AttributeMap())));
}
// The children are copied into a vector so that tests can count and index them. The elements are
// handles to the same nodes, not copies of them.
std::vector<CsNode> CsKids(const CsNode& node) {
    return std::vector<CsNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
std::string CsField(const CsNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
// "meta name=meta value" of a node's own map; "" without one.
std::string CsMeta(const CsNode& node) {
    // The meta value is itself a name and value pair stored inside the node's map. A value of some
    // other type becomes "<not a pair>", so it fails a comparison visibly instead of passing for
    // an entry without meaning.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(ATTR_NAME_META_VALUE);
    if (it == map.End()) return "";
    const Core::Attribute* pair = it->second.Get<Core::Attribute>();
    return pair ? pair->first + "=" + pair->second.ToString() : "<not a pair>";
}
// The key an entry carries: "DEVICE_NUMBER n" or "LOGICAL n"; "" without one.
std::string CsKey(const CsNode& node) {
    // The association is a nested map, and the key found in it tells which kind of drive the entry
    // is tied to. The logical drive number is looked up first, so it would win if both keys were
    // present. A map with neither gives "<other key>", which keeps it apart from an entry that has
    // no association.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(ATTR_NAME_ASSOCIATION);
    if (it == map.End()) return "";
    const Core::AttributeMap key = it->second.ToAttributeMap();
    if (const auto ld = key.Find(ATTR_NAME_DRIVE_NUMBER); ld != key.End())
        return "LOGICAL " + ld->second.ToString();
    if (const auto pd = key.Find(ATTR_NAME_DEVICE_NUMBER); pd != key.End())
        return "DEVICE_NUMBER " + pd->second.ToString();
    return "<other key>";
}
// An entry as "value|meta|status|key" (status and key "" when absent).
std::string CsEntry(const CsNode& node) {
    std::string status = CsField(node, ATTR_NAME_STATUS);
    if (status == "<none>") status.clear();
    return CsField(node, ATTR_NAME_VALUE) + "|" + CsMeta(node) + "|" + status + "|" + CsKey(node);
}
// Order is kept, so comparing with an expected list also checks the order of the entries. An empty
// result says only that the node has no children; tests that must tell an empty array from an
// absent member look at its size as well.
CsTexts CsEntries(const CsNode& member) {
    CsTexts texts;
    for (const CsNode& child : CsKids(member)) texts.push_back(CsEntry(child));
    return texts;
}
CsNode CsMember(const CsNode& structure, const char* name) {
    return ReadDeviceDiagnosticInfo::FindChildByName(structure, name);
}
// The added members whose names start with prefix, in order.
CsTexts CsNamesFrom(const CsNode& structure, std::size_t first) {
    // The selection is by position: the children from index first onwards. With 0 it lists the
    // whole structure; with the child count of a shorter decode it lists what a longer one
    // appended. An index at or past the end gives an empty list.
    CsTexts names;
    const std::vector<CsNode> kids = CsKids(structure);
    for (std::size_t i = first; i < kids.size(); ++i)
        names.push_back(CsField(kids[i], ATTR_NAME_NAME));
    return names;
}

// Runs one decoder at a time against the simulated controller "c1". A test loads a machine, shapes
// the replies with Field or an injected fault, calls the decoder through One and compares the
// nodes it hung. SetUp has already loaded the baseline machine, so a test calls Load again only
// for another configuration or other drive limits.
class ControllerSettingsDecoders : public simtest::SimCommandTest {
protected:
    void SetUp() override { Load(kSettingsMachine); }
    // The two limits go to the device object and are separate from those in the JSON text. A test
    // that needs larger limits has to give them in both places, as the one with 129 physical
    // drives does.
    void Load(const char* config, std::uint16_t maxLogical = 64, std::uint16_t maxPhysical = 128) {
        LoadConfig(config);
        root_ = Schema::ModRoot::Create();
        controller_ = Core::DevicePtr(
            new Schema::ArrayController(AdapterAddress("c1"), maxLogical, maxPhysical, "c1"));
        // The controller is placed below a root, and the fixture keeps handles to both for the
        // length of the test.
        root_->ReceiveDevice(controller_);
        // Taken last, so that commands sent while the machine and the device were set up do not
        // count in Sent or in the checks for state changes.
        mark_ = machine_->Log().Mark();
    }
    // The cast holds because Load is the one place that fills controller_, and it creates an
    // ArrayController there.
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    // The override stays in force for later decodes until the field is set again or another
    // machine is loaded. Loops over cases therefore set each field they depend on in every round.
    // The index selects the element when the field is an array.
    void Field(const char* structure, const char* field, std::uint64_t value,
               std::uint64_t index = 0) {
        OnController("c1", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    // The one node a decoder hung under a fresh parent.
    template <class Decode>
    CsNode One(Decode decode) {
        // A fresh parent means that the count covers this decode alone. The check is an EXPECT
        // because a gtest ASSERT returns without a value and cannot be used in a function that
        // returns a node; after a failure the caller gets an empty node, or the first of several.
        const CsNode parent = CsRoot();
        decode(parent);
        const std::vector<CsNode> kids = CsKids(parent);
        EXPECT_EQ(1u, kids.size());
        return kids.empty() ? CsRoot() : kids[0];
    }
    int Sent(int opcode) const {
        int n = 0;
        // The opcode is optional in a log record. Comparing an empty optional with a number is
        // false, so commands that are not BMIC commands add 0 and a match adds 1.
        for (const auto& r : machine_->Log().Since(mark_)) n += r.bmicOpcode == opcode;
        return n;
    }

    ReadDeviceDiagnosticInfo read_;
    Core::DevicePtr root_, controller_;
    // The log position that Sent and the state change checks count from. A test moves it forward
    // when it wants to look at its last step alone.
    std::uint64_t mark_ = 0;
};

// ---- controller parameters ----

TEST_F(ControllerSettingsDecoders, ParametersWriteCachePoliciesComeEighteenInKindOrder) {
    // The device whose parameters are decoded and the controller are the same object here, hence
    // the repeated argument.
    const CsNode p = One([&](const CsNode& parent) {
        read_.DecodeControllerParameters(Controller(), Controller(), parent);
    });
    EXPECT_EQ("CONTROLLER_PARAMETERS", CsField(p, ATTR_NAME_NAME));
    // Six policy bytes give three entries of two bits apiece, lowest bits first, so the entry
    // index is 3 x byte + action. Byte 3 is 0x19, binary 01 10 01, which gives 1, 2 and 1 at
    // indexes 9 to 11.
    const CsTexts policies = CsEntries(CsMember(p, "bDriveWriteCachePolicy"));
    // This has to stop the test on a mismatch, since the lines below index the list up to 17 and
    // build a range from its iterators.
    ASSERT_EQ(18u, policies.size());
    const std::string meta = "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY=";
    EXPECT_EQ(
        "0|" + meta + "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SAS_HDD_CONFIGURED_ACTION_IS_DEFAULT||",
        policies[0]);
    // SATA SSD 0x19: configured enable, unconfigured disable, HBA enable.
    EXPECT_EQ(
        (CsTexts{
            "0|" + meta +
                "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_CONFIGURED_ACTION_IS_ENABLE||",
            "1|" + meta +
                "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_UNCONFIGURED_ACTION_IS_DISABLE||",
            "0|" + meta + "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SATA_SSD_HBA_ACTION_IS_ENABLE||"}),
        CsTexts(policies.begin() + 9, policies.begin() + 12));
    // The last entry, 3 x 5 + 2 = 17, shows that the third action of the sixth kind is still
    // reached and that the kinds stay in byte order.
    EXPECT_EQ("0|" + meta + "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_NVME_SSD_HBA_ACTION_IS_DEFAULT||",
              policies[17]);
    // Flags in both states: a zero byte still says write cache disabled and skipping enabled.
    EXPECT_EQ((CsTexts{"0|ATTR_NAME_DRIVE_CONFIGURATION_FLAG=ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_"
                       "DRIVE_WRITE_CACHE_DISABLED||",
                       "2|ATTR_NAME_DRIVE_CONFIGURATION_FLAG=ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_"
                       "SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_ENABLED||",
                       "3|ATTR_NAME_DRIVE_CONFIGURATION_FLAG=ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_"
                       "SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_ENABLED||"}),
              CsEntries(CsMember(p, "bDriveConfigurationFlags")));
    // Every connector rate of 0 reads unknown.
    EXPECT_EQ(16u, CsEntries(CsMember(p, "bConnectorMaxPhyRateLimit")).size());
}

TEST_F(ControllerSettingsDecoders, ParametersPrioritiesFollowTheConfiguredLogicalDrives) {
    struct Case {
        std::uint64_t configured, extended;
        std::uint8_t rebuild, elevator;
        bool rapid;
        const char* rebuildMeaning;
        const char* elevatorMeaning;
        const char* expandMeaning;
    };
    // A configured count of 0xFF hands over to the extended count: 0xFF with 0 behaves like no
    // logical drives, 0xFF with 3 like three. Without logical drives an elevator byte of 1 still
    // reads ENABLED and an expand priority of 0 reads MEDIUM; with at least one they read DISABLED
    // and LOW. The RAPID names are expected just in the rows where the controller supports rapid
    // rebuild.
    const Case cases[] = {
        {0, 0, 0x41, 1, true, "RAPID_HIGH", "ENABLED", "MEDIUM"},
        {0xFF, 0, 0x10, 1, false, "MEDIUM", "ENABLED", "MEDIUM"},
        {1, 0, 0x41, 1, true, "RAPID_HIGH", "DISABLED", "LOW"},
        {1, 0, 0x40, 0, true, "RAPID_LOW", "ENABLED", "LOW"},
        {0xFF, 3, 0x76, 0, false, "HIGH", "ENABLED", "LOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.configured) + " " + std::to_string(c.rebuild));
        Field("IDENTIFY_CONTROLLER", "bConfiguredLogicalDrives", c.configured);
        Field("IDENTIFY_CONTROLLER", "wExtendedLogicalUnitCount", c.extended);
        Field("CONTROLLER_PARAMETERS", "bRebuildPriority", c.rebuild);
        Field("CONTROLLER_PARAMETERS", "bExpandPriority", 0);
        Field("CONTROLLER_PARAMETERS", "bElevatorState", c.elevator);
        // Support for rapid rebuild is taken from the device's attribute and not from the reply,
        // so it has to be set before the decode. Both states are written out because the same
        // controller object serves all the rows.
        controller_->SetAttributeFromString("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                            c.rapid ? "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE"
                                                    : "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_FALSE");
        const CsNode p = One([&](const CsNode& parent) {
            read_.DecodeControllerParameters(Controller(), Controller(), parent);
        });
        EXPECT_EQ(std::string("ATTR_NAME_REBUILD_PRIORITY=ATTR_VALUE_REBUILD_PRIORITY_") +
                      c.rebuildMeaning,
                  CsMeta(CsMember(p, "bRebuildPriority")));
        EXPECT_EQ(
            std::string("ATTR_NAME_ELEVATOR_SORT=ATTR_VALUE_ELEVATOR_SORT_") + c.elevatorMeaning,
            CsMeta(CsMember(p, "bElevatorState")));
        EXPECT_EQ(
            std::string("ATTR_NAME_EXPAND_PRIORITY=ATTR_VALUE_EXPAND_PRIORITY_") + c.expandMeaning,
            CsMeta(CsMember(p, "bExpandPriority")));
    }
}

TEST_F(ControllerSettingsDecoders, ParametersKeepThePasswordOutAndARefusalLeavesItsRecord) {
    OnController("c1", [](sim::Controller& c) {
        c.overrides.SetText("CONTROLLER_PARAMETERS", "sVESKPassword", "Qz7!");
    });
    // The attribute is set before the decode, together with the duration of 30 in the reply, and
    // the member is then expected to carry the duration as its meaning.
    controller_->SetAttributeFromString("ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED",
                                        "ATTR_VALUE_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED_TRUE");
    Field("CONTROLLER_PARAMETERS", "wExpanderSpinupMinDuration", 30);
    Field("CONTROLLER_PARAMETERS", "bForcedTransferMode", 11);
    const CsNode p = One([&](const CsNode& parent) {
        read_.DecodeControllerParameters(Controller(), Controller(), parent);
    });
    // The loop looks at the name and value of the structure's direct members, so neither the field
    // nor its text may appear there. It would also pass for an empty structure; the lookups after
    // it show that members were decoded.
    for (const CsNode& member : CsKids(p)) {
        EXPECT_NE("sVESKPassword", CsField(member, ATTR_NAME_NAME));
        EXPECT_EQ(std::string::npos, CsField(member, ATTR_NAME_VALUE).find("Qz7!"));
    }
    EXPECT_EQ("ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS=30",
              CsMeta(CsMember(p, "wExpanderSpinupMinDuration")));
    EXPECT_EQ("ATTR_VALUE_STATUS_INFORMATIONAL",
              CsField(CsMember(p, "bForcedTransferMode"), ATTR_NAME_STATUS));
    // Decoding the parameters is a read and must not change the controller.
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());

    // From here on the controller refuses opcode 0x64. The decoder must still hang one named node,
    // so that the report shows the structure was asked for, but without a size because no bytes
    // were received.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x64));
    // Moving the mark leaves the commands of the successful decode above out of the count. The
    // last check then says that the refused decode sent no command 0x61.
    mark_ = machine_->Log().Mark();
    const CsNode refused = One([&](const CsNode& parent) {
        read_.DecodeControllerParameters(Controller(), Controller(), parent);
    });
    EXPECT_EQ("CONTROLLER_PARAMETERS", CsField(refused, ATTR_NAME_NAME));
    EXPECT_EQ("<none>", CsField(refused, ATTR_NAME_SIZE)) << "a record, not a structure";
    EXPECT_EQ(0, Sent(0x61));
}

TEST_F(ControllerSettingsDecoders, ParametersNvramFlagsNeedTheirFeaturePage) {
    struct Case {
        bool pageAnswered;
        std::uint64_t flags1;
        CsTexts bits;
    };
    // The three rows differ in two inputs. Bit 20 of dwYetMoreControllerFlags decides whether
    // entries appear at all: without it there are none, although the page override is in place.
    // With it, entry 22 is present even when bFlags1 is 0, and bit 1 of bFlags1 (0x02) adds entry
    // 1 in front.
    const Case cases[] = {
        {false, 0, {}},
        {true, 0, {"22"}},
        {true, 0x02, {"1", "22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags1);
        Field("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", c.pageAnswered ? 1u << 20 : 0);
        Field("IDENTIFY_CONTROLLER", "dwFixedStructureLength", 300);
        Field("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", 0x80000000u);
        // The port mode change and the page content are set up in the same way for every row, so a
        // missing entry in the first row can come only from the identify flag.
        OnController("c1", [&](sim::Controller& ctl) {
            ctl.runtimePortModeChange = true;
            ctl.overrides.Page(0x0E, 0x05).SetField("bFlags1", c.flags1);
        });
        const CsNode p = One([&](const CsNode& parent) {
            read_.DecodeControllerParameters(Controller(), Controller(), parent);
        });
        CsTexts bits;
        for (const CsNode& entry : CsKids(CsMember(p, "dwMoreNVRAMFlags")))
            bits.push_back(CsField(entry, ATTR_NAME_VALUE));
        EXPECT_EQ(c.bits, bits);
    }
}

// ---- erase state and expansion ability ----

// An ERASE_STATE reply: the fixed part, then physical and logical arrays at the given places.
std::vector<std::uint8_t> EraseReply(std::uint32_t fixedLength, std::uint32_t physicalAt,
                                     std::uint32_t logicalAt, std::uint16_t physical,
                                     std::uint16_t logical, std::size_t size = 1024) {
    // The header is little-endian: the two array offsets at 0 and 4, the element counts at 8 and
    // 10, the total length at 12 and the fixed length at 16. Everything else is zero, and a zero
    // element means a drive with no erase to report.
    std::vector<std::uint8_t> b(size, 0);
    Common::PutLe32(b, 0, physicalAt);
    Common::PutLe32(b, 4, logicalAt);
    Common::PutLe16(b, 8, physical);
    Common::PutLe16(b, 10, logical);
    Common::PutLe32(b, 12, static_cast<std::uint32_t>(size));
    Common::PutLe32(b, 16, fixedLength);
    return b;
}

TEST_F(ControllerSettingsDecoders, EraseStatesAreTiedToTheirDrives) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        const char* physicalSize;
        const char* logicalSize;
        CsTexts physical, logical;
    };
    // The elements are two bytes wide. The physical array starts at 24 and its 128 elements end at
    // 24 + 256 = 280, where the logical array begins. Drive 3 is at byte 30 and logical drive 5 at
    // byte 290.
    std::vector<std::uint8_t> erasing = EraseReply(22, 24, 280, 128, 64);
    Common::PutLe16(erasing, 24 + 2 * 3, 0x0102);
    Common::PutLe16(erasing, 280 + 2 * 5, 0x00A5);
    // A fixed length of 4 covers the physical offset at 0 to 3 but not the logical one at 4 to 7,
    // so only the first array is used. In the last row 1000 + 256 passes the 1024 bytes, and the
    // whole array is dropped even though its start lies inside. 0xFFFFFFF0 + 128 would wrap to
    // 0x70 in 32 bits and seem to fit, so the bounds check must not overflow.
    const Case cases[] = {
        {"drive 3 and logical drive 5 erasing",
         erasing,
         "128",
         "64",
         {"3|ATTR_NAME_ERASE_STATUS=0x0102||DEVICE_NUMBER 3"},
         {"5|ATTR_NAME_ERASE_STATUS=0x00A5||LOGICAL 5"}},
        {"fixed length 0: neither array", EraseReply(0, 24, 280, 128, 64), "0", "0", {}, {}},
        {"fixed length 4: the physical array only",
         EraseReply(4, 24, 280, 128, 64),
         "128",
         "0",
         {},
         {}},
        {"arrays placed past the reply",
         EraseReply(22, 1000, 0xFFFFFFF0u, 128, 64),
         "0",
         "0",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw reply of the previous row must go first, or it could still answer this row's
        // command.
        machine_->ClearFaults();
        machine_->Inject(sim::Fault::Raw(c.reply).OnBmic(0xE5));
        const CsNode e =
            One([&](const CsNode& parent) { read_.DecodeEraseState(Controller(), parent); });
        const CsNode physical = CsMember(e, "wPhysicalDriveEraseState");
        const CsNode logical = CsMember(e, "wLogicalDriveEraseState");
        // The size is the number of elements that can be read, not the number of entries listed:
        // 128 with a single entry in the first row, 128 with none in the third, and 0 when the
        // array is out of reach.
        EXPECT_EQ(c.physicalSize, CsField(physical, ATTR_NAME_SIZE));
        EXPECT_EQ(c.logicalSize, CsField(logical, ATTR_NAME_SIZE));
        EXPECT_EQ("WORD []", CsField(physical, ATTR_NAME_TYPE));
        EXPECT_EQ(c.physical, CsEntries(physical));
        EXPECT_EQ(c.logical, CsEntries(logical));
    }
    // Without a fault the simulated controller answers by itself, and its own layout also puts the
    // physical array at 24.
    machine_->ClearFaults();
    EXPECT_EQ("24", CsField(CsMember(One([&](const CsNode& parent) {
                                         read_.DecodeEraseState(Controller(), parent);
                                     }),
                                     "wPhysicalDriveEraseState"),
                            ATTR_NAME_OFFSET));
}

// A SENSE_EXPANSION_ABILITY reply with the legacy status bytes and, when at is not 0, the
// extended array there.
std::vector<std::uint8_t> ExpansionReply(std::uint32_t support, std::uint16_t at,
                                         std::uint16_t maximum, std::uint32_t total,
                                         std::size_t size = 512) {
    // The support flags are at 0, 32 legacy status bytes at 8 to 39, then the extended array's
    // offset at 40, its element count at 42 and the total length at 44. A legacy byte equals its
    // drive number while the extended bytes are 1, or 2 for drive 5, so the decoded status tells
    // which array it was read from.
    std::vector<std::uint8_t> b(size, 0);
    Common::PutLe32(b, 0, support);
    for (std::size_t i = 0; i < 32; ++i) b[8 + i] = static_cast<std::uint8_t>(i);
    Common::PutLe16(b, 40, at);
    Common::PutLe16(b, 42, maximum);
    Common::PutLe32(b, 44, total);
    // The bound on at + j keeps the writes inside the buffer for replies whose array is
    // deliberately placed too far out, such as 480 + 64 = 544 in a reply of 512 bytes.
    for (std::size_t j = 0; at != 0 && j < maximum && at + j < size; ++j)
        b[at + j] = static_cast<std::uint8_t>(j == 5 ? 2 : 1);
    return b;
}

TEST_F(ControllerSettingsDecoders, ExpansionAbilityFlagsAndExistingLogicalDrives) {
    // Drive 40 is there to separate the two arrays: it has no legacy byte, but the extended array
    // has one for it at 64 + 40 = 104.
    const Common::set<std::string> drives{"1", "5", "40"};
    machine_->Inject(sim::Fault::Raw(ExpansionReply(0, 64, 64, 512)).OnBmic(0x59));
    const CsNode x = One(
        [&](const CsNode& parent) { read_.DecodeExpansionAbility(Controller(), parent, drives); });
    // The support value is 0, so the six flags read NOT_SUPPORTED. They are listed for a cleared
    // bit as well, and flag 5 differs from 0 and 3 in carrying no status.
    const CsTexts flags = CsEntries(CsMember(x, "dwSupportFlags"));
    ASSERT_EQ(6u, flags.size());
    EXPECT_EQ(
        "0|ATTR_NAME_SUPPORT_FLAG=ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_NOT_SUPPORTED|"
        "ATTR_VALUE_STATUS_INFORMATIONAL|",
        flags[0]);
    EXPECT_EQ(
        "3|ATTR_NAME_SUPPORT_FLAG=ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_NOT_"
        "SUPPORTED|ATTR_VALUE_STATUS_INFORMATIONAL|",
        flags[3]);
    EXPECT_EQ(
        "5|ATTR_NAME_SUPPORT_FLAG=ATTR_VALUE_SUPPORT_FLAG_TRANSFORMATION_USING_DRIVES_NOT_"
        "SUPPORTED||",
        flags[5]);
    const std::string status = "ATTR_NAME_TRANSFORMATION_CAPABILITY_STATUS=";
    EXPECT_EQ((CsTexts{"1|" + status +
                           "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_"
                           "CONFIGURED||LOGICAL 1",
                       "5|" + status +
                           "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK|ATTR_VALUE_STATUS_"
                           "INFORMATIONAL|LOGICAL 5"}),
              CsEntries(CsMember(x, "pbTransformationCapabilityStatus")))
        << "drive 5 from byte 13 (5); drive 40 lies beyond the 32 legacy bytes";
    // The two equal numbers have different sources: the size is the element count stored at 42 and
    // the offset is the position stored at 40.
    const CsNode extended = CsMember(x, "bExtendedTransformationCapabilityStatus");
    EXPECT_EQ("64", CsField(extended, ATTR_NAME_SIZE));
    EXPECT_EQ("64", CsField(extended, ATTR_NAME_OFFSET));
    EXPECT_EQ((CsTexts{"1|" + status +
                           "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_"
                           "CONFIGURED||LOGICAL 1",
                       "5|" + status +
                           "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED|ATTR_VALUE_"
                           "STATUS_INFORMATIONAL|LOGICAL 5",
                       "40|" + status +
                           "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_"
                           "CONFIGURED||LOGICAL 40"}),
              CsEntries(extended));
}

TEST_F(ControllerSettingsDecoders, ExpansionAbilityExtendedArrayOnlyWhereItFits) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        std::uint16_t maxLogical;
        const char* extendedSize;  // null: no member
    };
    // In the first row the array would fit, but a controller with at most 32 logical drives has no
    // use for it. In the third, 449 + 64 = 513 is one more than the stated 512 and the member is
    // left out. In the last, the stated length sets no limit, so the member is added, yet the
    // bytes received end before 544 and its size is 0.
    const Case cases[] = {
        {"32 logical drives at most", ExpansionReply(0x3F, 64, 64, 512), 32, nullptr},
        {"offset 0", ExpansionReply(0x3F, 0, 64, 512), 64, nullptr},
        {"one byte past the stated length", ExpansionReply(0x3F, 449, 64, 512), 64, nullptr},
        {"total length all ones, array past the reply", ExpansionReply(0x3F, 480, 64, 0xFFFFFFFF),
         64, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit on logical drives is a constructor argument, so each row needs a new device.
        // This also drops the transfer size that the previous row may have left on the old one.
        Load(kSettingsMachine, c.maxLogical);
        machine_->Inject(sim::Fault::Raw(c.reply).OnBmic(0x59));
        const CsNode x = One([&](const CsNode& parent) {
            read_.DecodeExpansionAbility(Controller(), parent, Common::set<std::string>{"1"});
        });
        const CsNode extended = CsMember(x, "bExtendedTransformationCapabilityStatus");
        EXPECT_EQ(c.extendedSize ? c.extendedSize : "<none>", CsField(extended, ATTR_NAME_SIZE));
        EXPECT_TRUE(CsEntries(extended).empty() || c.extendedSize == nullptr);
        // A stated length of all ones is no length: the 512 bytes stay, nothing is remembered.
        EXPECT_EQ(c.reply[47] == 0xFF ? 0u : 512u, Controller().GetTransferSize(0x59));
        // 0x3F sets bits 0 to 5, the six flags, so none of the texts may be in its negative form.
        for (const std::string& flag : CsEntries(CsMember(x, "dwSupportFlags")))
            EXPECT_EQ(std::string::npos, flag.find("NOT_")) << flag;
    }
}

// ---- maintenance, MNP status, subsystem parameters ----

TEST_F(ControllerSettingsDecoders, MaintenanceFlagsPerDrive) {
    // 0x07 sets bits 0, 1 and 2, which have names. 0x08 sets a bit without one: drive 7 is still
    // listed because its byte is not zero, but its entry has no children. Drive 200 is beyond the
    // device's limit of 128 and is listed all the same, so the fixed array is not cut at that
    // limit.
    Field("MAINTENANCE_OPERATION", "pbMaintenanceFlags", 0x07, 5);
    Field("MAINTENANCE_OPERATION", "pbMaintenanceFlags", 0x08, 7);
    Field("MAINTENANCE_OPERATION", "pbMaintenanceFlags", 0x02, 200);
    const CsNode m =
        One([&](const CsNode& parent) { read_.DecodeMaintenanceOperation(Controller(), parent); });
    const CsNode flags = CsMember(m, "pbMaintenanceFlags");
    EXPECT_EQ((CsTexts{"5|||DEVICE_NUMBER 5", "7|||DEVICE_NUMBER 7", "200|||DEVICE_NUMBER 200"}),
              CsEntries(flags));
    const std::string meta = "ATTR_NAME_MAINTENANCE_FLAGS=ATTR_VALUE_MAINTENANCE_FLAGS_";
    EXPECT_EQ(
        (CsTexts{"0|" + meta + "BLINKING||", "1|" + meta + "POWER_SUPPLY_LOAD_TEST_A_RUNNING||",
                 "2|" + meta + "POWER_SUPPLY_LOAD_TEST_B_RUNNING||"}),
        CsEntries(CsKids(flags)[0]));
    EXPECT_TRUE(CsEntries(CsKids(flags)[1]).empty());
    // With a limit of 128 physical drives the extended array is not added at all; the next test
    // raises the limit by one to get it.
    EXPECT_EQ("<none>", CsField(CsMember(m, "bExtendedMaintenanceFlags"), ATTR_NAME_SIZE));
}

TEST_F(ControllerSettingsDecoders, MaintenanceExtendedFlagsBeyond128Drives) {
    constexpr char kLarge[] = R"({"name": "large", "controllers": [
      {"id": "c1", "model": "ZK RA-1680", "serial": "ZKTSET02", "firmware": "5.10",
       "protocol": "pqi", "pci": {"vendor": "0xC1A0", "device": "0x0606"},
       "maxPhysicalDrives": 129,
       "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 128}]}]})";
    // 129 is the smallest limit that brings in the extended array. The machine and the device
    // object must both have it.
    Load(kLarge, 64, 129);
    // Only the last element, index 128, is set, so an array read one element short would give no
    // entry.
    OnController("c1", [](sim::Controller& c) {
        c.maintenanceFlags.assign(129, 0);
        c.maintenanceFlags[128] = 0x01;
    });
    const CsNode m =
        One([&](const CsNode& parent) { read_.DecodeMaintenanceOperation(Controller(), parent); });
    const CsNode extended = CsMember(m, "bExtendedMaintenanceFlags");
    EXPECT_EQ("129", CsField(extended, ATTR_NAME_SIZE));
    EXPECT_EQ((CsTexts{"128|||DEVICE_NUMBER 128"}), CsEntries(extended));

    // An offset that puts the array past the reply: the member stays, empty.
    Field("MAINTENANCE_OPERATION", "wOffsetToExtendedMaintenanceFlags", 0xFFF0);
    // The flag of drive 128 is still set, so an empty member can come only from the offset. 0xFFF0
    // + 129 is 65649, which would wrap to 113 in 16 bits and land inside a reply, so the sum has
    // to be compared in a wider type.
    const CsNode outside =
        One([&](const CsNode& parent) { read_.DecodeMaintenanceOperation(Controller(), parent); });
    EXPECT_EQ("0", CsField(CsMember(outside, "bExtendedMaintenanceFlags"), ATTR_NAME_SIZE));
    EXPECT_TRUE(CsKids(CsMember(outside, "bExtendedMaintenanceFlags")).empty());
}

TEST_F(ControllerSettingsDecoders, PlainStructuresAndRevisionTexts) {
    // Sixteen characters without a terminator, then an empty text.
    std::vector<std::uint8_t> subsystemReply(2048, 0);
    // The text fills its 16 bytes completely, so its end must come from the width of the field and
    // not from a terminating zero.
    const std::string revision = "1.23-HBA-BUILD99";
    std::copy(revision.begin(), revision.end(), subsystemReply.begin() + 1224);
    machine_->Inject(sim::Fault::Raw(subsystemReply).OnBmic(0x66));
    const CsNode mnp =
        One([&](const CsNode& parent) { read_.DecodeMNPStatus(Controller(), parent); });
    EXPECT_EQ((CsTexts{"wCurrentDrive", "wTimerRemaining", "wMNPDelay", "wMNPStatus"}),
              CsNamesFrom(mnp, 0));
    const CsNode subsystem =
        One([&](const CsNode& parent) { read_.DecodeSubsystemParameters(Controller(), parent); });
    EXPECT_EQ("ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV=1.23-HBA-BUILD99",
              CsMeta(CsMember(subsystem, "sHBAFirmwareRev")))
        << "16 characters, the next field not appended";
    // The meaning is present even when the text is empty, which is why the expected string ends
    // with the equals sign instead of being empty.
    EXPECT_EQ("ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV=",
              CsMeta(CsMember(subsystem, "sHBAModeOptionROMRev")));
    EXPECT_EQ("<none>", CsField(CsMember(subsystem, "sHBAFirmwareRev"), ATTR_NAME_STATUS));

    // A refused sensor command follows the same rule as refused parameters: a named node without a
    // size.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x78));
    const CsNode sensors =
        One([&](const CsNode& parent) { read_.DecodeSensorInfo(Controller(), parent); });
    EXPECT_EQ("SENSOR_INFO", CsField(sensors, ATTR_NAME_NAME));
    EXPECT_EQ("<none>", CsField(sensors, ATTR_NAME_SIZE));
}

// ---- surface status ----

class SurfaceStatusDecoder : public ControllerSettingsDecoders {
protected:
    // Has to run before the decode, because elements are listed for the devices found below the
    // controller. The numbers have gaps, so an entry for a missing drive would show, and logical
    // drive 9 lies beyond an array of 8 elements.
    void AddDrives() {
        for (std::uint16_t n : {0, 3, 9})
            controller_->ReceiveDevice(Core::DevicePtr(new Schema::LogicalDrive(n, "")));
        auto drive = Core::DevicePtr(new Schema::PhysicalDrive(AdapterAddress("c1"), 10, 1, 0));
        drive->SetAttributeFromString(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        drive->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, "10");
        controller_->ReceiveDevice(drive);
    }
    CsNode Decode() {
        return One([&](const CsNode& parent) { read_.DecodeSurfaceStatus(Controller(), parent); });
    }
    std::size_t Catalogued(const CsNode& s) {
        std::size_t n = 0;
        for (const CsNode& m : CsKids(s)) n += CsField(m, ATTR_NAME_NAME) != "<none>";
        return n;
    }
};

TEST_F(SurfaceStatusDecoder, ElementsTiedToExistingDevices) {
    AddDrives();
    // The legacy array is arranged by port, so turning an index into a device number needs this
    // attribute. The same drive, number 10, is element 9 of the legacy array and element 10 of
    // pdwBigCurrentBlock, which is indexed by device number directly.
    controller_->SetAttributeFromString(ATTR_NAME_DRIVES_PER_PORT, "8");
    Field("SURFACE_STATUS", "dwFixedStructureLength", 1394);
    const CsNode s = Decode();
    EXPECT_EQ((CsTexts{"9|||DEVICE_NUMBER 10"}), CsEntries(CsMember(s, "pdwCurrentBlock")))
        << "legacy index 9 is device number 2 + 1 x 8";
    EXPECT_EQ((CsTexts{"0|||LOGICAL 0", "3|||LOGICAL 3"}),
              CsEntries(CsMember(s, "pdwInconsistentBlock")))
        << "8 elements: logical drive 9 is beyond";
    EXPECT_EQ((CsTexts{"0|||LOGICAL 0", "3|||LOGICAL 3", "9|||LOGICAL 9"}),
              CsEntries(CsMember(s, "pdwSurfaceAnalysisPassTime")));
    EXPECT_EQ((CsTexts{"10|||DEVICE_NUMBER 10"}), CsEntries(CsMember(s, "pdwBigCurrentBlock")));
    for (const CsNode& m : CsKids(s))
        EXPECT_FALSE(CsField(m, ATTR_NAME_NAME).starts_with("wExtended"))
            << "1394 reaches no offset field";
}

TEST_F(SurfaceStatusDecoder, ExtendedArraysFollowTheFixedLength) {
    struct Case {
        std::uint32_t fixedLength;
        CsTexts names;
    };
    // An extended array is added when the fixed length reaches its offset field. 1400 reaches the
    // first two, 1463 all twelve, and the 1394 of the test before reaches none.
    const Case cases[] = {
        {1400, {"wExtendedSurfaceAnalysisStatus", "dwExtendedSurfaceAnalysisPassTime"}},
        {1463,
         {"wExtendedSurfaceAnalysisStatus", "dwExtendedSurfaceAnalysisPassTime",
          "dwExtendedSurfaceAnalysisPassCount", "wExtendedControllerResets",
          "dwExtendedBlocksReassigned", "qwExtendedInconsistentBlock", "qwExtendedCurrentBlock",
          "dwVolumeParityInconsistenciesRepaired", "dwDriveParityInconsistenciesRepaired",
          "dwExtendedInitializationPercentComplete", "dwSurfaceScanPassCompletionDateArray",
          "dwSurfaceScanPassCompletionTimeArray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedLength);
        Field("SURFACE_STATUS", "dwFixedStructureLength", c.fixedLength);
        // Decoding with a fixed length of 0 gives the structure without extended arrays. Its child
        // count is where the added members start, which works because they are appended after the
        // others.
        const CsNode base = [&] {
            Field("SURFACE_STATUS", "dwFixedStructureLength", 0);
            return Decode();
        }();
        // Needed again, as the lambda above has left the field at 0.
        Field("SURFACE_STATUS", "dwFixedStructureLength", c.fixedLength);
        const CsNode s = Decode();
        EXPECT_EQ(c.names, CsNamesFrom(s, CsKids(base).size()));
    }
    // The fixed length of the last row, 1463, is still in force, so the complete set of arrays is
    // present. The sizes follow the limits given to Load: 128 for the array per physical drive and
    // 64 for the one per logical drive.
    const CsNode s = Decode();
    EXPECT_EQ("128", CsField(CsMember(s, "qwExtendedCurrentBlock"), ATTR_NAME_SIZE));
    EXPECT_EQ("64",
              CsField(CsMember(s, "dwExtendedInitializationPercentComplete"), ATTR_NAME_SIZE));
}

TEST_F(SurfaceStatusDecoder, ExtendedArraysPlacedPastTheReplyAreEmpty) {
    // The drives are added so that an array wrongly read from outside the reply would have devices
    // to tie its entries to.
    AddDrives();
    Field("SURFACE_STATUS", "dwFixedStructureLength", 1463);
    Field("SURFACE_STATUS", "dwOffsetToExtendedSurfaceAnalysisPassTime", 0xFFFFFFF0u);
    // A maximum of 0 in the reply leaves dwExtendedBlocksReassigned with no elements, while the
    // initialization percentages keep 64.
    Field("SURFACE_STATUS", "wMaximumLogicalDevicesSupported", 0);
    const CsNode s = Decode();
    const CsNode passTime = CsMember(s, "dwExtendedSurfaceAnalysisPassTime");
    EXPECT_EQ("0", CsField(passTime, ATTR_NAME_SIZE));
    EXPECT_TRUE(CsKids(passTime).empty());
    EXPECT_EQ("0", CsField(CsMember(s, "dwExtendedBlocksReassigned"), ATTR_NAME_SIZE));
    EXPECT_EQ("64", CsField(CsMember(s, "dwExtendedInitializationPercentComplete"), ATTR_NAME_SIZE))
        << "its count is the controller's";
}

// ---- vital product data ----

std::vector<std::uint8_t> Page83(std::uint8_t length, std::vector<std::uint8_t> descriptors) {
    // The length byte is given separately from the descriptors so that a page can state less or
    // more than it holds. It is the low byte of the length, and it counts the bytes after this
    // four-byte header.
    std::vector<std::uint8_t> page = {0x0C, 0x83, 0x00, length};
    page.insert(page.end(), descriptors.begin(), descriptors.end());
    return page;
}

TEST_F(ControllerSettingsDecoders, VpdPagesOfTheController) {
    const CsNode serial =
        One([&](const CsNode& parent) { read_.DecodeVPDPage80(Controller(), parent); });
    EXPECT_EQ("VPD_PAGE_80", CsField(serial, ATTR_NAME_NAME));
    // The page node itself has no size even on success, unlike the structures above, so the
    // decoded serial number is what shows that the page was read.
    EXPECT_EQ("<none>", CsField(serial, ATTR_NAME_SIZE));
    EXPECT_EQ("ZKTSET01", CsField(CsMember(serial, "bProductSerialNumber"), ATTR_NAME_VALUE));

    const CsNode ids =
        One([&](const CsNode& parent) { read_.DecodeVPDPage83(Controller(), parent); });
    // at() throws on an empty list, so a missing entries node fails the test instead of reading
    // past the end of the vector.
    const CsNode entries = CsKids(ids).at(0);
    EXPECT_EQ("Device Identification Entries", CsField(entries, ATTR_NAME_NAME));
    const std::vector<CsNode> instances = CsKids(entries);
    ASSERT_EQ(3u, instances.size()) << "NAA, T10 vendor ID, SAS target port";
    CsTexts kinds;
    for (const CsNode& instance : instances) {
        EXPECT_EQ("0", CsField(instance, ATTR_NAME_OFFSET));
        const std::vector<CsNode> members = CsKids(instance);
        // The eight members come in a fixed order, with the protocol at 1, the designator type at
        // 2 and the association at 3, so the count must be right before they are indexed.
        ASSERT_EQ(8u, members.size());
        kinds.push_back(CsField(members[2], ATTR_NAME_VALUE) + "/" +
                        CsField(members[1], ATTR_NAME_VALUE) + "/" +
                        CsField(members[3], ATTR_NAME_VALUE));
    }
    EXPECT_EQ((CsTexts{"Name Identifier/N/A/Physical/Logical Device",
                       "Vendor ID/N/A/Physical/Logical Device", "Name Identifier/SAS/Port"}),
              kinds);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

TEST_F(ControllerSettingsDecoders, VpdPagesTakeOnlyTheBytesReceived) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> page80, page83;
        const char* serial;
        const char* serialSize;
        std::size_t instances;
        CsTexts first;  // value of each member of the first instance
    };
    // One NAA descriptor: a four-byte header whose last byte gives 8 name bytes, 12 bytes in all.
    // A page length of 12 holds it exactly; with 7 the name is cut off and no instance may be
    // listed.
    const std::vector<std::uint8_t> naa = {0x01, 0x03, 0x00, 0x08, 0x50, 0x00,
                                           0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
    std::vector<std::uint8_t> blanks = {0x0C, 0x80, 0x00, 8,   'Z', 'K',
                                        '1',  '2',  '3',  '4', ' ', ' '};
    // The reply has 255 bytes and its length byte also says 255, but only 251 bytes follow the
    // header. The serial number must end there.
    std::vector<std::uint8_t> long80(255, 'A');
    long80[0] = 0x0C;
    long80[1] = 0x80;
    long80[2] = 0x00;
    long80[3] = 255;
    // Both lengths overstate: the page says 200 where 153 bytes follow its header, and the
    // descriptor says 160 where 149 follow its own. The descriptor is dropped as a whole, not
    // shortened.
    std::vector<std::uint8_t> runsPast(157, 0);
    runsPast[1] = 0x83;
    runsPast[3] = 200;
    runsPast[4] = 0x01;
    runsPast[5] = 0x03;
    runsPast[7] = 160;
    // Of the four text bytes 0x01 cannot be printed. It is shown as a dot in the text form, while
    // both hexadecimal forms keep it.
    std::vector<std::uint8_t> text = {0x02, 0x01, 0x00, 0x04, 'Z', 'K', 0x01, 'Q'};
    const Case cases[] = {
        {"serial with trailing blanks; an NAA name",
         blanks,
         Page83(12, naa),
         "ZK1234  ",
         "8",
         1,
         {"Binary", "N/A", "Name Identifier", "Physical/Logical Device", "0x08", "5000C500A1B2C3D4",
          "0x50 0x00 0xC5 0x00 0xA1 0xB2 0xC3 0xD4", "P......."}},
        {"length 255: the 251 bytes after the header; page length 7",
         long80,
         Page83(7, naa),
         nullptr,
         "251",
         0,
         {}},
        {"page length 200 past the page; a descriptor running past it",
         {0x0C, 0x80, 0x00, 0},
         runsPast,
         "",
         "0",
         0,
         {}},
        {"non-printable bytes of a text designator",
         {0x0C, 0x80, 0x00, 0},
         Page83(8, text),
         "",
         "0",
         1,
         {"ASCII", "N/A", "Vendor ID", "Physical/Logical Device", "0x04", "5A4B0151",
          "0x5A 0x4B 0x01 0x51", "ZK.Q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->ClearFaults();
        // Both pages are fetched with the same SCSI opcode, so the replies are told apart by
        // order: the first answers one command, the second waits for one and then answers one.
        // Page 80 must therefore be decoded before page 83, with one command for each.
        machine_->Inject(sim::Fault::Raw(c.page80).OnScsi(0x12).Times(1));
        machine_->Inject(sim::Fault::Raw(c.page83).OnScsi(0x12).After(1).Times(1));
        const CsNode serial =
            One([&](const CsNode& parent) { read_.DecodeVPDPage80(Controller(), parent); });
        const CsNode member = CsMember(serial, "bProductSerialNumber");
        // A null serial in the table stands for the long reply, whose text is 251 times the letter
        // A.
        EXPECT_EQ(c.serial ? std::string(c.serial) : std::string(251, 'A'),
                  CsField(member, ATTR_NAME_VALUE));
        EXPECT_EQ(c.serialSize, CsField(member, ATTR_NAME_SIZE));
        const CsNode ids =
            One([&](const CsNode& parent) { read_.DecodeVPDPage83(Controller(), parent); });
        const std::vector<CsNode> instances = CsKids(CsKids(ids).at(0));
        ASSERT_EQ(c.instances, instances.size());
        // Rows without an expected instance end here, as there is no instances[0] to look at.
        if (c.first.empty()) continue;
        CsTexts values, sizes;
        for (const CsNode& m : CsKids(instances[0])) {
            values.push_back(CsField(m, ATTR_NAME_VALUE));
            sizes.push_back(CsField(m, ATTR_NAME_SIZE));
        }
        // The sizes are those of the declared fields and do not follow the content: the designator
        // bytes report 124 whether 8 or 4 of them are shown.
        EXPECT_EQ(c.first, values);
        EXPECT_EQ((CsTexts{"1", "1", "1", "1", "1", "1", "124", "1"}), sizes);
    }
}

// ---- SSD wear gauge ----

TEST_F(ControllerSettingsDecoders, WearGaugeRowsFollowSupportAndTrip) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> attributes;
        CsTexts members;  // "name=value(size)"
    };
    // The attributes of a supported drive that has not tripped. The rows add to them, so a
    // difference in the expected members comes from the added attributes.
    const std::vector<std::pair<const char*, const char*>> wear = {
        {"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"ATTR_NAME_EXINFO_SSD_UTILIZATION", "97"},
        {"ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", "400"},
        {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
         "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
        {"ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE",
         "ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_FALSE"},
    };
    // Works on a copy, so that one row's additions do not leak into the next.
    auto with = [&](std::vector<std::pair<const char*, const char*>> more) {
        std::vector<std::pair<const char*, const char*>> all = wear;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Without support nothing beyond the status and Supported is shown, even if a utilization is
    // known. A trip replaces the remaining days and the utilization warning, and a failed status
    // also removes the utilization. Rows come in the gauge's own order: LogFull is set last but
    // stands before Utilization. The size is the length of the text after the prefix is cut, so
    // 2PERCENT gives 8.
    const Case cases[] = {
        {"no wear attributes", {}, {"Supported=FALSE(5)"}},
        {"not supported",
         {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_OK"},
          {"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"},
          {"ATTR_NAME_EXINFO_SSD_UTILIZATION", "97"}},
         {"Status=OK(2)", "Supported=FALSE(5)"}},
        {"supported, not tripped",
         with({}),
         {"Supported=TRUE(4)", "Utilization=97(2)", "RemainingDaysUntilWearout=400(3)",
          "HasUtilizationWarning=2PERCENT(8)", "HasMediaInReadOnlyModeWarning=FALSE(5)"}},
        {"tripped",
         with({{"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"}}),
         {"Supported=TRUE(4)", "Utilization=97(2)", "HasSmartTripSSDWearout=TRUE(4)",
          "HasMediaInReadOnlyModeWarning=FALSE(5)"}},
        {"failed: its use is unknown",
         with({{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"},
               {"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"}}),
         {"Status=FAILED(6)", "Supported=TRUE(4)", "HasSmartTripSSDWearout=TRUE(4)",
          "HasMediaInReadOnlyModeWarning=FALSE(5)"}},
        {"a value without its prefix stays whole",
         with({{"ATTR_NAME_EXINFO_LOG_FULL", "YES"}}),
         {"Supported=TRUE(4)", "LogFull=YES(3)", "Utilization=97(2)",
          "RemainingDaysUntilWearout=400(3)", "HasUtilizationWarning=2PERCENT(8)",
          "HasMediaInReadOnlyModeWarning=FALSE(5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new drive for each row, since attributes left from an earlier one would add members.
        // It is not placed below the controller: the gauge is built from the drive's attributes
        // alone.
        Schema::PhysicalDrive drive(AdapterAddress("c1"), 0, 1, 0);
        for (const auto& [name, value] : c.attributes) drive.SetAttributeFromString(name, value);
        const CsNode parent = CsRoot();
        read_.DecodeWearGauge(drive, parent);
        ASSERT_EQ(1u, CsKids(parent).size());
        const CsNode gauge = CsKids(parent)[0];
        EXPECT_EQ("ORVEX_WEAR_GAUGE", CsField(gauge, ATTR_NAME_NAME));
        EXPECT_EQ("<none>", CsField(gauge, ATTR_NAME_SIZE));
        CsTexts members;
        for (const CsNode& m : CsKids(gauge)) {
            // The members are texts made from attributes and not fields of a reply, so they have a
            // type and a size but no offset.
            EXPECT_EQ("char []", CsField(m, ATTR_NAME_TYPE));
            EXPECT_EQ("<none>", CsField(m, ATTR_NAME_OFFSET));
            members.push_back(CsField(m, ATTR_NAME_NAME) + "=" + CsField(m, ATTR_NAME_VALUE) + "(" +
                              CsField(m, ATTR_NAME_SIZE) + ")");
        }
        EXPECT_EQ(c.members, members);
    }
}

}  // namespace
