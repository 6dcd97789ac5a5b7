// The drive RIS reader against simulated drives that carry a record in their media: how it is
// read (block size, chunks, READ(10) or READ(16)), the header checks, the accessors, and the
// identify values that must not lead to a read outside the record.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/maintenance/RISReader.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::RISReader;

// These indexes name a drive in the simulator and are also its position in drives_, so both uses
// must keep the same order.
constexpr std::uint16_t kSmall = 0;
constexpr std::uint16_t kLarge = 1;

constexpr char kRisConfig[] = R"({
  "name": "ris",
  "controllers": [
    {"id": "ctl", "model": "ZK RA-840", "serial": "ZKTRIS", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"},
     "drives": [
       {"at": "1I:1:1", "kind": "sas-hdd", "gb": 600},
       {"at": "1I:1:2", "kind": "sas-hdd", "gb": 4000}
     ]}
  ]
})";

// A record of `bytes` bytes: entry, signature, format, serial, box and bay of every entry, CRC
// over the first `span` bytes from offset 8 (0: all of it).
std::vector<std::uint8_t> Record(std::size_t bytes, std::uint8_t entry, std::uint16_t format,
                                 std::size_t span = 0) {
    // Everything not written below stays zero, so a flipped or unread byte shows up against known
    // content.
    std::vector<std::uint8_t> r(bytes, 0);
    r[0] = entry;
    std::memcpy(&r[8], "VQRD_RIS", 8);
    Common::PutBe16(r, 16, format);
    // The serial fills bytes 4192 to 4207, so a record shorter than 4208 bytes goes without one.
    if (bytes >= 4208) std::memcpy(&r[4192], "ZKTSERIAL0123456", 16);
    // Testing the bay offset, the higher of the two, keeps both writes inside the buffer. 8192
    // bytes get no entry at all; 33 blocks (16896 bytes) get entries 0 to 16.
    for (std::size_t n = 0; n < 256 && 16438 + 28 * n < bytes; ++n) {
        r[16437 + 28 * n] = static_cast<std::uint8_t>(n + 1);
        r[16438 + 28 * n] = static_cast<std::uint8_t>(n + 100);
    }
    // An end offset counted from the start of the record, not a length: 8192 makes the CRC cover
    // bytes 8 to 8191. A nonzero span must lie between 8 and `bytes`, or the CRC would run outside
    // the buffer.
    const std::size_t end = span != 0 ? span : bytes;
    Common::PutBe32(r, 24, static_cast<std::uint32_t>(end));
    // Comes last because the CRC covers the format and the end offset written above; its own field
    // at byte 4 lies before the covered range.
    Common::PutBe32(r, 4, static_cast<std::uint32_t>(crc32(0L, r.data() + 8, end - 8)));
    return r;
}

