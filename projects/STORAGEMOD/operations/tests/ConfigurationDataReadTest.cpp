// The configuration data read against a simulated controller whose drives carry configuration
// records: grouping, creation ids, the empty group, READ(10)/READ(16) chunks and the rapid parity
// initialisation stop.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ProcessEnd.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/maintenance/RISReader.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/src/Machine.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using ConfigTreeNode = Operations::ReadDeviceDiagnosticInfo::Node;

// The tests further down edit this text by searching for exact pieces of it (the pci object, the
// entry of the third drive, the comma and line break before logicalDrives), so a change of spacing
// here must be repeated in those search strings.
constexpr char kConfigDataMachine[] = R"({
  "name": "configuration-data",
  "controllers": [
    {"id": "ctl", "model": "ZK RA-840", "serial": "ZKTCFG01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"},
     "drives": [
       {"at": "1I:1:1", "kind": "sas-hdd", "gb": 4000},
       {"at": "1I:1:2", "kind": "sas-hdd", "gb": 4000},
       {"at": "1I:1:3", "kind": "sas-hdd", "gb": 4000}
     ],
     "logicalDrives": [{"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 100}]}
  ]
})";

std::string NodeText(const ConfigTreeNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
std::vector<ConfigTreeNode> Kids(const ConfigTreeNode& node) {
    return std::vector<ConfigTreeNode>(node->ChildrenBegin(), node->ChildrenEnd());
}

class ConfigurationDataRead : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kConfigDataMachine); }
    // The controller and the drives of `indexes` as devices.
    void Build(const std::vector<std::uint16_t>& indexes) {
        // Each call replaces the whole tree, so a test may build again in a loop and start with
        // fresh devices. An index left out keeps its drive in the simulated machine but gives it
        // no device here.
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        for (const std::uint16_t index : indexes)
            controller_->ReceiveDevice(Core::DevicePtr(
                new Schema::PhysicalDrive(PhysicalAddress("ctl", index), index, 0, 0)));
    }
    // A record of `blocks` 512-byte blocks at `start`: signature, creation id, byte 0 and the
    // last two bytes per drive.
    void Place(std::uint16_t index, std::uint64_t start, std::uint32_t blocks) {
        // The creation id fills bytes 0x1060 to 0x106F, so it is written only when the record has
        // at least 0x1070 bytes. Nine blocks (4608 bytes) have room for it, eight blocks (4096) do
        // not.
        std::vector<std::uint8_t> record(blocks * 512, 0x5A);
        std::memcpy(&record[8], "VQRD_RIS", 8);
        if (record.size() >= 0x1070) std::memcpy(&record[0x1060], "CREATOR-ID-00001", 16);
        // These three bytes are all that differs between drives given the same size: drive 2 gets
        // 0x02 at the front and 0xE2 0xF2 at the end. The grouping must overlook them, or every
        // drive would land in a group of its own.
        record[0] = static_cast<std::uint8_t>(index);
        record[record.size() - 1] = static_cast<std::uint8_t>(0xF0 + index);
        record[record.size() - 2] = static_cast<std::uint8_t>(0xE0 + index);
        // The place the drive reports and the bytes on its media are set together, because a read
        // that follows risStart and risBlocks must arrive at this record. The record lives in the
        // loaded machine, so a later LoadConfig needs a new Place.
        OnController("ctl", [&](sim::Controller& c) {
            sim::Drive& d = *c.DriveByIndex(index);
            d.risStart = start;
            d.risBlocks = blocks;
            d.media.Write(start * d.blockSize, record.size(), record.data());
        });
    }
    ConfigTreeNode Run(Core::OperationReturn* out = nullptr) {
        // The mark is taken before the operation starts, so Reads() returns the commands of the
        // latest run only and can be asked repeatedly until the next one.
        mark_ = machine_->Log().Mark();
        Operations::ReadConfigurationData operation;
        // The operation is visited directly, without registration or a lookup by name. The cast
        // relies on Build having run first, since that is what puts an ArrayController into
        // controller_.
        Core::OperationReturn result =
            operation.visit(static_cast<Schema::ArrayController&>(*controller_));
        if (out) *out = result;
        // The local keeps the attribute alive while root points into it; the node is copied out
        // before the local goes. Without a tree the result is a null node, which is why callers
        // assert on it before asking for children.
        const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const ConfigTreeNode* root = tree.Get<ConfigTreeNode>();
        return root != nullptr ? *root : ConfigTreeNode();
    }
    // (opcode, lba) of each media read.
    std::vector<std::pair<int, std::uint64_t>> Reads() const {
        std::vector<std::pair<int, std::uint64_t>> reads;
        for (const auto& r : machine_->Log().Since(mark_)) {
            // Entries with a BMIC opcode are dropped before the first CDB byte is looked at, so
            // only plain SCSI reads are counted.
            if (r.cdb.empty() || r.bmicOpcode) continue;
            // READ(10) carries a 32-bit big-endian block address from byte 2 on, READ(16) a 64-bit
            // one from the same byte, hence the two getters.
            if (r.cdb[0] == 0x28) reads.emplace_back(0x28, Common::GetBe32(r.cdb, 2));
            if (r.cdb[0] == 0x88) reads.emplace_back(0x88, Common::GetBe64(r.cdb, 2));
        }
        return reads;
    }

    Core::DevicePtr root_, controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(ConfigurationDataRead, DrivesDifferingOnlyInTheirOwnBytesFormOneGroup) {
    for (std::uint16_t i = 0; i < 3; ++i) Place(i, 2000, 16);
    Build({0, 1, 2});
    Core::OperationReturn result;
    const ConfigTreeNode root = Run(&result);
    ASSERT_TRUE(root);
    EXPECT_TRUE(result.IsSuccess());
    const std::vector<ConfigTreeNode> top = Kids(root);
    // The node of creation ids always comes first in these trees and one node per group follows,
    // so two children mean that all three drives fell into a single group.
    ASSERT_EQ(2u, top.size());
    EXPECT_EQ("CREATED_BY_DATA", NodeText(top[0], ATTR_NAME_NAME));
    const std::vector<ConfigTreeNode> ids = Kids(top[0]);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ("DeviceNumber 0 controller creation ID", NodeText(ids[0], ATTR_NAME_NAME));
    EXPECT_EQ("16", NodeText(ids[0], ATTR_NAME_SIZE));
    EXPECT_EQ("CREATOR-ID-00001", NodeText(ids[2], ATTR_NAME_VALUE));

    EXPECT_EQ("CONFIGURATION_DATA", NodeText(top[1], ATTR_NAME_NAME));
    const std::vector<ConfigTreeNode> members = Kids(top[1]);
    ASSERT_EQ(3u, members.size());
    EXPECT_EQ("wDeviceNumber", NodeText(members[0], ATTR_NAME_NAME));
    EXPECT_EQ("0x0000 0x0001 0x0002", NodeText(members[0], ATTR_NAME_VALUE));
    // Two bytes per device number: three drives give 6.
    EXPECT_EQ("6", NodeText(members[0], ATTR_NAME_SIZE));
    ASSERT_EQ(3u, Kids(members[0]).size());
    EXPECT_EQ(ATTR_NAME_INDEX, Kids(members[0])[1]->GetName());
    EXPECT_EQ("sRISSignature", NodeText(members[1], ATTR_NAME_NAME));
    EXPECT_EQ("VQRD_RIS", NodeText(members[1], ATTR_NAME_VALUE));
    EXPECT_EQ("8", NodeText(members[1], ATTR_NAME_SIZE));
    EXPECT_EQ("bBuffer", NodeText(members[2], ATTR_NAME_NAME));
    EXPECT_EQ(std::to_string(16 * 512), NodeText(members[2], ATTR_NAME_SIZE));
    // Comparing find() with 0 tests for a prefix: byte 0, seven filler bytes, then 0x56, the 'V'
    // that opens the signature at offset 8.
    EXPECT_EQ(
        0u,
        NodeText(members[2], ATTR_NAME_VALUE).find("0x00 0x5A 0x5A 0x5A 0x5A 0x5A 0x5A 0x5A 0x56"));
    EXPECT_EQ(6u, Reads().size()) << "two chunks of eight blocks per drive";
}

