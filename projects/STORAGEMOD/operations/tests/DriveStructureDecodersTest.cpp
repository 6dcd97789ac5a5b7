// The drive and box structure decoders against a simulated controller: how each addresses its
// device, the meanings it gives the members, and replies whose counts and offsets lie.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using DsNode = ReadDeviceDiagnosticInfo::Node;
using Bytes = std::vector<std::uint8_t>;

// The two bytes differ and neither is zero, so a swapped or dropped half shows up: the command
// checks below expect 0x05 in the parameter's top byte and 0x01 in the unit's high byte.
constexpr std::uint16_t kDrive = 261;  // 0x0105
// Shares its high byte with kDrive but not its low one, so a parameter that begins with 0x05 or
// 0x02 tells which of the two numbers was sent.
constexpr std::uint16_t kNvmeDrive = 0x0102;

// The drive indexes 261 and 258 are kDrive and kNvmeDrive in decimal and have to change with them.
// The cage's two degraded fans, its failed power supply and the limit of 512 drives are what
// TheSimulatedCageReportsItsModules expects to read back.
constexpr char kDecodersConfig[] = R"({
  "name": "structure-decoders",
  "controllers": [
    {"id": "c1", "model": "ZK RA-840", "serial": "ZKTSTR01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 512,
     "ports": [{"name": "1I"}, {"name": "2I"}],
     "enclosures": [{"port": "1I", "box": 1, "bays": 4, "model": "ZK CAGE 4",
                     "serial": "ZKCAGE0010", "firmware": "B1.0", "fans": 2,
                     "moduleBlock": true, "fanStatus": "degraded", "failedPowerSupplies": 1}],
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 261},
                {"at": "1I:1:2", "kind": "sas-hdd", "gb": 300, "index": 258}]}
  ]
})";

std::string DsField(const DsNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
// Copies the child pointers in their order, so that tests can count them and reach them by index.
std::vector<DsNode> DsKids(const DsNode& node) {
    return std::vector<DsNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
// A new, empty parent for each decode: whatever hangs below it afterwards was added by that one
// call.
DsNode DsParent() {
    return DsNode(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                               Core::AttributeValue(Core::AttributeMap())));
}
// The meaning a node's map holds: the meta pair's text and, after "!", its status.
std::string Meaning(const DsNode& node) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    std::string text;
    // A node need not have a meta value. The text then stays empty, and a status alone gives a
    // result that starts with "!", as in the redundant path case.
    const auto meta = map.Find(ATTR_NAME_META_VALUE);
    if (meta != map.End()) {
        // Get yields a null pointer when the value holds some other type. The marker text makes
        // the comparison fail there, where a dereference would crash.
        const auto* pair = meta->second.Get<Core::Attribute>();
        text = pair != nullptr ? pair->second.ToString() : "<not a pair>";
    }
    // A node that stands for another device adds "#" and that device's number, so an entry for
    // drive 263 reads "#263".
    const auto association = map.Find(ATTR_NAME_ASSOCIATION);
    if (association != map.End())
        text += "#" + association->second.ToAttributeMap()[ATTR_NAME_DEVICE_NUMBER].ToString();
    const auto status = map.Find(ATTR_NAME_STATUS);
    if (status != map.End()) text += "!" + status->second.ToString();
    return text;
}
// The member's own meaning, then its children's.
std::vector<std::string> Meanings(const DsNode& member) {
    std::vector<std::string> out;
    // The "=" keeps the member's own meaning apart from a child's with the same text. An empty own
    // meaning is left out, but an empty child still takes its place in the list, so the number of
    // children is checked along with their texts.
    const std::string own = Meaning(member);
    if (!own.empty()) out.push_back("=" + own);
    for (const DsNode& child : DsKids(member)) out.push_back(Meaning(child));
    return out;
}
// Writes the lowest byte first: 4096 (0x1000) with width 2 at offset 2 puts 0x00 in byte 2 and
// 0x10 in byte 3. The multiplication binds tighter than the shift. at() throws when an offset lies
// outside the buffer, and a width above 8 would shift by more than the value has bits.
void PutLittleEndian(Bytes& bytes, std::size_t at, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> 8 * i);
}

