// The simulator's transports through Platform::DeviceIo with hand-packed buffers: logical-drive
// block I/O (SCSI READ/WRITE (16) to a logical-drive LUN, BMIC 20h/30h to the controller), ATA
// IDENTIFY through SAT to a drive behind a controller and through ATA pass-through direct, NVMe
// identify, CSMI queries and SSP/SMP pass-through, the SIS interface, and SCSI pass-through direct
// to operating-system disks.

#include <gtest/gtest.h>

#include <cstring>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/device/Devices.h"
#include "sim/src/device/Exchange.h"
#include "sim/src/device/ScsiDisk.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;
namespace Code = Platform::MiniportCode;

// The READ (16) and WRITE (16) layouts are the same, so op chooses between them: 88h reads and 8Ah
// writes. The block address is big-endian in bytes 2-9, the count in 10-13.
Bytes Read16(std::uint8_t op, std::uint64_t lba, std::uint32_t count) {
    Bytes cdb(16, 0);
    cdb[0] = op;
    Common::PutBe64(cdb, 2, lba);
    Common::PutBe32(cdb, 10, count);
    return cdb;
}

// The 16-byte BMIC logical-drive transfer (20h read, 30h write).
Bytes LogicalTransferCdb(bool write, std::uint16_t drive, std::uint64_t lba, std::uint32_t blocks) {
    // Drive, address and count are each split, with the high half further back in the block.
    // Address 0x100000005 puts 00000005h in bytes 2-5 and 00000001h in bytes 10-13; the casts cut
    // the low halves.
    Bytes cdb(16, 0);
    // Byte 0 says which way the data goes, byte 6 which BMIC operation it is; both have to follow
    // the same flag.
    cdb[0] = write ? 0x27 : 0x26;
    cdb[1] = static_cast<std::uint8_t>(drive);
    Common::PutBe32(cdb, 2, static_cast<std::uint32_t>(lba));
    cdb[6] = write ? 0x30 : 0x20;
    Common::PutBe16(cdb, 7, static_cast<std::uint16_t>(blocks));
    cdb[9] = static_cast<std::uint8_t>(drive >> 8);
    Common::PutBe32(cdb, 10, static_cast<std::uint32_t>(lba >> 32));
    Common::PutBe16(cdb, 14, static_cast<std::uint16_t>(blocks >> 16));
    return cdb;
}

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    // The values step by 7 modulo 256, so they repeat only after 256 bytes and a smaller shift
    // shows. Seed 31h gives 31h, 38h, 3Fh.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A CSMI SSP pass-through (control code 24) to a SAS address or, on a PQI controller, a LUN.
Answer SendSsp(Platform::DeviceIo& io, Platform::Handle h, const std::uint8_t* sas,
               const std::uint8_t* lun, const Bytes& cdb, std::uint32_t flags,
               std::uint32_t dataLength, const Bytes& out = {}) {
    // One block serves both directions: the data area behind the fixed part carries what is sent
    // and then what comes back.
    Bytes block(L::kCsmiSspDataOffset + dataLength, 0);
    L::CsmiSspPassThroughBuffer b{};
    // The header's length field counts the bytes after the header, hence the subtraction.
    b.header = L::MakeSrbIoControl(L::kSignatureCsmiSas, L::kCsmiTimeout, Code::kCsmiSspPassThrough,
                                   static_cast<std::uint32_t>(block.size()) - L::kSrbIoControlSize);
    // The caller gives an address or a LUN and passes null for the other, whose field then stays
    // zero from the initialization.
    if (sas) std::memcpy(b.parameters.destinationSasAddress, sas, 8);
    if (lun) std::memcpy(b.parameters.lun, lun, 8);
    b.parameters.portIdentifier = 0xFF;
    // The whole of cdb is copied, so callers must keep it within the packet's CDB field.
    b.parameters.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::memcpy(b.parameters.cdb, cdb.data(), cdb.size());
    b.parameters.flags = flags;
    b.parameters.dataLength = dataLength;
    L::Store(block.data(), 0, b);
    // When out is shorter than dataLength the rest stays zero. A read passes no data and copies
    // nothing.
    sim::CopyBytes(block.data() + L::kCsmiSspDataOffset, out.data(),
                   std::min<std::size_t>(out.size(), dataLength));
    Answer a;
    a.ok = io.IoControl(h, Platform::IoControl::kScsiMiniport, block.data(),
                        static_cast<std::uint32_t>(block.size()), block.data(),
                        static_cast<std::uint32_t>(block.size()), a.returned, a.error);
    // The same block was input and output, so the status has to be loaded again from it; b still
    // holds the request.
    const auto back = L::Load<L::CsmiSspPassThroughBuffer>(block.data(), 0);
    a.commandStatus = static_cast<std::uint16_t>(back.header.returnCode);
    a.scsiStatus = back.status.status;
    // The length is a two-byte big-endian field. Capping it at 256 bounds the copy even when the
    // answer claims more sense bytes.
    const std::size_t senseBytes = Common::GetBe16(back.status.responseLength, 0);
    a.sense.assign(back.status.response,
                   back.status.response + std::min<std::size_t>(senseBytes, 256));
    // The data is cut to the count the answer reports, so a short transfer gives a short vector
    // and a comparison with the full data would fail.
    a.data.assign(block.begin() + L::kCsmiSspDataOffset,
                  block.begin() + L::kCsmiSspDataOffset + back.status.dataBytes);
    return a;
}