// Drive 1 has a record on its media but no device in the tree, so nothing can be read through it.
// It is still listed, in a group that comes before the one of drives 0 and 2.
TEST_F(ConfigurationDataRead, ADriveWithoutDeviceLeadsInTheEmptyGroup) {
    for (std::uint16_t i = 0; i < 3; ++i) Place(i, 2000, 16);
    Build({0, 2});
    const ConfigTreeNode root = Run();
    ASSERT_TRUE(root);
    const std::vector<ConfigTreeNode> top = Kids(root);
    ASSERT_EQ(3u, top.size());
    const std::vector<ConfigTreeNode> empty = Kids(top[1]);
    // With the signature left out, the buffer moves up from position 2 to position 1, which is
    // where the size and value below are looked up.
    ASSERT_EQ(2u, empty.size()) << "no signature member";
    EXPECT_EQ("0x0001", NodeText(empty[0], ATTR_NAME_VALUE));
    EXPECT_EQ("0", NodeText(empty[1], ATTR_NAME_SIZE));
    EXPECT_EQ("", NodeText(empty[1], ATTR_NAME_VALUE));
    EXPECT_EQ("0x0000 0x0002", NodeText(Kids(top[2])[0], ATTR_NAME_VALUE));
}

TEST_F(ConfigurationDataRead, ChunksFollowTheBlockCountAndTheStartPicksTheCommand) {
    struct Case {
        std::uint64_t start;
        std::uint32_t blocks;
        int opcode;
        std::size_t reads;
    };
    // A start of 2^32 no longer fits the address of READ(10), so READ(16) is expected. Sixteen
    // blocks divide into two chunks of eight; nine do not divide by eight and are read block by
    // block, in nine commands.
    const Case cases[] = {{0x100000000ull, 16, 0x88, 2}, {3000, 9, 0x28, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        Place(0, c.start, c.blocks);
        Build({0});
        // The second pass runs on the same devices and must issue the same commands again; a
        // remembered record would show up as fewer reads.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(Run());
            const auto reads = Reads();
            ASSERT_EQ(c.reads, reads.size()) << "never answered from the cache, pass " << pass;
            for (std::size_t k = 0; k < reads.size(); ++k) {
                EXPECT_EQ(c.opcode, reads[k].first);
                // The chunk length follows from the table: 16 / 2 = 8 puts the second read at
                // 0x100000008, and 9 / 9 = 1 gives the addresses 3000 to 3008.
                EXPECT_EQ(c.start + k * (c.blocks / c.reads), reads[k].second);
            }
        }
    }
}

