// The diagnostic visits of physical drives, drives without a controller, SEPs, storage enclosures
// and tape drives against a simulated controller: how they address the device, the order of their
// structures, and what a refused command leaves in the tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "platform/src/WinErrors.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using DcNode = ReadDeviceDiagnosticInfo::Node;

// Equals the index 261 the configuration gives the SAS drive. Being above 255, it needs both bytes
// of a drive number (low 0x05, high 0x01), so a command that drops the high byte shows up in the
// address test.
constexpr std::uint16_t kSasDrive = 0x0105;
constexpr std::uint16_t kSsdDrive = 2;
constexpr std::uint16_t kTape = 3;

// The drive and tape indexes here must equal the three constants above, because the fixture builds
// its device addresses from those constants. The two error log counters differ (5 and 7) so that a
// test can tell which one a member was filled from.
constexpr char kCollectorsConfig[] = R"({
  "name": "drive-collectors",
  "controllers": [
    {"id": "c1", "model": "ZK RA-840", "serial": "ZKCOLL01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 512,
     "ports": [{"name": "1I"}, {"name": "2I"}],
     "enclosures": [{"port": "1I", "box": 1, "bays": 4}],
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "index": 261,
                 "errorLogEntries": 5, "errorsLogged": 7},
                {"at": "1I:1:2", "kind": "sata-ssd", "gb": 200, "index": 2}],
     "devices": [{"kind": "tape", "index": 3}]}
  ]
})";

std::string DcField(const DcNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
std::vector<DcNode> DcKids(const DcNode& node) {
    return std::vector<DcNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
// Each structure of the tree as "NAME" or "NAME/variation", and "!" when it is a failure record.
std::vector<std::string> DcOutline(const DcNode& root) {
    std::vector<std::string> out;
    for (const DcNode& node : DcKids(root)) {
        std::string text = DcField(node, ATTR_NAME_NAME);
        const std::string variation = DcField(node, ATTR_NAME_VARIATION);
        if (variation != "<none>") text += "/" + variation;
        // Only the first child is examined: a structure counts as failed when that child is named
        // ATTR_NAME_ERROR. The child count is tested first because a structure without children
        // has no first child to dereference.
        if (node->ChildCount() > 0 && (*node->ChildrenBegin())->GetName() == ATTR_NAME_ERROR)
            text += "!";
        out.push_back(text);
    }
    return out;
}
// The failure record's entries as "name=value".
std::vector<std::string> DcErrors(const DcNode& record) {
    std::vector<std::string> out;
    for (const DcNode& entry : DcKids(record))
        out.push_back(DcField(entry, ATTR_NAME_NAME) + "=" + DcField(entry, ATTR_NAME_VALUE));
    return out;
}

class DriveCollectors : public simtest::SimCommandTest {
protected:
    // Builds the device tree by hand, parents before children, with addresses taken from the
    // simulated machine. No discovery runs, so a device carries only the attributes set here or by
    // its own constructor.
    void SetUp() override {
        LoadConfig(kCollectorsConfig);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("c1"), 32, 512, "c1"));
        root_->ReceiveDevice(controller_);
        sas_ = Core::DevicePtr(
            new Schema::PhysicalDrive(PhysicalAddress("c1", kSasDrive), kSasDrive, 0, 0));
        controller_->ReceiveDevice(sas_);
        ssd_ = Core::DevicePtr(
            new Schema::PhysicalDrive(PhysicalAddress("c1", kSsdDrive), kSsdDrive, 0, 0));
        // The "sata-ssd" kind in the configuration describes the simulated drive, not this object,
        // so the interface is set by hand. The order test expects a wear gauge from this drive and
        // none from sas_, which is given no interface.
        ssd_->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD);
        controller_->ReceiveDevice(ssd_);
        tape_ = Core::DevicePtr(
            new Schema::TapeDrive(PhysicalAddress("c1", kTape, "TAPE_DRIVE"), kTape));
        controller_->ReceiveDevice(tape_);
    }
    // The diagnostic data tree a visit of device leaves.
    static DcNode Collect(const Core::DevicePtr& device) {
        const Common::shared_ptr<ReadDeviceDiagnosticInfo> read(new ReadDeviceDiagnosticInfo());
        const Core::OperationReturn result = device->PerformOperation(read);
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus()) << "a visit always succeeds";
        // Get returns a pointer into this value, so the value is kept in a local until the node
        // has been copied out. If the attribute holds no tree the result is a null node, which
        // callers have to check before walking it.
        const Core::AttributeValue data = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const DcNode* tree = data.Get<DcNode>();
        return tree != nullptr ? *tree : DcNode();
    }

    Core::DevicePtr root_, controller_, sas_, ssd_, tape_;
};