class SimTransports : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = LoadFixture("small.json");
        ASSERT_TRUE(machine_);
    }
    // Each test of this fixture also fails if an answer was encoded with a fault. The count is not
    // the machine's own, so a test that makes faults on purpose must discount them.
    void TearDown() override { EXPECT_EQ(0u, sim::EncodingFaultCount()); }
    std::uint64_t LogicalBlocks(const std::string& controller, std::uint16_t number) {
        // The qualification is needed: inside the class the plain name would find this member and
        // hide the helper.
        return simtest::LogicalBlocks(*machine_, controller, number);
    }
    std::unique_ptr<sim::Machine> machine_;
};

// Commands to drives behind a controller answer as a profile built afresh from the drive does,
// whichever drive the thread served before and however the drive changed since.
TEST_F(SimTransports, DriveCommandsAnswerEachDriveAsItIsNow) {
    const Platform::Handle h = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    // The same number is the allocation length in the CDBs and the transfer length, so both ways
    // of asking have equal room.
    constexpr std::uint32_t kRoom = 96;
    const Bytes cdbs[] = {{0x12, 0, 0, 0, kRoom, 0},      // standard INQUIRY
                          {0x12, 1, 0x80, 0, kRoom, 0},   // unit serial number
                          {0x12, 1, 0x83, 0, kRoom, 0}};  // device identification
    // The expected answer bypasses the controller: it builds a profile from the drive's present
    // fields and runs the CDB on it directly. Nothing remembered from an earlier command can enter
    // it.
    const auto fresh = [&](std::uint16_t index, const Bytes& cdb) {
        Bytes answer;
        machine_->Modify([&](sim::Hardware& hw) {
            sim::Drive& d = *hw.controllers[0]->DriveByIndex(index);
            sim::Exchange x;
            x.cdb = cdb;
            x.direction = sim::DataDirection::In;
            x.room = kRoom;
            sim::ExecuteDisk(sim::DriveProfile(d), &d.media, x);
            answer = x.dataIn;
        });
        // The direct answer holds just the bytes produced, while the one through the controller
        // fills the whole transfer. Zero padding makes the two comparable.
        answer.resize(kRoom);
        return answer;
    };
    // small.json: drive 0 a SAS disk, drive 3 a SATA SSD.
    for (const char* when : {"as loaded", "changed"}) {
        SCOPED_TRACE(when);
        // Going back to drive 0 after drive 3 shows whether a profile kept for one drive is
        // wrongly used for another, or kept too long.
        for (const std::uint16_t index : {0, 3, 0}) {
            const auto lun = PhysicalLun(index);
            for (const Bytes& cdb : cdbs) {
                const Answer a =
                    SendCiss(*machine_, h, lun.data(), cdb, L::kCissDirectionRead, kRoom);
                ASSERT_TRUE(a.ok);
                ASSERT_EQ(0, a.scsiStatus) << "drive " << index << " page " << int(cdb[2]);
                EXPECT_EQ(fresh(index, cdb), a.data)
                    << "drive " << index << " page " << int(cdb[2]);
            }
        }
        // Runs after each round, so the second pass sees the new identity of drive 0 while drive 3
        // stays as loaded. What it does after the last round is not checked.
        machine_->Modify([](sim::Hardware& hw) {
            sim::Drive& d = *hw.controllers[0]->DriveByIndex(0);
            d.vendor = "ZKOTHER";
            d.model = "ZK CHANGED MODEL";
            d.firmware = "C9C9";
            d.serial = "ZKCHANGED0001";
            // The exclusive-or with a nonzero value changes the byte whatever it held, so page 83h
            // has to differ as well.
            d.sasAddress[7] ^= 0x5A;
        });
    }
}

TEST_F(SimTransports, LogicalDriveWriteThenReadAtAHighBlock) {
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    // The last 8 blocks of the drive, 8 * 512 = 4096 bytes, so the transfer ends exactly at the
    // drive's end.
    const std::uint64_t last = LogicalBlocks("ctl1", 1) - 8;
    const Bytes data = Pattern(4096, 0x31);
    // WRITE (16) to the logical drive's LUN, as protocol 0 sends logical I/O.
    const auto lun = LogicalLun(1);
    Answer w = SendCiss(*machine_, h, lun.data(), Read16(0x8A, last, 8), L::kCissDirectionWrite,
                        4096, data);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(0, w.scsiStatus);
    // BMIC 20h read of the same blocks through the controller sees them.
    Answer r = SendCiss(*machine_, h, kControllerLun, LogicalTransferCdb(false, 1, last, 8),
                        L::kCissDirectionRead, 4096);
    ASSERT_EQ(0, r.scsiStatus) << LogText(*machine_);
    EXPECT_EQ(data, r.data);
    // The other logical drive of the array is untouched; past the end is out of range.
    Answer other = SendCiss(*machine_, h, LogicalLun(0).data(), Read16(0x88, last, 8),
                            L::kCissDirectionRead, 4096);
    // The same block number on logical drive 0 must still read as zeros. A mapping that ignored
    // the drive number would return the pattern.
    EXPECT_EQ(Bytes(4096, 0), other.data);
    Answer beyond =
        SendCiss(*machine_, h, lun.data(), Read16(0x88, last + 1, 8), L::kCissDirectionRead, 4096);
    EXPECT_EQ(2, beyond.scsiStatus);
    // Byte 12 of fixed-format sense is the additional sense code; 21h means the block address is
    // out of range.
    EXPECT_EQ(0x21, beyond.sense[12]);
    machine_->Close(h);
}

