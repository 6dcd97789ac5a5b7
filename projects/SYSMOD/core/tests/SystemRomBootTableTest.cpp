// The system ROM's boot table over an in-memory firmware: reading the legacy ROM area, the IPL
// table's entries (end, limit, names, PCI location, descriptions at the image's end), the IPL
// order and the boot-controller order with the ROM variables unavailable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/Services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using B = SystemRomBootTable;

struct Row {
    std::uint16_t type;
    std::uint8_t pci;  // byte 10
    std::uint8_t bus;
    std::string description;
};

class BootTable : public ::testing::Test {
protected:
    BootTable() : scope_({.firmware = &firmware_}) { B::ResetState(); }
    ~BootTable() override { B::ResetState(); }

    // A ROM image with "$IPL" at `at` (offset in the F0000h image) and the rows.
    void Rom(const std::vector<Row>& rows, std::size_t at = 0x400) {
        Bytes rom(0x20000, 0);
        std::uint8_t* image = rom.data() + 0x10000;
        std::memcpy(image + at, "$IPL", 4);
        std::size_t text = 0x8000;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t row = 0x10000 + at + 4 + 16 * i;
            std::uint8_t* e = &rom[row];
            Common::PutLe16(rom, row, rows[i].type);
            Common::PutLe16(rom, row + 8, static_cast<std::uint16_t>(text));
            e[10] = rows[i].pci;
            e[11] = rows[i].bus;
            std::memcpy(image + text, rows[i].description.data(), rows[i].description.size());
            text += rows[i].description.size() + 1;
        }
        firmware_.SetTable(Platform::kFirmwareProviderFirm, Platform::kLegacyRomBase, rom);
    }
    static Bytes Record(std::uint32_t id, std::uint8_t slot) {
        return {static_cast<std::uint8_t>(id >> 24),
                static_cast<std::uint8_t>(id >> 16),
                static_cast<std::uint8_t>(id >> 8),
                static_cast<std::uint8_t>(id),
                slot,
                0,
                0,
                1};
    }
    // An order of records (slot i + 1, identifier 0xC1A00000 + i), with record `marker` a marker.
    static Bytes Order(int records, int marker = -1) {
        Bytes out;
        for (int i = 0; i < records; ++i) {
            const Bytes r = Record(i == marker ? B::kMarkerSubsystemId : 0xC1A00000u + i,
                                   static_cast<std::uint8_t>(i + 1));
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    static std::vector<std::uint8_t> Slots(const Bytes& order, int records) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < records; ++i) out.push_back(order[8 * i + 4]);
        return out;
    }

    Platform::MemoryFirmware firmware_;

private:
    Platform::ScopedServices scope_;
};

TEST_F(BootTable, ReadSystemMemoryStaysInTheLegacyRomArea) {
    Rom({});
    std::uint8_t b[4] = {};
    EXPECT_TRUE(Interface::SysMod::ReadSystemMemory(0xF0400, b, 4));
    EXPECT_EQ(0, std::memcmp(b, "$IPL", 4));
    EXPECT_TRUE(Interface::SysMod::ReadSystemMemory(0xFFFFC, b, 4));
    EXPECT_FALSE(Interface::SysMod::ReadSystemMemory(0xFFFFD, b, 4));
    EXPECT_FALSE(Interface::SysMod::ReadSystemMemory(0xDFFFF, b, 1));
    EXPECT_FALSE(
        Interface::SysMod::ReadSystemMemory(0xE0000, b, ~std::uint64_t{0}));  // no wrap-around
    firmware_.SetTable(Platform::kFirmwareProviderFirm, Platform::kLegacyRomBase, Bytes(0x1000, 0));
    EXPECT_FALSE(Interface::SysMod::ReadSystemMemory(0xE0000, b, 1));  // not the whole area
    EXPECT_FALSE(Interface::SysMod::IsEVAccessSupported());
    std::uint32_t size = 4;
    EXPECT_FALSE(Interface::SysMod::ReadEV("ZKHIPL", b, size));
    EXPECT_EQ(4u, size);
}