TEST_F(DriveCollectors, EachCommandAddressesItsDeviceAndNothingIsWritten) {
    // Every test that inspects the log takes a mark first and reads only what came after it, so
    // commands sent during the setup are not counted.
    const std::uint64_t mark = machine_->Log().Mark();
    Collect(sas_);
    Collect(tape_);
    const auto records = machine_->Log().Since(mark);
    std::vector<std::string> sent;
    for (const sim::CommandRecord& r : records) {
        EXPECT_FALSE(r.ChangesState()) << "a diagnostic read never writes";
        EXPECT_FALSE(r.bmicWrite);
        // Commands without a BMIC opcode, such as the reads of SCSI pages, take part in the two
        // write checks above but not in the address list.
        if (!r.bmicOpcode) continue;
        char text[40];
        // Each entry is opcode, parameter and CDB byte 9, the byte that carries the high part of
        // the drive number. A CDB too short to have that byte prints EE, which matches no expected
        // entry. The longest text is 14 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%02X:%08X:%02X", *r.bmicOpcode, r.bmicParameter,
                      r.cdb.size() > 9 ? r.cdb[9] : 0xEE);
        sent.push_back(text);
    }
    // Drive 0x0105: the low byte in bits 24-31, the high byte in the drive-index byte.
    const std::vector<std::string> expected = {
        "15:05000000:01",  // status
        "A0:05000200:01",  // statistics since factory, format 2
        "A0:05010200:01",  // since reset
        "A6:05000000:01",  // serial error log
        "15:03000000:00",  // the tape's status
        "92:03000000:00",  // its special inquiry
    };
    // Comparing the whole list fixes the order and the number of commands as well as their
    // addresses: a repeated or additional BMIC command fails here too.
    EXPECT_EQ(expected, sent);
}