TEST_F(SimTransports, LogicalDriveTransferOverCsmiOnAQueueController) {
    // Protocol 4: the BMIC transfer travels in a CSMI SSP pass-through to LUN zero.
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("ctl2"));
    // The highest valid block number, read and written as a single block of 512 bytes.
    const std::uint64_t high = LogicalBlocks("ctl2", 0) - 1;
    const Bytes data = Pattern(512, 0x77);
    const Answer w = SendSsp(*machine_, h, nullptr, kControllerLun,
                             LogicalTransferCdb(true, 0, high, 1), L::kCsmiSspFlagWrite, 512, data);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(0, w.commandStatus);
    EXPECT_EQ(0, w.scsiStatus);
    const Answer r = SendSsp(*machine_, h, nullptr, kControllerLun,
                             LogicalTransferCdb(false, 0, high, 1), L::kCsmiSspFlagRead, 512);
    EXPECT_EQ(data, r.data);
    // Both transfers were logged, but just the write counts as a state change, so exactly one
    // entry is expected.
    const auto writes = machine_->Log().StateChangesSince(0);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0x30, writes[0].bmicOpcode);
    EXPECT_EQ(sim::Transport::CsmiSsp, writes[0].transport);
}

TEST_F(SimTransports, AtaIdentifyThroughAControllerAddress) {
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    // SAT ATA PASS-THROUGH (16): PIO data-in, check condition, IDENTIFY DEVICE (ECh) to drive 3.
    Bytes cdb(16, 0);
    cdb[0] = 0x85;
    // The protocol sits above bit 0: 4 (PIO data-in) * 2 = 8, and the added 1 is the extend bit,
    // giving 09h.
    cdb[1] = 4 * 2 + 1;
    // 2Eh is 20h (return the registers as sense), 08h (from the device), 04h (length in blocks)
    // and 2 (length in the sector count). With the count of 1 below, that is one block of 512
    // bytes.
    cdb[2] = 0x2E;
    cdb[6] = 1;
    cdb[13] = 0xA0;
    cdb[14] = 0xEC;
    const Answer a = SendCiss(*machine_, h, PhysicalLun(3).data(), cdb, L::kCissDirectionRead, 512);
    ASSERT_TRUE(a.ok);
    // The CDB asked for the registers, so even a successful command ends in CHECK CONDITION.
    // Success has to be read from the status register in the sense data, not from this status.
    EXPECT_EQ(2, a.scsiStatus);
    EXPECT_EQ(1, a.commandStatus);
    // Descriptor sense with the ATA status return descriptor: registers in bytes 11-21.
    EXPECT_EQ(0x72, a.sense[0]);
    // Sense key 1 with code 00h and qualifier 1Dh says that ATA registers are available; it
    // reports no failure.
    EXPECT_EQ(0x01, a.sense[1]);
    EXPECT_EQ(0x1D, a.sense[3]);
    // The descriptor starts at byte 8 with its code and the count of bytes that follow: 0Ch = 12,
    // so it ends at byte 21, the status register.
    EXPECT_EQ(0x09, a.sense[8]);
    EXPECT_EQ(0x0C, a.sense[9]);
    EXPECT_EQ(0x00, a.sense[11]);  // error
    EXPECT_EQ(0xA0, a.sense[20]);  // device
    EXPECT_EQ(0x50, a.sense[21]);  // status: ready, no error
    // The IDENTIFY data came back before the sense: model in words 27-46, byte pairs swapped.
    EXPECT_EQ(0x40, a.data[0]);
    // Word 27 starts at byte 2 * 27 = 54. ATA text has the first character of each pair in the
    // high byte, so "ZK" lies in memory as K, Z.
    EXPECT_EQ('K', a.data[54]);
    EXPECT_EQ('Z', a.data[55]);
    EXPECT_EQ(0xA5, a.data[510]);
    std::uint8_t sum = 0;
    // A5h in byte 510 marks the last byte as a checksum, chosen so that all 512 bytes add up to 0
    // modulo 256.
    for (const std::uint8_t b : a.data) sum = static_cast<std::uint8_t>(sum + b);
    EXPECT_EQ(0, sum);
    // A SAS drive refuses the ATA command.
    const Answer sas =
        SendCiss(*machine_, h, PhysicalLun(0).data(), cdb, L::kCissDirectionRead, 512);
    EXPECT_EQ(2, sas.scsiStatus);
    // The refusal comes as fixed-format sense (70h) with code 20h, invalid command, where the ATA
    // answer above used descriptor format.
    EXPECT_EQ(0x70, sas.sense[0]);
    EXPECT_EQ(0x20, sas.sense[12]);
    machine_->Close(h);
}

TEST_F(SimTransports, AtaPassThroughDirectToAnHbaDisk) {
    std::string sata, sas;
    // The disks are found by adapter and phy, so the test does not depend on the order or the form
    // of their paths.
    for (const auto& d : machine_->Disks()) {
        if (d.adapterId == "hba1" && d.unit == "phy1") sata = d.path;
        if (d.adapterId == "hba1" && d.unit == "phy0") sas = d.path;
    }
    ASSERT_FALSE(sata.empty());
    const auto h = OpenOrFail(*machine_, sata);
    Bytes data(512, 0);
    L::AtaPassThroughDirect apt{};
    apt.length = sizeof apt;
    apt.ataFlags = L::kAtaFlagDrdyRequired | L::kAtaFlagDataIn;
    apt.dataTransferLength = 512;
    apt.timeOutValue = 10;
    // In the direct form the structure carries the address of the data and not the data itself.
    // The buffer must stay alive during the call, and the returned length covers the structure
    // alone.
    apt.dataBuffer = L::AddressOf(data.data());
    // This entry of the task file is the command register on the way in and the status register on
    // the way back, which is why the same index is checked for 50h afterwards.
    apt.currentTaskFile[6] = 0xEC;
    std::uint32_t returned = 0, error = 0;
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kAtaPassThroughDirect, &apt, sizeof apt,
                                    &apt, sizeof apt, returned, error));
    EXPECT_EQ(sizeof apt, returned);
    EXPECT_EQ(0x50, apt.currentTaskFile[6]);
    std::string serial;
    // The serial number is in words 10-19, bytes 20-39, with each pair swapped. All 20 characters
    // are kept, so the expected text ends in 9 spaces after its 11 characters.
    for (int i = 20; i < 40; i += 2) {
        serial += static_cast<char>(data[i + 1]);
        serial += static_cast<char>(data[i]);
    }
    EXPECT_EQ("ZKHBASATA01         ", serial);
    machine_->Close(h);
    const auto hs = OpenOrFail(*machine_, sas);
    // Here the request fails as an I/O control with an error code. The same kind of drive behind a
    // controller let the call succeed and answered with sense data.
    EXPECT_FALSE(machine_->IoControl(hs, Platform::IoControl::kAtaPassThroughDirect, &apt,
                                     sizeof apt, &apt, sizeof apt, returned, error));
    EXPECT_EQ(Platform::kErrorNotSupported, error);
    machine_->Close(hs);
}