TEST_F(BootTable, EntriesNamesAndLocations) {
    Rom({{0x0002, 0x2B, 3, "Hard Drive C:"},
         {0x0080, 0x2C, 4, "PXE"},
         {0x0007, 0, 0, "Odd"},
         {0x0010, 0, 5, "Controller"}});
    B::Load();
    const auto t = B::IplTable();
    ASSERT_EQ(4u, t.Size());
    const auto& hd = t.Find(0)->second;
    EXPECT_EQ(B::kHardDrive, hd.name);
    EXPECT_EQ(5, hd.device);
    EXPECT_EQ(3, hd.function);
    EXPECT_EQ(3, hd.bus);
    EXPECT_EQ("Hard Drive C:", hd.description);
    EXPECT_EQ(B::kPxe, t.Find(1)->second.name);
    EXPECT_EQ(5, t.Find(1)->second.device);
    EXPECT_EQ(0, t.Find(1)->second.function);
    EXPECT_EQ("", t.Find(2)->second.name);
    EXPECT_EQ(B::kController, t.Find(3)->second.name);
}

TEST_F(BootTable, EndAndLimitOfTheTable) {
    Rom({{0, 0, 0, "none"}, {2, 0, 0, "after the end"}});
    B::Load();
    EXPECT_EQ(0u, B::IplTable().Size());
    std::vector<Row> many(17, Row{0x0002, 0, 0, "disk"});
    Rom(many);
    B::Load();
    EXPECT_EQ(16u, B::IplTable().Size());
}

TEST_F(BootTable, EntriesAndTextsStopAtTheImageEnd) {
    Bytes rom(0x20000, 0);
    std::uint8_t* image = rom.data() + 0x10000;
    // The signature 20 bytes before the end: room for one entry only; its text runs to the end.
    const std::size_t at = 0x10000 - 20;
    std::memcpy(image + at, "$IPL", 4);
    image[at + 4] = 0x03;
    image[at + 4 + 8] = 0xFC;
    image[at + 4 + 9] = 0xFF;
    image[0xFFFC] = 'Z';
    image[0xFFFD] = 'K';
    image[0xFFFE] = 'T';
    image[0xFFFF] = '!';
    firmware_.SetTable(Platform::kFirmwareProviderFirm, Platform::kLegacyRomBase, rom);
    B::Load();
    ASSERT_EQ(1u, B::IplTable().Size());
    EXPECT_EQ("ZKT!", B::IplTable().Find(0)->second.description);
}

TEST_F(BootTable, BuiltInOrderListsEntryZeroFifteenTimes) {
    Rom({{0x0003, 0, 0, "CD"}, {0x0002, 0, 0, "HD"}});
    const auto order = B::GetBootDeviceOrder();
    EXPECT_EQ(15u, order.Size());
    for (const std::string& n : order) EXPECT_EQ(B::kCdRom, n);
}

TEST_F(BootTable, OrderBeyondTheTableAndMovingToTheFront) {
    Rom({{0x0003, 0, 0, "CD"}, {0x0002, 0, 0, "HD"}});
    B::SetIplOrder({0x03, 0xFF, 0x01}, 3, false);
    // LoadIplOrder resets the count to 16 when the ROM variable cannot be read; set it after.
    B::LoadIplOrder();
    B::SetIplOrder({0x03, 0xFF, 0x01}, 3, true);
    const auto order = B::GetBootDeviceOrder();
    EXPECT_EQ((std::vector<std::string>{B::kHardDrive, B::kHardDrive}),
              std::vector<std::string>(order.begin(), order.end()));
    // Slot 0 is the first match: the order stays; the write fails.
    EXPECT_FALSE(B::SetFirstBootDevice(B::kHardDrive));
    EXPECT_EQ(0x03, B::IplOrder()[0]);
    EXPECT_EQ(0xFF, B::IplOrder()[1]);
    EXPECT_FALSE(B::SetFirstBootDevice("ATTR_VALUE_BOOT_DEVICE_ORDER_FLOPPY"));
}

