// Tape drives behind a controller (INQUIRY on their own address, the special inquiry and the
// identify of their device index) and the firmware's SMBIOS table, checked at the literal offsets
// of the layouts (PHYSICAL_DRIVE_STATUS, PASS_THROUGH_SPECIAL_INQUIRY, the SMBIOS structures).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "platform/src/Firmware.h"
#include "platform/src/Services.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// The first tape fixes its index at 300 and the bare one after it must follow at 301. In the
// SMBIOS part, the empty date and the second slot without a designation test how missing strings
// are numbered.
const char* kConfig = R"({
  "controllers": [{
    "id": "ctl1", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0TAPE01", "firmware": "2.10",
    "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0", "subdevice": "0x0A41", "address": "0000:5E:00.0"},
    "drives": [{"at": "1I:1:1", "gb": 300}],
    "devices": [
      {"kind": "tape", "index": 300, "at": "2E:1:4", "vendor": "ZEKTRA", "model": "ZL TAPE 7", "serial": "TP0042",
       "firmware": "L4A2", "sasAddress": "5000C1A000000042"},
      {"kind": "tape"},
      {"kind": "tape", "masked": true}
    ]}],
  "nvme": [{"id": "nv1", "slot": 7, "model": "ZK NVME 100", "serial": "ZKNV01", "firmware": "N1", "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0001:3B:01.2"}, "gb": 100}],
  "smbios": {
    "version": "3.2",
    "bios": {"vendor": "ZKT", "version": "Q70 v2.80", "date": ""},
    "system": {"product": "QX380 Gen2", "serial": "SRV42", "family": "QX"},
    "processors": 3,
    "slots": [{"designation": "PCIe Slot 1", "usage": 4, "id": "0x0102", "segment": 1, "bus": "0x3B", "device": 1, "function": 0},
              {"usage": 3}]
  }
})";

class SimTapeAndSmbios : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kConfig); }
};

TEST_F(SimTapeAndSmbios, TapesAnswerInquiryOnTheirAddressAndTheControllerDescribesThem) {
    ConcreteSCSIDevice tape(PhysicalAddress("ctl1", 300, "TAPE_DRIVE"));
    std::uint8_t inquiry[96] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    ASSERT_TRUE(identify.Execute(tape));
    EXPECT_EQ(0x01, inquiry[0]);  // sequential access
    // The standard INQUIRY layout: vendor in 8 bytes at 8, product in 16 at 16, revision in 4 at
    // 32. The expected texts are shorter than their fields, so Text must drop the padding.
    EXPECT_EQ("ZEKTRA", Text(Bytes(inquiry, inquiry + 96), 8, 8));
    EXPECT_EQ("ZL TAPE 7", Text(Bytes(inquiry, inquiry + 96), 16, 16));
    EXPECT_EQ("L4A2", Text(Bytes(inquiry, inquiry + 96), 32, 4));

    // The second tape takes the next free index and the defaults; the masked entry answers nothing.
    ConcreteSCSIDevice second(PhysicalAddress("ctl1", 301, "TAPE_DRIVE"));
    SCSIIdentify again(inquiry, sizeof inquiry);
    ASSERT_TRUE(again.Execute(second));
    EXPECT_EQ("ZEKTRA", Text(Bytes(inquiry, inquiry + 96), 8, 8));
    // Index 302 follows the second tape's. The failure has to come from Execute itself, as the
    // buffer still holds the previous answer.
    ConcreteSCSIDevice masked(PhysicalAddress("ctl1", 302, "TAPE_DRIVE"));
    SCSIIdentify none(inquiry, sizeof inquiry);
    EXPECT_FALSE(none.Execute(masked));

    ConcreteBMICDevice ctl = Bmic("ctl1");
    // One answer carries several inquiry pages at fixed offsets, so the checks below add the
    // offset within a page to the page's start: the vendor is at 14 + 8 = 22.
    SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> special(300);
    ASSERT_TRUE(special.Execute(ctl));
    const Bytes s(special.GetBytes(), special.GetBytes() + special.GetBufferSize());
    EXPECT_EQ(0x01, s.at(14));  // standard inquiry: peripheral type
    EXPECT_EQ("ZEKTRA", Text(s, 14 + 8, 8));
    EXPECT_EQ(0x01, s.at(280));  // serial number page of a tape
    // The page has a four-byte header at 280 whose last byte, at 283, is the length of the serial
    // number. The text at 284 is therefore read with the length the page gives.
    EXPECT_EQ("TP0042", Text(s, 284, s.at(280 + 3)));

    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> located(300, 0);
    ASSERT_TRUE(located.Execute(ctl));
    const Bytes d(located.GetBytes(), located.GetBytes() + located.GetBufferSize());
    EXPECT_EQ("2E", Text(d, 112, 2));                         // sPhysicalPort
    EXPECT_EQ(1, d.at(114));                                  // bPhysicalBox
    EXPECT_EQ(4, d.at(115));                                  // bPhysicalBay
    EXPECT_EQ("5000C1A000000042", HexOf(d.data() + 142, 8));  // bWWID
    EXPECT_EQ(1, Common::GetLe16(d, 194));                    // wPHYCount
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> unknown(301, 0);
    ASSERT_TRUE(unknown.Execute(ctl));
    const Bytes u(unknown.GetBytes(), unknown.GetBytes() + unknown.GetBufferSize());
    EXPECT_EQ("??", Text(u, 112, 2));
    EXPECT_EQ(0xFF, u.at(114));
    EXPECT_EQ(0xFF, u.at(115));
}

