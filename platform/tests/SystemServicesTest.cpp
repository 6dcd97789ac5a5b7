// The configuration manager, volumes, firmware, registry and files services: their defaults find
// nothing, the in-memory versions answer what was added, the settings registry keeps its file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/src/ConfigManager.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/Files.h"
#include "platform/src/Firmware.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/Services.h"
#include "platform/src/SettingsRegistry.h"
#include "platform/src/Volumes.h"
#include "platform/src/WinErrors.h"

namespace Platform {
namespace {

TEST(SystemServices, DefaultsFindNothing) {
    DevNode node = 0;
    EXPECT_TRUE(
        Services::GetConfigManager().PresentInterfaces(InterfaceClass::StoragePort).empty());
    EXPECT_FALSE(Services::GetConfigManager().LocateNode("PCI\\VEN_1234", node));
    EXPECT_TRUE(Services::GetVolumes().VolumeNames().empty());
    std::uint8_t buffer[16];
    EXPECT_EQ(0u, Services::GetFirmware().GetSystemFirmwareTable(kFirmwareProviderFirm,
                                                                 kLegacyRomBase, buffer, 16));
    EXPECT_FALSE(Services::GetRegistry().HardwareKeyExists("HARDWARE\\ACPI\\DSDT\\ZL"));
    FileVersionInfo info;
    EXPECT_FALSE(
        Services::GetFiles().ReadVersionResource("C:\\Windows\\system32\\drivers\\x.sys", info));
}

TEST(SystemServices, ScopedServicesRestoreEveryService) {
    MemoryConfigManager cm;
    MemoryVolumes volumes;
    {
        ScopedServices scope({.configManager = &cm, .volumes = &volumes});
        EXPECT_EQ(&cm, &Services::GetConfigManager());
        EXPECT_EQ(&volumes, &Services::GetVolumes());
        EXPECT_EQ(&NullFirmware(), &Services::GetFirmware());
    }
    EXPECT_EQ(&NullConfigManager(), &Services::GetConfigManager());
    EXPECT_EQ(&NullVolumes(), &Services::GetVolumes());
}

TEST(MemoryConfigManager, TreeInterfacesAndProperties) {
    MemoryConfigManager cm;
    NodeSpec ide;
    ide.instanceId = "PCI\\VEN_C4D0&DEV_7111\\3&1&0&F9";
    ide.hardwareIds = {"PCI\\VEN_C4D0&DEV_7111&SUBSYS_00000000", "PCI\\VEN_C4D0&DEV_7111"};
    ide.location = "PCI bus 0, device 31, function 1";
    const DevNode controller = cm.AddNode(ide);
    const DevNode ch0 = cm.AddNode(
        NodeSpec{"PCIIDE\\IDECHANNEL\\4&2&0&0", {}, "atapi", "Channel 0", {}, {}, {}}, controller);
    const DevNode ch1 = cm.AddNode(
        NodeSpec{"PCIIDE\\IDECHANNEL\\4&2&0&1", {}, "atapi", "Channel 1", {}, {}, 7u}, controller);
    cm.AddInterface(InterfaceClass::StoragePort, "\\\\?\\port0",
                    std::string("pciide\\idechannel\\4&2&0&0"));
    cm.AddInterface(InterfaceClass::Disk, "\\\\?\\disk0", std::nullopt);

    EXPECT_EQ(std::vector<std::string>{"\\\\?\\port0"},
              cm.PresentInterfaces(InterfaceClass::StoragePort));
    std::string id;
    ASSERT_TRUE(cm.InterfaceInstanceId("\\\\?\\PORT0", id));
    DevNode found = 0;
    ASSERT_TRUE(cm.LocateNode(id, found));  // case-insensitive
    EXPECT_EQ(ch0, found);
    EXPECT_FALSE(cm.InterfaceInstanceId("\\\\?\\disk0", id));

    DevNode n = 0;
    ASSERT_TRUE(cm.FirstChild(controller, n));
    EXPECT_EQ(ch0, n);
    ASSERT_TRUE(cm.NextSibling(ch0, n));
    EXPECT_EQ(ch1, n);
    EXPECT_FALSE(cm.NextSibling(ch1, n));
    ASSERT_TRUE(cm.Parent(ch1, n));
    EXPECT_EQ(controller, n);
    EXPECT_FALSE(cm.Parent(controller, n));
    // Every node, also those no interface names, in the order added.
    EXPECT_EQ((std::vector<DevNode>{controller, ch0, ch1}), cm.AllNodes());

    std::string text;
    ASSERT_TRUE(cm.NodeText(controller, NodeProperty::HardwareIds, text));
    EXPECT_EQ(ide.hardwareIds[0], text);
    EXPECT_FALSE(cm.NodeText(controller, NodeProperty::Service, text));
    std::uint32_t ui = 0;
    EXPECT_FALSE(cm.NodeUiNumber(ch0, ui));
    ASSERT_TRUE(cm.NodeUiNumber(ch1, ui));
    EXPECT_EQ(7u, ui);

    // After Clear the old handles name nothing, even where a new node took the same place.
    cm.Clear();
    const DevNode fresh = cm.AddNode(NodeSpec{"ROOT\\X", {}, {}, {}, {}, {}, {}});
    EXPECT_NE(controller, fresh);
    EXPECT_FALSE(cm.NodeText(controller, NodeProperty::InstanceId, text));
    EXPECT_EQ(std::vector<DevNode>{fresh}, cm.AllNodes());
}

TEST(MemoryFirmware, AnswersSizeAndCopiesOnlyWhenItFits) {
    MemoryFirmware fw;
    fw.SetTable(kFirmwareProviderFirm, kLegacyRomBase, std::vector<std::uint8_t>(32, 0xAB));
    std::uint8_t small[8] = {};
    EXPECT_EQ(
        32u, fw.GetSystemFirmwareTable(kFirmwareProviderFirm, kLegacyRomBase, small, sizeof small));
    EXPECT_EQ(0, small[0]);
    std::uint8_t big[32] = {};
    EXPECT_EQ(32u,
              fw.GetSystemFirmwareTable(kFirmwareProviderFirm, kLegacyRomBase, big, sizeof big));
    EXPECT_EQ(0xAB, big[31]);
    EXPECT_EQ(0u, fw.GetSystemFirmwareTable(kFirmwareProviderSmbios, 0, big, sizeof big));
}

class SettingsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvt-settings-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(SettingsRegistryTest, KeepsSettingsInOneFileAcrossInstances) {
    const std::string nested = dir_ + "/a/b";
    {
        SettingsRegistry r(nested);
        ASSERT_TRUE(r.SetSetting("SOFTWARE\\ZKT\\kvt", "Port", "2381"));
        ASSERT_TRUE(r.SetSetting("SOFTWARE\\ZKT\\kvt", "Odd", "tab\there\nline\\slash"));
        ASSERT_TRUE(r.SetSetting("SOFTWARE\\ZKT\\kvt", "Gone", "x"));
        ASSERT_TRUE(r.DeleteSetting("software\\zkt\\KVT", "Gone"));
    }
    SettingsRegistry again(nested);
    std::string value;
    ASSERT_TRUE(again.GetSetting("software\\zkt\\kvt\\", "Port", value));
    EXPECT_EQ("2381", value);
    ASSERT_TRUE(again.GetSetting("SOFTWARE\\ZKT\\kvt", "Odd", value));
    EXPECT_EQ("tab\there\nline\\slash", value);
    EXPECT_FALSE(again.GetSetting("SOFTWARE\\ZKT\\kvt", "Gone", value));
    // The file and its lock file, no temporary left behind.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(nested))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"kvt-settings", "kvt-settings.lock"}));
}

TEST_F(SettingsRegistryTest, TypedValues) {
    {
        SettingsRegistry r(dir_);
        ASSERT_TRUE(r.SetDwordSetting("SOFTWARE\\P", "Index", 4294967295u));
        ASSERT_TRUE(r.SetSetting("SOFTWARE\\P", "Text", "9"));
    }
    SettingsRegistry again(dir_);
    std::uint32_t number = 0;
    std::string text;
    ASSERT_TRUE(again.GetDwordSetting("software\\p", "Index", number));
    EXPECT_EQ(4294967295u, number);
    EXPECT_FALSE(again.GetSetting("SOFTWARE\\P", "Index", text));
    EXPECT_FALSE(again.GetDwordSetting("SOFTWARE\\P", "Text", number));
    ASSERT_TRUE(again.SetSetting("SOFTWARE\\P", "Index", "now text"));
    EXPECT_FALSE(again.GetDwordSetting("SOFTWARE\\P", "Index", number));
    SettingsRegistry memory;
    ASSERT_TRUE(memory.SetDwordSetting("K", "N", 7));
    EXPECT_TRUE(memory.GetDwordSetting("K", "N", number));
    EXPECT_EQ(7u, number);
    // A value that is no 32-bit number reads as absent.
    std::ofstream(dir_ + "/kvt-settings") << "K\tBig\t4294967296\tdword\nK\tOdd\t1\tqword\n";
    SettingsRegistry odd(dir_);
    EXPECT_FALSE(odd.GetDwordSetting("K", "Big", number));
    EXPECT_FALSE(odd.GetDwordSetting("K", "Odd", number));
}

TEST_F(SettingsRegistryTest, KeepsWhatAnotherProcessChanged) {
    SettingsRegistry first(dir_);
    SettingsRegistry second(dir_);
    std::string value;
    EXPECT_FALSE(first.GetSetting("K", "A", value));  // first has read the file, empty
    ASSERT_TRUE(second.SetSetting("K", "B", "2"));
    ASSERT_TRUE(first.SetSetting("K", "A", "1"));
    ASSERT_TRUE(first.DeleteSetting("K", "Gone"));
    SettingsRegistry third(dir_);
    EXPECT_TRUE(third.GetSetting("K", "A", value));
    EXPECT_TRUE(third.GetSetting("K", "B", value));
    EXPECT_EQ("2", value);
}

TEST_F(SettingsRegistryTest, NeverWritesThroughAPlantedLink) {
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "keep";
    // The names a fixed scheme would have used, planted as links to the victim.
    for (const std::string& name :
         {"kvt-settings.tmp." + std::to_string(::getpid()), std::string("kvt-settings.tmp")})
        std::filesystem::create_symlink(victim, dir_ + "/" + name);
    SettingsRegistry r(dir_);
    ASSERT_TRUE(r.SetSetting("K", "N", "V"));
    std::ifstream in(victim);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ("keep", content);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ + "/kvt-settings"));

