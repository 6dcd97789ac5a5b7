/*
 * Checks how an ATA request is turned into a SCSI/ATA Translation (SAT) CDB, how sense data is
 * turned back into eleven return registers, and which route SendAta picks from a device address.
 * The first tests call the pure helpers directly. The routing tests push a scripted reply, send a
 * request and then inspect the recorded input buffer by byte offset. The same helpers supply the
 * expected CDB there, so a fault in BuildSatCdb shows in the first group and not in the controller
 * test. Markers such as 0xDEAD and 0xEE fill outputs beforehand to tell written values from
 * untouched ones.
 */
#include "SYSMOD/core/src/transfer/AtaTransfer.h"

#include <gtest/gtest.h>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using Call = Platform::ScriptedDeviceIo::Call;
using sysmodtest::Bytes;
using sysmodtest::MakeAddress;
using sysmodtest::Reply;

// Descriptor sense with the ATA status return descriptor: registers 11..21 = 0x11..0x1B, status
// 0x50 (no error bit).
Bytes DescriptorSense(std::uint8_t status = 0x50) {
    // Eight header bytes, the last of which (0x0E) counts the 14 that follow, then the descriptor
    // with code 0x09 and its own length 0x0C. These 11 bytes, ten registers and the status make
    // 22.
    Bytes s = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01};
    for (std::uint8_t b = 0x11; b <= 0x1A; ++b) s.push_back(b);
    s.push_back(status);
    return s;
}
// Register order used throughout: error, then the high and low halves of count, LBA low, LBA mid
// and LBA high, then device and status.
const Bytes kDescriptorRegisters = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                                    0x17, 0x18, 0x19, 0x1A, 0x50};

// The request only points into the caller's buffer, so the buffer must outlive it and must not be
// resized meanwhile.
ATARequest IdentifyRequest(Bytes& buffer) {
    ATARequest r;
    r.direction = kDirectionIn;
    r.currentTaskFile[kTaskCommand] = 0xEC;
    r.currentTaskFile[kTaskDevice] = 0xA0;
    r.buffer = buffer.data();
    r.length = static_cast<std::uint32_t>(buffer.size());
    r.lowLevelStatus = 0xDEAD;
    return r;
}

// The previous task file supplies the high byte of each register pair and the current one the low
// byte, which is why F1 comes before F0 and C1 before C0. The count registers are set here, so the
// length of 4096 does not appear in the CDB.
TEST(AtaTransfer, SatCdbCarriesBothTaskFiles) {
    ATARequest r;
    r.direction = kDirectionOut;
    r.length = 4096;
    const std::uint8_t prev[8] = {0xF1, 0xC1, 0xA1, 0xB1, 0xD1, 0, 0, 0};
    const std::uint8_t cur[8] = {0xF0, 0xC0, 0xA0, 0xB0, 0xD0, 0x40, 0x35, 0};
    std::copy(prev, prev + 8, r.previousTaskFile);
    std::copy(cur, cur + 8, r.currentTaskFile);
    std::uint8_t cdb[16];
    ASSERT_TRUE(BuildSatCdb(r, cdb, sizeof cdb));
    EXPECT_EQ((Bytes{0x85, 0x0B, 0x26, 0xF1, 0xF0, 0xC1, 0xC0, 0xA1, 0xA0, 0xB1, 0xB0, 0xD1, 0xD0,
                     0x40, 0x35, 0}),
              Bytes(cdb, cdb + 16));
    // A 16-byte CDB does not fit in 12 bytes, so the build is refused.
    EXPECT_FALSE(BuildSatCdb(r, cdb, 12));
}

