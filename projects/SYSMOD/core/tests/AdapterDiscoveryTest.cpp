// Storage adapter discovery helpers: PCI identifiers and location texts, slot texts (plain and
// cell platforms), the ACPI probe, the driver file's pass number, UTF-16 conversion and the
// driver-table predicate.

#include <gtest/gtest.h>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/Services.h"
#include "platform/src/SettingsRegistry.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;
using DeviceAddress::Fields;

// Both ids come back as eight upper-case hex digits, vendor half first. SUBSYS stores the vendor
// last, so 0A41C1A1 is turned round to C1A10A41, and the short DEV_1 is padded to 0001.
TEST(AdapterDiscovery, PciIdentifiers) {
    struct Row {
        const char* hardwareId;
        const char* service;
        bool result;
        const char* ids;
        const char* subsystem;
    } rows[] = {
        {"PCI\\VEN_C1A0&DEV_0301&SUBSYS_0A41C1A1&REV_01", "ZKTCISS", true, "C1A00301", "C1A10A41"},
        {"PCI\\VEN_c1a0&DEV_1&SUBSYS_00020003", "X", true, "C1A00001", "00030002"},
        {"ROOT\\ATAPI_PORT", "ATAPI", true, "00000000", "00000000"},
        {"ROOT\\ISCSIPRT", "ISCSIPRT", false, "", ""},
        {"PCI\\VEN_C1A0&DEV_0301", "ZKTCISS", false, "",
         ""},  // no subsystem: not a PCI identity here
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hardwareId);
        Fields f;
        EXPECT_EQ(r.result, Disc::GetPciIds(r.hardwareId, r.service, f));
        EXPECT_EQ(r.ids, f[DeviceAddress::kPciIds]);
        EXPECT_EQ(r.subsystem, f[DeviceAddress::kPciSubsystemIds]);
    }
}

// The text is FFFF, then bus, device and function as two hex digits apiece: bus 42, device 31,
// function 7 gives 2A, 1F, 07. If one of the numbers is missing, the whole text becomes F digits
// instead of a partly filled one.
TEST(AdapterDiscovery, PciLocation) {
    EXPECT_EQ("FFFF030001", Disc::GetPciLocation("PCI bus 3, device 0, function 1"));
    EXPECT_EQ("FFFF2A1F07", Disc::GetPciLocation("PCI bus 42, device 31, function 7"));
    EXPECT_EQ("FFFF000100",
              Disc::GetPciLocation("PCI bus 256, device 1, function 0"));  // cut to 8 bits
    EXPECT_EQ("FFFFFFFFFF", Disc::GetPciLocation("Channel 1"));
    EXPECT_EQ("FFFFFFFFFF", Disc::GetPciLocation("PCI bus 3, device 0"));
    EXPECT_EQ("FFFFFFFFFF", Disc::GetPciLocation(""));
}

// scope_ receives pointers to cm_ and registry_ and is declared after them, so it is built last
// and destroyed first, while both still exist.
class SlotText : public ::testing::Test {
protected:
    SlotText() : scope_({.configManager = &cm_, .registry = &registry_}) {}
    std::string Slot(std::optional<std::uint32_t> ui) {
        Platform::NodeSpec spec;
        // The running number keeps the instance ids distinct when one test adds several nodes.
        spec.instanceId = "PCI\\X\\" + std::to_string(n_++);
        spec.uiNumber = ui;
        Fields f;
        Disc::BuildSlotText(cm_.AddNode(spec), f);
        return f[DeviceAddress::kSlot];
    }
    Platform::MemoryConfigManager cm_;
    Platform::SettingsRegistry registry_;
    int n_ = 0;

private:
    Platform::ScopedServices scope_;
};

// The format follows the registry at that moment: 37 reads S:37 until a cell key exists, then
// C:0:0:0:0:0:37. The cell form splits the decimal digits from the right, two for the last field
// and one for each of the three before it, so 12345 ends in 1:2:3:45. Six digits do not fit, and 0
// stays a bare UNKNOWN on both platforms.
TEST_F(SlotText, PlainAndCellPlatforms) {
    EXPECT_EQ("S:37", Slot(37u));
    EXPECT_EQ("UNKNOWN", Slot(0u));
    EXPECT_EQ("UNKNOWN", Slot(std::nullopt));
    EXPECT_FALSE(Disc::ProbeAcpiTable());
    registry_.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\PCI0");
    EXPECT_FALSE(Disc::ProbeAcpiTable());
    registry_.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\cell_7");  // case-insensitive
    EXPECT_TRUE(Disc::ProbeAcpiTable());
    EXPECT_EQ("C:0:0:0:0:0:37", Slot(37u));
    EXPECT_EQ("C:0:0:1:2:3:45", Slot(12345u));
    EXPECT_EQ("C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN", Slot(123456u));
    EXPECT_EQ("UNKNOWN", Slot(0u));
}