TEST_F(BootTable, CountsOutsideTheBufferAreClamped) {
    Rom({{0x0003, 0, 0, "CD"}});
    B::SetIplOrder({0x00}, 1000, true);
    EXPECT_EQ(16u, B::GetBootDeviceOrder().Size());
    B::SetIplOrder({0x00}, -5, true);
    EXPECT_EQ(0u, B::GetBootDeviceOrder().Size());
    B::SetControllerOrder(Order(1), 100000, true);
    EXPECT_EQ(0, B::FindBootControllerRecord(1, 0xC1A00000u));
    B::SetControllerOrder(Order(1), -8, true);
    EXPECT_EQ(-1, B::FindBootControllerRecord(1, 0xC1A00000u));
    EXPECT_FALSE(B::IsFirstBootController(1, 0xC1A00000u));
}

TEST_F(BootTable, AddingControllerRecords) {
    // The built-in order (never written): the record goes first; the failed store restores 256.
    EXPECT_EQ(0u, B::AddBootControllerRecord(0xC1A00A41u, 3, 5, 0));
    int count = 0;
    Bytes order = B::ControllerOrder(&count);
    EXPECT_EQ(256, count);
    EXPECT_EQ(Record(0xC1A00A41u, 3).at(4), order[4]);
    EXPECT_EQ(0xC1, order[0]);
    EXPECT_EQ(5, order[5]);
    EXPECT_EQ(1, order[7]);
    // Now all 256 bytes count and not all are zero: full.
    EXPECT_EQ(0xFFFFu, B::AddBootControllerRecord(0xC1A00B16u, 4, 6, 0));
    // 31 records: the 32nd goes to index 31.
    B::SetControllerOrder(Order(31), 248, true);
    EXPECT_EQ(31u, B::AddBootControllerRecord(0xC1A00B16u, 4, 6, 0));
    B::ControllerOrder(&count);
    EXPECT_EQ(256, count);
}

TEST_F(BootTable, FindingComparesTheSlotsLowByte) {
    B::SetControllerOrder(Order(4), 32, true);
    EXPECT_EQ(2, B::FindBootControllerRecord(3, 0xC1A00002u));
    EXPECT_EQ(0, B::FindBootControllerRecord(257, 0xC1A00000u));
    EXPECT_EQ(-1, B::FindBootControllerRecord(3, 0xC1A00001u));
    EXPECT_TRUE(B::IsFirstBootController(1, 0xC1A00000u));
    EXPECT_TRUE(B::SetFirstBootController(1, 0xC1A00000u));   // already first: no write needed
    EXPECT_FALSE(B::SetFirstBootController(9, 0xC1A00000u));  // not listed
    EXPECT_FALSE(B::SetFirstBootController(3, 0xC1A00002u));  // moved, but the write fails
    EXPECT_EQ(3, B::ControllerOrder()[4]);
}

TEST_F(BootTable, MovingARecordKeepsAMarkerSecond) {
    B::SetControllerOrder(Order(32, 1), 256, true);
    B::MoveControllerRecordToFront(3);
    std::vector<std::uint8_t> expected = {4, 2, 1, 3, 5};
    std::vector<std::uint8_t> got = Slots(B::ControllerOrder(), 5);
    EXPECT_EQ(expected, got);
    EXPECT_EQ(32u, Slots(B::ControllerOrder(), 32).size());

    B::SetControllerOrder(Order(32), 256, true);
    B::MoveControllerRecordToFront(3);
    expected = {4, 1, 2, 3, 5};
    EXPECT_EQ(expected, Slots(B::ControllerOrder(), 5));
    // Every record is still there.
    std::vector<std::uint8_t> all = Slots(B::ControllerOrder(), 32);
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(i + 1, all[static_cast<std::size_t>(i)]);
}

}  // namespace