// Builds the device tree by hand instead of running a discovery, so a test that depends on an
// attribute of a drive or controller sets it itself. The decoders are called directly, with
// replies injected into the simulated controller or with its own answers.
class DriveStructureDecoders : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kDecodersConfig);
        root_ = Schema::ModRoot::Create();
        // 512 repeats maxPhysicalDrives of the configuration. The cage test decodes through this
        // controller and relies on it to get the extended maps.
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("c1"), 32, 512, "c1"));
        root_->ReceiveDevice(controller_);
        // The last argument is the drive's LUN index, 0 here. The addressing test makes another
        // drive with 2 and finds that 2 in the command.
        drive_ =
            Core::DevicePtr(new Schema::PhysicalDrive(PhysicalAddress("c1", kDrive), kDrive, 0, 0));
        // The drive has to hang below the controller: the encryption test changes an attribute on
        // the controller and expects the drive's decoded record to follow.
        controller_->ReceiveDevice(drive_);
    }
    // Picks the commands with one opcode out of the log after mark, so other commands sent by the
    // same call don't disturb the count. The caller takes the mark just before the call it wants
    // to watch.
    std::vector<sim::CommandRecord> Sent(std::uint64_t mark, std::uint8_t opcode) const {
        std::vector<sim::CommandRecord> out;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark))
            if (r.bmicOpcode == opcode) out.push_back(r);
        return out;
    }
    // The PHYSICAL_DRIVE_STATUS node of the drive when 15h answers record.
    DsNode DecodeRecord(const Bytes& record) {
        machine_->Inject(sim::Fault::Raw(record).OnBmic(0x15));
        const DsNode parent = DsParent();
        const unsigned short number = kDrive;
        // The cast to a reference throws if the drive were no BMICDevice, so a wrong type ends the
        // test instead of passing a null transport on.
        operation_.DecodePhysicalDriveStatus(dynamic_cast<BMICDevice&>(*drive_), parent, &number);
        // Cleared before the checks, so the next decode of the same test does not meet this record
        // again.
        machine_->ClearFaults();
        // An EXPECT, because gtest's ASSERT macros return without a value and can't stand in a
        // function that returns one. The at(0) after it throws if no node was added.
        EXPECT_EQ(1u, DsKids(parent).size());
        return DsKids(parent).at(0);
    }
    // The SENSE_BUS_PARAMETERS node when 65h answers reply, through transport.
    DsNode DecodeBox(const Bytes& reply, BMICDevice& transport) {
        machine_->Inject(sim::Fault::Raw(reply).OnBmic(0x65));
        const DsNode parent = DsParent();
        // Any address would do here, since the injected reply answers 65h by opcode alone.
        const unsigned char second = 0, first = 1;
        operation_.DecodeSenseBusParameters(transport, parent, second, first);
        // This also drops faults the caller injected beforehand, such as an answer to 11h, so
        // those have to be injected again before each DecodeBox.
        machine_->ClearFaults();
        EXPECT_EQ(1u, DsKids(parent).size());
        return DsKids(parent).at(0);
    }

    // One operation serves all decodes of a test, so anything it kept from an earlier decode would
    // show in a later one. gtest builds a new fixture, and with it a new operation, for each test.
    ReadDeviceDiagnosticInfo operation_;
    Core::DevicePtr root_, controller_, drive_;
};