TEST_F(ConfigurationDataRead, ParityInitialisationReadsNoDrive) {
    for (std::uint16_t i = 0; i < 3; ++i) Place(i, 2000, 16);
    // Apart from this status the set-up equals that of the first test, so the missing reads and
    // the missing group come from the logical drive's state alone.
    OnController("ctl",
                 [](sim::Controller& c) { c.logicalDrives.begin()->second.unitStatus = 18; });
    Build({0, 1, 2});
    Core::OperationReturn result;
    const ConfigTreeNode root = Run(&result);
    ASSERT_TRUE(root);
    // Stopping early counts as success: the tree exists, but holds only the node of creation ids,
    // without any entry.
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_TRUE(Reads().empty());
    const std::vector<ConfigTreeNode> top = Kids(root);
    ASSERT_EQ(1u, top.size());
    EXPECT_EQ("CREATED_BY_DATA", NodeText(top[0], ATTR_NAME_NAME));
    EXPECT_TRUE(Kids(top[0]).empty());
}

// Once the process's end has begun, nobody waits for the section: no drive's record is read and
// the read fails; taken back, every record is read again.
TEST_F(ConfigurationDataRead, TheEndReadsNoFurtherDriveAndFails) {
    for (std::uint16_t i = 0; i < 3; ++i) Place(i, 2000, 16);
    Build({0, 1, 2});
    Core::OperationReturn result;
    Common::BeginProcessEnd();
    Run(&result);
    // Taken back right after the run and ahead of the checks, so that the state does not reach the
    // second run or other tests in the same process.
    Common::TakeBackProcessEnd();
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(Reads().empty());
    // This run sets a new mark, so the six reads expected below are its own: two chunks for each
    // of three drives.
    Run(&result);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(6u, Reads().size());
}