    // A lock file that is a link is not followed: the change fails, the victim stays.
    const std::string other = dir_ + "/other";
    std::filesystem::create_directories(other);
    std::filesystem::create_symlink(victim, other + "/kvt-settings.lock");
    SettingsRegistry linked(other);
    EXPECT_FALSE(linked.SetSetting("K", "N", "V"));
    std::ifstream again(victim);
    std::getline(again, content);
    EXPECT_EQ("keep", content);
}

TEST_F(SettingsRegistryTest, UnwritableDirectoryKeepsTheOldValue) {
    const std::string blocker = dir_ + "/file";
    std::ofstream(blocker) << "x";
    SettingsRegistry r(blocker + "/sub");  // a directory below a file cannot be made
    EXPECT_FALSE(r.SetSetting("K", "N", "V"));
    std::string value;
    EXPECT_FALSE(r.GetSetting("K", "N", value));
    SettingsRegistry memory;
    EXPECT_TRUE(memory.SetSetting("K", "N", "V"));
    EXPECT_TRUE(memory.GetSetting("k", "N", value));
}

TEST_F(SettingsRegistryTest, SkipsLinesThatDoNotParse) {
    std::ofstream(dir_ + "/kvt-settings") << "K\tA\t1\nbroken line\nK\tB\tbad\\q\n\tC\t3\nK\tD\t4";
    SettingsRegistry r(dir_);
    std::string value;
    EXPECT_TRUE(r.GetSetting("K", "A", value));
    EXPECT_FALSE(r.GetSetting("K", "B", value));
    EXPECT_TRUE(r.GetSetting("K", "D", value));
    EXPECT_EQ("4", value);
}

TEST(SettingsRegistryHardware, EnumeratesDirectSubKeys) {
    SettingsRegistry r;
    r.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\CELL0000");
    r.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\" + std::string(300, 'X'));
    r.AddHardwareKey("HARDWARE\\ACPI\\DSDT\\ZL\\CELL0000\\deeper");
    EXPECT_TRUE(r.HardwareKeyExists("hardware\\acpi\\dsdt\\zl"));
    std::string name;
    EXPECT_EQ(kErrorSuccess, r.EnumHardwareSubKey("HARDWARE\\ACPI\\DSDT\\ZL", 0, 260, name));
    EXPECT_EQ("CELL0000", name);
    EXPECT_EQ(kErrorMoreData, r.EnumHardwareSubKey("HARDWARE\\ACPI\\DSDT\\ZL", 1, 260, name));
    EXPECT_EQ(kErrorNoMoreItems, r.EnumHardwareSubKey("HARDWARE\\ACPI\\DSDT\\ZL", 2, 260, name));
    EXPECT_EQ(kErrorFileNotFound, r.EnumHardwareSubKey("HARDWARE\\NONE", 0, 260, name));
}

}  // namespace
}  // namespace Platform