// An NVMe admin command in the "NvmeMini" block; returns the completion status and the data.
std::pair<std::uint32_t, Bytes> SendNvme(sim::Machine& m, Platform::Handle h, std::uint8_t opcode,
                                         std::uint32_t nsid, std::uint32_t cdw10,
                                         std::uint32_t length) {
    Bytes block(L::kNvmeDataOffset + length, 0);
    L::NvmePassThroughBlock b{};
    std::memcpy(b.header.signature, L::kSignatureNvme, 8);
    b.header.headerLength = L::kSrbIoControlSize;
    b.header.timeout = 10;
    b.header.controlCode = Code::kNvmePassThrough;
    b.header.length = length + 124;
    // The command is addressed by bytes: the opcode in byte 0, the namespace in bytes 4-7, and
    // dword 10 at 4 * 10 = 40.
    b.command[0] = opcode;
    std::memcpy(b.command + 4, &nsid, 4);
    std::memcpy(b.command + 40, &cdw10, 4);
    b.direction = 2;
    b.returnBufferLength = L::kNvmeDataOffset + length;
    L::Store(block.data(), 0, b);
    std::uint32_t returned = 0, error = 0;
    // The call must succeed even for a command the device rejects; such a failure shows in the
    // completion entry alone.
    EXPECT_TRUE(m.IoControl(h, Platform::IoControl::kScsiMiniport, block.data(),
                            static_cast<std::uint32_t>(block.size()), block.data(),
                            static_cast<std::uint32_t>(block.size()), returned, error));
    const auto back = L::Load<L::NvmePassThroughBlock>(block.data(), 0);
    // In dword 3 of the completion, bit 16 is the phase tag and the status starts at bit 17. The
    // mask keeps the 8-bit status code and the two low bits of its type: 0Bh shifted up by 17
    // comes back as 0Bh.
    return {(back.completion[3] >> 17) & 0x3FF,
            Bytes(block.begin() + L::kNvmeDataOffset, block.end())};
}

TEST_F(SimTransports, NvmeIdentifyReturnsTheConfiguredIdentity) {
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("nvme1"));
    // Identify with 1 in dword 10 asks for the controller, which needs no namespace. With 0 there,
    // as below, it asks for the namespace named in the command.
    const auto [status, data] = SendNvme(*machine_, h, 0x06, 0, 1, 4096);
    EXPECT_EQ(0u, status);
    EXPECT_EQ(0xC3C0, Common::GetLe16(data, 0));  // vendor id
    EXPECT_EQ(0xC3C1, Common::GetLe16(data, 2));  // subsystem vendor id
    EXPECT_EQ("ZKNSMALL0001", Text(data, 4, 20));
    EXPECT_EQ("ZK NV-3200", Text(data, 24, 40));
    EXPECT_EQ(2u, Common::GetLe32(data, 516));  // namespaces
    const auto [nsStatus, ns] = SendNvme(*machine_, h, 0x06, 2, 0, 4096);
    EXPECT_EQ(0u, nsStatus);
    // The size counts whole blocks, so the division rounds down: 100,000,000,000 / 4096 =
    // 24,414,062.
    EXPECT_EQ(100'000'000'000u / 4096, Common::GetLe64(ns, 0));  // size in blocks
    // The block size is stored as a power of two: 12 stands for 2^12 = 4096.
    EXPECT_EQ(12, ns[130]);                                      // LBA format 0: 4096-byte blocks
    EXPECT_EQ(0x0Bu, SendNvme(*machine_, h, 0x06, 9, 0, 4096).first);  // no such namespace
    EXPECT_EQ(0x01u, SendNvme(*machine_, h, 0xC5, 0, 0, 512).first);   // unknown opcode
    // The low bits of dword 10 name log page 2 and the upper half gives the number of dwords less
    // one: 127 means 128 * 4 = 512 bytes.
    const auto [logStatus, log] = SendNvme(*machine_, h, 0x02, 0xFFFFFFFF, (127u << 16) | 2, 512);
    EXPECT_EQ(0u, logStatus);
    EXPECT_EQ(100, log[3]);  // available spare
    machine_->Close(h);
}

