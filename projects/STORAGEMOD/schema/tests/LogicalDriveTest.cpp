// Schema::LogicalDrive: identity, state, the SSD-cache destroy, the deletion of one configuration,
// and the partition-table marks, read and written on simulated logical drives.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;
using Bytes = std::vector<std::uint8_t>;

// The id text comes from a search up the tree for an adapter. With one found, its id goes in
// front: drive 12 in an array below controller 5 gives AC:5,LD:12. With no parent, or with a
// parent that is no adapter, the bare drive number is the whole id.
TEST(LogicalDrive, IdentityIsTheDriveNumberBelowTheController) {
    LogicalDrive alone(0, "");
    EXPECT_EQ(ATTR_VALUE_TYPE_LOGICAL_DRIVE, alone.GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_EQ("0", alone.GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    EXPECT_EQ("0", alone.GetIdText()) << "no parent";

    auto root = Schema::ModRoot::Create();
    auto controller = Add(root, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "5")));
    auto array = Add(controller, MakeArray(1, {12}, {0, 1}));
    auto drive = Add(array, Core::DevicePtr(new LogicalDrive(12, "path-12")));
    EXPECT_EQ("AC:5,LD:12", drive->GetIdText()) << "the array takes no part";
    EXPECT_EQ("AC:5,LD:12", drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    auto underHba = Add(Add(root, Typed(ATTR_VALUE_TYPE_HBA, "HBA:2")),
                        Core::DevicePtr(new LogicalDrive(3, "")));
    EXPECT_EQ("HBA:2,LD:3", underHba->GetIdText());
    auto underPlain = Add(Add(root, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "pd")),
                          Core::DevicePtr(new LogicalDrive(4, "")));
    EXPECT_EQ("4", underPlain->GetIdText()) << "no adapter";

    // The same number is the same drive, whatever else differs.
    EXPECT_TRUE(alone.IsSameDevice(*Core::DevicePtr(new LogicalDrive(0, "elsewhere"))));
    EXPECT_FALSE(alone.IsSameDevice(*Core::DevicePtr(new LogicalDrive(1, ""))));
    // The impostor carries the same drive number 0 under another type text, so a comparison by
    // number alone would wrongly match it.
    auto impostor = Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "x");
    impostor->SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("0"));
    EXPECT_FALSE(alone.IsSameDevice(*impostor));
    auto twin = Typed(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "y");
    twin->SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("0"));
    EXPECT_TRUE(alone.IsSameDevice(*twin)) << "by type text and number, not by class";

    // Clone hands back a base device pointer, and the cast is what gives access to GetDevicePath.
    // The assertion stops the test before a failed cast is dereferenced.
    auto copy = Common::DynamicPointerCast<LogicalDrive>(drive->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ("path-12", copy->GetDevicePath());
    EXPECT_EQ("12", copy->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
}

// Access is refused for a fixed set of status texts and granted for everything else tried here,
// including a drive with no status at all. A new status that should close a drive therefore has to
// be added to the set; left out, it counts as accessible.
TEST(LogicalDrive, AccessibilityByStatus) {
    const char* closed[] = {"ATTR_VALUE_STATUS_FAILED",
                            "ATTR_VALUE_STATUS_NOT_CONFIGURED",
                            "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
                            "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE",
                            "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
                            "ATTR_VALUE_STATUS_EJECTED",
                            "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
                            "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"};
    for (const char* status : closed) {
        // A new drive for each status keeps one pass from seeing the text set by the pass before.
        LogicalDrive drive(0, "");
        drive.SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
        EXPECT_FALSE(drive.IsAccessible()) << status;
    }
    // The last text ends in a blank. It is not taken for the failed status, which shows that the
    // comparison is on the whole text, without trimming.
    for (const char* status : {"ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_INTERIM_RECOVERY",
                               "ATTR_VALUE_STATUS_FAILED "}) {
        LogicalDrive drive(0, "");
        drive.SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
        EXPECT_TRUE(drive.IsAccessible()) << status;
    }
    EXPECT_TRUE(LogicalDrive(0, "").IsAccessible()) << "no status";
}

TEST(LogicalDrive, StateValuesAccumulateInOrder) {
    LogicalDrive drive(0, "");
    // The first call has to create the list and the second has to extend it. The size of 2 below
    // also shows that a new drive starts with no state value of its own.
    AddStateValue(drive, "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP");
    AddStateValue(drive, "ATTR_VALUE_STATE_OTHER");
    const Core::AttributeList states = drive.GetAttribute(ATTR_NAME_STATE).ToAttributeList();
    ASSERT_EQ(2u, states.Size());
    EXPECT_EQ("ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP", states.Begin()->ToString());
    EXPECT_EQ("ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP ATTR_VALUE_STATE_OTHER",
              drive.GetAttributeString(ATTR_NAME_STATE));
}

// Logical drives 0 (GPT), 1 (MBR), 2 (blank) on 512-byte drives, 3 (MBR) on 4096-byte drives.
constexpr char kDrives[] =
    R"({"controllers": [{"id": "ctl1", "slot": 1, "model": "ZK RA-1", "serial": "S1",
    "firmware": "1.00", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
    "drives": [{"at": "1I:1:1", "gb": 20}, {"at": "1I:1:2", "gb": 20},
               {"at": "1I:1:3", "gb": 20, "block": 4096}, {"at": "1I:1:4", "gb": 20, "block": 4096}],
    "logicalDrives": [
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 1, "partitions": {"style": "gpt", "entries": [{"mib": 100}]}},
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 1, "partitions": {"style": "mbr", "entries": [{"mib": 100}]}},
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 1},
      {"raid": "1", "drives": ["1I:1:3", "1I:1:4"], "gb": 1, "partitions": {"style": "mbr", "entries": [{"mib": 100}]}}]}]})";