TEST_F(DriveStructureDecoders, EachDecoderAddressesItsDevice) {
    // A drive made as the third LUN reads that LUN; an expander of the same number reads LUN 0,
    // and so does a transport that is no device of the tree (nothing says it is a drive).
    const Core::DevicePtr third(
        new Schema::PhysicalDrive(PhysicalAddress("c1", kNvmeDrive), kNvmeDrive, 0, 2));
    // This drive's own number is 0x0102, yet the loop passes 0x0105. The expected 0x05020000
    // therefore combines the low byte of the number given, 0x05, with the LUN index 2 of the
    // transport.
    controller_->ReceiveDevice(third);
    const Core::DevicePtr expander(new Schema::Expander(PhysicalAddress("c1", kDrive, "EXPANDER")));
    controller_->ReceiveDevice(expander);
    ConcreteBMICDevice detached = Bmic("c1");
    const unsigned short number = kDrive;
    struct Case {
        // A plain pointer, because the three transports have different types. The devices are
        // owned by the variables above, which outlive the loop.
        BMICDevice* transport;
        std::uint32_t parameter;
    } cases[] = {{&dynamic_cast<BMICDevice&>(*third), 0x05020000},  // the number given is read
                 {&dynamic_cast<BMICDevice&>(*expander), 0x05000000},
                 {&detached, 0x05000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // A new mark for each case keeps the commands of the earlier cases out of the count of
        // one.
        const std::uint64_t mark = machine_->Log().Mark();
        operation_.DecodePhysicalDriveStatus(*c.transport, DsParent(), &number);
        const std::vector<sim::CommandRecord> sent = Sent(mark, 0x15);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.parameter, sent[0].bmicParameter);
        // The number's high byte travels in the unit's high byte: 261 >> 8 is 1.
        EXPECT_EQ(0x01, sent[0].bmicUnit >> 8);
    }

    // A refused identify leaves the failed command's node alone.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x15));
    const DsNode parent = DsParent();
    operation_.DecodePhysicalDriveStatus(dynamic_cast<BMICDevice&>(*drive_), parent, &number);
    ASSERT_EQ(1u, DsKids(parent).size());
    EXPECT_EQ("PHYSICAL_DRIVE_STATUS", DsField(DsKids(parent)[0], ATTR_NAME_NAME));
    // The five children are the status entries of the failed command. More would mean that members
    // were decoded from a reply that never came.
    EXPECT_EQ(5u, DsKids(DsKids(parent)[0]).size());
    machine_->ClearFaults();

    // The box address: second byte high, first low.
    {
        const std::uint64_t mark = machine_->Log().Mark();
        const unsigned char second = 2, first = 1;
        operation_.DecodeSenseBusParameters(dynamic_cast<BMICDevice&>(*controller_), DsParent(),
                                            second, first);
        const std::vector<sim::CommandRecord> sent = Sent(mark, 0x65);
        // Without this check the loop below would pass on an empty list. The number of reads is
        // left open; what counts is that each of them carries the address 2 << 8 | 1, which is
        // 0x0201.
        ASSERT_FALSE(sent.empty());
        for (const sim::CommandRecord& r : sent) EXPECT_EQ(0x0201u, r.bmicParameter);
    }

    // The health log page only for a drive that says it has one: index byte the number's high
    // byte, its low byte in bits 24-31, the page in bits 16-23.
    const Core::DevicePtr& nvme = third;
    {
        // This half has to run before the attribute is set below. It expects neither a command nor
        // a node, not even a failed one.
        const std::uint64_t mark = machine_->Log().Mark();
        const DsNode quiet = DsParent();
        operation_.DecodeNVMeLogPage(*nvme, quiet, kNvmeDrive);
        EXPECT_TRUE(Sent(mark, 0xAA).empty());
        EXPECT_TRUE(DsKids(quiet).empty());
    }
    nvme->SetAttribute(ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT,
                       Core::AttributeValue(ATTR_VALUE_DRIVE_HEALTH_LOG_SUPPORT_TRUE));
    Bytes health(1024, 0);
    // Byte 0 of the NVMe health log is the critical warning, which the last check of this test
    // finds again as "0x04".
    health[0] = 0x04;
    machine_->Inject(sim::Fault::Raw(health).OnBmic(0xAA));
    const std::uint64_t mark = machine_->Log().Mark();
    const DsNode logParent = DsParent();
    operation_.DecodeNVMeLogPage(*nvme, logParent, kNvmeDrive);
    const std::vector<sim::CommandRecord> sent = Sent(mark, 0xAA);
    ASSERT_EQ(1u, sent.size());
    // From the number 0x0102 the low byte 0x02 goes on top and page 0x01 follows it. The high byte
    // 0x01 is checked in the unit on the next line.
    EXPECT_EQ(0x02010000u, sent[0].bmicParameter);
    EXPECT_EQ(0x01, sent[0].bmicUnit >> 8);
    ASSERT_EQ(1u, DsKids(logParent).size());
    EXPECT_EQ("NVME_LOG_PAGE", DsField(DsKids(logParent)[0], ATTR_NAME_NAME));
    EXPECT_EQ("0x04", DsField(ReadDeviceDiagnosticInfo::FindChildByName(DsKids(logParent)[0],
                                                                        "bCriticalWarning"),
                              ATTR_NAME_VALUE));
}