// A test calls Place to put a record on a drive, then Make, whose reader does its reading while it
// is constructed, then compares Reads and the accessors.
class RISReading : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kRisConfig);
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        for (const std::uint16_t index : {kSmall, kLarge}) {
            drives_.emplace_back(
                new Schema::PhysicalDrive(PhysicalAddress("ctl", index), index, 0, 0));
            controller_->ReceiveDevice(drives_.back());
        }
    }
    // Places the record on the drive and states it in the identify data.
    void Place(std::uint16_t index, std::uint64_t start, std::uint32_t blocks,
               const std::vector<std::uint8_t>& record) {
        OnController("ctl", [&](sim::Controller& c) {
            sim::Drive& d = *c.DriveByIndex(index);
            d.risStart = start;
            d.risBlocks = blocks;
            // `start` is 64 bits wide, so the byte offset does not wrap for records beyond block 2
            // to the 32.
            d.media.Write(start * d.blockSize, record.size(), record.data());
        });
    }
    // (opcode, block address, blocks) of each read of the last reader.
    struct Read {
        int opcode;
        std::uint64_t lba;
        std::uint32_t blocks;
        bool operator==(const Read&) const = default;
    };
    std::vector<Read> Reads() const {
        std::vector<Read> reads;
        for (const auto& r : machine_->Log().Since(mark_)) {
            // The identify command is a BMIC command and is left out, so an empty result means
            // that no media read was sent.
            if (r.cdb.empty() || r.bmicOpcode) continue;
            // READ(10) holds a 32-bit address at byte 2 and a 16-bit count at byte 7; READ(16)
            // holds a 64-bit address at byte 2 and a 32-bit count at byte 10.
            if (r.cdb[0] == 0x28)
                reads.push_back({0x28, Common::GetBe32(r.cdb, 2), Common::GetBe16(r.cdb, 7)});
            if (r.cdb[0] == 0x88)
                reads.push_back({0x88, Common::GetBe64(r.cdb, 2), Common::GetBe32(r.cdb, 10)});
        }
        return reads;
    }
    RISReader* Make(std::uint16_t index) {
        // The mark has to precede the construction, or the reads sent by the constructor would
        // fall before it.
        mark_ = machine_->Log().Mark();
        // This destroys the previous reader, so a pointer or reference from an earlier Make must
        // not be used afterwards.
        reader_ = std::make_unique<RISReader>(drives_[index].Get());
        return reader_.get();
    }

    Common::shared_ptr<Core::Device> root_, controller_;
    std::vector<Common::shared_ptr<Core::Device>> drives_;
    std::unique_ptr<RISReader> reader_;
    std::uint64_t mark_ = 0;
};

TEST_F(RISReading, SixteenBlocksAreReadEightAtATimeAndCheckOut) {
    Place(kSmall, 1000, 16, Record(16 * 512, 2, 9));
    RISReader& reader = *Make(kSmall);
    EXPECT_EQ((std::vector<Read>{{0x28, 1000, 8}, {0x28, 1008, 8}}), Reads());
    EXPECT_TRUE(reader.IsValid());
    EXPECT_EQ(2, reader.GetDriveEntry());
    EXPECT_EQ("ZKTSERIAL0123456", reader.GetCreatingControllerSerialNumber())
        << "sixteen characters without a NUL";
    EXPECT_EQ(0, reader.GetDriveBox()) << "the drive table lies beyond these 8192 bytes";
}

TEST_F(RISReading, OddCountsReadBlockByBlockAndTheDriveTableDecodes) {
    // 33 is not a multiple of eight, so 33 single-block reads are expected, the last at 64 + 32 =
    // 96.
    Place(kSmall, 64, 33, Record(33 * 512, 2, 259));
    RISReader& reader = *Make(kSmall);
    const std::vector<Read> reads = Reads();
    ASSERT_EQ(33u, reads.size());
    EXPECT_EQ((Read{0x28, 96, 1}), reads.back());
    EXPECT_TRUE(reader.IsValid());
    // Drive entry 2 selects the table row at 16437 + 28 * 2 = 16493, where Record stored 2 + 1 as
    // the box and, one byte on, 2 + 100 as the bay.
    EXPECT_EQ(3, reader.GetDriveBox()) << "byte 16493";
    EXPECT_EQ(102, reader.GetDriveBay()) << "byte 16494";
}

TEST_F(RISReading, RecordsAtOrAcrossBlockTwoToThe32UseRead16) {
    const std::uint64_t high = 0x100000000ull;
    Place(kLarge, high, 16, Record(16 * 512, 1, 9));
    Make(kLarge);
    EXPECT_EQ((std::vector<Read>{{0x88, high, 8}, {0x88, high + 8, 8}}), Reads());
    EXPECT_TRUE(reader_->IsValid());
    // A record that starts below and ends above the boundary is addressed in 64 bits too.
    Place(kLarge, high - 8, 16, Record(16 * 512, 1, 9));
    Make(kLarge);
    // The first read ends at block 0xFFFFFFFF and would fit READ(10) by itself, yet both are
    // expected as READ(16): the whole record's range decides the opcode.
    EXPECT_EQ((std::vector<Read>{{0x88, high - 8, 8}, {0x88, high, 8}}), Reads());
    EXPECT_TRUE(reader_->IsValid());
}