TEST(SimTapeConfig, OnlyTapesTakeAnIdentity) {
    const auto loaded = sim::Machine::FromJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "firmware": "1.00", "pci": {"vendor": 1, "device": 2}, "devices": [{"kind": "expander", "model": "X"}]}]})",
        "t.json");
    ASSERT_FALSE(loaded.ok());
    // The whole message is compared: the file name passed in, the JSON path of the member, then
    // the reason.
    EXPECT_EQ("t.json: /controllers/0/devices/0/model: only a tape takes it", loaded.error);
    // "1I" gives a port without the box and bay that a full location such as "2E:1:4" has, so the
    // entry must be refused.
    const auto bad = sim::Machine::FromJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "firmware": "1.00", "pci": {"vendor": 1, "device": 2}, "devices": [{"kind": "tape", "at": "1I"}]}]})",
        "t.json");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(std::string::npos, bad.error.find("/controllers/0/devices/0/at"));
}

// The structures of the table, walked by their length bytes and string sets.
struct Walked {
    std::uint8_t type;
    std::size_t at;  // offset of the structure in the block
    std::vector<std::string> strings;
};
std::vector<Walked> Walk(const Bytes& block) {
    std::vector<Walked> out;
    // The structures follow an 8-byte header, which holds the version in bytes 1 and 2 and the
    // table length from byte 4.
    std::size_t at = 8;
    // Four bytes are the fixed start of a structure. A shorter rest cannot be one, and this also
    // ends the walk in a table without an end structure.
    while (at + 4 <= block.size()) {
        Walked w{block[at], at, {}};
        // The length byte covers the formatted part alone; the strings begin right after it.
        std::size_t p = at + block[at + 1];
        // A structure without strings still ends in two zero bytes. The other branch would step
        // over just one of them, and the next structure would be read a byte early.
        if (p + 1 < block.size() && block[p] == 0 && block[p + 1] == 0) {
            p += 2;
        } else {
            // Strings run until an empty one. The bytes "AB", 0, "C", 0, 0 give AB and C, and p
            // then stands on the last zero.
            while (p < block.size() && block[p] != 0) {
                std::string text;
                while (p < block.size() && block[p] != 0) text += static_cast<char>(block[p++]);
                w.strings.push_back(text);
                ++p;  // its terminator
            }
            ++p;  // the set's terminator
        }
        out.push_back(w);
        // Type 127 ends the table, so whatever follows it in the block is not walked.
        if (w.type == 127) break;
        at = p;
    }
    return out;
}

// The table is read in two calls: one without a buffer to learn the size, one to fill a buffer of
// that size. With no table both return 0 and the block is empty. It asks the services installed at
// the time of the call, so a machine must be in place first.
Bytes ReadSmbios() {
    Platform::Firmware& firmware = Platform::Services::GetFirmware();
    const std::uint32_t size =
        firmware.GetSystemFirmwareTable(Platform::kFirmwareProviderSmbios, 0, nullptr, 0);
    Bytes block(size);
    EXPECT_EQ(size, firmware.GetSystemFirmwareTable(Platform::kFirmwareProviderSmbios, 0,
                                                    block.data(), size));
    return block;
}