TEST_F(DriveStructureDecoders, DriveMembersGetTheirMeanings) {
    struct Case {
        const char* what;
        // Changes a record that is all zero but for byte 101, so each case writes just the bytes
        // its meaning depends on.
        std::function<void(Bytes&)> fill;
        const char* member;
        // In the form Meanings gives: "=" marks the member's own meaning, the other entries are
        // its children in order.
        std::vector<std::string> meanings;
    };
    const auto rates = [](Bytes& r) {
        // The PHY count. The per-PHY members list as many entries as it says, so two values are
        // checked for each of them.
        PutLittleEndian(r, 194, 2, 2);
        // Both PHYs get the same maximum code, 11, which reads as 12.0 Gb/s on a SAS drive and as
        // PCIe Gen4 once the NVMe case changes the device type.
        r[2031] = r[2032] = 11;
        // The logical and physical rates get the same first code, 10 for 6.0 Gb/s, but different
        // second ones: 1 is a disabled PHY and 2 a failed negotiation. A decoder that read one
        // array in place of the other would be noticed.
        r[1224] = 10, r[1225] = 1;
        r[2287] = 10, r[2288] = 2;
    };
    // The three rpm cases pin the rounding to the nearest hundred, halves upward: 7199 gives 7200,
    // 10050 gives 10100 and 15049 gives 15000.
    const std::vector<Case> cases = {
        {"solid state 4K SAS",
         [](Bytes& r) {
             // The interface meaning is put together from three fields: device type 2, a rotation
             // rate of 1, which stands for a drive that does not rotate, and a block size of 4096.
             r[120] = 2;
             PutLittleEndian(r, 116, 1, 4);
             PutLittleEndian(r, 2, 4096, 2);
         },
         "bDeviceType",
         {"=ATTR_VALUE_INTERFACE_SAS_SSD_4K"}},
        {"7199 rpm", [](Bytes& r) { PutLittleEndian(r, 116, 7199, 4); }, "dwRPM", {"=7200"}},
        {"10050 rpm", [](Bytes& r) { PutLittleEndian(r, 116, 10050, 4); }, "dwRPM", {"=10100"}},
        {"15049 rpm", [](Bytes& r) { PutLittleEndian(r, 116, 15049, 4); }, "dwRPM", {"=15000"}},
        {"maximum rates",
         rates,
         "bMaxLinkRate",
         {"ATTR_VALUE_MAXIMUM_LINK_RATE_12_0_GBPS", "ATTR_VALUE_MAXIMUM_LINK_RATE_12_0_GBPS"}},
        {"logical rates",
         rates,
         "bNegotiatedLogicalLinkRate",
         {"ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS",
          "ATTR_VALUE_NEGOTIATED_LINK_RATE_PHY_DISABLED"}},
        {"physical rates",
         rates,
         "bNegotiatedPhysicalLinkRate",
         {"ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_6_0_GBPS",
          "ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_NEGOTIATION_FAILED"}},
        {"NVMe rates",
         [&](Bytes& r) {
             rates(r);
             // Only the device type differs from the "maximum rates" case, so the change of
             // meaning comes from this byte.
             r[120] = 9;
         },
         "bMaxLinkRate",
         {"ATTR_VALUE_MAXIMUM_LINK_RATE_PCIE_GEN4", "ATTR_VALUE_MAXIMUM_LINK_RATE_PCIE_GEN4"}},
        {"attached devices",
         [](Bytes& r) {
             PutLittleEndian(r, 194, 2, 2);
             // Two-byte entries, one for each PHY: 0x0107 is drive 263. The 0xFFFF in the second
             // is shown as the plain number 65535 and not left out.
             PutLittleEndian(r, 708, 0x0107, 2);
             PutLittleEndian(r, 710, 0xFFFF, 2);
         },
         "wPHYToAttachedDeviceIndex",
         {"#263", "#65535"}},
        {"feature flags 0, 20, 31",
         [](Bytes& r) { PutLittleEndian(r, 2554, 0x80100001u, 4); },
         "dwDriveFeatureFlags",
         {"ATTR_VALUE_DEVICE_FEATURE_FLAG_SED_DRIVE",
          "ATTR_VALUE_FLAG_UNKNOWN!ATTR_VALUE_STATUS_UNKNOWN_BIT_SET",
          "ATTR_VALUE_FLAG_UNKNOWN!ATTR_VALUE_STATUS_UNKNOWN_BIT_SET"}},
        {"failure 131",
         [](Bytes& r) { r[102] = 131; },
         "bLastFailureReason",
         {"=ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE_COMPLETE"}},
        {"failure 44",
         [](Bytes& r) { r[102] = 44; },
         "bLastFailureReason",
         {"=ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"}},
        {"not stamped",
         [](Bytes& r) { r[101] = 0; },
         "bDriveStamped",
         {"=ATTR_VALUE_STAMPED_NO!ATTR_VALUE_STATUS_WARNING"}},
        {"stamped", [](Bytes& r) { r[101] = 255; }, "bDriveStamped", {"=ATTR_VALUE_STAMPED_YES"}},
        {"no predictive failure reporting, bits 1-3 unread",
         [](Bytes& r) { r[104] = 0x0E; },
         "bMoreDeviceFlags",
         {"ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED"}},
        {"predictive failure reporting disabled, internal disk",
         [](Bytes& r) {
             r[103] = 0x01;
             // The reverse of the case above: bit 0 is set, so reporting counts as supported, and
             // the clear bits 1-3 are now read and give "disabled".
             r[104] = 0x01;
         },
         "bMoreDeviceFlags",
         {"ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_SUPPORTED",
          "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_DISABLED!ATTR_VALUE_STATUS_"
          "INFORMATIONAL",
          "ATTR_VALUE_DEVICE_FLAG_DEVICE_ATTACHED_TO_INTERNAL_CONNECTOR"}},
        {"clocking",
         [](Bytes& r) { r[106] = 0x04; },
         "bYetMoreDeviceFlags",
         {"ATTR_VALUE_DEVICE_FLAG_ST_CLOCKING_MODE",
          "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_DT_AND_ST_CLOCKING"}},
        {"external array",
         [](Bytes& r) { r[1221] = 200; },
         "bQBXSupport",
         {"=ATTR_VALUE_QBX_SUPPORT_UNKNOWN!ATTR_VALUE_STATUS_WARNING"}},
        {"redundant path",
         [](Bytes& r) { r[1737] = 0x02; },
         "bRedundantPathFailureMap",
         {"=!ATTR_VALUE_STATUS_CRITICAL"}},
        {"extra flags",
         [](Bytes& r) { PutLittleEndian(r, 1222, 0x4423, 2); },
         "wExtraDeviceFlags",
         {"ATTR_VALUE_DEVICE_FLAG_ZONED_DEVICE", "ATTR_VALUE_DEVICE_FLAG_OVERHEATED_AT_LEAST_ONCE",
          "ATTR_VALUE_DEVICE_FLAG_WEAR_GAUGE_SUPPORTED",
          "ATTR_VALUE_DEVICE_FLAG_RAPID_PARITY_INITIALIZATION_CAPABLE"}},
    };
    for (const Case& c : cases) {
        Bytes record(3072, 0);
        // Every case starts from a stamped drive. The fill runs afterwards, so the stamp cases can
        // overwrite this byte with 0 or 255.
        record[101] = 1;
        c.fill(record);
        const DsNode structure = DecodeRecord(record);
        // Meanings takes in the member's own text and its children's together, so an extra or lost
        // entry fails as well as a wrong one.
        EXPECT_EQ(c.meanings,
                  Meanings(ReadDeviceDiagnosticInfo::FindChildByName(structure, c.member)))
            << c.what;
    }
    // The unknown feature bits carry their numbers.
    Bytes record(3072, 0);
    // 0x80100001 has bits 0, 20 and 31 set. Bit 0 has a name; the other two are the unknown ones
    // at indexes 1 and 2 below.
    PutLittleEndian(record, 2554, 0x80100001u, 4);
    const std::vector<DsNode> bits = DsKids(
        ReadDeviceDiagnosticInfo::FindChildByName(DecodeRecord(record), "dwDriveFeatureFlags"));
    ASSERT_EQ(3u, bits.size());
    EXPECT_EQ("20", DsField(bits[1], ATTR_NAME_VALUE));
    EXPECT_EQ("31", DsField(bits[2], ATTR_NAME_VALUE));
    // For a flag entry the value is the bit's position and the bit value its state, so "20" and
    // "1" together say that bit 20 is set.
    EXPECT_EQ("1", DsField(bits[1], ATTR_NAME_BIT_VALUE));
}

