// The library's SCSI, SES, ATA and NVMe command classes against the simulated drives and
// enclosure processors: mode and log pages, supported operation codes, VPD pages, request sense,
// the enclosure pages and buffers, the SEP's configuration mode, firmware downloads (the
// reassembled image compared with what was sent), READ LOG EXT and SANITIZE STATUS, the NVMe
// health page. Fields are checked at the literal offsets of the standards' layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Codes count from the low bit of byte 0, so page 2Fh (47) is bit 7 of byte 5. The caller's map
// must hold code / 8 + 1 bytes; 32 bytes cover the codes 0 to 255.
bool Bit(const std::uint8_t* map, unsigned code) {
    return (map[code / 8] >> (code % 8)) & 1;
}

// Drive indexes of ctl1 in status.json.
constexpr std::uint16_t kSasHdd = 0;
constexpr std::uint16_t kSasSsd = 2;
constexpr std::uint16_t kSataSsd = 3;
constexpr std::uint16_t kNvmeSsd = 4;
// The enclosure processors share one index space with the drives. Sep() builds their addresses
// with the "SEP" kind, while PhysicalLun() takes their index just as it takes a drive's.
constexpr std::uint16_t kCageSep = 8;
constexpr std::uint16_t kJbodSep = 9;

// GET LOG PAGE of the NVMe health information (02h), all namespaces, into its own 512 bytes.
class GetHealthLog : public NVMECommand {
public:
    // The request points at this object's own page_, so a command must not be copied and then
    // executed: the copy's request would still fill the first object's buffer.
    GetHealthLog() {
        request_.direction = Interface::SysMod::Command::kDirectionIn;
        request_.command[0] = 0x02;
        std::memset(request_.command + 4, 0xFF, 4);  // every namespace
        // The dword count in the upper half is zero-based: 512 / 4 - 1 = 127, which makes command
        // dword 10 the value 007F0002h.
        const std::uint32_t cdw10 = 0x02u | ((512u / 4 - 1) << 16);
        // Command dword 10 starts at byte 40 of the 64-byte NVMe command. The copy keeps host
        // order, which matches NVMe's little-endian layout on a little-endian host.
        std::memcpy(request_.command + 40, &cdw10, 4);
        request_.buffer = page_;
        request_.length = sizeof page_;
    }
    // Returns a copy of all 512 bytes, zero wherever the command wrote nothing, so check the
    // result of Execute before trusting a zero field.
    Bytes Page() const { return Bytes(page_, page_ + sizeof page_); }

private:
    std::uint8_t page_[512] = {};
};

// Each test gets its own fixture object and loads status.json in SetUp, so sense data, a stored
// zoning mode or a firmware image left by one test does not reach the next.
class SimDriveCommands : public SimCommandTest {
protected:
    void SetUp() override { Load("status.json"); }
    ConcreteSCSIDevice Drive(std::uint16_t index) {
        return ConcreteSCSIDevice(PhysicalAddress("ctl1", index));
    }
    ConcreteSCSIDevice Sep(std::uint16_t index) {
        return ConcreteSCSIDevice(PhysicalAddress("ctl1", index, "SEP"));
    }
    // The drive is handed to f by reference and only while Inspect runs, so f copies out what it
    // wants to keep, as driveImage does further down. The index must name an existing drive of the
    // first controller, because the lookup result is dereferenced at once.
    template <typename F>
    void OnDrive(std::uint16_t index, F f) {
        machine_->Inspect(
            [&](const sim::Hardware& hw) { f(*hw.controllers[0]->DriveByIndex(index)); });
    }
};

// The first half asks for all pages at once, with a block descriptor; the second asks for single
// pages without one, which moves the page from byte 16 of the reply to byte 8.
TEST_F(SimDriveCommands, ModePages) {
    ConcreteSCSIDevice hdd = Drive(kSasHdd);
    ModeSense10 all;
    ASSERT_TRUE(all.Execute(hdd));
    const std::string header = all.GetHeader();
    ASSERT_EQ(16u, header.size());                           // header and one block descriptor
    EXPECT_EQ(8, header[7]);                                 // block descriptor length
    // 512 is 00 02 00 as three big-endian bytes, so the middle one carries the 2.
    EXPECT_EQ(0x02, static_cast<std::uint8_t>(header[14]));  // block length 512 (bytes 13-15)
    std::vector<unsigned> codes;
    for (const auto& [code, page] : all.Pages()) codes.push_back(code);
    // The comparison is ordered and complete: an extra page, a missing one or an iteration that is
    // not by ascending code would each fail it.
    EXPECT_EQ((std::vector<unsigned>{0x01, 0x04, 0x08, 0x0A, 0x1C}), codes);
    const std::string geometry = all.Pages().Find(0x04)->second;
    ASSERT_EQ(24u, geometry.size());
    // Bit 7 of a page's first byte marks it as savable. Comparing the whole byte with 04h checks
    // the page code and the cleared bit together.
    EXPECT_EQ(0x04, static_cast<std::uint8_t>(geometry[0])) << "not savable: saves are refused";
    // The header and pages are strings, so bytes are cast before comparing: where char is signed,
    // a head count of FFh would otherwise compare as -1.
    EXPECT_EQ(255, static_cast<std::uint8_t>(geometry[5]));  // heads
    // The rotation rate is big-endian: 10000 is 2710h, so byte 20 holds 27h and byte 21 holds 10h.
    EXPECT_EQ(10000, (static_cast<std::uint8_t>(geometry[20]) << 8) |
                         static_cast<std::uint8_t>(geometry[21]));

    // One page without block descriptors; a page the drive does not have is refused.
    std::uint8_t page[64] = {};
    SCSIModeSense one(page, sizeof page, 0x04, 0);
    ASSERT_TRUE(one.Execute(hdd));
    EXPECT_EQ(0, page[7]);
    EXPECT_EQ(0x04, page[8]);
    // A page's own length leaves out its first two bytes, hence 22 for the 24-byte page read
    // above.
    EXPECT_EQ(22, page[9]);
    // The mode data length does not count its own two bytes: 8 header bytes and a 24-byte page
    // make 32, and 30 is reported.
    EXPECT_EQ(6 + 24, Common::GetBe16(page, 0));  // mode data length
    SCSIModeSense missing(page, sizeof page, 0x19, 0);
    EXPECT_FALSE(missing.Execute(hdd));
    // A failed command keeps its sense data, which is read from the command object afterwards. Key
    // 05h with code 24h means an invalid field in the CDB: the opcode is known, the page code is
    // not.
    EXPECT_EQ(0x05, missing.SenseKey());
    EXPECT_EQ(0x24, missing.AdditionalSenseCode());
}