TEST_F(SimTapeAndSmbios, TheFirmwareOffersTheSmbiosTable) {
    const Bytes block = ReadSmbios();
    ASSERT_GT(block.size(), 8u);
    EXPECT_EQ(3, block[1]);
    EXPECT_EQ(2, block[2]);
    // The header's length field leaves out the header's own 8 bytes.
    EXPECT_EQ(block.size() - 8, Common::GetLe32(block, 4));
    const std::vector<Walked> s = Walk(block);
    std::vector<int> types;
    for (const Walked& w : s) types.push_back(w.type);
    // The three type 4 structures come from "processors": 3 and the two of type 9 from the two
    // configured slots.
    EXPECT_EQ((std::vector<int>{0, 1, 4, 4, 4, 9, 9, 127}), types);

    const Walked& bios = s[0];
    EXPECT_EQ(0x18, block[bios.at + 1]);
    EXPECT_EQ((std::vector<std::string>{"ZKT", "Q70 v2.80"}), bios.strings);
    // String fields hold numbers that count from 1 in the structure's own set. Vendor and version
    // are therefore 1 and 2, and 0 means there is no string.
    EXPECT_EQ(1, block[bios.at + 4]);
    EXPECT_EQ(2, block[bios.at + 5]);
    EXPECT_EQ(0, block[bios.at + 8]);  // an empty release date has no string

    const Walked& system = s[1];
    // A length of 1Bh puts the last field at 1Ah, which is the family's string number read below.
    EXPECT_EQ(0x1B, block[system.at + 1]);
    // The number is checked before 1 is taken from it, because a 0 would turn into an index far
    // outside the list.
    ASSERT_NE(0, block[system.at + 5]);
    EXPECT_EQ("QX380 Gen2", system.strings.at(block[system.at + 5] - 1));
    EXPECT_EQ(0, block[system.at + 6]);  // no version
    EXPECT_EQ("QX", system.strings.at(block[system.at + 0x1A] - 1));

    const Walked& slot = s[5];
    EXPECT_EQ((std::vector<std::string>{"PCIe Slot 1"}), slot.strings);
    EXPECT_EQ(4, block[slot.at + 7]);
    EXPECT_EQ(0x0102, Common::GetLe16(block, slot.at + 9));
    EXPECT_EQ(1, Common::GetLe16(block, slot.at + 0x0D));
    EXPECT_EQ(0x3B, block[slot.at + 0x0F]);
    // Device and function share a byte, the device in the upper five bits: 1 * 8 + 0 = 08h.
    EXPECT_EQ(0x08, block[slot.at + 0x10]);
    const Walked& unnamed = s[6];
    EXPECT_TRUE(unnamed.strings.empty());
    EXPECT_EQ(0, block[unnamed.at + 4]);
    EXPECT_EQ(3, block[unnamed.at + 7]);
}

TEST(SimSmbios, DefaultsPaddingLegacyLayoutAndAbsence) {
    struct Case {
        const char* name;
        std::string smbios;  // the "smbios" member, or empty for none
        std::function<void(const Bytes&)> check;
    };
    const Case cases[] = {
        {"default: one slot per adapter with a slot", "",
         [](const Bytes& b) {
             // The bus is added to the name, so one comparison checks both: address 0000:5E:00.0
             // has bus 5Eh, which is 94.
             std::vector<std::string> slots;
             for (const Walked& w : Walk(b)) {
                 if (w.type == 9)
                     slots.push_back(w.strings.at(0) + "@" + std::to_string(b[w.at + 0x0F]));
             }
             EXPECT_EQ((std::vector<std::string>{"PCIe Slot 3@94"}), slots);
         }},
        {"padded beyond 64 KiB", R"("smbios": {"fillerBytes": 70000})",
         [](const Bytes& b) {
             // The filler takes the table past 65535 bytes, so a size or offset kept in 16 bits
             // would wrap. The walk must still reach the end structure.
             EXPECT_GE(b.size(), 70000u);
             EXPECT_EQ(127, Walk(b).back().type);
         }},
        {"legacy System Information", R"("smbios": {"system": {"legacy": true, "sku": "S"}})",
         [](const Bytes& b) {
             const auto s = Walk(b);
             // At 19h bytes the structure stops before the SKU number at 19h and the family at
             // 1Ah. The configured SKU then has no field to refer to it and must not be among the
             // strings.
             EXPECT_EQ(0x19, b[s.at(1).at + 1]);
             for (const std::string& text : s.at(1).strings) EXPECT_NE("S", text);
         }},
        {"absent", R"("smbios": {"present": false})",
         [](const Bytes& b) { EXPECT_TRUE(b.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config =
            R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "firmware": "1.00", "slot": 3, "pci": {"vendor": 1, "device": 2, "address": "0000:5E:00.0"}}])";
        if (!c.smbios.empty()) config += ", " + c.smbios;
        config += "}";
        auto machine = LoadJson(config);
        ASSERT_TRUE(machine);
        Platform::ServiceSet services = machine->Services();
        // ReadSmbios finds the table through these services. The scope is declared after the
        // machine, so it ends first and the machine outlives its use.
        Platform::ScopedServices scope(services);
        c.check(ReadSmbios());
    }
}

}  // namespace