// With zero count registers the count is the length in 512-byte blocks, high byte in CDB byte 5:
// 0x40000 bytes are 512 blocks, so 0x02 and 0x00. Byte 1 holds the SAT protocol shifted left by
// one plus the extend bit: 4 for data in gives 0x09, 5 for data out 0x0B, 3 for no data 0x07. A
// transfer both ways goes as a write.
TEST(AtaTransfer, SatCdbDirectionAndLengthFromTheBuffer) {
    struct Row {
        const char* name;
        std::uint32_t direction;
        std::uint32_t length;
        std::uint8_t byte1, byte2, byte5, byte6;
    };
    const Row rows[] = {
        {"read 4096, zero count", kDirectionIn, 4096, 0x09, 0x2E, 0x00, 0x08},
        {"write 4096", kDirectionOut, 4096, 0x0B, 0x26, 0x00, 0x08},
        {"both ways", kDirectionBoth, 512, 0x0B, 0x26, 0x00, 0x01},
        {"no data", kDirectionNone, 0, 0x07, 0x26, 0x00, 0x00},
        {"256 KiB read", kDirectionIn, 0x40000, 0x09, 0x2E, 0x02, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ATARequest r;
        r.direction = row.direction;
        r.length = row.length;
        std::uint8_t cdb[16];
        ASSERT_TRUE(BuildSatCdb(r, cdb, 16));
        EXPECT_EQ(row.byte1, cdb[1]);
        EXPECT_EQ(row.byte2, cdb[2]);
        EXPECT_EQ(row.byte5, cdb[5]);
        EXPECT_EQ(row.byte6, cdb[6]);
    }
    // Count registers that are set win over the length.
    ATARequest r;
    r.direction = kDirectionIn;
    r.length = 4096;
    r.previousTaskFile[kTaskCount] = 0x01;
    r.currentTaskFile[kTaskCount] = 0x02;
    std::uint8_t cdb[16];
    BuildSatCdb(r, cdb, 16);
    // The registers ask for 0x0102 blocks, where the length alone would have given 8.
    EXPECT_EQ(0x01, cdb[5]);
    EXPECT_EQ(0x02, cdb[6]);
}

TEST(AtaTransfer, SenseDecodingAndTheErrorBit) {
    // Fixed format keeps error, status, device and count in bytes 3 to 6 and the LBA in bytes 9 to
    // 11. It has no room for the other high halves, so those registers read 0; byte 8 (0x40) lands
    // in the high half of LBA high.
    Bytes fixed = {0x70, 0,    0,    0x04, 0x51, 0xE0, 0x07, 0x0A, 0x40,
                   0x10, 0x20, 0x30, 0,    0,    0,    0,    0,    0};
    Bytes fixedShort = fixed;
    // An additional length of 3 ends the data after byte 10, one short of the last LBA byte, so
    // the LBA registers are all reported as 0 instead of in part.
    fixedShort[7] = 3;  // no LBA bytes
    Bytes fixedValidBit = fixed;
    // 0xF0 is response code 0x70 with the top bit set; the bit must be masked off before the code
    // is compared and stored.
    fixedValidBit[0] = 0xF0;
    fixedValidBit[4] = 0x50;
    Bytes otherDescriptor = DescriptorSense();
    otherDescriptor[8] = 0x0A;
    Bytes truncatedDescriptor = DescriptorSense();
    // Only 16 of the 22 bytes arrive, so the status at byte 21 is missing.
    truncatedDescriptor.resize(16);
    Bytes descriptorTooShortByItsLength = DescriptorSense();
    // All 22 bytes arrive, but the header now claims 8 + 6 = 14. The registers count only if both
    // the received length and the claimed length cover them.
    descriptorTooShortByItsLength[7] = 6;
    struct Row {
        const char* name;
        Bytes sense;
        bool noError;
        std::uint8_t code;
        Bytes registers;
    };
    // No error needs status bit 0 clear in a usable descriptor or fixed block, or sense that is
    // all zero. Receiving nothing at all is not the same as zero sense and gives false.
    const Row rows[] = {
        {"fixed with error bit",
         fixed,
         false,
         0x70,
         {0x04, 0, 0x07, 0, 0x10, 0, 0x20, 0x40, 0x30, 0xE0, 0x51}},
        {"fixed without LBA bytes",
         fixedShort,
         false,
         0x70,
         {0x04, 0, 0x07, 0, 0, 0, 0, 0, 0, 0xE0, 0x51}},
        {"fixed with the valid bit",
         fixedValidBit,
         true,
         0x70,
         {0x04, 0, 0x07, 0, 0x10, 0, 0x20, 0x40, 0x30, 0xE0, 0x50}},
        {"descriptor copies bytes 11-21", DescriptorSense(), true, 0x72, kDescriptorRegisters},
        {"descriptor with error bit",
         DescriptorSense(0x51),
         false,
         0x72,
         {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x51}},
        {"other descriptor code", otherDescriptor, false, 0x72, Bytes(11, 0)},
        {"descriptor cut short", truncatedDescriptor, false, 0x72, Bytes(11, 0)},
        {"descriptor beyond its own length", descriptorTooShortByItsLength, false, 0x72,
         Bytes(11, 0)},
        {"no sense data", Bytes(18, 0), true, 0x00, Bytes(11, 0)},
        {"other response code", {0x7F, 0, 0, 0, 0}, false, 0x7F, Bytes(11, 0)},
        {"nothing received", {}, false, 0x00, Bytes(11, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto length = static_cast<std::uint32_t>(row.sense.size());
        EXPECT_EQ(row.noError, AtaSenseShowsNoError(row.sense.data(), length));
        ATARequest r;
        // The fill proves that the zeros expected in the unusable rows are written by the decoder
        // and not left over.
        std::fill(r.returnRegisters, r.returnRegisters + 11, 0xEE);
        DecodeAtaReturnRegisters(row.sense.data(), length, r);
        EXPECT_EQ(row.code, r.senseResponseCode);
        EXPECT_EQ(row.registers, Bytes(r.returnRegisters, r.returnRegisters + 11));
    }
}

// Addresses for these tests differ in protocol, target and bus type; an empty target with protocol
// 5 stands for a disk of the operating system, and a CISS or CSMI target for a device behind a
// controller.
class AtaRoutingTest : public sysmodtest::TransportTest {
protected:
    static std::string Address(const std::string& protocol, const std::string& target,
                               const std::string& bus = "") {
        return MakeAddress({{DeviceAddress::kNodePath, "node"},
                            {DeviceAddress::kProtocol, protocol},
                            {DeviceAddress::kTarget, target},
                            {DeviceAddress::kBusType, bus},
                            {DeviceAddress::kNodeKind, "PHYSICAL_DRIVE"}});
    }
    Bytes buffer = Bytes(512, 0);
};

TEST_F(AtaRoutingTest, ControllerPathReturnsTheRegistersFromSense) {
    struct Row {
        const char* name;
        std::string protocol, target;
        Reply reply;
        std::function<void(const Call&)> check;
    };
    // Builds the expected CDB from an identical request, so the rows below check only where the
    // transport places it.
    ATARequest model = IdentifyRequest(buffer);
    std::uint8_t sat[16];
    BuildSatCdb(model, sat, 16);
    const Bytes satCdb(sat, sat + 16);
    const Bytes sense = DescriptorSense();
    const Row rows[] = {
        {"CISS", "0", "CISS:0000004000000001", Reply().Set8(76, 2).Set16(78, 1).Set(92, sense),
         [&](const Call& c) {
             EXPECT_EQ(16, c.InputU8(38));
             EXPECT_EQ(satCdb, Slice(c.input, 40, 16));
             // The data area starts at offset 148, and 148 + 512 = 660.
             EXPECT_EQ(660u, c.input.size());
         }},
        {"CSMI", "3", "CSMI:1:5000C50000ABCDEF",
         Reply()
             .Set8(101, 1)
             .Set8(104, 2)
             .Set8(105, 2)
             .Set(106, {0, static_cast<std::uint8_t>(sense.size())})
             .Set(108, sense)
             .Set32(364, 512),
         [&](const Call& c) {
             EXPECT_EQ(16, c.InputU8(48));
             EXPECT_EQ(satCdb, Slice(c.input, 52, 16));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        io.Push(row.reply);
        Bytes output(80, 0xEE);
        ATARequest r = IdentifyRequest(buffer);
        r.outputBuffer = output.data();
        r.outputLength = static_cast<std::uint32_t>(output.size());
        EXPECT_TRUE(SendAta(Address(row.protocol, row.target), r));
        row.check(OnlyCall());
        EXPECT_EQ(0u, r.lowLevelStatus);
        // CHECK CONDITION is the good outcome here: byte 2 of the CDB asks the device to return
        // its registers, and they travel in sense data.
        EXPECT_EQ(2, r.scsiStatus);
        EXPECT_EQ(0x72, r.senseResponseCode);
        EXPECT_EQ(kDescriptorRegisters, Bytes(r.returnRegisters, r.returnRegisters + 11));
        // 64 sense bytes reach the output; the rest of it is untouched.
        EXPECT_EQ(sense, Slice(output, 0, sense.size()));
        EXPECT_EQ(Bytes(16, 0xEE), Slice(output, 64, 16));
    }
}

// A controller request succeeds only when registers come back without the error bit. GOOD status
// without sense therefore fails, and so does command status 4 although its registers show no
// error. In both cases lowLevelStatus stays 0, because the I/O control itself worked.
TEST_F(AtaRoutingTest, ControllerPathFailures) {
    struct Row {
        const char* name;
        Reply reply;
        std::uint32_t lowLevel;
        std::uint8_t scsiStatus;
    };
    const Row rows[] = {
        {"GOOD status, no registers", Reply().Set8(76, 0).Set16(78, 0), 0, 0},
        {"ATA error bit", Reply().Set8(76, 2).Set16(78, 1).Set(92, DescriptorSense(0x51)), 0, 2},
        {"controller rejects", Reply().Set8(76, 2).Set16(78, 4).Set(92, DescriptorSense()), 0, 2},
        {"I/O control fails", Reply().Fail(Platform::kErrorIoDevice), Platform::kErrorIoDevice, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.Push(row.reply);
        ATARequest r = IdentifyRequest(buffer);
        EXPECT_FALSE(SendAta(Address("0", "CISS:0000004000000001"), r));
        EXPECT_EQ(row.lowLevel, r.lowLevelStatus);
        EXPECT_EQ(row.scsiStatus, r.scsiStatus);
    }
}

// Bus types SCSI and SCSIPT send the same SAT CDB through SCSI pass-through. In that structure the
// status is at byte 2, the CDB length at 6 and the CDB at 36; the sense buffer follows at 56.
TEST_F(AtaRoutingTest, OperatingSystemDiskOnScsiBusUsesSatThroughScsiPassThrough) {
    for (const char* bus : {"SCSI", "SCSIPT"}) {
        SCOPED_TRACE(bus);
        io.ClearCalls();
        // A drive that completed the command answers CHECK CONDITION with its registers.
        io.Push(Reply().Set8(2, 2).Set(56, DescriptorSense()));
        ATARequest r = IdentifyRequest(buffer);
        EXPECT_TRUE(SendAta(Address("5", "", bus), r));
        const Call c = OnlyCall();
        EXPECT_EQ(Platform::IoControl::kScsiPassThroughDirect, c.code);
        EXPECT_EQ(16, c.InputU8(6));
        EXPECT_EQ(0x85, c.InputU8(36));
        // Byte 14 of the SAT CDB is the ATA command.
        EXPECT_EQ(0xEC, c.InputU8(36 + 14));
        EXPECT_EQ(2, r.scsiStatus);
        EXPECT_EQ(kDescriptorRegisters, Bytes(r.returnRegisters, r.returnRegisters + 11));
    }
    // The ATA error bit still fails it; GOOD status passes.
    io.Push(Reply().Set8(2, 2).Set(56, DescriptorSense(0x51)));
    ATARequest failed = IdentifyRequest(buffer);
    EXPECT_FALSE(SendAta(Address("5", "", "SCSI"), failed));
    // Unlike on the controller path, GOOD status without registers is accepted here.
    io.Push(Reply().Set8(2, 0));
    ATARequest good = IdentifyRequest(buffer);
    EXPECT_TRUE(SendAta(Address("5", "", "SCSI"), good));
}

// The ATA pass-through structure is 48 bytes long, with the previous task file at 32 and the
// current one at 40, so the device register is at 45 and the command at 46. The data goes through
// a pointer, which is why the input does not grow with the buffer.
TEST_F(AtaRoutingTest, OtherOperatingSystemDiskUsesAtaPassThrough) {
    const Bytes prevOut = {0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0};
    const Bytes curOut = {0x04, 0x11, 0x12, 0x13, 0x14, 0xE0, 0x51, 0};
    io.Push(Reply().Set(32, prevOut).Set(40, curOut).DirectData({'A', 'T', 'A'}));
    Bytes output(12, 0xEE);
    ATARequest r = IdentifyRequest(buffer);
    r.previousTaskFile[kTaskFeatures] = 0x77;
    r.outputBuffer = output.data();
    r.outputLength = 12;
    r.scsiStatus = 0xEE;
    EXPECT_TRUE(SendAta(Address("5", "", "ATA"), r));
    const Call c = OnlyCall();
    EXPECT_EQ(Platform::IoControl::kAtaPassThroughDirect, c.code);
    ASSERT_EQ(48u, c.input.size());
    EXPECT_EQ(48, c.InputU16(0));
    EXPECT_EQ(0x0B, c.InputU16(2));  // 48-bit, device ready, data in
    EXPECT_EQ(512u, c.InputU32(8));
    EXPECT_EQ(1u, c.InputU32(12));  // timeout 0 goes as 1 second
    EXPECT_EQ(0x77, c.InputU8(32));
    EXPECT_EQ(0xEC, c.InputU8(46));
    EXPECT_EQ(0xA0, c.InputU8(45));
    EXPECT_EQ('A', buffer[0]);
    EXPECT_EQ(0u, r.lowLevelStatus);
    EXPECT_EQ(0, r.scsiStatus);
    // On this route the output buffer receives the eight bytes of the current task file, not sense
    // data, and the remaining four keep their fill.
    EXPECT_EQ(curOut, Slice(output, 0, 8));
    EXPECT_EQ(Bytes(4, 0xEE), Slice(output, 8, 4));
    // The two returned task files are interleaved into the common order: error 04, count 01 11,
    // LBA 02 12, 03 13, 04 14, then device E0 and status 51.
    EXPECT_EQ((Bytes{0x04, 0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14, 0xE0, 0x51}),
              Bytes(r.returnRegisters, r.returnRegisters + 11));

    struct Row {
        std::uint32_t direction;
        std::uint16_t flags;
    };
    // The flags are a sum of 1 for device ready, 2 for data in, 4 for data out and 8 for 48-bit,
    // so a write is 0x0D and no data 0x09. Both ways counts as a write.
    for (const Row& row :
         {Row{kDirectionOut, 0x0D}, Row{kDirectionBoth, 0x0D}, Row{kDirectionNone, 0x09}}) {
        SCOPED_TRACE(row.direction);
        io.ClearCalls();
        ATARequest w = IdentifyRequest(buffer);
        w.direction = row.direction;
        w.timeout = 30;
        EXPECT_TRUE(SendAta(Address("5", "", "ATA"), w));
        EXPECT_EQ(row.flags, OnlyCall().InputU16(2));
        EXPECT_EQ(30u, OnlyCall().InputU32(12));
    }
}

// Protocol 5 with a SCSI target matches no route and fails before the node is opened, so even
// lowLevelStatus keeps its marker. Once a route exists, the failed open is reported there on both
// the direct and the controller path.
TEST_F(AtaRoutingTest, UnroutableAddressOrClosedNode) {
    ATARequest r = IdentifyRequest(buffer);
    EXPECT_FALSE(SendAta(Address("5", "SCSI:0:1:0"), r));
    EXPECT_EQ(0xDEADu, r.lowLevelStatus);  // untouched
    EXPECT_TRUE(io.Calls().empty());

    io.FailOpen("node", Platform::kErrorFileNotFound);
    for (const auto& address : {Address("5", "", "ATA"), Address("0", "CISS:0000004000000001")}) {
        ATARequest closed = IdentifyRequest(buffer);
        EXPECT_FALSE(SendAta(address, closed));
        EXPECT_EQ(Platform::kErrorFileNotFound, closed.lowLevelStatus);
    }
    EXPECT_TRUE(io.Calls().empty());
}

}  // namespace