TEST_F(SimDriveCommands, LogPagesOfHardAndSolidStateDrives) {
    // Everything after this mark only reads. The check at the end of the test compares the log
    // with this point and expects no state change.
    const auto mark = machine_->Log().Mark();
    struct Case {
        const char* name;
        std::uint16_t drive;
        // The exact set of pages the drive may list, not a minimum; the loop over all codes fails
        // on an extra page too.
        std::vector<unsigned> pages;
        std::uint32_t powerOnHours;
        // Zero also selects the hard-drive branch in the loop, so a solid state case needs a
        // nonzero percentage here.
        std::uint8_t percentageUsed;
    };
    const Case cases[] = {
        {"sas hdd", kSasHdd, {0x00, 0x0D, 0x15, 0x2F}, 20000, 0},
        {"sas ssd", kSasSsd, {0x00, 0x0D, 0x11, 0x15, 0x2F, 0x36}, 5000, 7},
        {"sata ssd through the translation",
         kSataSsd,
         {0x00, 0x0D, 0x11, 0x15, 0x2F, 0x36},
         900,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConcreteSCSIDevice drive = Drive(c.drive);
        std::uint8_t map[32] = {};
        // The command delivers one bit per page code instead of the list of codes a drive sends,
        // so 32 bytes hold the answer for all 256 codes.
        ReadSupportedLogPages supported(map);
        ASSERT_TRUE(supported.Execute(drive));
        for (unsigned code = 0; code < 256; ++code) {
            const bool listed = std::find(c.pages.begin(), c.pages.end(), code) != c.pages.end();
            EXPECT_EQ(listed, Bit(map, code)) << "page " << code;
        }
        // Background scan results: accumulated power-on minutes at byte 8 (host order after the
        // read).
        Bytes scan(20, 0);
        ReadPDLogPage pd(scan.data());
        ASSERT_TRUE(pd.Execute(drive));
        EXPECT_EQ(0x15, scan[0]);
        // 20000 hours become 1200000 minutes.
        EXPECT_EQ(c.powerOnHours * 60u, Common::GetLe32(scan, 8));
        // The scan count is one for each full 168 hours, a week, rounded down: 119 for 20000
        // hours, 29 for 5000 and 5 for 900.
        EXPECT_EQ(c.powerOnHours / 168, Common::GetLe16(scan, 14));
        // Informational exceptions, parameter 0: no exception, the temperature.
        Bytes ie(16, 0);
        ReadWLLSmartPageParam0 ie0(ie.data());
        ASSERT_TRUE(ie0.Execute(drive));
        EXPECT_EQ(0x2F, ie[0]);
        // The parameter code follows the four-byte page header and its data starts at byte 8. A
        // zero code alone would also be found in an untouched buffer, so the page code and the
        // temperature are what show that data arrived.
        EXPECT_EQ(0x0000, Common::GetBe16(ie, 4));
        EXPECT_EQ(0, ie[8]);
        EXPECT_EQ(30, ie[10]);
        Bytes ie4(12, 0);
        ReadWLLSmartPageParam4 ie4c(ie4.data());
        ASSERT_TRUE(ie4c.Execute(drive));
        EXPECT_EQ(0x0004, Common::GetBe16(ie4, 4));
        EXPECT_EQ(42u, Common::GetBe32(ie4, 8)) << "the power cycles the readers take";
        // The page map above already lacked 11h for this drive. Reading the page anyway must fail
        // rather than succeed with an empty page, and the wear checks below are skipped.
        if (c.percentageUsed == 0) {
            // A hard drive has no solid state media page.
            Bytes ssm(12, 0);
            ReadSSMLogPage s(ssm.data());
            EXPECT_FALSE(s.Execute(drive));
            continue;
        }
        Bytes ssm(12, 0);
        ReadSSMLogPage s(ssm.data());
        ASSERT_TRUE(s.Execute(drive));
        EXPECT_EQ(0x11, ssm[0]);
        // Parameter 0001h has four data bytes, 8 to 11, and the indicator sits in the last of
        // them.
        EXPECT_EQ(0x0001, Common::GetBe16(ssm, 4));
        EXPECT_EQ(c.percentageUsed, ssm[11]);  // percentage used endurance indicator
        Bytes wear(260, 0);
        ReadWLLPage w(wear.data());
        ASSERT_TRUE(w.Execute(drive));
        EXPECT_EQ(0x36, wear[0]);
        // The 16-bit fields of this page stay big-endian as the drive sent them, while the 64-bit
        // field checked last has been turned to host order. Mixing up the two readers gives wrong
        // values.
        EXPECT_EQ(c.powerOnHours, Common::GetBe16(wear, 18));
        // The wear field is in hundredths of a percent: 7 percent reads 700.
        EXPECT_EQ(c.percentageUsed * 100u, Common::GetBe16(wear, 26));
        // The value is 60000 per power-on hour, so 5000 hours give 300000000. The widening comes
        // first because a 32-bit product would wrap from 71583 hours on.
        EXPECT_EQ(std::uint64_t{c.powerOnHours} * 60 * 1000,
                  Common::GetLe64(wear, 36));  // host order after the read
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
}

// The same command is sent to a drive's own NVMe address and to an NVMe drive behind ctl1, and
// both routes must give the same map.
TEST_F(SimDriveCommands, NvmeDrivesListTheirLogPages) {
    for (const std::string& address :
         {DiskAddress("nvme1", "ns1", "NVME"), PhysicalAddress("ctl1", kNvmeSsd)}) {
        SCOPED_TRACE(address);
        ConcreteSCSIDevice nvme(address);
        // This command's map is 64 bytes long, twice the size of the one used for SCSI log pages.
        std::uint8_t map[64] = {};
        ReadNVMESupportedLogPages pages(map);
        ASSERT_TRUE(pages.Execute(nvme));
        EXPECT_TRUE(Bit(map, 0x00));
        EXPECT_TRUE(Bit(map, 0x0D));
        EXPECT_TRUE(Bit(map, 0x2F));
        // The SAS and SATA drives list the background scan page 15h; the NVMe drives do not, so a
        // map copied from the other drives would fail here.
        EXPECT_FALSE(Bit(map, 0x15));
    }
}

TEST_F(SimDriveCommands, SupportedOperationCodesVpdPagesAndSense) {
    ConcreteSCSIDevice ssd = Drive(kSasSsd);
    Bytes all(1024, 0);
    // With options 0 the command asks for every opcode: a four-byte big-endian length, then one
    // eight-byte descriptor for each command.
    SCSIReportSupportedOpCodes list(all.data(), 1024, 0, 0, 0);
    ASSERT_TRUE(list.Execute(ssd));
    const std::uint32_t length = Common::GetBe32(all, 0);
    // The walk below steps eight bytes at a time, so a length that is not a multiple of eight
    // would make it read descriptors out of step.
    ASSERT_EQ(0u, length % 8);
    bool read16 = false;
    // The length does not count its own four bytes, hence the end at 4 + length. A descriptor has
    // the opcode in byte 0 and the CDB length in bytes 6 and 7; 88h is READ (16).
    for (std::size_t at = 4; at < 4 + length; at += 8) {
        if (all[at] == 0x88) read16 = Common::GetBe16(all, at + 6) == 16;
    }
    EXPECT_TRUE(read16);

    // Options 1 asks by opcode alone, options 2 by opcode and service action. In the reply,
    // support 3 means supported as the standard describes and 1 means not supported.
    struct Case {
        std::uint8_t opcode;
        std::uint8_t action;
        std::uint8_t options;
        bool ok;
        std::uint8_t support;
        std::uint16_t cdbSize;
    };
    const Case cases[] = {
        {0x28, 0, 1, true, 3, 10},     // READ (10): supported
        {0xC0, 0, 1, true, 1, 0},      // a vendor opcode: not supported
        {0x9E, 0x10, 2, true, 3, 16},  // READ CAPACITY (16) by its service action
        {0x9E, 0, 1, false, 0, 0},     // an opcode with service actions asked without one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        Bytes one(64, 0);
        SCSIReportSupportedOpCodes ask(one.data(), 64, c.opcode, c.action, c.options);
        ASSERT_EQ(c.ok, ask.Execute(ssd));
        // A refused query leaves no reply to look at, so the expected support and size of that
        // case are never compared.
        if (!c.ok) continue;
        EXPECT_EQ(c.support, one[1] & 0x07);
        EXPECT_EQ(c.cdbSize, Common::GetBe16(one, 2));
        // The CDB usage data starts at byte 4 and its first byte repeats the opcode. With a size
        // of zero no usage data follows, so there is nothing to compare.
        if (c.cdbSize != 0) {
            EXPECT_EQ(c.opcode, one[4]);
        }
    }

    Bytes list00(64, 0);
    SCSIReadVPDPage pages(list00.data(), 64, 0x00);
    ASSERT_TRUE(pages.Execute(ssd));
    // Byte 3 counts the page codes that start at byte 4. The comparison fixes their number and
    // their ascending order.
    EXPECT_EQ((Bytes{0x00, 0x80, 0x83, 0x86, 0xB1, 0xD0}),
              Bytes(list00.begin() + 4, list00.begin() + 4 + list00[3]));
    Bytes extended(64, 0);
    VPDPage86 p86(extended.data());
    ASSERT_TRUE(p86.Execute(ssd));
    EXPECT_EQ(0x86, extended[1]);
    // 3Ch is 60 bytes after the four-byte header, 64 in all, which is the size of the buffer.
    EXPECT_EQ(0x3C, Common::GetBe16(extended, 2));
    Bytes vendor(60, 0);
    VPDPageD0 pd0(vendor.data());
    ASSERT_TRUE(pd0.Execute(ssd));
    EXPECT_EQ(0xD0, vendor[1]);
    EXPECT_EQ("ZK01", Text(vendor, 4, 8));
    Bytes rotation(64, 0);
    SCSIReadVPDPage b1(rotation.data(), 64, 0xB1);
    ASSERT_TRUE(b1.Execute(ssd));
    EXPECT_EQ(1, Common::GetBe16(rotation, 4));  // non-rotating

    // The buffer starts as FFh, so a zero sense key below can only come from the reply.
    Bytes sense(18, 0xFF);
    SCSIRequestSense rs(sense.data(), 18);
    ASSERT_TRUE(rs.Execute(ssd));
    EXPECT_EQ(0x70, sense[0]);
    // The refused 9Eh query earlier left a check condition behind, but later commands have
    // succeeded since, and no key is left to report.
    EXPECT_EQ(0, sense[2] & 0x0F);
    // The additional length counts what follows byte 7: 8 + 10 = 18 bytes, the whole fixed-format
    // reply.
    EXPECT_EQ(10, sense[7]);
    // DESC=1 asks for descriptor-format sense.
    struct DescriptorRequestSense : ScsiCommand {
        std::uint8_t cdb[6] = {0x03, 0x01, 0, 0, 18, 0};
        std::uint8_t data[18] = {};
        bool Send(SCSIDevice& device) override {
            request_.direction = Interface::SysMod::Command::kDirectionIn;
            request_.cdb = cdb;
            request_.cdbLength = sizeof cdb;
            request_.buffer = data;
            request_.length = sizeof data;
            return ScsiCommand::Send(device);
        }
    } descriptor;
    ASSERT_TRUE(descriptor.Execute(ssd));
    EXPECT_EQ(0x72, descriptor.data[0]);
    // Descriptor format keeps the sense key in byte 1, where fixed format has it in byte 2.
    EXPECT_EQ(0, descriptor.data[1] & 0x0F);
    EXPECT_EQ(0, descriptor.data[7]) << "no descriptors";
}

TEST_F(SimDriveCommands, SupportedOperationCodesAreExactlyWhatEachUnitAnswers) {
    // Every opcode a unit lists is answered (never INVALID COMMAND OPERATION CODE) and every
    // opcode it does not list is refused as one: the controller unit and the enclosure
    // processors list neither block commands they refuse nor miss the commands they answer.
    struct Unit {
        const char* name;
        std::array<std::uint8_t, 8> lun;
    };
    // An all-zero LUN addresses the controller itself; the loop relies on that to recognise this
    // unit when it builds the controller commands.
    const Unit units[] = {
        {"controller", {}},
        {"logical drive", LogicalLun(0)},
        {"SAS hard drive", PhysicalLun(kSasHdd)},
        {"SATA drive", PhysicalLun(kSataSsd)},
        {"NVMe drive", PhysicalLun(kNvmeSsd)},
        {"cage SEP", PhysicalLun(kCageSep)},
    };
    // The test works on a raw handle with hand-built CDBs, because it has to send opcodes for
    // which there is no command class.
    const Platform::Handle h = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    // Only check condition, key 05h and code 20h together count as an unknown opcode. A command
    // refused for another reason, such as an invalid field, still counts as answered.
    auto refusedAsUnknown = [](const Answer& a) {
        return a.scsiStatus == 0x02 && (a.sense[2] & 0x0F) == 0x05 && a.sense[12] == 0x20;
    };
    for (const Unit& unit : units) {
        SCOPED_TRACE(unit.name);
        // Bytes 6 to 9 hold the allocation length, 00000400h, the same 1024 bytes as the transfer
        // size.
        const Answer all =
            SendCiss(*machine_, h, unit.lun.data(), {0xA3, 0x0C, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0},
                     L::kCissDirectionRead, 1024);
        ASSERT_TRUE(all.ok);
        ASSERT_EQ(0, all.scsiStatus);
        const std::uint32_t length = Common::GetBe32(all.data, 0);
        // The list must fit into what was received; the walk below relies on this to stay inside
        // the data.
        ASSERT_LE(4u + length, all.data.size());
        // The map is keyed by opcode alone, so when a unit lists several service actions of one
        // opcode the last descriptor wins and only that action is tried.
        std::map<std::uint8_t, std::pair<std::uint16_t, std::uint8_t>> listed;  // action, length
        for (std::size_t at = 4; at + 8 <= 4 + length; at += 8) {
            listed[all.data[at]] = {Common::GetBe16(all.data, at + 2),
                                    static_cast<std::uint8_t>(Common::GetBe16(all.data, at + 6))};
        }
        for (unsigned op = 0; op < 256; ++op) {
            SCOPED_TRACE(op);
            const auto found = listed.find(static_cast<std::uint8_t>(op));
            // A listed opcode is sent with its listed length. An unlisted one has no known length
            // and goes out as 16 bytes, all zero but the opcode.
            Bytes cdb(found == listed.end() ? 16 : found->second.second, 0);
            cdb[0] = static_cast<std::uint8_t>(op);
            if (found != listed.end()) {
                // An opcode with service actions is answered only when a known one is named, so
                // the listed action goes into byte 1: 9Eh listed with action 10h is sent as 9E 10.
                cdb[1] = static_cast<std::uint8_t>(found->second.first);
                // A controller command names one of the controller's own commands.
                if (unit.lun == std::array<std::uint8_t, 8>{} && (op == 0x26 || op == 0x27)) {
                    // Byte 6 selects the controller's own command. The loop ends with the last row
                    // whose direction matches, 27h for writes and 26h for reads, and which has no
                    // parameter.
                    for (const sim::BmicRow& row : sim::BmicTable())
                        if (row.write == (op == 0x27) && !row.parameter) cdb[6] = row.opcode;
                }
            }
            // WRITE (10), WRITE (16), WRITE BUFFER and the controller write 27h send data; every
            // other opcode is tried as a 512-byte read. A new opcode that writes has to be added
            // here.
            const bool write = op == 0x2A || op == 0x8A || op == 0x3B || op == 0x27;
            const Answer a = SendCiss(*machine_, h, unit.lun.data(), cdb,
                                      write ? L::kCissDirectionWrite : L::kCissDirectionRead, 512);
            ASSERT_TRUE(a.ok);
            // One comparison covers both directions: unlisted opcodes must be refused as unknown,
            // and listed ones must not be. A listed command may still fail for its zero fields.
            EXPECT_EQ(found == listed.end(), refusedAsUnknown(a));
        }
    }
    machine_->Close(h);
}

TEST_F(SimDriveCommands, RequestSenseReturnsTheLastCheckConditionOnce) {
    ConcreteSCSIDevice hdd = Drive(kSasHdd);
    std::uint8_t page[8] = {};
    SCSIReadVPDPage missing(page, sizeof page, 0x42);  // a page the drive does not have
    // This refusal is the precondition of the rest: it leaves the check condition that the first
    // REQUEST SENSE below has to return.
    ASSERT_FALSE(missing.Execute(hdd));
    EXPECT_EQ(0x05, missing.SenseKey());

    // The first round expects the stored key 05h with code 24h, the second expects zeros, because
    // reading the sense clears it. REQUEST SENSE itself succeeds both times, since the sense is
    // its data.
    for (const std::uint8_t key : {std::uint8_t{0x05}, std::uint8_t{0x00}}) {
        Bytes sense(18, 0xFF);
        SCSIRequestSense rs(sense.data(), 18);
        ASSERT_TRUE(rs.Execute(hdd));
        EXPECT_EQ(0x70, sense[0]);
        EXPECT_EQ(key, sense[2] & 0x0F);
        EXPECT_EQ(key ? 0x24 : 0x00, sense[12]);
    }
}

TEST_F(SimDriveCommands, EnclosurePagesAndVersionTexts) {
    const auto mark = machine_->Log().Mark();
    // The fan count must agree with the number of entries in the fan text, as both describe the
    // same cooling elements: two in the cage, four in the JBOD.
    struct Case {
        std::uint16_t sep;
        const char* revision;
        const char* fans;
        std::uint8_t elementsOfFans;
    };
    const Case cases[] = {{kCageSep, "1.12", "(1) 1.12, (2) 1.12", 2},
                          {kJbodSep, "2.30", "(1) 2.30, (2) 2.30, (3) 2.30, (4) 2.30", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        ConcreteSCSIDevice sep = Sep(c.sep);
        Bytes config(ReadEnclosureConfigurationDiagnosticPage::kPageSize, 0);
        ReadEnclosureConfigurationDiagnosticPage page1(config.data());
        ASSERT_TRUE(page1.Execute(sep));
        EXPECT_EQ(c.revision, page1.GetProductRevision());
        EXPECT_EQ(0x01, config[0]);
        EXPECT_EQ(22, config[8 + 2]);  // type descriptor headers
        // The enclosure descriptor starts at byte 8, and its byte 3, at offset 11, gives its
        // length without the first four bytes. The type headers therefore start at 8 + 4 + that
        // length.
        const std::size_t headers = 12u + config[11];
        // A type header is four bytes, element type first and number of elements second, so header
        // 3 starts 12 bytes after the first.
        EXPECT_EQ(0x03, config[headers + 4 * 3]);  // header 3: cooling
        EXPECT_EQ(c.elementsOfFans, config[headers + 4 * 3 + 1]);

        Bytes elements(ReadEnclosureSubcomponentVersions2::kBufferSize, 0);
        ReadEnclosureSubcomponentVersions2 page7(elements.data());
        ASSERT_TRUE(page7.Execute(sep));
        EXPECT_EQ(0x07, elements[0]);
        // The versions are assigned to type headers with the help of page 1, so config must have
        // been read before. The index given to GetVersion is the header's number: 3 is the cooling
        // header checked above.
        ASSERT_TRUE(page7.Parse(config.data()));
        EXPECT_EQ(c.fans, page7.GetVersion(3));
        EXPECT_EQ(std::string("(1) ") + c.revision, page7.GetVersion(4));
        EXPECT_EQ(page7.GetVersion(6), page7.GetVersion(12));

        Bytes buffer(ReadEnclosureSubcomponentVersions::kBufferSize, 0);
        ReadEnclosureSubcomponentVersions d0(buffer.data());
        ASSERT_TRUE(d0.Execute(sep));
        // Unlike page 7, this buffer is parsed without the configuration page. An index past its
        // two versions gives an empty text.
        ASSERT_TRUE(d0.Parse());
        EXPECT_EQ(std::string("(1) ") + c.revision, d0.GetVersion(0));
        EXPECT_EQ(std::string("(1) ") + c.revision, d0.GetVersion(1));
        EXPECT_EQ("", d0.GetVersion(2));

        Bytes nvram(256, 0);
        ReadSEPSubComponentNVRAM iom(0x20, nvram.data(), 256);
        ASSERT_TRUE(iom.Execute(sep));
        // A large item has a tag byte and a two-byte length, little-endian, before its text at
        // byte 3. The low length byte is enough here, as the serial numbers have 14 characters.
        EXPECT_EQ(0x8E, nvram[0]);  // large item: serial number
        EXPECT_EQ(std::string(c.sep == kCageSep ? "ZKCAGE0001-IOM" : "ZKJBOD0001-IOM"),
                  Text(nvram, 3, nvram[1]));
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);

    // The expander card behind the host bus adapter reports its ASIC revision instead.
    sim::Bytes8 sas{};
    // The address is copied out while Inspect runs, since the expander is reached by SAS address
    // and not by an index behind a controller.
    machine_->Inspect(
        [&](const sim::Hardware& hw) { sas = hw.hbas[0]->expanders[0]->sepSasAddress; });
    ConcreteSCSIDevice card(HbaDeviceAddress("hba1", sas, "SEP"));
    Bytes asic(24, 0);
    ReadExpanderAsicRevision rev(asic.data());
    ASSERT_TRUE(rev.Execute(card));
    EXPECT_EQ(0x11, asic[12]);
    EXPECT_EQ(2u, Common::GetLe32(asic, 20));  // host order after the read: revision C
    Bytes config(ReadEnclosureConfigurationDiagnosticPage::kPageSize, 0);
    ReadEnclosureConfigurationDiagnosticPage page1(config.data());
    ASSERT_TRUE(page1.Execute(card));
    EXPECT_EQ("0.10", page1.GetProductRevision());
}

TEST_F(SimDriveCommands, SepConfigurationModeAndZoning) {
    ConcreteSCSIDevice sep = Sep(kCageSep);
    // Starting from FFh shows that the zeros below were written by the reply. Byte 0 is the stored
    // mode and byte 1 the running one.
    std::uint8_t mode[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ReadSEPConfigurationMode read(mode);
    ASSERT_TRUE(read.Execute(sep));
    EXPECT_EQ(0, mode[0]);
    EXPECT_EQ(0, mode[1]);
    std::uint8_t zoning[2] = {};
    ReadSEPZoning z(zoning);
    ASSERT_TRUE(z.Execute(sep));
    // After the change below this reply reads 2, 0, the same pair as the mode. Here it only has to
    // be something else.
    EXPECT_FALSE(zoning[0] == 2 && zoning[1] == 0);

    const auto mark = machine_->Log().Mark();
    WriteSEPZoning enable(1);
    ASSERT_TRUE(enable.Execute(sep));
    // The change must be logged exactly once. The reads after it show its effect: the stored mode
    // moves to 2 while the running mode stays 0.
    ASSERT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
    ReadSEPConfigurationMode again(mode);
    ASSERT_TRUE(again.Execute(sep));
    EXPECT_EQ(2, mode[0]);  // stored
    EXPECT_EQ(0, mode[1]);  // running until the next restart
    ReadSEPZoning z2(zoning);
    ASSERT_TRUE(z2.Execute(sep));
    EXPECT_TRUE(zoning[0] == 2 && zoning[1] == 0);

    // An unknown mode is refused by the enclosure processor as an illegal request.
    WriteSEPConfigurationMode bad(9);
    EXPECT_FALSE(bad.Execute(sep));
    EXPECT_EQ(0x05, bad.SenseKey());
}

TEST_F(SimDriveCommands, FirmwareDownloadsAreReassembled) {
    // The 10752 bytes go out as 4096, 4096 and 2560, so the last piece is a short one. All three
    // are multiples of 512, as ATA needs, which counts microcode in blocks: 8 + 8 + 5 = 21.
    Bytes image(10 * 1024 + 512);  // two and a half segments of 4 KiB
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);

    struct Case {
        const char* name;
        std::function<bool()> send;
        // The number of state changes the download must leave in the log, one for each piece.
        std::size_t pieces;
        std::function<Bytes()> stored;
    };
    ConcreteSCSIDevice hdd = Drive(kSasHdd);
    ConcreteSCSIDevice sata = Drive(kSataSsd);
    ConcreteSCSIDevice cage = Sep(kCageSep);
    // Returns a function that fetches the stored image later, after the download. The index is
    // captured by value because the parameter is gone by the time the function is called.
    auto driveImage = [&](std::uint16_t index) {
        return [this, index] {
            Bytes out;
            OnDrive(index, [&](const sim::Drive& d) { out = d.firmwareImage; });
            return out;
        };
    };
    const Case cases[] = {
        {"SAS drive, WRITE BUFFER mode 7",
         [&] {
             // Mode 7 sends the image in pieces with offsets, then saves and activates it.
             FlashPhysicalDriveFirmware flash(7, image.data(),
                                              static_cast<std::uint32_t>(image.size()), 4096, 0);
             return flash.Execute(hdd);
         },
         3, driveImage(kSasHdd)},
        {"SATA drive, DOWNLOAD MICROCODE with offsets",
         [&] {
             // Subcommand 3 is the ATA counterpart: pieces with offsets, saved for use.
             FlashATAPhysicalDriveFirmware flash(3, image.data(),
                                                 static_cast<std::uint32_t>(image.size()), 4096);
             return flash.Execute(sata);
         },
         3, driveImage(kSataSsd)},
        {"enclosure processor, WRITE BUFFER mode 7",
         [&] {
             FlashSESFirmware flash(7, image.data(), static_cast<std::uint32_t>(image.size()), 4096,
                                    0);
             return flash.Execute(cage);
         },
         3,
         [this] {
             Bytes out;
             machine_->Inspect([&](const sim::Hardware& hw) {
                 out = hw.controllers[0]->enclosures[0].firmwareImage;
             });
             return out;
         }},
        {"SAS drive, WRITE BUFFER mode 5 in one piece",
         [&] {
             // Mode 5 has no offsets and takes the whole image in one command, so the 4096 passed
             // here must not split it.
             FlashPhysicalDriveFirmware flash(5, image.data(),
                                              static_cast<std::uint32_t>(image.size()), 4096, 0);
             return flash.Execute(hdd);
         },
         1, driveImage(kSasHdd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes its own mark, so the pieces of an earlier download are not counted
        // again.
        const auto mark = machine_->Log().Mark();
        ASSERT_TRUE(c.send()) << LogText(*machine_);
        const auto sent = machine_->Log().StateChangesSince(mark);
        EXPECT_EQ(c.pieces, sent.size());
        // The comparison covers length and content, so a lost last piece or one stored at a wrong
        // offset fails.
        EXPECT_EQ(image, c.stored());
    }

    // A device that takes no microcode (the controller's own LUN) refuses the download.
    std::uint8_t piece[512] = {};
    SCSIWriteBuffer refused(0x07, piece, sizeof piece, 0);
    ConcreteSCSIDevice controller(AdapterAddress("ctl1"));
    EXPECT_FALSE(refused.Execute(controller));
    EXPECT_EQ(0x05, refused.SenseKey());
    EXPECT_EQ(0x20, refused.AdditionalSenseCode());
}

TEST_F(SimDriveCommands, AtaLogsAndSanitizeStatus) {
    const auto mark = machine_->Log().Mark();
    struct Case {
        const char* name;
        std::string address;
        bool ssd;
        std::uint32_t hours;
    };
    const Case cases[] = {
        {"SATA SSD behind the controller", PhysicalAddress("ctl1", kSataSsd), true, 900},
        {"SATA HDD on the host bus adapter", DiskAddress("hba1", "phy0", "ATA"), false, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConcreteATADevice drive(c.address);
        // The log directory has one little-endian word for each log, at twice the log's address,
        // giving its number of pages; zero means the log is absent. Word 0 is the version.
        Bytes directory(512, 0);
        ATAReadLogExt dir(0x00, 0, 1, directory.data(), 512);
        ASSERT_TRUE(dir.Execute(drive));
        EXPECT_FALSE(dir.IsAborted());
        EXPECT_EQ(1, Common::GetLe16(directory, 0));
        // Device statistics: pages 0 to 7 on the SSD, 0 and 1 on the HDD (it has no page 7).
        EXPECT_EQ(c.ssd ? 8 : 2, Common::GetLe16(directory, 2 * 0x04));
        EXPECT_EQ(c.ssd ? 1 : 0,
                  Common::GetLe16(directory, 2 * 0xB6));  // wear level only on the SSD
        // Page 0 lists exactly the pages the drive keeps.
        Bytes list(512, 0);
        ATAReadLogExt stats0(0x04, 0, 1, list.data(), 512);
        ASSERT_TRUE(stats0.Execute(drive));
        // Byte 8 counts the page numbers that follow it. The slice takes the count and the entries
        // together: with a count of 3 it runs from byte 8 to byte 11.
        EXPECT_EQ(c.ssd ? (Bytes{3, 0x00, 0x01, 0x07}) : (Bytes{2, 0x00, 0x01}),
                  Bytes(list.begin() + 8, list.begin() + 9 + list[8]));

        Bytes general(512, 0);
        ATAReadLogExt stats(0x04, 1, 1, general.data(), 512);
        ASSERT_TRUE(stats.Execute(drive));
        EXPECT_EQ(c.hours, Common::GetLe32(general, 16));
        // Each statistic is eight bytes with its flags in the last one, so the hours at byte 16
        // have theirs at byte 23.
        EXPECT_EQ(0xC0, general[23]);  // supported, valid
        Bytes solid(512, 0);
        ATAReadLogExt page7(0x04, 7, 1, solid.data(), 512);
        // The result of Execute is left open here because the hard drive aborts this read.
        // IsAborted, checked in both branches, gives the drive's own answer.
        page7.Execute(drive);
        if (c.ssd) {
            EXPECT_FALSE(page7.IsAborted());
            EXPECT_EQ(3, solid[8]);  // percentage used endurance indicator
            Bytes wear(512, 0);
            ATAReadLogExt b6(0xB6, 0, 1, wear.data(), 512);
            ASSERT_TRUE(b6.Execute(drive));
            // This log uses the same offsets as log page 36h on the SCSI side: hours at byte 18
            // and hundredths of a percent at byte 26, both big-endian.
            EXPECT_EQ(900, Common::GetBe16(wear, 18));
            EXPECT_EQ(300, Common::GetBe16(wear, 26));
        } else {
            EXPECT_TRUE(page7.IsAborted());
        }

        ATAGetSanitizeStatus status;
        ASSERT_TRUE(status.Execute(drive));
        EXPECT_FALSE(status.IsAborted());
        EXPECT_EQ(0xFFFF, status.GetLbaLow16());  // no progress to tell
        EXPECT_EQ(0x0000, status.GetCountOutput());
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
}

TEST_F(SimDriveCommands, NvmeHealthLogPage) {
    ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
    GetHealthLog log;
    ASSERT_TRUE(log.Execute(nvme)) << log.GetCommandStatus();
    const Bytes d = log.Page();
    EXPECT_EQ(0, d[0]);                          // no critical warning
    // The temperature is a 16-bit value at an odd offset: 38 degrees Celsius is 311 kelvin, 0137h,
    // stored as 37 01 in bytes 1 and 2.
    EXPECT_EQ(273 + 38, Common::GetLe16(d, 1));  // composite temperature, kelvin
    EXPECT_EQ(100, d[3]);                        // available spare
    EXPECT_EQ(4, d[5]);                          // percentage used
    // The counter is 16 bytes wide in the log; the comparison takes its lowest four.
    EXPECT_EQ(1200u, Common::GetLe32(d, 128));   // power-on hours
}

// ---- SMP to the expanders of controllers' cages
// ----------------------------------------------------

struct SmpCase {
    const char* name;
    const char* controller;
    sim::Transport transport;
    std::uint8_t phys;      // 4 uplinks, the bays, the SEP
    std::uint8_t drivePhy;  // where the first drive sits
    bool sep;
};

class SimSmp : public SimDriveCommands {
protected:
    // The expander's address as discovery writes it: its LUN behind the controller.
    std::string ExpanderAddress(const std::string& controller, sim::Bytes8& sas,
                                sim::Bytes8& firstDrive) {
        // Everything is copied out under one Inspect call. The controller must exist and have an
        // enclosure and a drive: with an unknown name, the index stays 0 and both addresses stay
        // as the caller set them.
        std::uint16_t index = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->id != controller) continue;
                sas = c->enclosures[0].expanderSasAddress;
                firstDrive = c->drives[0]->sasAddress;
                for (const auto& d : c->devices) {
                    if (d.kind == sim::ReportedDevice::Kind::Expander) index = d.index;
                }
            }
        });
        return PhysicalAddress(controller, index, "EXPANDER");
    }
    // One SMP function; `phy` goes into request byte 9 of a DISCOVER.
    bool Smp(SCSIDevice& device, const sim::Bytes8& sas, std::uint8_t function, std::uint8_t phy,
             Bytes& response, std::uint8_t& result) {
        // True means that the exchange worked, not that the expander accepted the function. Its
        // verdict comes back in result, so a missing phy gives true with result 10h.
        PrivateSMPCommand smp;
        auto* r = smp.GetRequest();
        std::memcpy(r->destinationSasAddress, sas.data(), 8);
        r->frameType = 0x40;
        r->function = function;
        // The bytes after the four-byte header (byte 9 of the frame is byte 5 here).
        std::uint8_t more[8] = {};
        more[5] = phy;
        r->additionalRequest = more;
        // Only DISCOVER (10h) sends the extra bytes; for any other function the length is 0 and
        // the phy is ignored.
        r->additionalRequestLength = function == 0x10 ? 8 : 0;
        // The response is cleared on each call, so bytes the expander does not return read as zero
        // and not as leftovers of the previous call.
        response.assign(64, 0);
        r->response = response.data();
        r->responseCapacity = 64;
        const bool ok = smp.Execute(device);
        result = r->functionResult;
        return ok;
    }
};

TEST_F(SimSmp, ReportGeneralAndDiscoverThroughTheController) {
    const SmpCase cases[] = {
        {"PQI: CSMI SMP pass-through", "ctl2", sim::Transport::CsmiSmp, 4 + 4 + 1, 4, true},
        {"SIS: wrapped in BMIC 68h", "ctl3", sim::Transport::SisScsi, 4 + 2, 5, false},
    };
    for (const SmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Bytes8 sas{}, drive{};
        ConcreteSCSIDevice expander(ExpanderAddress(c.controller, sas, drive));
        const auto mark = machine_->Log().Mark();
        Bytes response;
        std::uint8_t result = 0xFF;
        ASSERT_TRUE(Smp(expander, sas, 0x00, 0, response, result)) << LogText(*machine_);
        EXPECT_EQ(0, result);
        // The response buffer starts after the four-byte frame header, so byte n of the frame is
        // response[n - 4].
        EXPECT_EQ(c.phys, response[9 - 4]);  // number of phys
        EXPECT_EQ(Bytes(sas.begin(), sas.end()),
                  Bytes(response.begin() + 12, response.begin() + 20));

        // The first drive's bay, an uplink, the SEP's virtual phy, a phy beyond the last.
        ASSERT_TRUE(Smp(expander, sas, 0x10, c.drivePhy, response, result));
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.drivePhy, response[9 - 4]);
        EXPECT_EQ(0x10, response[12 - 4]);  // end device
        EXPECT_EQ(Bytes(drive.begin(), drive.end()),
                  Bytes(response.begin() + 20, response.begin() + 28));
        ASSERT_TRUE(Smp(expander, sas, 0x10, 0, response, result));
        // The bits 08h, 04h and 02h stand for the SSP, STP and SMP initiator roles; phy 0 is one
        // of the uplinks.
        EXPECT_EQ(0x0E, response[14 - 4]);  // the controller's initiator port
        if (c.sep) {
            // The SEP sits on the last phy, which is c.phys - 1 because phys count from 0. For the
            // same reason c.phys itself is the first that does not exist.
            ASSERT_TRUE(Smp(expander, sas, 0x10, c.phys - 1, response, result));
            EXPECT_EQ(0x80, response[43 - 4] & 0x80);  // virtual phy
        }
        ASSERT_TRUE(Smp(expander, sas, 0x10, c.phys, response, result));
        EXPECT_EQ(0x10, result);  // phy does not exist

        const auto sent = machine_->Log().Since(mark);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(c.transport, sent[0].transport);
        // The first logged command must be the REPORT GENERAL. An entry without an SMP function
        // turns into FFh and fails the comparison.
        EXPECT_EQ(0x00, sent[0].smpFunction.value_or(0xFF));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
    }
}

// The two refusals arrive differently: an unknown function is a completed exchange with result
// 01h, while an unknown address makes the command itself fail.
TEST_F(SimSmp, AnUnknownExpanderOrFunctionIsRefused) {
    sim::Bytes8 sas{}, drive{};
    ConcreteSCSIDevice expander(ExpanderAddress("ctl2", sas, drive));
    Bytes response;
    std::uint8_t result = 0;
    ASSERT_TRUE(
        Smp(expander, sas, 0x40, 0, response, result));  // a function the expander does not know
    EXPECT_EQ(0x01, result);
    sim::Bytes8 nobody = sas;
    // Flipping all bits of the last byte guarantees an address that differs from the expander's.
    nobody[7] ^= 0xFF;
    EXPECT_FALSE(Smp(expander, nobody, 0x00, 0, response, result));
}

}  // namespace