// Fixture that pairs a hand-built device tree with a simulated machine. Calls go to the schema
// objects, while the results are read from the simulated blocks and from the command log, so a
// method is not checked against its own view of the drive.
class SimLogicalDrive : public SchemaSimTest {
protected:
    // The configuration is loaded first because the controller and the drives are tied to its
    // "ctl1". The drives are then added in number order, so that the index in drives_ equals the
    // logical drive number; the tests use one number for both the object and the simulated drive.
    void SetUp() override {
        LoadText(kDrives);
        controller_ = AddController("ctl1", "1");
        array_ = MakeArray(0, {0, 1, 2}, {0, 1});
        controller_->ReceiveDevice(array_);
        for (std::uint16_t n = 0; n < 3; ++n) drives_.push_back(Drive(array_, n, "512"));
        // This second array lies on the physical drives at positions 2 and 3 of the configuration,
        // the two with 4096-byte blocks.
        auto array4k = MakeArray(1, {3}, {2, 3});
        controller_->ReceiveDevice(array4k);
        drives_.push_back(Drive(array4k, 3, "4096"));
    }
    Common::shared_ptr<LogicalDrive> Drive(const Core::DevicePtr& array, std::uint16_t n,
                                           const char* blockSize) {
        auto d = AddLogicalDrive(array, "ctl1", n);
        // The block size is set by hand because the partition-mark methods take it from this
        // attribute: with "0" in its place they send no command at all, as a later test shows.
        d->SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(blockSize));
        return d;
    }
    // The last block is the block count less one, the place of the alternate GPT header. The count
    // comes straight from the simulated hardware and adds nothing that depends on the schema
    // objects; at() throws if the drive does not exist.
    std::uint64_t LastBlock(std::uint16_t n) {
        std::uint64_t blocks = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            blocks = hw.controllers[0]->logicalDrives.at(n).geometry.blocks;
        });
        return blocks - 1;
    }
    // Eight bytes are compared, the length of both "EFI PART" and "DEADDEAD", without the closing
    // null of the text. The block must hold at least eight bytes.
    static bool Begins(const Bytes& block, const char* text) {
        return std::memcmp(block.data(), text, 8) == 0;
    }

    Common::shared_ptr<Schema::ArrayController> controller_;
    Common::shared_ptr<Schema::Array> array_;
    // Indexed by logical drive number: 0 has GPT, 1 and 3 have MBR, 2 is blank. Any change to the
    // order in SetUp breaks this.
    std::vector<Common::shared_ptr<LogicalDrive>> drives_;
};