TEST_F(DriveStructureDecoders, EachDriveIsDecodedWithItsOwnControllersExclusions) {
    // One operation, the controller's encryption support withdrawn between two drives: the
    // second drive's record hides the encryption flags the first showed.
    Bytes record(3072, 0);
    record[1867] = 0x01;
    // Sets the controller's attribute first and then decodes the same record with the same
    // operation_. Between the two calls only the attribute differs.
    const auto encryption = [&](const char* value) {
        controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_SUPPORTED, value);
        return Meanings(
            ReadDeviceDiagnosticInfo::FindChildByName(DecodeRecord(record), "bEncryptionFlags"));
    };
    EXPECT_EQ(
        (std::vector<std::string>{
            "ATTR_VALUE_ENCRYPTION_FLAGS_ENCRYPTION_ENABLED_AND_NEEDS_VIGIL_TO_RETREIVE_KEY"}),
        encryption(ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE));
    // This has to follow the decode with support: exclusions worked out once and kept would still
    // show the flag here.
    EXPECT_TRUE(encryption(ATTR_VALUE_ENCRYPTION_SUPPORTED_FALSE).empty());
}

TEST_F(DriveStructureDecoders, PhyCountsStopAtTheArrays) {
    Bytes record(3072, 0);
    // The count claims 65535 PHYs, while each per-PHY array of the record has 256 entries.
    PutLittleEndian(record, 194, 0xFFFF, 2);
    const DsNode structure = DecodeRecord(record);
    for (const char* member :
         {"bPHYConnectedDeviceType", "wPHYToAttachedDeviceIndex", "bMaxLinkRate",
          "bNegotiatedLogicalLinkRate", "bNegotiatedPhysicalLinkRate"}) {
        const std::vector<DsNode> entries =
            DsKids(ReadDeviceDiagnosticInfo::FindChildByName(structure, member));
        ASSERT_EQ(256u, entries.size()) << member;
        // The last entry is number 255, so the list stops at the array's end and does not go on
        // into the bytes of the next field.
        EXPECT_EQ("255", DsField(entries.back(), ATTR_NAME_VALUE)) << member;
    }
}