TEST_F(SimTransports, CsmiQueriesAndPassThroughOnAnHba) {
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("hba1"));
    // Controller configuration (CSMIALL, 208 bytes): slot, serial, firmware revision.
    Bytes config(L::kCsmiControllerConfigBlockSize, 0);
    L::Store(config.data(), 0,
             L::MakeSrbIoControl(L::kSignatureCsmiAll, 60, Code::kCsmiGetControllerConfig,
                                 L::kCsmiControllerConfigLength));
    std::uint32_t returned = 0, error = 0;
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiMiniport, config.data(), 208,
                                    config.data(), 208, returned, error));
    EXPECT_EQ(0u, Common::GetLe32(config, 20));  // return code
    // Offsets are written as the 28-byte header plus the place in the body, so the slot is at 28 +
    // 16 = 44.
    EXPECT_EQ(5, Common::GetLe16(config, 28 + 16));
    // The text is built up to its first zero byte, so the field has to be terminated.
    EXPECT_EQ("ZKH9208S001", std::string(reinterpret_cast<const char*>(&config[28 + 52])));
    EXPECT_EQ(16, Common::GetLe16(config, 28 + 134));
    EXPECT_EQ(1, Common::GetLe16(config, 28 + 138));

    // Phy information: drives on phys 0 and 1, the expander on phy 4.
    auto info = std::make_unique<L::CsmiPhyInfoBuffer>();
    std::memset(info.get(), 0, sizeof *info);
    info->header =
        L::MakeSrbIoControl(L::kSignatureCsmiSas, 60, Code::kCsmiGetPhyInfo, sizeof *info - 28);
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiMiniport, info.get(), sizeof *info,
                                    info.get(), sizeof *info, returned, error));
    EXPECT_EQ(8, info->numberOfPhys);
    // Device type 10h is an end device, 20h an edge expander and 00h an empty phy. The target
    // protocol is 08h for SSP (SAS) and 01h for SATA.
    EXPECT_EQ(0x10, info->phy[0].attached.deviceType);
    EXPECT_EQ(0x08, info->phy[0].attached.targetPortProtocol);
    EXPECT_EQ(0x01, info->phy[1].attached.targetPortProtocol);
    EXPECT_EQ(0x20, info->phy[4].attached.deviceType);
    EXPECT_EQ(0x00, info->phy[2].attached.deviceType);

    // INQUIRY over SSP to the drive behind the expander, by its SAS address from DISCOVER.
    auto smp = std::make_unique<L::CsmiSmpPassThroughBuffer>();
    // Sends a DISCOVER for one phy of the expander into the shared buffer. It clears the buffer
    // first, so an answer must be read before the next call and no old field can pass for a new
    // one.
    auto discover = [&](std::uint8_t phy) {
        std::memset(smp.get(), 0, sizeof *smp);
        smp->header =
            L::MakeSrbIoControl(L::kSignatureCsmiSas, 60, Code::kCsmiSmpPassThrough, 2064);
        // The expander's address comes from the phy information, so that query has to come first.
        std::memcpy(smp->destinationSasAddress, info->phy[4].attached.sasAddress, 8);
        smp->requestLength = 12;
        smp->requestFrameType = 0x40;
        smp->requestFunction = 0x10;
        // The request array starts at frame byte 4, as its first four bytes have fields or room of
        // their own. Byte 9 is therefore index 5, and the response is indexed by the same shift of
        // 4.
        smp->requestBytes[5] = phy;  // frame byte 9
        EXPECT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiMiniport, smp.get(),
                                        sizeof *smp, smp.get(), sizeof *smp, returned, error));
    };
    discover(2);
    EXPECT_EQ(0u, smp->header.returnCode);
    EXPECT_EQ(0x41, smp->responseFrameType);
    // Bits 4-6 of byte 12 hold the attached device type; the mask leaves out the neighbouring
    // bits, and type 1 appears as 10h.
    EXPECT_EQ(0x10, smp->response[12 - 4] & 0x70);  // end device
    EXPECT_EQ(0x08, smp->response[15 - 4]);         // SSP target
    std::uint8_t sas[8];
    // The address is copied out because the next discover clears the buffer. It is the destination
    // of the INQUIRY below, which ties the two kinds of pass-through together.
    std::memcpy(sas, &smp->response[24 - 4], 8);
    const Answer inq =
        SendSsp(*machine_, h, sas, nullptr, Bytes{0x12, 0, 0, 0, 96, 0}, L::kCsmiSspFlagRead, 96);
    EXPECT_EQ(0u, inq.commandStatus);
    EXPECT_EQ(0, inq.scsiStatus);
    EXPECT_EQ("ZKT", Text(inq.data, 8, 8));
    discover(7);  // the SEP on the expander's virtual phy
    // The top bit of byte 43 marks a virtual phy.
    EXPECT_EQ(0x80, smp->response[43 - 4]);
    discover(9);  // beyond the expander's phys
    // The request itself succeeds; that the phy does not exist is told by the SMP function result.
    EXPECT_EQ(0x10, smp->functionResult);
    // An address nobody has: the pass-through fails with a CSMI return code.
    const std::uint8_t nobody[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_NE(0u, SendSsp(*machine_, h, nobody, nullptr, Bytes{0, 0, 0, 0, 0, 0},
                          L::kCsmiSspFlagUnspecified, 0)
                      .commandStatus);
    machine_->Close(h);
}