TEST_F(SimLogicalDrive, MbrSignatureIsHiddenAndRestoredAtTheEndOfBlockZero) {
    // On the 4096-byte drive the marks live in the last two bytes of the block, not at 510-511
    // where the boot record keeps its own signature: that one is left alone.
    {
        const auto mark = machine_->Log().Mark();
        // Bytes 4094 and 4095 do not hold 55 AA yet, so the call finds nothing to hide and writes
        // nothing, although the drive does have a boot record.
        LogicalDrive::InvalidateMbrSignature(*drives_[3]);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        // The signature is planted at byte 4094, which is 4096 - 2, so that drive 3 can go through
        // the same loop as the 512-byte drive, where the place is 510.
        machine_->Modify([](sim::Hardware& hw) {
            const std::uint8_t signature[2] = {0x55, 0xAA};
            hw.controllers[0]->logicalDrives.at(3).data.Write(4094, 2, signature);
        });
    }
    struct Case {
        std::uint16_t drive;
        std::size_t size;
    };
    for (const Case& c : {Case{1, 512}, Case{3, 4096}}) {
        SCOPED_TRACE(c.drive);
        const Bytes before = BlockOf("ctl1", c.drive, 0);
        // The size is asserted because the lines after it index the block from its end; a shorter
        // block would be read out of bounds.
        ASSERT_EQ(c.size, before.size());
        ASSERT_EQ(0x55, before[c.size - 2]);
        ASSERT_EQ(0xAA, before[c.size - 1]);
        auto mark = machine_->Log().Mark();
        LogicalDrive::InvalidateMbrSignature(*drives_[c.drive]);
        Bytes hidden = BlockOf("ctl1", c.drive, 0);
        EXPECT_EQ(0xDE, hidden[c.size - 2]);
        EXPECT_EQ(0xAD, hidden[c.size - 1]);
        // The two changed bytes are put back in the test's copy only. If that copy then equals the
        // block saved earlier, the other 510 or 4094 bytes were left as they were.
        hidden[c.size - 2] = 0x55;
        hidden[c.size - 1] = 0xAA;
        EXPECT_EQ(before, hidden) << "nothing else changed";
        EXPECT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
        // Hiding again finds no signature and writes nothing.
        mark = machine_->Log().Mark();
        LogicalDrive::InvalidateMbrSignature(*drives_[c.drive]);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        // The drive still carries DE AD from the first hide, which is what the restore looks for
        // and turns back into 55 AA.
        LogicalDrive::RestoreMbrSignature(*drives_[c.drive]);
        EXPECT_EQ(before, BlockOf("ctl1", c.drive, 0));
    }
    // A blank drive: read, nothing written.
    const auto mark = machine_->Log().Mark();
    LogicalDrive::InvalidateMbrSignature(*drives_[2]);
    LogicalDrive::RestoreMbrSignature(*drives_[2]);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    // One command from each of the two calls, and neither changes state: both read block zero
    // first and write only when the bytes they replace are there.
    EXPECT_EQ(2u, machine_->Log().Since(mark).size());
}

// A GPT drive has a header in block 1 and an alternate in its last block. Both must be hidden, or
// the partition table could still be found through the other one. The marks object records which
// blocks were changed, so the restore needs the same object that the hide filled.
TEST_F(SimLogicalDrive, GptHeadersAreHiddenInBothPlaces) {
    const std::uint64_t last = LastBlock(0);
    ASSERT_TRUE(Begins(BlockOf("ctl1", 0, 1), "EFI PART"));
    ASSERT_TRUE(Begins(BlockOf("ctl1", 0, last), "EFI PART"));
    const Bytes primary = BlockOf("ctl1", 0, 1);
    auto mark = machine_->Log().Mark();
    LogicalDrive::PartitionMarks marks;
    LogicalDrive::InvalidateGptHeaders(*drives_[0], marks);
    EXPECT_TRUE(Begins(BlockOf("ctl1", 0, 1), "DEADDEAD"));
    EXPECT_TRUE(Begins(BlockOf("ctl1", 0, last), "DEADDEAD"));
    // The list holds block numbers, the primary header first and the alternate second.
    EXPECT_EQ((std::vector<std::uint64_t>{1, last}), marks.gptHeaders);
    EXPECT_EQ(2u, machine_->Log().StateChangesSince(mark).size());
    Bytes rest = BlockOf("ctl1", 0, 1);
    std::memcpy(rest.data(), "EFI PART", 8);
    EXPECT_EQ(primary, rest) << "only the signature changes";
    LogicalDrive::RestorePartitionMarks(*drives_[0], marks);
    EXPECT_EQ(primary, BlockOf("ctl1", 0, 1));
    EXPECT_TRUE(Begins(BlockOf("ctl1", 0, last), "EFI PART"));

    // No GPT (an MBR drive, a blank one): nothing is written.
    for (std::uint16_t n : {1, 2}) {
        SCOPED_TRACE(n);
        mark = machine_->Log().Mark();
        LogicalDrive::InvalidateGptHeaders(*drives_[n]);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    }
}