// Each case makes one command fail and compares the structures left behind. Sense 5/3A/00 with
// data means the reply is still shown as a cached variation: for statistics after a failure
// record, for the error log in place of one. With qualifier 01 the same data is not shown, and
// only the failure record remains. A transport failure has a single entry, the platform error code
// (busy, 170, printed as 0x000000AA).
TEST_F(DriveCollectors, ARefusedCommandLeavesItsRecordAndCachedDataIsStillShown) {
    // Shared by several cases; each one narrows its own copy to a command, so this rule itself
    // stays without a filter.
    const sim::FaultRule cached = sim::Fault::CheckConditionWithData(5, 0x3A, 0);
    struct Case {
        const char* what;
        sim::FaultRule fault;
        bool tape;
        std::vector<std::string> outline;  // structures from the third on (drive) or the second
        std::vector<std::string> errors;   // of the first failure record
    } cases[] = {
        {"cached statistics",
         sim::FaultRule(cached).OnBmic(0xA0, 0x05000200),
         false,
         {"SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY!",
          "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY_CACHED",
          "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
          "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"},
         {"wCommandStatus=0x0001", "bScsiStatus=0x02", "bSenseKey=0x05", "bASC=0x3A",
          "bASCQ=0x00"}},
        {"another qualifier",
         sim::FaultRule(sim::Fault::CheckConditionWithData(5, 0x3A, 1)).OnBmic(0xA0, 0x05000200),
         false,
         {"SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY!",
          "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
          "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"},
         {"wCommandStatus=0x0001", "bScsiStatus=0x02", "bSenseKey=0x05", "bASC=0x3A",
          "bASCQ=0x01"}},
        {"transport failure",
         sim::Fault::IoError(Platform::kErrorBusy).OnBmic(0xA0, 0x05010200).Always(),
         false,
         {"SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
          "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET!",
          "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"},
         {"i32LowLevelStatus=0x000000AA"}},
        {"cached error log",
         sim::FaultRule(cached).OnBmic(0xA6),
         false,
         {"SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
          "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
          "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG/"
          "ATTR_VALUE_VARIATION_SERIAL_SCSI_DRIVE_LOG_CACHED"},
         {}},
        {"the tape's inquiry",
         sim::FaultRule(cached).OnBmic(0x92),
         true,
         {"PASS_THROUGH_SPECIAL_INQUIRY!", "VPD_PAGE_80", "VPD_PAGE_83"},
         {"wCommandStatus=0x0001", "bScsiStatus=0x02", "bSenseKey=0x05", "bASC=0x3A",
          "bASCQ=0x00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_->Inject(c.fault);
        const DcNode tree = Collect(c.tape ? tape_ : sas_);
        // Cleared before the first assertion, so a fault that was not used up cannot reach the
        // visit of the next case.
        machine_->ClearFaults();
        ASSERT_TRUE(tree);
        std::vector<std::string> outline = DcOutline(tree);
        // From the statistics on (drive) or after the status (tape); the drive's pages follow.
        const std::size_t from = 1;
        // Drops the leading PHYSICAL_DRIVE_STATUS, which the expected lists leave out.
        outline.erase(outline.begin(), outline.begin() + from);
        // Cuts off the drive's mode and VPD pages, which no case lists. In "another qualifier",
        // for example, six structures remain after the status and three are kept. Taking the
        // smaller size matters: a plain resize would pad a short outline with empty strings. The
        // tape's outline is not cut, so its pages are listed in full.
        if (!c.tape) outline.resize(std::min(outline.size(), c.outline.size()));
        EXPECT_EQ(c.outline, outline);
        // Compares only the first failure record, then stops. When no structure failed nothing is
        // compared here; the outline check above covers that, since a failure would carry a "!".
        for (const DcNode& node : DcKids(tree)) {
            if (node->ChildCount() == 0 || (*node->ChildrenBegin())->GetName() != ATTR_NAME_ERROR)
                continue;
            EXPECT_EQ(c.errors, DcErrors(node));
            break;
        }
        // The cached statistics are the reply as the controller kept it.
        if (std::string(c.what) == "cached statistics") {
            // Position 0 is the status, 1 the failed statistics and 2 the cached ones. The failure
            // record of this case has five entries, so more than five children means that decoded
            // statistics are present.
            const DcNode cachedNode = DcKids(tree).at(2);
            EXPECT_GT(cachedNode->ChildCount(), 5u);
        }
    }
}

TEST_F(DriveCollectors, StructuresComeInAFixedOrderAndTheAdapterDecidesOnScsiPages) {
    EXPECT_EQ(
        (std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "ORVEX_WEAR_GAUGE",
                                  "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
                                  "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
                                  "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", "MODE_SENSE_10",
                                  "VPD_PAGE_80", "VPD_PAGE_83"}),
        DcOutline(Collect(ssd_)));
    EXPECT_EQ(
        (std::vector<std::string>{
            "PHYSICAL_DRIVE_STATUS", "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
            "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
            "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", "MODE_SENSE_10", "VPD_PAGE_80", "VPD_PAGE_83"}),
        DcOutline(Collect(sas_)))
        << "a hard disk has no wear gauge";

    // Only the controller changes between the two halves of this test; the drive and tape objects
    // stay as they were. The structures read through BMIC must remain, while MODE_SENSE_10 and the
    // VPD pages must disappear.
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR);
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ(
        (std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "ORVEX_WEAR_GAUGE",
                                  "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
                                  "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
                                  "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"}),
        DcOutline(Collect(ssd_)));
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "PASS_THROUGH_SPECIAL_INQUIRY"}),
              DcOutline(Collect(tape_)));
    // The outlines alone cannot tell a page that was never requested from one whose answer was
    // dropped. The log settles it: every command of these two visits must carry a BMIC opcode.
    for (const sim::CommandRecord& r : machine_->Log().Since(mark))
        EXPECT_TRUE(r.bmicOpcode.has_value()) << "no SCSI page below that firmware family";
}