TEST_F(RISReading, HeaderChecks) {
    struct Case {
        std::uint16_t format;
        int corruptAt;     // -1: none
        std::size_t span;  // CRC end offset (0: the whole record)
        bool valid;
    };
    // Formats 9 and 259 are accepted while 8 and 260 are not. Offsets 8 and 15 are the first and
    // last signature bytes; 100 is a byte that only the CRC covers.
    for (const Case& c :
         {Case{9, -1, 0, true}, Case{259, -1, 0, true}, Case{8, -1, 0, false},
          Case{260, -1, 0, false}, Case{9, 8, 0, false}, Case{9, 15, 0, false},
          Case{9, 100, 0, false}, Case{9, -1, 16 * 512 + 1, false}, Case{9, -1, 4, false}}) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.corruptAt) + " " +
                     std::to_string(c.span));
        std::vector<std::uint8_t> record = Record(16 * 512, 0, c.format);
        // Patched in afterwards instead of passed to Record, which would itself compute a CRC
        // outside its buffer: 4 - 8 wraps around, and 8193 is one byte past the end.
        if (c.span != 0) Common::PutBe32(record, 24, static_cast<std::uint32_t>(c.span));
        // Flipping one bit guarantees a changed byte whatever it held, and the stored CRC is not
        // recomputed.
        if (c.corruptAt >= 0) record[static_cast<std::size_t>(c.corruptAt)] ^= 0x01;
        Place(kSmall, 2000, 16, record);
        EXPECT_EQ(c.valid, Make(kSmall)->IsValid());
    }
}

TEST_F(RISReading, IdentifyValuesThatMustNotLeadToARead) {
    struct Case {
        const char* field;
        std::uint64_t value;
    };
    // The record on the drive is a good one throughout, so each refusal below comes from the
    // identify data alone.
    Place(kSmall, 1000, 16, Record(16 * 512, 2, 9));
    for (const Case& c :
         {Case{"bQBXSupport", 1}, Case{"wLogicalBlockSize", 0}, Case{"dwRISSize", 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.field);
        OnController("ctl", [&](sim::Controller& ctl) {
            // Dropping the previous case's override leaves exactly one altered field per case.
            ctl.overrides.Clear();
            ctl.overrides.SetField("PHYSICAL_DRIVE_STATUS", c.field, c.value);
        });
        RISReader& reader = *Make(kSmall);
        EXPECT_TRUE(Reads().empty());
        EXPECT_FALSE(reader.IsValid());
        // 255 is the entry reported when no record was read, which keeps it apart from entry 0, a
        // value a record can hold.
        EXPECT_EQ(255, reader.GetDriveEntry());
        EXPECT_EQ(0, reader.GetDriveBox());
        EXPECT_EQ("", reader.GetCreatingControllerSerialNumber());
    }
    // A failed identify reads nothing either; no device at all neither.
    OnController("ctl", [](sim::Controller& ctl) { ctl.overrides.Clear(); });
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15));
    EXPECT_FALSE(Make(kSmall)->IsValid());
    EXPECT_TRUE(Reads().empty());
    RISReader none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(255, none.GetDriveEntry());
}

TEST_F(RISReading, AFailedReadLeavesTheRestZero) {
    Place(kSmall, 1000, 16, Record(16 * 512, 2, 9));
    // The first READ(10) passes and the second ends in a medium error, so only blocks 1000 to 1007
    // arrive.
    machine_->Inject(sim::Fault::CheckCondition(0x03, 0x11, 0x00).OnScsi(0x28).After(1));
    RISReader& reader = *Make(kSmall);
    EXPECT_EQ(2u, Reads().size()) << "the second read fails and ends the reading";
    // The entry is byte 0 of the record and came with the first read; it is reported even though
    // the record as a whole is not valid. The serial at 4192 lies in the half that stayed zero,
    // which is why the CRC no longer matches.
    EXPECT_EQ(2, reader.GetDriveEntry());
    EXPECT_FALSE(reader.IsValid()) << "the CRC covers the unread half";
}

}  // namespace