// A MODE SENSE(10) answer: header, the block descriptors it announces (when few), the pages.
Bytes ModeSenseReply(const std::vector<Bytes>& pages, std::uint16_t blockDescriptors = 0) {
    Bytes reply(8, 0);
    // Bytes 6 and 7 of the header hold the block descriptor length, high byte first as in all SCSI
    // fields.
    reply[6] = static_cast<std::uint8_t>(blockDescriptors >> 8);
    reply[7] = static_cast<std::uint8_t>(blockDescriptors);
    // From 64 up the length is announced but no descriptor bytes are added. That is how a caller
    // builds a header that lies: 0xFFF0 promises 65520 bytes and supplies none.
    reply.resize(8 + (blockDescriptors < 64 ? blockDescriptors : 0), 0);
    for (const Bytes& page : pages) reply.insert(reply.end(), page.begin(), page.end());
    // The mode data length does not count its own two bytes. Pages of 4 and 3 bytes make a reply
    // of 15 bytes, which states 13.
    const std::size_t length = reply.size() - 2;
    reply[0] = static_cast<std::uint8_t>(length >> 8);
    reply[1] = static_cast<std::uint8_t>(length);
    return reply;
}

TEST_F(DriveStructureDecoders, ModePagesComeOutInCodeOrder) {
    SCSIDevice& scsi = dynamic_cast<SCSIDevice&>(*drive_);
    // 0x88 is page 0x08 with the savable bit 0x80 set, and it comes before page 0x01. The checks
    // expect the order turned round and the number shown without that bit.
    machine_->Inject(sim::Fault::Raw(ModeSenseReply({{0x88, 0x02, 0xAB, 0xCD}, {0x01, 0x01, 0x7F}}))
                         .OnScsi(0x5A));
    const DsNode parent = DsParent();
    operation_.DecodeModeSense10(scsi, parent);
    machine_->ClearFaults();
    ASSERT_EQ(1u, DsKids(parent).size());
    const DsNode structure = DsKids(parent)[0];
    EXPECT_EQ("MODE_SENSE_10", DsField(structure, ATTR_NAME_NAME));
    const std::vector<DsNode> members = DsKids(structure);
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("bHeader", DsField(members[0], ATTR_NAME_NAME));
    EXPECT_EQ("0", DsField(members[0], ATTR_NAME_SIZE));
    const std::vector<DsNode> pages = DsKids(members[1]);
    ASSERT_EQ(2u, pages.size());
    const char* expected[] = {"0x01", "0x08"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Offsets count from the start of the page, so they are 0 for both although the pages lie
        // at different places in the reply.
        EXPECT_EQ("0", DsField(pages[i], ATTR_NAME_OFFSET));
        const std::vector<DsNode> fields = DsKids(pages[i]);
        ASSERT_EQ(2u, fields.size());
        EXPECT_EQ("bPageNumber", DsField(fields[0], ATTR_NAME_NAME));
        EXPECT_EQ(expected[i], DsField(fields[0], ATTR_NAME_VALUE));
        EXPECT_EQ("bPageData", DsField(fields[1], ATTR_NAME_NAME));
    }
    // The page keeps its first byte as it came, the savable bit included.
    EXPECT_NE(std::string::npos, DsField(DsKids(pages[1])[1], ATTR_NAME_VALUE).find("88"))
        << DsField(DsKids(pages[1])[1], ATTR_NAME_VALUE);

    // A simulated drive answering its highest page first, every page savable.
    machine_->Modify([](sim::Hardware& hw) {
        for (auto& d : hw.controllers[0]->drives)
            d->modePagesDescending = d->modePagesSavable = true;
    });
    const DsNode simulated = DsParent();
    // The injected reply is gone by now, so this answer comes from the simulated drive itself,
    // with all the pages it has.
    operation_.DecodeModeSense10(scsi, simulated);
    ASSERT_EQ(1u, DsKids(simulated).size());
    std::vector<std::string> codes;
    // Down from the structure, the second member is the page list, and the first field of each
    // page is its number.
    for (const DsNode& page : DsKids(DsKids(DsKids(simulated)[0]).at(1)))
        codes.push_back(DsField(DsKids(page).at(0), ATTR_NAME_VALUE));
    EXPECT_EQ((std::vector<std::string>{"0x01", "0x04", "0x08", "0x0A", "0x1C"}), codes);

    // A header alone, or one whose block descriptors run past everything that came back, is a
    // failure (the reply is read no further).
    for (const Bytes& reply : {ModeSenseReply({}), ModeSenseReply({{0x01, 0x01, 0x00}}, 0xFFF0)}) {
        machine_->Inject(sim::Fault::Raw(reply).OnScsi(0x5A));
        const DsNode failed = DsParent();
        operation_.DecodeModeSense10(scsi, failed);
        machine_->ClearFaults();
        ASSERT_EQ(1u, DsKids(failed).size());
        EXPECT_EQ("MODE_SENSE_10", DsField(DsKids(failed)[0], ATTR_NAME_NAME));
        // A failed decode still adds its named node, but filled with status entries in place of a
        // header and pages.
        EXPECT_FALSE(DsKids(DsKids(failed)[0]).empty()) << "the status entries";
    }
}