// The hide learns where the alternate header is from the primary one. An address of zero or one
// past the end of the drive is not followed, so a single write to block 1 is all that happens.
TEST_F(SimLogicalDrive, AnAlternateHeaderOfZeroOrBeyondTheDriveChangesOnlyBlockOne) {
    const std::uint64_t last = LastBlock(0);
    for (const std::uint64_t alternate : {std::uint64_t{0}, last + 100}) {
        SCOPED_TRACE(alternate);
        machine_->Modify([&](sim::Hardware& hw) {
            auto& ld = hw.controllers[0]->logicalDrives.at(0);
            Bytes block(512);
            ld.data.Read(512, 512, block.data());
            // The first pass leaves DEADDEAD in this place. Without the signature put back, the
            // second pass would find no header and write nothing, and the count of one write would
            // fail.
            std::memcpy(block.data(), "EFI PART", 8);
            // Offset 32 of a GPT header holds the block number of the alternate header. The
            // header's checksum is not recomputed here, and the hide still takes place.
            Common::PutLe64(block, 32, alternate);
            ld.data.Write(512, 512, block.data());
        });
        const auto mark = machine_->Log().Mark();
        LogicalDrive::InvalidateGptHeaders(*drives_[0]);
        EXPECT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
        EXPECT_TRUE(Begins(BlockOf("ctl1", 0, 1), "DEADDEAD"));
        EXPECT_TRUE(Begins(BlockOf("ctl1", 0, last), "EFI PART"));
    }
}

TEST_F(SimLogicalDrive, ClearingGptHeadersZeroesBothBlocksWithoutLookingForASignature) {
    const std::uint64_t last = LastBlock(0);
    const auto mark = machine_->Log().Mark();
    // The drive is named by a device above it and a number, not by its own object. It is found
    // although an array lies between it and the controller.
    LogicalDrive::ClearGptHeaders(controller_, 0);
    // Whole blocks become zero here, unlike the hide, which changes the eight signature bytes and
    // can be undone.
    EXPECT_EQ(Bytes(512, 0), BlockOf("ctl1", 0, 1));
    EXPECT_EQ(Bytes(512, 0), BlockOf("ctl1", 0, last));
    EXPECT_EQ(2u, machine_->Log().StateChangesSince(mark).size());
    // A number no drive below has: nothing at all.
    const auto none = machine_->Log().Mark();
    // Drive 3 exists, but in the other array. The search covers what lies below the given device,
    // so from this array it finds nothing and sends not even a read.
    LogicalDrive::ClearGptHeaders(array_, 3);
    EXPECT_TRUE(machine_->Log().Since(none).empty());
}

TEST_F(SimLogicalDrive, DrivesThatCannotTakeTheMarksAreLeftAlone) {
    const Bytes before = BlockOf("ctl1", 1, 0);
    // A block size too small for the marks, and a drive without a disk address.
    drives_[1]->SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue("0"));
    auto mark = machine_->Log().Mark();
    LogicalDrive::InvalidateMbrSignature(*drives_[1]);
    LogicalDrive::InvalidateGptHeaders(*drives_[1]);
    // The whole log is checked, not just the state changes: with a block size of 0 both methods
    // give up before they read.
    EXPECT_TRUE(machine_->Log().Since(mark).empty());
    auto pathless = AddLogicalDrive(array_, "ctl1", 1, false);
    Common::shared_ptr<LogicalDrive> detached(new LogicalDrive(1, ""));
    mark = machine_->Log().Mark();
    LogicalDrive::InvalidateMbrSignature(*detached);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    EXPECT_EQ(before, BlockOf("ctl1", 1, 0));
}