// A SCSI request block in the SIS pass-through packet to bus/target/LUN.
Answer SendSis(sim::Machine& m, Platform::Handle h, std::uint8_t bus, std::uint8_t target,
               const Bytes& cdb, bool in, bool out, std::uint32_t length, const Bytes& data = {}) {
    const std::uint32_t senseSize = 32;
    // The sense area lies between the request block and the data, so the place of the data depends
    // on the sense size asked for.
    const std::uint32_t offset = L::SisDataOffset(senseSize);
    Bytes packet(offset + length, 0);
    L::ScsiRequestBlock srb{};
    srb.length = sizeof srb;
    srb.pathId = bus;
    srb.targetId = target;
    srb.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::memcpy(srb.cdb, cdb.data(), cdb.size());
    srb.senseInfoBufferLength = senseSize;
    srb.dataTransferLength = length;
    // Both flags may be set at once. The wrapped command below needs that: its payload goes out
    // and its answer comes back in the same data area.
    srb.srbFlags = (in ? L::kSrbFlagDataIn : 0) | (out ? L::kSrbFlagDataOut : 0);
    L::Store(packet.data(), L::kSisSrbOffset, srb);
    L::Store(packet.data(), 0,
             L::MakeSrbIoControl(L::kSignatureOstapi, 180, Code::kOstapiScsiPassThrough,
                                 static_cast<std::uint32_t>(packet.size()) - 28));
    // The copy stops at the transfer length when data is longer; a shorter one leaves zeros behind
    // it.
    sim::CopyBytes(packet.data() + offset, data.data(), std::min<std::size_t>(data.size(), length));
    Answer a;
    a.ok = m.IoControl(h, Platform::IoControl::kScsiMiniport, packet.data(),
                       static_cast<std::uint32_t>(packet.size()), packet.data(),
                       static_cast<std::uint32_t>(packet.size()), a.returned, a.error);
    const auto back = L::Load<L::ScsiRequestBlock>(packet.data(), L::kSisSrbOffset);
    // For this transport commandStatus holds the SRB status, where success is a nonzero code, so
    // callers compare it with kSrbStatusSuccess.
    a.commandStatus = back.srbStatus;
    a.scsiStatus = back.scsiStatus;
    // The length is taken from the block that came back, so sense holds what the answer reports
    // and not necessarily the 32 bytes asked for.
    a.sense.assign(packet.begin() + L::kSisSenseOffset,
                   packet.begin() + L::kSisSenseOffset + back.senseInfoBufferLength);
    // The whole data area is returned, whatever was transferred, so bytes the device did not write
    // keep what was sent.
    a.data.assign(packet.begin() + offset, packet.end());
    return a;
}

TEST_F(SimTransports, SisManagementDeviceAndWrappedCommands) {
    const auto h = OpenOrFail(*machine_, machine_->AdapterPath("ctl3"));
    // The supplementary adapter information names the management device.
    Bytes block(2076, 0);
    L::Store(block.data(), 0,
             L::MakeSrbIoControl(L::kSignatureOstapi, 180, Code::kOstapiRequestBlock, 512));
    L::OstapiRequestBlockHeader rb{};
    rb.version = 1;
    rb.command = L::kOstapiSupplementaryInformation;
    rb.blockSize = 512;
    L::Store(block.data(), 28, rb);
    std::uint32_t returned = 0, error = 0;
    // Just 64 bytes are sent although the request block declares 512. The answer needs the larger
    // output length: 28 header bytes + 512 = 540.
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiMiniport, block.data(), 64,
                                    block.data(), 540, returned, error));
    EXPECT_EQ(540u, returned);
    // These two words are the bus and target of the management device. The values 0 and 63 are the
    // address the BMIC commands below are sent to.
    EXPECT_EQ(0, Common::GetLe16(block, 28 + 232));
    EXPECT_EQ(63, Common::GetLe16(block, 28 + 234));

    // BMIC straight to the management device.
    const Answer id =
        SendSis(*machine_, h, 0, 63, BmicCdb(false, 0x11, 0, 0, 1024), true, false, 1024);
    EXPECT_EQ(L::kSrbStatusSuccess, id.commandStatus);
    EXPECT_EQ("ZK RS-3100", Text(id.data, 208, 16));
    // Nobody at another address.
    EXPECT_EQ(0x08,
              SendSis(*machine_, h, 0, 9, Bytes{0, 0, 0, 0, 0, 0}, false, false, 0).commandStatus);

    // INQUIRY to drive 1 wrapped in a BMIC 68h write carrying a CSMI SSP payload.
    const std::uint32_t total = L::kCsmiSspWrappedExtra + 96;
    Bytes payload(total, 0);
    L::CsmiSspPassThroughParameters params{};
    const auto lun = PhysicalLun(1);
    std::memcpy(params.lun, lun.data(), 8);
    params.cdbLength = 6;
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
    std::memcpy(params.cdb, inquiry, 6);
    params.flags = L::kCsmiSspFlagRead;
    params.dataLength = 96;
    // The parameters follow the place of the 28-byte header, which stays zero here.
    L::Store(payload.data(), 28, params);
    Bytes outer(16, 0);
    // The outer command is a write because it carries the payload to the device, although the
    // command inside reads. The bus code and the operation 68h follow in bytes 5 and 6.
    outer[0] = 0x27;
    outer[5] = 0x18;
    outer[6] = 0x68;
    Common::PutBe16(outer, 7, static_cast<std::uint16_t>(total));
    const Answer wrapped = SendSis(*machine_, h, 0, 63, outer, true, true, total, payload);
    EXPECT_EQ(L::kSrbStatusSuccess, wrapped.commandStatus);
    // The answer is in the same payload: the SSP status at 100 and the inquiry data from 368, so
    // the vendor is at 376. A SATA drive presented as SCSI gives "ATA" there.
    const auto status = L::Load<L::CsmiSspPassThroughStatus>(wrapped.data.data(), 100);
    EXPECT_EQ(L::kCsmiSspStatusCompleted, status.sspStatus);
    EXPECT_EQ(0, status.status);
    EXPECT_EQ("ATA", Text(wrapped.data, 368 + 8, 8));
    const auto records = machine_->Log().Records();
    EXPECT_EQ(sim::Transport::SisWrapped, records.back().transport);
    // The log has the inner command's CDB. Judged by the outer 27h, a plain INQUIRY would count as
    // a change of state.
    EXPECT_EQ(0x12, records.back().cdb[0]);
    EXPECT_FALSE(records.back().ChangesState());  // the 27h wrapper carried a read
    machine_->Close(h);
}