TEST_F(DriveStructureDecoders, BoxFlagsListsModulesAndMaps) {
    machine_->Inject(sim::Fault::Reject().OnBmic(0x11));  // no SAS bit: parallel meanings
    Bytes reply(1537, 0);
    // 0x9000 is bits 12 and 15, the two whose meaning depends on whether the controller speaks
    // SAS. The same reply is decoded again further down with the other answer to 11h.
    PutLittleEndian(reply, 128, 0x9000, 2);
    PutLittleEndian(reply, 412, 1537, 4);
    // Places the module block at 1400. Its first two bytes are the numbers of fans and power
    // supplies.
    PutLittleEndian(reply, 416, 1400, 2);
    reply[324] = 20;  // more SEPs than the list holds
    reply[1400] = 2, reply[1401] = 1;
    // The statuses begin 16 bytes into the block, fans first: 1400 + 16 = 1416 for two fans, then
    // 1416 + 2 = 1418 for the one power supply.
    reply[1416] = 0x00, reply[1417] = 0x06, reply[1418] = 0x03;
    ConcreteBMICDevice transport = Bmic("c1", 32, 128);
    const DsNode structure = DecodeBox(reply, transport);
    const auto member = [&](const char* name) {
        return ReadDeviceDiagnosticInfo::FindChildByName(structure, name);
    };
    EXPECT_EQ((std::vector<std::string>{
                  "ATTR_VALUE_CONNECTION_FLAG_TERMINATION_POWER_ERROR!ATTR_VALUE_STATUS_CRITICAL",
                  "ATTR_VALUE_CONNECTION_FLAG_CONNECTION_ERROR!ATTR_VALUE_STATUS_CRITICAL"}),
              Meanings(member("wConnectionFlags")));
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_CONNECTION_FLAG_USING_ID_NUMBERING"}),
              Meanings(member("bMoreConnectionFlags")));
    // The reply claims 20 SEPs, and both lists stop at their 16 entries.
    EXPECT_EQ(16u, DsKids(member("wSEPDeviceNumbers")).size());
    EXPECT_EQ(16u, DsKids(member("bSEPDeviceTypes")).size());
    EXPECT_EQ(128u, DsKids(member("pbZonedInEnclosureBayMap")).size());
    EXPECT_EQ("1400", DsField(member("pbModuleCount"), ATTR_NAME_OFFSET));
    const DsNode fans = member("pbFanModuleStatus");
    EXPECT_EQ("1416", DsField(fans, ATTR_NAME_OFFSET));
    EXPECT_EQ("2", DsField(fans, ATTR_NAME_SIZE));
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_FAN_MODULE_STATUS_OK",
                                        "ATTR_VALUE_FAN_MODULE_STATUS_FAILED"}),
              Meanings(fans));
    const DsNode supplies = member("pbPowerSupplyModuleStatus");
    EXPECT_EQ("1418", DsField(supplies, ATTR_NAME_OFFSET));
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_MISSING"}),
              Meanings(supplies));
    EXPECT_EQ("<none>", DsField(member("bExtendedInstalledDriveMap"), ATTR_NAME_NAME))
        << "128 drives have no extended map";
    machine_->ClearFaults();

    // A controller that speaks SAS reads bits 12 and 15 otherwise.
    Bytes identify(1024, 0);
    identify[145] = 0x20;
    // Injected here because the DecodeBox above cleared the rejection of 11h. The argument below
    // runs DecodeBox once more with this identify data in force.
    machine_->Inject(sim::Fault::Raw(identify).OnBmic(0x11));
    EXPECT_EQ((std::vector<std::string>{
                  "ATTR_VALUE_CONNECTION_FLAG_SINGLE_PORTED_DEVICE_WHERE_ONLY_IO_MODULE_2_PRESENT!"
                  "ATTR_VALUE_STATUS_CRITICAL",
                  "ATTR_VALUE_CONNECTION_FLAG_BOX_FAILURE_DUE_TO_PRIMARY_IO_MODULE!ATTR_VALUE_"
                  "STATUS_CRITICAL"}),
              Meanings(ReadDeviceDiagnosticInfo::FindChildByName(DecodeBox(reply, transport),
                                                                 "wConnectionFlags")));
}