TEST_F(DriveCollectors, TheErrorLogShowsTheCountersTheDriveKept) {
    const DcNode tree = Collect(sas_);
    DcNode log;
    for (const DcNode& node : DcKids(tree))
        if (DcField(node, ATTR_NAME_NAME) == "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG") log = node;
    ASSERT_TRUE(log);
    // Both stay empty if their member is missing, so the comparisons below fail instead of passing
    // unnoticed. The expected texts also fix the printed width: four hex digits for the entry
    // count, eight for the errors logged.
    std::string entries, logged;
    for (const DcNode& member : DcKids(log)) {
        if (DcField(member, ATTR_NAME_NAME) == "wEntryCount")
            entries = DcField(member, ATTR_NAME_VALUE);
        if (DcField(member, ATTR_NAME_NAME) == "dwErrorsLogged")
            logged = DcField(member, ATTR_NAME_VALUE);
    }
    EXPECT_EQ("0x0005", entries);
    EXPECT_EQ("0x00000007", logged);
}

TEST_F(DriveCollectors, AnEnclosureReadsEachCageInListOrder) {
    const Core::DevicePtr enclosure(new Schema::StorageEnclosure(1, "ENCSERIAL", "E1"));
    // The cage records can only be added through the concrete type, while the tree and the visit
    // work on the base pointer; both refer to the same object.
    auto& typed = dynamic_cast<Schema::StorageEnclosure&>(*enclosure);
    typed.AddCageRecord(0, 1);
    typed.AddCageRecord(0, 2);
    controller_->ReceiveDevice(enclosure);
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ((std::vector<std::string>{"SENSE_BUS_PARAMETERS", "SENSE_BUS_PARAMETERS"}),
              DcOutline(Collect(enclosure)))
        << "no SEP below: no subcomponent versions";
    std::vector<std::uint32_t> boxes;
    // The boxes asked for, in order (the command may ask one box twice to learn its length).
    for (const sim::CommandRecord& r : machine_->Log().BmicSince(0x65, mark))
        if (boxes.empty() || boxes.back() != (r.bmicParameter & 0xFFFF))
            boxes.push_back(r.bmicParameter & 0xFFFF);
    // The second argument of each cage record appears in the second byte of the parameter: 1 gives
    // 0x100 and 2 gives 0x200. Only neighbouring repeats were merged, so 0x100, 0x100, 0x200
    // passes, but returning to the first box after the second would leave three entries and fail.
    EXPECT_EQ((std::vector<std::uint32_t>{0x100, 0x200}), boxes);
}