TEST_F(SimTransports, ScsiPassThroughDirectToOperatingSystemDisks) {
    const auto disks = machine_->Disks();
    ASSERT_EQ(9u, disks.size());
    EXPECT_EQ("\\\\.\\PhysicalDrive0", disks[0].deviceName);
    EXPECT_EQ("ctl1", disks[0].adapterId);
    EXPECT_EQ("RAID", disks[0].busType);
    const auto h =
        OpenOrFail(*machine_, "\\\\.\\physicaldrive1");  // names compare case-insensitively
    Bytes data(32, 0);
    L::ScsiPassThroughDirectWithSense spt{};
    spt.sptd.length = sizeof spt.sptd;
    spt.sptd.cdbLength = 16;
    spt.sptd.cdb[0] = 0x9E;
    spt.sptd.cdb[1] = 0x10;
    // The allocation length is big-endian in bytes 10-13; 32 fits in the last of them.
    spt.sptd.cdb[13] = 32;
    spt.sptd.dataIn = L::kScsiDataIn;
    spt.sptd.dataTransferLength = 32;
    spt.sptd.dataBuffer = L::AddressOf(data.data());
    spt.sptd.senseInfoLength = 32;
    // The sense area is found by its offset from the start of the structure, so it must lie inside
    // the buffer passed to the call.
    spt.sptd.senseInfoOffset = offsetof(L::ScsiPassThroughDirectWithSense, sense);
    std::uint32_t returned = 0, error = 0;
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiPassThroughDirect, &spt,
                                    sizeof spt, &spt, sizeof spt, returned, error));
    EXPECT_EQ(0, spt.sptd.scsiStatus);
    // READ CAPACITY (16) returns the number of the last block, one less than the count of blocks.
    EXPECT_EQ(disks[1].blocks - 1, Common::GetBe64(data, 0));
    EXPECT_EQ(512u, Common::GetBe32(data, 8));
    // An invalid command gives CHECK CONDITION with sense in the caller's area.
    spt.sptd.cdb[0] = 0xFF;
    // The rejected command still makes a successful I/O control; the failure is in scsiStatus.
    // Callers have to check both.
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kScsiPassThroughDirect, &spt,
                                    sizeof spt, &spt, sizeof spt, returned, error));
    EXPECT_EQ(2, spt.sptd.scsiStatus);
    // In fixed-format sense the low bits of byte 2 are the sense key; 5 is an illegal request.
    EXPECT_EQ(0x05, spt.sense[2]);
    // A miniport request on the disk reaches its controller.
    EXPECT_EQ(0, SendBmic(*machine_, h, false, 0x11, 0, 0, 1024).scsiStatus);
    machine_->Close(h);
    EXPECT_EQ(0u, machine_->OpenHandleCount());
}

}  // namespace

namespace {

using namespace simtest;

// A controller packet answers in the caller's buffer itself (in and out one buffer) what it
// answers through two buffers: the same bytes, those past the answer as they came; and a packet
// whose I/O control fails is left as it came.
TEST(SimHostileBuffers, APacketInPlaceAnswersAsThroughTwoBuffers) {
    auto machine = LoadFixture("small.json");
    ASSERT_TRUE(machine);
    const auto ctl = OpenOrFail(*machine, machine->AdapterPath("ctl1"));
    const std::uint32_t size = L::kCissDataOffset + 8192;
    const auto packetOf = [&](const Bytes& cdb) {
        // The fill value marks bytes nobody wrote. Zeros would not do, since an answer may contain
        // them.
        Bytes packet(size, 0xAB);
        L::CissPassThroughPacket head{};
        head.header = L::MakeSrbIoControl(L::kSignatureCiss, 180,
                                          Platform::MiniportCode::kCissPassThrough, 8192 + 120);
        std::copy(cdb.begin(), cdb.end(), head.cdb);
        head.cdbLength = static_cast<std::uint8_t>(cdb.size());
        head.direction = L::kCissDirectionRead;
        // The head alone replaces the fill, so the 8192 data bytes go in as ABh.
        L::Store(packet.data(), 0, head);
        return packet;
    };
    const struct {
        const char* what;
        Bytes cdb;
    } cases[] = {
        {"identify controller", BmicCdb(false, 0x11, 0, 0, 8192)},
        {"an opcode nobody answers", BmicCdb(false, 0xEE, 0, 0, 8192)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes inPlace = packetOf(c.cdb);
        // The copy must be made before the first call, which overwrites inPlace with its answer.
        const Bytes in = inPlace;
        // The separate output starts with the same fill, so bytes past the answer agree when both
        // calls leave them alone.
        Bytes out(size, 0xAB);
        std::uint32_t returned = 0, error = 0, returnedApart = 0, errorApart = 0;
        const bool ok = machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, inPlace.data(),
                                           size, inPlace.data(), size, returned, error);
        const bool okApart = machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, in.data(),
                                                size, out.data(), size, returnedApart, errorApart);
        EXPECT_TRUE(ok);
        EXPECT_EQ(okApart, ok);
        EXPECT_EQ(returnedApart, returned);
        EXPECT_EQ(errorApart, error);
        // Compares the whole buffer. The head of out also began as ABh, so equality needs the
        // answer to write the head and not rely on finding the request there.
        EXPECT_EQ(out, inPlace);
        EXPECT_EQ(0xAB, inPlace.back()) << "past the answer";
    }
    // The fault is injected after the loop, since it acts on opcode 11h and the first case uses
    // that too.
    machine->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x11));
    Bytes failed = packetOf(BmicCdb(false, 0x11, 0, 0, 8192));
    const Bytes before = failed;
    std::uint32_t returned = 0, error = 0;
    EXPECT_FALSE(machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, failed.data(), size,
                                    failed.data(), size, returned, error));
    EXPECT_EQ(Platform::kErrorIoDevice, error);
    // The failed call had the packet as its output as well; a partly written answer would show
    // here.
    EXPECT_EQ(before, failed);
}