// The second argument comes back with the file's pass number appended, or unchanged when there is
// no usable number or no such file.
TEST(AdapterDiscovery, DriverFilePassNumber) {
    Platform::MemoryFiles files;
    files.SetDriverDirectory("C:\\Windows\\system32\\drivers");
    Platform::ScopedServices scope({.files = &files});
    struct Row {
        const char* fileVersion;
        const char* result;
    } rows[] = {
        {"7.2.0.4 Pass 3", "10.1 Pass 3"},
        {"7.2.0.4 pass 12", "10.1 Pass 12"},
        {"7.2.0.4 Pass 1234", "10.1 Pass 123"},  // at most three digits
        {"7.2.0.4 Pass 0", "10.1"},
        {"7.2.0.4", "10.1"},
        {"7.2.0.4 (build) Pass 3", "10.1"},  // the pass must follow the first word
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fileVersion);
        files.SetFileVersion("C:\\Windows\\system32\\drivers\\zk.sys", r.fileVersion);
        EXPECT_EQ(r.result, Disc::GetDriverFileVersion("zk.sys", "10.1"));
    }
    EXPECT_EQ("10.1", Disc::GetDriverFileVersion("missing.sys", "10.1"));
    // A resource whose translation names no string table.
    Platform::FileVersionInfo info;
    // The translation points to table 040904E4 while the only strings are under 040904B0, so Pass
    // 2 is not found.
    info.translations.emplace_back(0x0409, 0x04E4);
    info.strings["040904B0"]["FileVersion"] = "1.0 Pass 2";
    files.SetVersionResource("C:\\Windows\\system32\\drivers\\odd.sys", info);
    EXPECT_EQ("10.1", Disc::GetDriverFileVersion("odd.sys", "10.1"));
}

// A surrogate pair becomes one four-byte character (D83D DE00 is U+1F600), and a single unpaired
// surrogate empties the whole result, including the valid letters around it.
TEST(AdapterDiscovery, WideToUtf8) {
    const char16_t text[] = {u'Z', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ("Z\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", Disc::WideToUtf8(text));
    const char16_t unpaired[] = {u'a', 0xD83D, u'b', 0};
    EXPECT_EQ("", Disc::WideToUtf8(unpaired));
    const char16_t lone[] = {0xDE00, 0};
    EXPECT_EQ("", Disc::WideToUtf8(lone));
    EXPECT_EQ("", Disc::WideToUtf8(nullptr));
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    // The limit of 2 is what ends the read here, since the array has no terminator.
    EXPECT_EQ("ab", Disc::WideToUtf8(unterminated, 2));
}

// Accept returns true for all rows and reports its finding through type. With equal ids the
// service name decides, compared with case, and an id that is empty, not hex or longer than eight
// digits gives kAdapterOther.
TEST(AdapterDiscovery, DriverTablePredicate) {
    Disc::DriverTablePredicate predicate;
    struct Row {
        const char* ids;
        const char* subsystem;
        const char* service;
        Disc::EnStorageAdapterType type;
    } rows[] = {
        {"C1A00301", "C1A00A41", "ZKTCISS", Disc::kAdapterCiss},
        {"C1A00301", "C1A00A41", "DRAVHBA", Disc::kAdapterSis},
        {"C1A00301", "C1A00A41", "QUORPQI", Disc::kAdapterPqi},
        {"C2B00087", "0", "LSI_SAS2", Disc::kAdapterCsmiHba},
        {"C3C02263", "C3C00001", "STORNVME", Disc::kAdapterNvme},
        {"C3C02263", "C3C00001", "stornvme", Disc::kAdapterOther},
        {"C1A00301", "", "ZKTCISS", Disc::kAdapterOther},
        {"C1A0030X", "C1A00A41", "ZKTCISS", Disc::kAdapterOther},
        {"123456789", "C1A00A41", "ZKTCISS", Disc::kAdapterOther},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.ids) + " " + r.service);
        Fields f;
        f[DeviceAddress::kPciIds] = r.ids;
        f[DeviceAddress::kPciSubsystemIds] = r.subsystem;
        f[DeviceAddress::kDriverService] = r.service;
        // Starts at a type that no row expects, so a call that leaves it unwritten fails the row.
        Disc::EnStorageAdapterType type = Disc::kAdapterDumb;
        EXPECT_TRUE(predicate.Accept(f, type));
        EXPECT_EQ(r.type, type);
    }
    EXPECT_EQ(20u, Disc::DriverTable().Size());
}

}  // namespace