TEST_F(ConfigurationDataRead, RecordsOutsideTheSaneSizeAreNotReadButListed) {
    Place(0, 2000, 8);  // 4096 bytes: no room for the creation id
    Build({0});
    const ConfigTreeNode root = Run();
    ASSERT_TRUE(root);
    EXPECT_TRUE(Reads().empty());
    ASSERT_EQ(2u, Kids(root).size());
    // The drive sits in the empty group, whose member 1 is the buffer because there is no
    // signature; size 0 shows that nothing was read for it.
    EXPECT_EQ("0", NodeText(Kids(Kids(root)[1])[1], ATTR_NAME_SIZE));
}

TEST_F(ConfigurationDataRead, TheFilterWantsDrivesAndNoQbxFamily) {
    struct Case {
        const char* family;
        const char* driveCount;  // null: not published
        const char* reason;      // null: available
    };
    // The rows vary the family and the drive count in turn. An unpublished count and a count of
    // zero give different reasons, and the zero is written with a leading blank to show that
    // padding does not hide it.
    const Case cases[] = {
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OTHER", "3", nullptr},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR", "3",
         "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OTHER", nullptr,
         "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
        {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OTHER", " 0",
         "ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_COUNT_ZERO"},
    };
    Build({0});
    Operations::ReadConfigurationData operation;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.driveCount ? c.driveCount : "-"));
        controller_->SetAttributeFromString("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY", c.family);
        // All rows share one controller, so the count of the previous row has to go first;
        // otherwise the row without a count would still see "3".
        controller_->RemoveAttribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT");
        if (c.driveCount)
            controller_->SetAttributeFromString("ATTR_NAME_PHYSICAL_DRIVE_COUNT", c.driveCount);
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(controller_);
        EXPECT_EQ(c.reason == nullptr, answer.IsAvailable());
        if (c.reason) {
            EXPECT_EQ(c.reason, answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
        }
    }
}

// Registered and enabled, the read is listed on a reenumerated controller without running there;
// performed by name, it reads the drives' records.
TEST_F(ConfigurationDataRead, EnabledItIsListedByAReenumerationAndRunsOnlyWhenPerformed) {
    // The same machine with a controller identity discovery knows.
    std::string known = kConfigDataMachine;
    // This must match the machine text character for character: if it were not found, replace()
    // would be given npos and throw std::out_of_range.
    const std::string pci = R"("pci": {"vendor": "0xC1A0", "device": "0x0301"})";
    known.replace(known.find(pci), pci.size(),
                  R"("pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000",
                             "subdevice": "0x0100", "address": "0000:02:00.0"})");
    // This replaces the machine loaded by SetUp, so the records are placed only afterwards.
    LoadConfig(known);
    for (std::uint16_t i = 0; i < 3; ++i) Place(i, 2000, 16);
    STORAGEMOD::RegisterOperations();
    using Core::DeviceOperationRegistration;
    // Enabling has to come before the reenumeration, which is what puts the operation on the
    // controller where GetOperation finds it below.
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                 Operations::OPERATION_READ_CONFIGURATION_DATA);
    // Run() is not used in this test, so the mark is set by hand. It stays in place to the end:
    // the six reads at the bottom cover the reenumeration and the performed operation together.
    mark_ = machine_->Log().Mark();
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    // Leave the list as registration made it for the other tests.
    DeviceOperationRegistry<Schema::ArrayController>::PrototypeList().PopBack();
    EXPECT_TRUE(Reads().empty()) << "a reenumeration reads no record";

    Core::DevicePtr controller;
    for (auto it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it)
        if (dynamic_cast<Schema::ArrayController*>(it->Get())) controller = *it;
    ASSERT_TRUE(controller);
    const auto operation = controller->GetOperation(Operations::OPERATION_READ_CONFIGURATION_DATA);
    ASSERT_TRUE(operation);
    const Core::OperationReturn result = controller->PerformOperation(operation);
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
    const ConfigTreeNode* top = tree.Get<ConfigTreeNode>();
    ASSERT_TRUE(top != nullptr && *top);
    ASSERT_EQ(2u, Kids(*top).size());
    EXPECT_EQ("CONFIGURATION_DATA", NodeText(Kids(*top)[1], ATTR_NAME_NAME));
    EXPECT_EQ("0x0000 0x0001 0x0002", NodeText(Kids(Kids(*top)[1])[0], ATTR_NAME_VALUE));
    EXPECT_EQ(6u, Reads().size());
}