TEST_F(DriveCollectors, TheFirstSepsModelChoosesHowSubcomponentVersionsAreRead) {
    std::uint16_t sepIndex = 0;
    // The configuration does not name the SEP's index, so it is read from the simulated hardware;
    // nothing is modified.
    machine_->Modify(
        [&](sim::Hardware& hw) { sepIndex = hw.controllers[0]->enclosures[0].sepIndex; });
    struct Case {
        const char* productId;  // empty: none
        std::uint8_t opcode;    // the SCSI command sent to the SEP, 0: none
    } cases[] = {
        {"QVX-SEP-BOARD   ", 0x3C},  // READ BUFFER, equal once trimmed
        {"ZKT-DRW-E 4U60", 0x1C},    // RECEIVE DIAGNOSTIC RESULTS
        {"qvx-sep-board", 0},        // case counts
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productId);
        const Core::DevicePtr enclosure(new Schema::StorageEnclosure(1, "ENCSERIAL", "E1"));
        controller_->ReceiveDevice(enclosure);
        const Core::DevicePtr first(
            new Schema::SEP(PhysicalAddress("c1", sepIndex, "SEP"), false, ""));
        // This SEP always has a recognised model. If the visit fell back to it, the two cases that
        // expect no command would produce a structure and fail.
        const Core::DevicePtr second(new Schema::SEP(
            PhysicalAddress("c1", static_cast<std::uint16_t>(sepIndex + 1), "SEP"), false, ""));
        // An empty product id means the attribute is not set at all, not that it is set to an
        // empty text.
        if (*c.productId) first->SetAttributeFromString(ATTR_NAME_PRODUCT_ID, c.productId);
        second->SetAttributeFromString(ATTR_NAME_PRODUCT_ID, "QVX-SEP-BOARD");
        enclosure->ReceiveDevice(first);
        enclosure->ReceiveDevice(second);
        const std::uint64_t mark = machine_->Log().Mark();
        const std::vector<std::string> outline = DcOutline(Collect(enclosure));
        std::vector<std::uint8_t> sent;
        // Keeps the first CDB byte, the SCSI operation code, of the commands that are not BMIC.
        // Only the first one sent is compared below, so the read may need further commands.
        for (const sim::CommandRecord& r : machine_->Log().Since(mark))
            if (!r.bmicOpcode && !r.cdb.empty()) sent.push_back(r.cdb[0]);
        if (c.opcode == 0) {
            EXPECT_TRUE(outline.empty()) << "the second SEP is never looked at";
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(1u, outline.size());
            // Compares just the 21 characters of the name, so a variation or a failure mark after
            // it is accepted; this test is about which command was chosen.
            EXPECT_EQ("SUBCOMPONENT_VERSIONS", outline[0].substr(0, 21));
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(c.opcode, sent[0]);
        }
        // Each case builds its own enclosure, and removing it leaves the controller without SEPs
        // from earlier cases.
        controller_->RemoveDevice(enclosure);
    }
}

// Stands in for the SEP's information read: publishes the hardware revision when told to.
class SepInformationStandIn : public Schema::VisitorSEP, public Core::DeviceOperation {
public:
    SepInformationStandIn() : Core::DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_READ_SEP_INFO"; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    // The revision is published before the status is decided, so a failing read can still leave
    // the attribute on the SEP. An empty revision leaves whatever an earlier run published.
    Core::OperationReturn visit(Schema::SEP& sep) override {
        if (!g_revision.empty()) sep.SetAttributeFromString(ATTR_NAME_ASIC_REVISION, g_revision);
        return Core::OperationReturn(g_succeeds ? ATTR_VALUE_STATUS_SUCCESS
                                                : ATTR_VALUE_STATUS_FAILURE);
    }
    // Static because the registration creates the operation and the test never holds the instance;
    // it steers the next visit through these two values.
    static inline std::string g_revision;
    static inline bool g_succeeds = true;
};

TEST_F(DriveCollectors, ASepShowsItsStatusAndTheRevisionItsInformationReadFinds) {
    // The declaration below changes the registered operations of the whole process, so the body
    // runs in a process of its own and other tests do not see it.
    kvt::test::InFreshProcess([this] {
        Core::DeviceOperationRegistration::Declare<Schema::SEP, SepInformationStandIn>(
            ATTR_VALUE_TYPE_SEP, true);
        const Core::DevicePtr sep(new Schema::SEP(PhysicalAddress("c1", 6, "SEP"), false, ""));
        controller_->ReceiveDevice(sep);
        Core::Device::ReenumeratePredicate everything;
        // Has to follow the declaration: this is the step that gives the SEP the declared
        // operation, which the next line confirms.
        sep->Reenumerate(everything);
        ASSERT_TRUE(sep->HasOperation("OPERATION_READ_SEP_INFO"));
        struct Case {
            const char* revision;
            bool succeeds;
            std::vector<std::string> outline;
        } cases[] = {
            {"", true, {"PHYSICAL_DRIVE_STATUS!"}},
            {"A1.05", false, {"PHYSICAL_DRIVE_STATUS!"}},
            {"A1.05", true, {"PHYSICAL_DRIVE_STATUS!", "HARDWARE_REVISIONS"}},
        };
        // The cases share one SEP, so their order matters. The one without a revision comes first
        // because a published attribute stays. The second leaves A1.05 on the SEP but reports
        // failure, and the revision must not be shown; the third differs only in succeeding. The
        // status read fails in all three and must not keep the revisions from appearing.
        for (const Case& c : cases) {
            SepInformationStandIn::g_revision = c.revision;
            SepInformationStandIn::g_succeeds = c.succeeds;
            const DcNode tree = Collect(sep);
            EXPECT_EQ(c.outline, DcOutline(tree)) << c.revision << c.succeeds;
            if (c.outline.size() < 2) continue;
            const DcNode member = DcKids(DcKids(tree).at(1)).at(0);
            EXPECT_EQ("cASICRevision", DcField(member, ATTR_NAME_NAME));
            EXPECT_EQ("A1.05", DcField(member, ATTR_NAME_VALUE));
            // The size is the length of the text: "A1.05" has five characters.
            EXPECT_EQ("5", DcField(member, ATTR_NAME_SIZE));
        }
    });
}