TEST_F(DriveStructureDecoders, TheSimulatedCageReportsItsModules) {
    const DsNode parent = DsParent();
    // No fault is injected in this test: the reply is the simulator's own for the configured cage.
    const unsigned char second = 0, first = 0;
    operation_.DecodeSenseBusParameters(dynamic_cast<BMICDevice&>(*controller_), parent, second,
                                        first);
    ASSERT_EQ(1u, DsKids(parent).size());
    const auto member = [&](const char* name) {
        return Meanings(ReadDeviceDiagnosticInfo::FindChildByName(DsKids(parent)[0], name));
    };
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED",
                                        "ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED"}),
              member("pbFanModuleStatus"));
    // One failed power supply is configured, and the simulator reports the failed one first.
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED",
                                        "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK"}),
              member("pbPowerSupplyModuleStatus"));
    // The first number counts fans and the second power supplies.
    EXPECT_EQ((std::vector<std::string>{"2", "2"}), member("pbModuleCount"));
    // 512 drives: both extended maps lie in the reply; the cage's drives are in both.
    EXPECT_EQ((std::vector<std::string>{"#258", "#261"}), member("bExtendedInstalledDriveMap"));
    // The entries come in the order of the bits, so 258 stands before 261 although the
    // configuration lists 261 first.
    EXPECT_EQ((std::vector<std::string>{"#258", "#261"}), member("bExtendedBusMap"));
}

TEST_F(DriveStructureDecoders, ExtendedMapsAndOffsetsThatLie) {
    Bytes reply(1537, 0);
    PutLittleEndian(reply, 412, 1537, 4);
    // Offsets 405 and 407 say where the installed drive map and the bus map begin. One points
    // inside the 1537 bytes and the other far outside, so each is judged by itself.
    PutLittleEndian(reply, 405, 600, 2);
    PutLittleEndian(reply, 407, 65000, 2);  // far past the reply
    reply[601] = 0x02;                      // drive 9
    // With 200 drives, more than the 128 that need no extended map, a map takes 200 / 8 = 25
    // bytes.
    ConcreteBMICDevice transport = Bmic("c1", 32, 200);
    const DsNode structure = DecodeBox(reply, transport);
    const DsNode installed =
        ReadDeviceDiagnosticInfo::FindChildByName(structure, "bExtendedInstalledDriveMap");
    // The size is given in bits, one for each drive, while the value below covers the 25 bytes
    // that hold them.
    EXPECT_EQ("200", DsField(installed, ATTR_NAME_SIZE));
    EXPECT_EQ("600", DsField(installed, ATTR_NAME_OFFSET));
    EXPECT_EQ(ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(reply.data() + 600, 25),
              DsField(installed, ATTR_NAME_VALUE));
    // Byte 601 is the map's second byte, and 0x02 is its bit 1: 1 * 8 + 1 = 9.
    EXPECT_EQ((std::vector<std::string>{"#9"}), Meanings(installed));
    EXPECT_EQ("<none>",
              DsField(ReadDeviceDiagnosticInfo::FindChildByName(structure, "bExtendedBusMap"),
                      ATTR_NAME_NAME));

    // A module block whose statuses would run past the reply shows only what lies inside it.
    Bytes modules(1537, 0);
    // Claims 4000 bytes where 1537 came back, so the bounds have to come from what was received.
    PutLittleEndian(modules, 412, 4000, 4);
    PutLittleEndian(modules, 416, 1500, 2);
    // 200 fan statuses from 1500 + 16 = 1516 would end at byte 1715. The two counts at 1500 lie
    // inside the reply and are shown; the fan list is left out as a whole, not cut short.
    modules[1500] = 200;
    const DsNode cut = DecodeBox(modules, transport);
    EXPECT_EQ("1500", DsField(ReadDeviceDiagnosticInfo::FindChildByName(cut, "pbModuleCount"),
                              ATTR_NAME_OFFSET));
    EXPECT_EQ("<none>", DsField(ReadDeviceDiagnosticInfo::FindChildByName(cut, "pbFanModuleStatus"),
                                ATTR_NAME_NAME));
}

}  // namespace