// Lengths inside a packet that claim more than the packet holds are bounded by the bytes sent
// (ASan would catch an overrun); packets too short for their header fail with an error.
TEST(SimHostileBuffers, LengthsAreBoundedByTheBytesSent) {
    auto machine = LoadFixture("small.json");
    ASSERT_TRUE(machine);
    const auto ctl = OpenOrFail(*machine, machine->AdapterPath("ctl1"));
    const auto hba = OpenOrFail(*machine, machine->AdapterPath("hba1"));
    const auto sis = OpenOrFail(*machine, machine->AdapterPath("ctl3"));
    std::uint32_t returned = 0, error = 0;

    // A controller packet cut inside its fixed part.
    Bytes shortPacket(100, 0);
    L::Store(shortPacket.data(), 0,
             L::MakeSrbIoControl(L::kSignatureCiss, 180, Platform::MiniportCode::kCissPassThrough,
                                 1000));
    EXPECT_FALSE(machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, shortPacket.data(),
                                    100, shortPacket.data(), 100, returned, error));
    EXPECT_EQ(Platform::kErrorInvalidParameter, error);

    // A controller packet whose header claims 64 KiB of data but carries 16 bytes.
    Bytes packet(L::kCissDataOffset + 16, 0);
    L::CissPassThroughPacket head{};
    head.header = L::MakeSrbIoControl(L::kSignatureCiss, 180,
                                      Platform::MiniportCode::kCissPassThrough, 65536 + 120);
    const Bytes cdb = BmicCdb(false, 0x11, 0, 0, 0xFFFF);
    std::copy(cdb.begin(), cdb.end(), head.cdb);
    head.cdbLength = 200;  // more than a CDB holds
    head.direction = L::kCissDirectionRead;
    L::Store(packet.data(), 0, head);
    ASSERT_TRUE(machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, packet.data(),
                                   static_cast<std::uint32_t>(packet.size()), packet.data(),
                                   static_cast<std::uint32_t>(packet.size()), returned, error));
    // The answer is cut to the room there is: the fixed part and 16 data bytes, not the 64 KiB
    // claimed.
    EXPECT_EQ(packet.size(), returned);
    EXPECT_EQ(2, packet[L::kCissDataOffset]);  // the first 16 bytes of the identify data

    // An SSP pass-through claiming more data than it carries.
    Bytes ssp(L::kCsmiSspDataOffset + 8, 0);
    L::CsmiSspPassThroughBuffer b{};
    b.header = L::MakeSrbIoControl(L::kSignatureCsmiSas, 60,
                                   Platform::MiniportCode::kCsmiSspPassThrough, 1 << 20);
    b.parameters.cdbLength = 6;
    b.parameters.cdb[0] = 0x12;
    b.parameters.cdb[4] = 0xFF;
    b.parameters.flags = L::kCsmiSspFlagRead;
    b.parameters.dataLength = 1 << 20;
    L::Store(ssp.data(), 0, b);
    // The expected result is a completed call; how the command ended is not examined.
    EXPECT_TRUE(machine->IoControl(hba, Platform::IoControl::kScsiMiniport, ssp.data(),
                                   static_cast<std::uint32_t>(ssp.size()), ssp.data(),
                                   static_cast<std::uint32_t>(ssp.size()), returned, error));

    // A SIS request block whose sense and data lengths exceed the packet.
    Bytes srbPacket(L::kSisSenseOffset + 4, 0);
    L::ScsiRequestBlock srb{};
    srb.targetId = 63;
    srb.cdbLength = 10;
    std::copy(cdb.begin(), cdb.end(), srb.cdb);
    srb.senseInfoBufferLength = 255;
    srb.dataTransferLength = 1 << 20;
    srb.srbFlags = L::kSrbFlagDataIn;
    L::Store(srbPacket.data(), L::kSisSrbOffset, srb);
    L::Store(srbPacket.data(), 0,
             L::MakeSrbIoControl(L::kSignatureOstapi, 180,
                                 Platform::MiniportCode::kOstapiScsiPassThrough, 1 << 20));
    EXPECT_TRUE(machine->IoControl(sis, Platform::IoControl::kScsiMiniport, srbPacket.data(),
                                   static_cast<std::uint32_t>(srbPacket.size()), srbPacket.data(),
                                   static_cast<std::uint32_t>(srbPacket.size()), returned, error));

    // Unknown signatures and controls answer "invalid function"; a closed handle "invalid handle".
    Bytes other(64, 0);
    // The length is consistent (28 + 36 = 64), so the signature is what gets the request refused.
    L::Store(other.data(), 0, L::MakeSrbIoControl("UNKNOWN", 1, 7, 36));
    EXPECT_FALSE(machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, other.data(), 64,
                                    other.data(), 64, returned, error));
    EXPECT_EQ(Platform::kErrorInvalidFunction, error);
    // This control is for disks and the handle is a controller's; it answers like an unknown one.
    EXPECT_FALSE(machine->IoControl(ctl, Platform::IoControl::kDiskGetDriveGeometry, nullptr, 0,
                                    other.data(), 24, returned, error));
    EXPECT_EQ(Platform::kErrorInvalidFunction, error);
    // The handle must be closed last, as the calls before it need it open. The same request then
    // fails because of the handle, before its signature matters, and reports 0 bytes returned.
    machine->Close(ctl);
    EXPECT_FALSE(machine->IoControl(ctl, Platform::IoControl::kScsiMiniport, other.data(), 64,
                                    other.data(), 64, returned, error));
    EXPECT_EQ(Platform::kErrorInvalidHandle, error);
    EXPECT_EQ(0u, returned);
}

}  // namespace