// The records the simulated controller keeps itself: one group for all its drives, its serial as
// the creation id, a place configured above 2^32 read with READ(16), and a record the drive's own
// reader accepts.
TEST_F(ConfigurationDataRead, TheControllersOwnRecordsFormOneGroup) {
    std::string placed = kConfigDataMachine;
    const std::string third = R"({"at": "1I:1:3", "kind": "sas-hdd", "gb": 4000})";
    placed.replace(placed.find(third), third.size(),
                   R"({"at": "1I:1:3", "kind": "sas-hdd", "gb": 4000,
                       "risStart": 4294967300, "risBlocks": 64})");
    LoadConfig(placed);
    // No Place() here: the records read are those the simulator wrote when it loaded the machine.
    Build({0, 1, 2});
    const ConfigTreeNode root = Run();
    ASSERT_TRUE(root);
    const std::vector<ConfigTreeNode> top = Kids(root);
    ASSERT_EQ(2u, top.size()) << "one group, no empty one";
    // Only the first eight characters, the length of the serial, are compared, so whatever the
    // rest of the creation id field holds does not matter.
    EXPECT_EQ("ZKTCFG01", NodeText(Kids(top[0])[0], ATTR_NAME_VALUE).substr(0, 8));
    const std::vector<ConfigTreeNode> members = Kids(top[1]);
    EXPECT_EQ("0x0000 0x0001 0x0002", NodeText(members[0], ATTR_NAME_VALUE));
    EXPECT_EQ("VQRD_RIS", NodeText(members[1], ATTR_NAME_VALUE));
    // 64 blocks of 512 bytes.
    EXPECT_EQ("32768", NodeText(members[2], ATTR_NAME_SIZE));
    // 4 TB drives: the default place at their end lies above 2^32 as well.
    std::size_t placedReads = 0;
    for (const auto& [opcode, lba] : Reads()) {
        EXPECT_EQ(0x88, opcode);
        // The configured record covers blocks 4294967300 to 4294967363. With chunks of eight, the
        // read addresses inside it run from 4294967300 to 4294967356, eight in number.
        if (lba >= 4294967300ull && lba < 4294967300ull + 64) ++placedReads;
    }
    // Three drives with 64 / 8 = 8 chunks each.
    EXPECT_EQ(24u, Reads().size());
    EXPECT_EQ(8u, placedReads) << "64 blocks in chunks of 8 where configured";

    // The first child is the drive with index 0, as Build adds the drives in the order given; its
    // place "1I:1:1" explains box 1 and bay 1 below.
    const Operations::RISReader reader(controller_->ChildrenBegin()->Get());
    EXPECT_TRUE(reader.IsValid());
    EXPECT_EQ("ZKTCFG01", reader.GetCreatingControllerSerialNumber());
    EXPECT_EQ(1, reader.GetDriveBox());
    EXPECT_EQ(1, reader.GetDriveBay());
}

TEST_F(ConfigurationDataRead, AControllerWithoutLogicalDrivesKeepsNoRecord) {
    std::string bare = kConfigDataMachine;
    // Everything from the comma after the drives to the end of the text is cut, closing brackets
    // included. The next line puts back the ones that end the controller, the list and the whole
    // object.
    bare.erase(bare.find(",\n     \"logicalDrives\""), std::string::npos);
    bare += "}]}";
    LoadConfig(bare);
    OnController("ctl", [](sim::Controller& c) {
        for (const auto& d : c.drives) EXPECT_EQ(0u, d->risBlocks);
    });
    // A start of 99999999999 lies far beyond the end of a 600 GB drive, so loading has to be
    // refused, with an error that says where the record must lie.
    const sim::LoadResult outside = sim::Machine::FromJson(R"({"controllers": [{"id": "ctl",
        "model": "ZK RA-840", "serial": "S", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
        "drives": [{"at": "1I:1:1", "gb": 600, "risStart": 99999999999, "risBlocks": 8}]}]})");
    EXPECT_FALSE(outside.ok());
    EXPECT_NE(std::string::npos, outside.error.find("inside the drive")) << outside.error;
}

}  // namespace
