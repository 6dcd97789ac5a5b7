#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

class ScsiCatalogueTest : public cmdtest::CommandTest {
protected:
    ConcreteSCSIDevice device{cmdtest::Address("ctl")};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(0x20000, 0);
    std::uint8_t* buf = buffer.data();
};

// Every catalogue class: the CDB, direction and transfer length the transport receives.
TEST_F(ScsiCatalogueTest, EachClassSendsItsCdb) {
    std::uint8_t bitmap[64] = {};
    std::uint8_t record[VolumeIdentification::kRecordSize] = {};
    struct Row {
        const char* name;
        std::function<std::unique_ptr<ScsiCommand>()> make;
        Bytes cdb;
        std::uint32_t direction;
        std::uint32_t length;
    };
    const std::uint32_t none = kDirectionNone, in = kDirectionIn, out = kDirectionOut;
    const Row rows[] = {
        {"TestUnitReady",
         [] { return std::make_unique<TestUnitReady>(); },
         {0, 0, 0, 0, 0, 0},
         none,
         0},
        {"ReportStandardInquiry",
         [&] { return std::make_unique<ReportStandardInquiry>(buf); },
         {0x12, 0, 0, 0, 0x5F, 0},
         in,
         95},
        {"SCSIIdentify",
         [&] { return std::make_unique<SCSIIdentify>(buf, 36); },
         {0x12, 0, 0, 0, 36, 0},
         in,
         36},
        {"SCSIReadVPDPage 300 bytes",
         [&] { return std::make_unique<SCSIReadVPDPage>(buf, 300, 0xB1); },
         {0x12, 0x01, 0xB1, 0, 44, 0},
         in,
         300},
        {"VPDPage80",
         [&] { return std::make_unique<VPDPage80>(buf); },
         {0x12, 0x01, 0x80, 0, 0xFF, 0},
         in,
         255},
        {"VPDPage86",
         [&] { return std::make_unique<VPDPage86>(buf); },
         {0x12, 0x01, 0x86, 0, 0x40, 0},
         in,
         64},
        {"VPDPageD0",
         [&] { return std::make_unique<VPDPageD0>(buf); },
         {0x12, 0x01, 0xD0, 0, 0x3C, 0},
         in,
         60},
        {"VPDPage83",
         [] { return std::make_unique<VPDPage83>(); },
         {0x12, 0x01, 0x83, 0, 0x9D, 0},
         in,
         157},
        {"VolumeIdentification",
         [&] { return std::make_unique<VolumeIdentification>(record); },
         {0x12, 0x01, 0x83, 0, 0x9D, 0},
         in,
         157},
        {"SCSIRequestSense",
         [&] { return std::make_unique<SCSIRequestSense>(buf, 128); },
         {0x03, 0, 0, 0, 128, 0},
         in,
         128},
        {"SCSIModeSense",
         [&] { return std::make_unique<SCSIModeSense>(buf, 0x1234, 0x04, 0x01); },
         {0x5A, 0x08, 0x04, 0x01, 0, 0, 0, 0x12, 0x34, 0},
         in,
         0x1234},
        {"ModeSense10",
         [] { return std::make_unique<ModeSense10>(); },
         {0x5A, 0, 0x3F, 0, 0, 0, 0, 0xFC, 0, 0},
         in,
         0xFC00},
        {"ModeSelect6",
         [&] { return std::make_unique<ModeSelect6>(buf, 8); },
         {0x15, 0, 0, 0, 8, 0},
         out,
         8},
        {"SCSIReadCapacity10",
         [&] { return std::make_unique<SCSIReadCapacity10>(0x01020304, buf); },
         {0x25, 0, 1, 2, 3, 4, 0, 0, 0, 0},
         in,
         8},
        {"SCSIReadCapacity16",
         [&] { return std::make_unique<SCSIReadCapacity16>(0x0102030405060708ull, buf); },
         {0x9E, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0x20, 0, 0},
         in,
         32},
        {"SCSIRead10 4096 / 512",
         [&] { return std::make_unique<SCSIRead10>(0x0A0B0C0D, buf, 4096, 512); },
         {0x28, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 8, 0},
         in,
         4096},
        {"SCSIRead16",
         [&] { return std::make_unique<SCSIRead16>(0x100000000ull, buf, 8192, 4096); },
         {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0},
         in,
         8192},
        {"SCSIWrite10 512-byte blocks",
         [&] { return std::make_unique<SCSIWrite10>(7, buf, 1024, 512); },
         {0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0},
         out,
         1024},
        {"SCSIWrite10 4096-byte blocks",
         [&] { return std::make_unique<SCSIWrite10>(0, buf, 4096, 4096); },
         {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         out,
         4096},
        {"SCSIReportSupportedOpCodes",
         [&] { return std::make_unique<SCSIReportSupportedOpCodes>(buf, 0x20, 0x48, 0x03, 0x0A); },
         {0xA3, 0x0C, 0x02, 0x48, 0, 0x03, 0, 0, 0, 0x20, 0, 0},
         in,
         0x20},
        {"ReadPDLogPage",
         [&] { return std::make_unique<ReadPDLogPage>(buf); },
         {0x4D, 0, 0x55, 0, 0, 0, 0, 0, 0x14, 0},
         in,
         20},
        {"ReadSSMLogPage",
         [&] { return std::make_unique<ReadSSMLogPage>(buf); },
         {0x4D, 0, 0x51, 0, 0, 0, 0, 1, 0, 0},
         in,
         12},
        {"ReadWLLPage",
         [&] { return std::make_unique<ReadWLLPage>(buf); },
         {0x4D, 0, 0x76, 0, 0, 0, 0, 0x10, 0, 0},
         in,
         260},
        {"ReadWLLSmartPageParam0",
         [&] { return std::make_unique<ReadWLLSmartPageParam0>(buf); },
         {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 0x10, 0},
         in,
         16},
        {"ReadWLLSmartPageParam4",
         [&] { return std::make_unique<ReadWLLSmartPageParam4>(buf); },
         {0x4D, 0, 0x6F, 0, 0, 0, 0x04, 0x01, 0, 0},
         in,
         12},
        {"ReadSupportedLogPages",
         [&] { return std::make_unique<ReadSupportedLogPages>(bitmap); },
         {0x4D, 0, 0, 0, 0, 0, 0, 0x01, 0, 0},
         in,
         260},
        {"ReadNVMESupportedLogPages",
         [&] { return std::make_unique<ReadNVMESupportedLogPages>(bitmap); },
         {0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0, 0},
         in,
         512},
        {"ReadSEPConfigurationMode",
         [&] { return std::make_unique<ReadSEPConfigurationMode>(buf); },
         {0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x04, 0},
         in,
         4},
        {"ReadSEPZoning",
         [&] { return std::make_unique<ReadSEPZoning>(buf); },
         {0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x02, 0},
         in,
         2},
        {"WriteSEPConfigurationMode",
         [] { return std::make_unique<WriteSEPConfigurationMode>(0x03); },
         {0x27, 0, 0x03, 0, 0, 0, 0x10, 0, 0, 0},
         out,
         0},
        {"WriteSEPZoning on",
         [] { return std::make_unique<WriteSEPZoning>(7); },
         {0x27, 0, 0x02, 0, 0, 0, 0x10, 0, 0, 0},
         out,
         0},
        {"WriteSEPZoning off",
         [] { return std::make_unique<WriteSEPZoning>(0); },
         {0x27, 0, 0, 0, 0, 0, 0x10, 0, 0, 0},
         out,
         0},
        {"ReadEnclosureConfigurationDiagnosticPage",
         [&] { return std::make_unique<ReadEnclosureConfigurationDiagnosticPage>(buf); },
         {0x1C, 0x01, 0x01, 0x04, 0x0C, 0},
         in,
         1032},
        {"ReadExpanderAsicRevision",
         [&] { return std::make_unique<ReadExpanderAsicRevision>(buf); },
         {0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0x18, 0},
         in,
         24},
        {"ReadSEPSubComponentNVRAM",
         [&] { return std::make_unique<ReadSEPSubComponentNVRAM>(0x05, buf, 0x012345); },
         {0x3C, 0x01, 0x05, 0, 0, 0, 0x01, 0x23, 0x45, 0},
         in,
         0x012345},
        {"ReadEnclosureSubcomponentVersions",
         [&] { return std::make_unique<ReadEnclosureSubcomponentVersions>(buf); },
         {0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0xA4, 0},
         in,
         164},
        {"ReadEnclosureSubcomponentVersions2",
         [&] { return std::make_unique<ReadEnclosureSubcomponentVersions2>(buf); },
         {0x1C, 0x01, 0x07, 0x04, 0x08, 0},
         in,
         1032},
        {"SCSISanitize block erase",
         [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x02, 0); },
         {0x48, 0x82, 0, 0, 0, 0, 0, 0, 0, 0},
         none,
         0},
        {"SCSISanitize crypto erase AUSE",
         [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x03, 1); },
         {0x48, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0},
         none,
         0},
        {"SCSISanitize exit failure mode",
         [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x1F, 0); },
         {0x48, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0},
         none,
         0},
        {"SCSISanitize overwrite AUSE",
         [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x01, 1); },
         {0x48, 0xA1, 0, 0, 0, 0, 0, 0, 8, 0},
         out,
         8},
        {"CISSScan",
         [] { return std::make_unique<CISSScan>(); },
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         CISSScan::kDirectionScan,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = sys.Scsi().size();
        auto command = row.make();
        command->Execute(device);
        const auto calls = sys.Scsi();
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ(row.cdb, calls.back().cdb);
        EXPECT_EQ(row.direction, calls.back().direction);
        EXPECT_EQ(row.length, calls.back().length);
    }
    // The overwrite's parameter list: one pass, a 4-byte zero pattern.
    SCSISanitize overwrite(buf, 0, 0x01, 0);
    overwrite.Execute(device);
    EXPECT_EQ((Bytes{0x01, 0, 0, 0x04, 0, 0, 0, 0}), sys.Scsi().back().data);
}