TEST_F(DriveCollectors, ASepShowsItsStatusAlone) {
    std::uint16_t sepIndex = 0;
    machine_->Modify(
        [&](sim::Hardware& hw) { sepIndex = hw.controllers[0]->enclosures[0].sepIndex; });
    // The SEP's address carries its device number, as discovery writes it.
    DeviceAddress::Fields fields;
    DeviceAddress::Split(PhysicalAddress("c1", sepIndex, "SEP"), fields);
    fields[DeviceAddress::kDeviceNumber] = std::to_string(sepIndex);
    const Core::DevicePtr sep(new Schema::SEP(DeviceAddress::Join(fields), false, ""));
    controller_->ReceiveDevice(sep);
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS"}), DcOutline(Collect(sep)));
    const auto sent = machine_->Log().BmicSince(0x15, mark);
    ASSERT_EQ(1u, sent.size());
    // The low byte of the index goes into bits 24-31 and all other bits are zero; an index of 6
    // would give 0x06000000. The operand is unsigned 32-bit, so a byte of 0x80 or more shifts
    // without overflowing a signed type.
    EXPECT_EQ(std::uint32_t{sepIndex & 0xFFu} << 24, sent[0].bmicParameter);
}

TEST_F(DriveCollectors, ADriveWithoutAControllerShowsWhatItsReadsPublished) {
    // Attached directly to the root, so the visit finds no controller above it and can only show
    // attributes already on the device.
    const Core::DevicePtr bare(new Schema::NonQuorvexPhysicalDrive("disk", "disk"));
    root_->ReceiveDevice(bare);
    // Lists the members of the first structure as name=value/size/type. It expects the tree to
    // have at least one structure, which the outline checks before each use establish.
    const auto members = [](const DcNode& tree) {
        std::vector<std::string> out;
        for (const DcNode& member : DcKids(DcKids(tree).at(0)))
            out.push_back(DcField(member, ATTR_NAME_NAME) + "=" + DcField(member, ATTR_NAME_VALUE) +
                          "/" + DcField(member, ATTR_NAME_SIZE) + "/" +
                          DcField(member, ATTR_NAME_TYPE));
        return out;
    };
    const std::uint64_t mark = machine_->Log().Mark();
    DcNode tree = Collect(bare);
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_INFO"}), DcOutline(tree));
    // With no attributes set, the block size is still listed, as 512, while the interface and
    // serial number are left out.
    EXPECT_EQ((std::vector<std::string>{"LogicalBlockSize=512/3/char []"}), members(tree));
    EXPECT_TRUE(machine_->Log().Since(mark).empty()) << "the visit sends nothing";

    bare->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME_SSD_4K);
    bare->SetAttributeFromString(ATTR_NAME_BLOCK_SIZE, "4096");
    // A serial number that is set but empty is listed with size 0, unlike the first visit, where
    // it was not set and no member appeared. Sizes again follow the text: NVME_SSD_4K has 11
    // characters and 4096 has 4.
    bare->SetAttributeFromString(ATTR_NAME_SERIAL_NUMBER, "");
    tree = Collect(bare);
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_INFO", "ORVEX_WEAR_GAUGE"}),
              DcOutline(tree));
    EXPECT_EQ(
        (std::vector<std::string>{"Interface=NVME_SSD_4K/11/char []", "SerialNumber=/0/char []",
                                  "LogicalBlockSize=4096/4/char []"}),
        members(tree));
}

}  // namespace