// The destroy command is addressed to the drive itself, and its parameter names the cache drive.
// For a primary drive that is its cache LUN, 2, giving p20002; for a cache drive it is its own
// number, 1, giving p20001. Without force the 2 in front becomes a 3. Any other association, or
// none, sends nothing.
TEST_F(SimLogicalDrive, DestroyingTheSsdCacheNamesTheRightDrive) {
    struct Case {
        const char* association;  // null: none
        const char* cacheLun;
        bool forced;
        bool primary;
        const char* sent;  // null: nothing
    };
    const Case cases[] = {
        {nullptr, "2", true, false, nullptr},
        {"ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN", "2", true, true, "27 C0 u1 p20002"},
        {"ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN", "2", false, true, "27 C0 u1 p30002"},
        {"ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN", "2", true, false, "27 C0 u1 p20001"},
        {"ATTR_VALUE_CACHING_ASSOCIATION_OTHER", "2", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.association ? c.association : "(none)");
        auto drive = drives_[1];
        // All rows share one drive object, so the association of the row before must go; a row
        // without one would otherwise inherit it.
        drive->RemoveAttribute(ATTR_NAME_CACHING_ASSOCIATION);
        if (c.association)
            drive->SetAttribute(ATTR_NAME_CACHING_ASSOCIATION, Core::AttributeValue(c.association));
        drive->SetAttribute(ATTR_NAME_CACHE_LUN, Core::AttributeValue(c.cacheLun));
        const auto mark = machine_->Log().Mark();
        EXPECT_EQ(c.primary, drive->DestroyLuCache(c.forced));
        const auto sent = Described(mark);
        if (c.sent) {
            // Comparing the whole list also proves that exactly one command was sent.
            EXPECT_EQ(std::vector<std::string>{c.sent}, sent);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // A refused destroy is not reported: the answer is only whether the drive was a primary one.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xC0));
    drives_[1]->SetAttribute(ATTR_NAME_CACHING_ASSOCIATION,
                             Core::AttributeValue(ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN));
    EXPECT_TRUE(drives_[1]->DestroyLuCache(true));
}

TEST_F(SimLogicalDrive, DeletingAConfigurationSensesThenSetsItWithoutDrives) {
    const auto mark = machine_->Log().Mark();
    const Core::OperationReturn result = LogicalDrive::DeleteConfiguration(*drives_[2]);
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    // The order matters: the present configuration is read with 50 before it is set with 51, and
    // both commands address the same unit, 2.
    EXPECT_EQ((std::vector<std::string>{"26 50 u2 p0", "27 51 u2 p0"}), Described(mark));
    EXPECT_FALSE(HasLogicalDrive("ctl1", 2));
    // Drive 1 lies on the same physical drives as the deleted one and must survive. The refusal
    // checks below need it too.
    EXPECT_TRUE(HasLogicalDrive("ctl1", 1));

    // A refused sense: no set, the failure in the result.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x50));
    const auto again = machine_->Log().Mark();
    const Core::OperationReturn failed = LogicalDrive::DeleteConfiguration(*drives_[1]);
    EXPECT_FALSE(failed.IsSuccess());
    EXPECT_TRUE(machine_->Log().StateChangesSince(again).empty());
    EXPECT_TRUE(HasLogicalDrive("ctl1", 1));
    // Without this the sense would still be refused, the set would never be reached, and the last
    // two expectations would hold for the wrong reason.
    machine_->ClearFaults();
    // A refused set: the failure in the result, the drive still there.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51));
    EXPECT_FALSE(LogicalDrive::DeleteConfiguration(*drives_[1]).IsSuccess());
    EXPECT_TRUE(HasLogicalDrive("ctl1", 1));
}

}  // namespace