TEST_F(ScsiCatalogueTest, CommandsWhoseArgumentsDoNotFitAreRefused) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<CdbCommand>()> make;
    };
    const Row rows[] = {
        {"SCSIRead10 block size 0", [&] { return std::make_unique<SCSIRead10>(0, buf, 4096, 0); }},
        {"SCSIRead10 less than a block",
         [&] { return std::make_unique<SCSIRead10>(0, buf, 512, 4096); }},
        {"SCSIRead10 more blocks than 16 bits",
         [&] { return std::make_unique<SCSIRead10>(0, buf, 65536 * 512u, 512); }},
        {"SCSIRead16 block size 0", [&] { return std::make_unique<SCSIRead16>(0, buf, 4096, 0); }},
        {"SCSIWrite10 block size 0", [&] { return std::make_unique<SCSIWrite10>(0, buf, 512, 0); }},
        {"SCSIWrite10 512 bytes to a 4096-byte drive",
         [&] { return std::make_unique<SCSIWrite10>(0, buf, 512, 4096); }},
        {"SCSIWrite10 partial block",
         [&] { return std::make_unique<SCSIWrite10>(0, buf, 1000, 512); }},
        {"SCSIModeSense 65536 bytes",
         [&] { return std::make_unique<SCSIModeSense>(buf, 65536, 0x3F, 0); }},
        {"ReadSEPSubComponentNVRAM past 24 bits",
         [&] { return std::make_unique<ReadSEPSubComponentNVRAM>(1, buf, 0x1000000); }},
        {"SCSISanitize unknown action",
         [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x05, 0); }},
        {"SCSISanitize action 0", [&] { return std::make_unique<SCSISanitize>(buf, 0, 0x00, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        EXPECT_TRUE(command->IsRefused());
        EXPECT_FALSE(command->Execute(device));
        EXPECT_FALSE(command->IsDelivered());
        EXPECT_EQ(kCommandRefused, command->GetLowLevelStatus());
        EXPECT_STRNE("ATTR_VALUE_STATUS_SUCCESS", command->GetStatusText());
    }
    EXPECT_TRUE(sys.Scsi().empty());
}

TEST_F(ScsiCatalogueTest, RequestSenseAndSupportedOpCodesBypassTheCache) {
    const std::string path = cmdtest::Address("ctl");
    EnableCacheFor(path);
    for (int i = 0; i < 2; ++i) {
        SCSIRequestSense sense(buf, 32);
        sense.Execute(device);
        SCSIReportSupportedOpCodes codes(buf, 64, 0x28, 0, 1);
        codes.Execute(device);
    }
    EXPECT_EQ(4u, sys.Scsi().size());
    EXPECT_FALSE(CommandCache::HasEntries(path));
}

TEST_F(ScsiCatalogueTest, BigEndianReplyFieldsComeBackInHostOrder) {
    sys.Push(Answer::Data({0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00}));
    std::uint8_t cap10[8];
    ASSERT_TRUE(SCSIReadCapacity10(0, cap10).Execute(device));
    std::uint32_t lastLba, blockLength;
    std::memcpy(&lastLba, cap10, 4);
    std::memcpy(&blockLength, cap10 + 4, 4);
    EXPECT_EQ(0x1000u, lastLba);
    EXPECT_EQ(512u, blockLength);

    Bytes reply16(32, 0);
    reply16[3] = 0x01;  // last LBA 0x0000000100000000 + ...
    reply16[7] = 0xFF;
    reply16[10] = 0x10;  // block length 4096
    sys.Push(Answer::Data(reply16));
    std::uint8_t cap16[32];
    ASSERT_TRUE(SCSIReadCapacity16(0, cap16).Execute(device));
    std::uint64_t last64;
    std::memcpy(&last64, cap16, 8);
    std::memcpy(&blockLength, cap16 + 8, 4);
    EXPECT_EQ(0x00000001000000FFull, last64);
    EXPECT_EQ(4096u, blockLength);

    Bytes pd(20, 0);
    pd[10] = 0x01;  // power-on minutes 0x00000100... at byte 8
    pd[11] = 0x02;
    pd[14] = 0x00;
    pd[15] = 0x07;
    sys.Push(Answer::Data(pd));
    std::uint8_t page[20];
    ASSERT_TRUE(ReadPDLogPage(page).Execute(device));
    std::uint32_t minutes;
    std::uint16_t scans;
    std::memcpy(&minutes, page + 8, 4);
    std::memcpy(&scans, page + 14, 2);
    EXPECT_EQ(0x0102u, minutes);
    EXPECT_EQ(7u, scans);

    // A failed read leaves the buffer as the transport left it.
    sys.Push(Answer::Check(5, 0x24));
    std::uint8_t untouched[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_FALSE(SCSIReadCapacity10(0, untouched).Execute(device));
    EXPECT_EQ(1, untouched[3]);
}

TEST_F(ScsiCatalogueTest, SupportedLogPagesSetTheListedBits) {
    Bytes page(260, 0);
    page[3] = 3;
    page[4] = 0x00;
    page[5] = 0x15;
    page[6] = 0xFF;
    sys.Push(Answer::Data(page));
    std::uint8_t bitmap[32] = {};
    ASSERT_TRUE(ReadSupportedLogPages(bitmap).Execute(device));
    EXPECT_EQ(0x01, bitmap[0]);
    EXPECT_EQ(0x20, bitmap[2]);  // 0x15 = byte 2, bit 5
    EXPECT_EQ(0x80, bitmap[31]);
}

Bytes Descriptor(std::uint8_t codeSet, std::uint8_t type, Bytes value) {
    Bytes d = {codeSet, type, 0, static_cast<std::uint8_t>(value.size())};
    d.insert(d.end(), value.begin(), value.end());
    return d;
}

Bytes Page83(const std::vector<Bytes>& descriptors, int statedLength = -1) {
    Bytes page = {0, 0x83, 0, 0};
    for (const auto& d : descriptors) page.insert(page.end(), d.begin(), d.end());
    page[3] = static_cast<std::uint8_t>(statedLength >= 0 ? statedLength
                                                          : static_cast<int>(page.size() - 4));
    return page;
}

TEST_F(ScsiCatalogueTest, VpdPage83ParsesDesignatorsWithinTheBytesReceived) {
    const Bytes naa = {0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    sys.Push(Answer::Data(
        Page83({Descriptor(0x61, 0x93, naa), Descriptor(0x02, 0x08, {'a', 'b', 'c', 0})})));
    VPDPage83 page;
    ASSERT_TRUE(page.Execute(device));
    ASSERT_EQ(2u, page.Designators().Size());
    const auto& first = *page.DesignatorsBegin();
    EXPECT_EQ(1, first.codeSet);
    EXPECT_EQ(6, first.protocolIdentifier);
    EXPECT_EQ(3, first.designatorType);
    EXPECT_EQ(1, first.association);
    EXPECT_EQ(1, first.piv);
    EXPECT_EQ(16, first.length);
    EXPECT_EQ("600102030405060708090A0B0C0D0E0F", first.designatorHex);

    struct Row {
        const char* name;
        Bytes reply;
        std::size_t designators;
    };
    Bytes wrongPage = Page83({Descriptor(1, 3, naa)});
    wrongPage[1] = 0x80;
    // A page length of 255 over a 157-byte buffer: seven 20-byte descriptors and one of 13 fill
    // the buffer exactly; the walk ends there.
    std::vector<Bytes> many(7, Descriptor(1, 3, naa));
    many.push_back(Descriptor(2, 0, Bytes(9, 'v')));
    Bytes overlong = Page83(many, 255);
    Bytes runaway = Page83({Descriptor(1, 3, naa)});
    runaway.push_back(0x01);
    runaway.push_back(0x03);
    runaway.push_back(0x00);
    runaway.push_back(0xF0);  // says 240 bytes follow
    runaway[3] = 0xFF;
    const Row rows[] = {
        {"other page code", wrongPage, 0},
        {"page length below 8", Page83({Descriptor(1, 3, {1, 2})}), 0},
        {"page length past the buffer", overlong, 8},
        {"descriptor running past the buffer", runaway, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.Push(Answer::Data(row.reply));
        VPDPage83 p;
        EXPECT_TRUE(p.Execute(device));
        EXPECT_EQ(row.designators, p.Designators().Size());
    }
    // A failed send leaves the list empty.
    sys.Push(Answer::Check(5, 0x24));
    EXPECT_FALSE(page.Execute(device));
    EXPECT_EQ(0u, page.Designators().Size());
}

TEST_F(ScsiCatalogueTest, VolumeIdentificationKeepsTheNaaType6Identifier) {
    Bytes naa6 = {0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes naa5 = naa6;
    naa5[0] = 0x50;
    const Bytes vendor = {0xDE, 0xAD, 0xBE, 0xEF};
    struct Row {
        const char* name;
        Bytes reply;
        bool result;
        Bytes identifier;
    };
    const Row rows[] = {
        {"NAA 6 and vendor", Page83({Descriptor(1, 3, naa6), Descriptor(2, 0, vendor)}), true,
         naa6},
        {"NAA 5 is not taken",
         Page83({Descriptor(1, 3, naa5), Descriptor(2, 0, vendor), Descriptor(2, 0, vendor)}),
         false, Bytes(16, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.Push(Answer::Data(row.reply));
        std::uint8_t record[VolumeIdentification::kRecordSize] = {};
        VolumeIdentification volume(record);
        EXPECT_EQ(row.result, volume.Execute(device));
        EXPECT_EQ(row.identifier, Bytes(record, record + 16));
        EXPECT_EQ(vendor, Bytes(record + 16, record + 20));
    }
}

TEST_F(ScsiCatalogueTest, ModeSense10SplitsHeaderAndPagesWithinTheDataLength) {
    // Mode data length 0x1E + 2 = 32 bytes: an 8-byte header with no block descriptors, then
    // page 08h (12 bytes) and page 1Ch (12 bytes).
    Bytes reply(32, 0);
    reply[1] = 0x1E;
    reply[8] = 0x88;  // PS bit set, page 8
    reply[9] = 10;
    reply[20] = 0x1C;
    reply[21] = 10;
    sys.Push(Answer::Data(reply));
    ModeSense10 sense;
    ASSERT_TRUE(sense.Execute(device));
    EXPECT_EQ(8u, sense.GetHeader().size());
    ASSERT_EQ(2u, sense.Pages().Size());
    EXPECT_EQ(12u, sense.Pages().Find(0x08)->second.size());
    EXPECT_EQ(12u, sense.Pages().Find(0x1C)->second.size());

    struct Row {
        const char* name;
        Bytes reply;
    };
    Bytes empty(16, 0);
    Bytes overrun = reply;
    overrun[21] = 20;  // the second page runs past the data length
    Bytes pastBuffer(16, 0);
    pastBuffer[0] = 0xFF;  // 65537 bytes of mode data: more than was asked for
    pastBuffer[1] = 0xFF;
    const Row rows[] = {{"no mode data", empty},
                        {"pages past the data end", overrun},
                        {"data past the reply", pastBuffer}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.Push(Answer::Data(row.reply));
        ModeSense10 m;
        EXPECT_FALSE(m.Execute(device));
        EXPECT_TRUE(m.GetHeader().empty());
        EXPECT_EQ(0u, m.Pages().Size());
    }
}

TEST_F(ScsiCatalogueTest, ModeSense10ReadsPastAShortReplyAsZeroAfterALongerOne) {
    // Each row's reply stops before the data it states; the bytes it leaves out read as zero,
    // whatever an earlier, longer reply on this thread left in the reply buffer.
    const auto pagesOf = [](const ModeSense10& m) {
        std::vector<std::pair<unsigned char, std::string>> pages;
        for (const auto& [code, page] : m.Pages().Std()) pages.emplace_back(code, page);
        return pages;
    };
    struct Row {
        const char* name;
        Bytes reply;            // the bytes that come back
        std::size_t statedEnd;  // mode data length + 2
    };
    Bytes header(4, 0);
    header[1] = 0x0A;  // 12 bytes stated, the header's block descriptor length not received
    Bytes onePage = {0x00, 0x12, 0, 0, 0, 0, 0, 0, 0x08, 0x02, 0xAB, 0xCD};  // 20 bytes stated
    const Row rows[] = {{"reply within the header", header, 12},
                        {"reply within the pages", onePage, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes padded = row.reply;
        padded.resize(row.statedEnd, 0);
        sys.Push(Answer::Moved(padded));
        ModeSense10 fresh;
        ASSERT_TRUE(fresh.Execute(device));

        Bytes earlier(256, 0x3C);  // mode data length 3C3Ch: fails, leaving its bytes behind
        sys.Push(Answer::Moved(earlier));
        ModeSense10 first;
        EXPECT_FALSE(first.Execute(device));
        sys.Push(Answer::Moved(row.reply));
        ModeSense10 again;
        ASSERT_TRUE(again.Execute(device));
        EXPECT_EQ(fresh.GetHeader(), again.GetHeader());
        EXPECT_EQ(pagesOf(fresh), pagesOf(again));
    }
}

TEST_F(ScsiCatalogueTest, EnclosureVersionTextsJoinPerIndex) {
    Bytes reply(164, 0);
    auto entry = [&](int n, std::uint8_t tag, std::uint8_t index, const char* text) {
        std::uint8_t* e = reply.data() + 4 + 8 * n;
        e[0] = tag;
        e[2] = index;
        std::memcpy(e + 4, text, 4);
    };
    entry(0, 0x10, 1, "1.10");
    entry(1, 0x10, 1, "1.12");
    entry(2, 0x10, 7, "9.99");  // index past the seven texts
    entry(3, 0x10, 2, "ab2c");
    entry(4, 0x11, 3, "5.00");  // ends the walk
    sys.Push(Answer::Data(reply));
    std::uint8_t buffer164[164];
    ReadEnclosureSubcomponentVersions versions(buffer164);
    ASSERT_TRUE(versions.Execute(device));
    EXPECT_TRUE(versions.Parse());
    EXPECT_EQ("(1) 1.10, (2) 1.12", versions.GetVersion(1));
    EXPECT_EQ("(1) 2", versions.GetVersion(2));
    EXPECT_EQ("", versions.GetVersion(3));
    EXPECT_EQ("", versions.GetVersion(7));
}

TEST_F(ScsiCatalogueTest, ElementDescriptorVersionsStayInsideThePage) {
    // Configuration page: one enclosure descriptor of 0 bytes (byte 11), type headers from byte
    // 12; type 3 has two elements, type 6 one, type 4 says 255 elements.
    std::uint8_t config[1032] = {};
    config[12 + 4 * 3 + 1] = 2;
    config[12 + 4 * 4 + 1] = 255;
    config[12 + 4 * 6 + 1] = 1;
    // Element descriptor page from byte 8: per type an overall descriptor, then the elements.
    std::uint8_t page[1032] = {};
    std::size_t at = 8;
    auto descriptor = [&](const char* text) {
        const std::size_t length = std::strlen(text);
        page[at + 3] = static_cast<std::uint8_t>(length);
        std::memcpy(page + at + 4, text, length);
        at += 4 + length;
    };
    descriptor("");  // type 0
    descriptor("");  // type 1
    descriptor("");  // type 2
    descriptor("");  // type 3 overall: no text, so the elements carry it
    descriptor("2.01");
    descriptor("2.02");
    descriptor("");          // type 4 overall
    descriptor("3.00xxxx");  // type 4's first element; 255 of this size run past the page
    ReadEnclosureSubcomponentVersions2 versions(page);
    EXPECT_TRUE(versions.Parse(config));
    EXPECT_EQ("(1) 2.01, (2) 2.02", versions.GetVersion(3));
    EXPECT_EQ(std::string::npos, versions.GetVersion(4).find("(200)"));
    EXPECT_EQ(versions.GetVersion(6), versions.GetVersion(12));
}

TEST_F(ScsiCatalogueTest, ConfigurationPageProductRevision) {
    Bytes reply(1032, 0);
    std::memcpy(reply.data() + 44, "0.5a", 4);
    sys.Push(Answer::Data(reply));
    std::uint8_t page[1032];
    ReadEnclosureConfigurationDiagnosticPage configuration(page);
    ASSERT_TRUE(configuration.Execute(device));
    EXPECT_EQ("0.5", configuration.GetProductRevision());
}

}  // namespace
