// Reading the package files: the descriptor's fields, install.xml, the device ids and the
// descriptors a hostile package might carry.
#include <gtest/gtest.h>

#include <string>

#include "installer/src/BaseComponent.h"
#include "installer/src/Exports.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

std::string PciDevice(const std::string& data) {
    return "<supported_devices_and><supported_device type=\"pci\">" + data +
           "</supported_device></supported_devices_and>";
}

std::string Data(const char* name, const char* text) {
    return std::string("<supported_device_data name=\"") + name + "\">" + text +
           "</supported_device_data>";
}

TEST(Descriptor, SupportedDeviceIds) {
    const struct {
        std::string devices;
        std::vector<std::u16string> pnp, scsi;
    } rows[] = {
        {PciDevice(Data("ven", "1AB2") + Data("dev", "3C4D") + Data("subven", "5E6F") +
                   Data("subdev", "7A8B")),
         {u"PCI\\VEN_1AB2&DEV_3C4D&SUBSYS_7A8B5E6F"},
         {}},
        // The parts are taken by name, whatever their order in the file.
        {PciDevice(Data("subdev", "7A8B") + Data("dev", "3C4D") + Data("ven", "1AB2") +
                   Data("subven", "5E6F")),
         {u"PCI\\VEN_1AB2&DEV_3C4D&SUBSYS_7A8B5E6F"},
         {}},
        {PciDevice(Data("ven", "1AB2") + Data("dev", "3C4D")), {u"PCI\\VEN_1AB2&DEV_3C4D"}, {}},
        {PciDevice(Data("ven", "1AB2")), {u""}, {}},
        {"<supported_devices_and><supported_device type=\"PNP\">" + Data("id", "ROOT\\ZKT0001") +
             "</supported_device></supported_devices_and>"
             "<supported_devices_and><supported_device type=\"scsi\">" +
             Data("id", "SCSI\\DiskZKT") +
             "</supported_device></supported_devices_and>"
             "<supported_devices_and><supported_device type=\"usb\">" +
             Data("id", "USB\\X") + "</supported_device></supported_devices_and>",
         {u"ROOT\\ZKT0001"},
         {u"SCSI\\DiskZKT"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.devices);
        TestMachine machine;
        machine.WriteFile("cp012345.xml",
                          Descriptor("<prerequisites><supported_devices>" + row.devices +
                                     "</supported_devices></prerequisites>"));
        machine.Start();
        CBaseComponent component;
        ASSERT_EQ(component.ReadPackageDefinition(u"cp012345.xml"), 0);
        EXPECT_EQ(std::vector<std::u16string>(component.SupportedPnpIds().begin(),
                                              component.SupportedPnpIds().end()),
                  row.pnp);
        EXPECT_EQ(
            std::vector<std::u16string>(component.ScsiIds().begin(), component.ScsiIds().end()),
            row.scsi);
    }
}

TEST(Descriptor, DeviceRecordsLeaveOutRevisionAndClassIdsAndMatchWithoutCase) {
    TestMachine machine(R"({"devices": [
        {"hardwareIds": ["PCI\\VEN_1AB2&DEV_3C4D&SUBSYS_7A8B5E6F&REV_01",
                         "pci\\ven_1ab2&dev_3c4d&subsys_7a8b5e6f", "PCI\\VEN_1AB2&DEV_3C4D&CC_0104"],
         "driver": {"inf": "oem1.inf", "flags": 0}},
        {"hardwareIds": ["PCI\\VEN_9999&DEV_0001"], "hardwareIdsFail": true}]})");
    machine.Start();
    CBaseComponent component;
    ASSERT_EQ(component.BuildDeviceList(false), 1);
    ASSERT_EQ(component.DeviceRecords().size(), 1u);
    EXPECT_EQ(component.DeviceRecords()[0].hardwareId, u"PCI\\VEN_1AB2&DEV_3C4D&SUBSYS_7A8B5E6F");
    EXPECT_EQ(component.DeviceRecords()[0].device.DriverInfName(), u"oem1.inf");
    EXPECT_TRUE(component.FindDevice(u"pci\\VEN_1ab2&DEV_3C4D&SUBSYS_7A8B5E6F", nullptr));
    EXPECT_FALSE(component.FindDevice(u"PCI\\VEN_9999&DEV_0001", nullptr));  // ids unreadable

    ASSERT_EQ(component.BuildDeviceList(true), 1);
    ASSERT_EQ(component.DeviceRecords().size(), 1u);
    EXPECT_EQ(component.DeviceRecords()[0].hardwareId,
              u"PCI\\VEN_1AB2&DEV_3C4D&SUBSYS_7A8B5E6F&REV_01");
}

TEST(Descriptor, KeyFileBlocksAreTriedInTreeOrder) {
    auto block = [](const char* name, const char* dir) {
        return std::string("<sw_keys_and><sw_key name=\"") + name + "\"><sw_key_expectedpath>" +
               dir + "</sw_key_expectedpath></sw_key></sw_keys_and>";
    };
    const std::string keys = "<sw_keys>" + block("a.sys", "%SystemRoot%\\a") +
                             block("b.sys", "C:\\b\\") + block("c.sys", "C:\\c") + "</sw_keys>";
    {
        TestMachine machine(R"({"clock": "2024-05-01 12:00:00"})");
        machine.WriteFile("cp012345.xml", Descriptor(keys));
        machine.WriteFile("C:\\Windows\\system32\\drivers\\keep.txt", "");
        machine.Start();
        CBaseComponent component;
        component.SetupLog().EnableVerbose();
        component.SetupLog().Open();
        ASSERT_EQ(component.ReadPackageDefinition(u"cp012345.xml"), 0);
        EXPECT_EQ(component.TargetFile(), u"C:\\Windows\\a\\a.sys");
        const std::string log = machine.VerboseLog();
        const std::size_t a = log.find("filename a.sys"), b = log.find("filename b.sys"),
                          c = log.find("filename c.sys");
        ASSERT_NE(b, std::string::npos);
        EXPECT_LT(a, c);
        EXPECT_LT(c, b);
        EXPECT_NE(log.find("    - Driver path not found in service control manager database "
                           "C:\\Windows\\a\\a.sys\r\n"),
                  std::string::npos);
    }
    {
        // The first existing key file ends the search; so does a service that runs it.
        TestMachine machine(R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\zc": {
            "Type": 1, "ImagePath": "\\SystemRoot\\System32\\drivers\\c.sys"}}})");
        machine.WriteFile("cp012345.xml", Descriptor(keys));
        machine.WriteFile("C:\\Windows\\System32\\drivers\\c.sys", "");
        machine.WriteFile("C:\\b\\b.sys", "");
        machine.Start();
        CBaseComponent component;
        ASSERT_EQ(component.ReadPackageDefinition(u"cp012345.xml"), 0);
        EXPECT_EQ(component.TargetFile(), u"C:\\Windows\\System32\\drivers\\c.sys");
    }
}

TEST(Descriptor, EditionTextsAndOperatingSystemDefaults) {
    const struct {
        const char16_t* text;
        std::uint32_t mask;
    } rows[] = {{u"", 0xFFFF},      {u"srvr", 0xFF05},     {u"Core", 0xFF0A},
                {u"r2", 0xFF0C},    {u"r2srvr", 0xFF04},   {u"r2core", 0xFF08},
                {u"DC", 0x040F},    {u"dcsrvr", 0x0405},   {u"dccore", 0x040A},
                {u"dcr2", 0x040C},  {u"dcr2srvr", 0x0404}, {u"dcr2core", 0x0408},
                {u"sbs", 0x0205},   {u"sbsr2", 0x0204},    {u"ebs", 0x0206},
                {u"ebsr2", 0x0207}, {u"home", 0},          {nullptr, 0xFFFF}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text ? Narrow(row.text) : "null");
        EXPECT_EQ(EditionMask(row.text), row.mask);
    }

    TestMachine machine;
    machine.WriteFile("cp012345.xml",
                      Descriptor("<prerequisites><supported_operating_systems>"
                                 "<supported_operating_system/>"
                                 "<supported_operating_system platform=\"NT_X86-64\" major=\"10\" "
                                 "minor=\"0\" sr=\"2\" edition=\"dc\" minimumbuild=\"17763\" "
                                 "maximumbuild=\"20348\"/>"
                                 "</supported_operating_systems></prerequisites>"));
    machine.Start();
    CBaseComponent component;
    ASSERT_EQ(component.ReadPackageDefinition(u"cp012345.xml"), 0);
    ASSERT_EQ(component.OsEntries().size(), 2u);
    const OSEntry& any = component.OsEntries()[0];
    EXPECT_EQ(any.platform, u"");
    EXPECT_EQ(any.major, -1);
    EXPECT_EQ(any.minor, -1);
    EXPECT_EQ(any.sr, -1);
    EXPECT_EQ(any.edition, 0xFFFFu);
    EXPECT_EQ(any.minimumBuild, 0u);
    EXPECT_EQ(any.maximumBuild, 0xFFFFFFFFu);
    const OSEntry& dc = component.OsEntries()[1];
    EXPECT_EQ(dc.platform, u"NT_X86-64");
    EXPECT_EQ(dc.sr, 2);
    EXPECT_EQ(dc.edition, 0x040Fu);
    EXPECT_EQ(dc.minimumBuild, 17763u);
    EXPECT_EQ(dc.maximumBuild, 20348u);
}

TEST(Descriptor, TheFirstCpFileWithAPackageWinsAndTheFileNameLosesItsExtension) {
    TestMachine machine;
    machine.WriteFile("cp000001.xml", "<other/>");
    machine.WriteFile("CP000002.XML", Descriptor("<version value=\"1.0\"/>"));
    machine.WriteFile("cp000003.xml", "<zkt_package><filename>ab</filename></zkt_package>");
    machine.Start();
    CBaseComponent component;
    char16_t name[260];
    ASSERT_EQ(component.LocatePackageDefinition(name, 260), 1);
    EXPECT_EQ(std::u16string(name), u"CP000002.XML");
    ASSERT_EQ(component.ReadPackageDefinition(name), 0);
    EXPECT_EQ(component.PackageFileName(), u"cp012345");
    EXPECT_EQ(component.ReadPackageDefinition(name), 1);  // read once

    CBaseComponent shortName;
    ASSERT_EQ(shortName.ReadPackageDefinition(u"cp000003.xml"), 0);
    EXPECT_EQ(shortName.PackageFileName(), u"");
    EXPECT_EQ(shortName.ReadPackageDefinition(nullptr), 4);
}

TEST(Descriptor, InstallXmlPicksTheInfForTheSystemAndExpandsTheShellFile) {
    const std::string shell =
        "<ShellExecute><ShellExecute_Info file=\"%SystemRoot%\\readme.txt\" "
        "DefaultDir=\"%ProgramFiles%\\Zkt\"/></ShellExecute>";
    const struct {
        const char* os;
        const char* infs;
        const char16_t* file;
        int type;
    } rows[] = {
        {R"({"os": {"major": 10}})", "<inf_file filename=\"zkt.inf\" type=\"pnp\"/>", u"zkt.inf",
         kTypePnp},
        {R"({"os": {"major": 5, "minor": 2}})",
         "<inf_file filename=\"zkt.inf\" type=\"LEGACY\"/><inf_file_nt5 filename=\"zkt5.inf\" "
         "type=\"VIRTUAL\" section=\"Install\" service_name=\"zkt5\"/>",
         u"zkt5.inf", kTypeVirtual},
        {R"({"os": {"major": 4}})", "<inf_file filename=\"zkt.inf\" type=\"other\"/>", u"zkt.inf",
         kTypeNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.os);
        TestMachine machine(row.os);
        machine.WriteFile("install.xml", std::string("<zkt_install><inf_information>") + row.infs +
                                             "</inf_information>" + shell + "</zkt_install>");
        machine.Start();
        CBaseComponent component;
        ASSERT_EQ(component.ReadInstallXml(u"install.xml"), 0);
        EXPECT_EQ(component.GetInfFile(), std::u16string(row.file));
        EXPECT_EQ(component.InstallTypeValue(), row.type);
        EXPECT_EQ(component.ShellExecuteFile(), u"C:\\Windows\\readme.txt");
        EXPECT_EQ(component.ShellExecuteDirectory(), u"C:\\Program Files\\Zkt");
    }
}

class Properties : public ::testing::Test {
protected:
    int Text(int type, unsigned size = 1024, const char16_t* language = u"en") {
        text_.assign(1100, u'#');
        return component_->GetProperty(type, text_.data(), size, language);
    }
    std::u16string Result() const { return std::u16string(text_.c_str()); }
    void Load(const std::string& descriptor) {
        machine_.WriteFile("cp012345.xml", descriptor);
        machine_.Start();
        component_ = std::make_unique<CBaseComponent>();
        component_->SetupLog().EnableVerbose();
        component_->Initialize();
    }

    TestMachine machine_{R"({"clock": "2024-05-01 12:00:00"})"};
    std::unique_ptr<CBaseComponent> component_;
    std::u16string text_;
};

TEST_F(Properties, NamesAndDescriptionsFollowTheLanguageElseEnglish) {
    Load(Descriptor(
        "<name><name_xlate lang=\"en\">Driver</name_xlate><name_xlate "
        "lang=\"JA\">ドライバ</name_xlate></name>"
        "<description><description_xlate lang=\"en\"><![CDATA[The driver.]]></description_xlate>"
        "<description_xlate lang=\"ja\">not cdata</description_xlate></description>"
        "<version value=\"2.10\"/>"
        "<installation><install><install_caps silent=\"no\"/></install></installation>"));
    const struct {
        int type;
        const char16_t* language;
        int result;
        const char16_t* text;
    } rows[] = {
        {ZKTPROP_NAME, u"ja", 1, u"ドライバ"},   {ZKTPROP_NAME, u"fr", 1, u"Driver"},
        {ZKTPROP_NAME, nullptr, 1, u"Driver"},   {ZKTPROP_DESCRIPTION, u"en", 1, u"The driver."},
        {ZKTPROP_DESCRIPTION, u"ja", 0, u""},  // not in a CDATA section
        {ZKTPROP_VERSIONNEW, u"en", 1, u"2.10"}, {ZKTPROP_VERSIONCURRENT, u"en", 0, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(Text(row.type, 1024, row.language), row.result);
        if (row.result) {
            EXPECT_EQ(Result(), row.text);
        }
    }
    EXPECT_EQ(Text(ZKTPROP_NAME, 6), 0);  // "Driver" has exactly `size` characters
    EXPECT_EQ(Text(ZKTPROP_NAME, 7), 1);
    std::int32_t value = -1;
    EXPECT_EQ(component_->GetProperty(ZKTPROP_SUPPORTSILENTINSTALL, &value, 4, u"en"), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(component_->GetProperty(ZKTPROP_SUPPORTDOWNGRADE, &value, 4, u"en"), 1);
    EXPECT_EQ(value, 1);
    for (int type : {0, 9}) {
        value = 77;
        EXPECT_EQ(component_->GetProperty(type, &value, 4, u"en"), 0);
        EXPECT_EQ(value, 77);
    }
    EXPECT_NE(machine_.VerboseLog().find("GetProperty(0x09) - unknown type\r\n"),
              std::string::npos);
}

TEST_F(Properties, WithoutInstallCapsSilentIsDeclaredAndANamesElementChildIsNoText) {
    Load(Descriptor("<name><name_xlate lang=\"en\"><b>x</b></name_xlate></name>"));
    std::int32_t value = -1;
    EXPECT_EQ(component_->GetProperty(ZKTPROP_SUPPORTSILENTUPDATE, &value, 4, u"en"), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Text(ZKTPROP_NAME), 0);
}

// Hostile descriptors: read safely, nothing on the machine changes.
TEST(HostileDescriptor, NotWellFormedFailsTheReadingAndEveryDescriptorProperty) {
    TestMachine machine(R"({"clock": "2024-05-01 12:00:00"})");
    machine.WriteFile("cp012345.xml", "<zkt_package><name>");
    machine.Start();
    CBaseComponent component;
    component.SetupLog().EnableVerbose();
    component.Initialize();
    EXPECT_NE(MaskLines(machine.VerboseLog())
                  .find("[12:00:00]::basecomp[N] Locating package definition file ... Failed!\r\n"),
              std::string::npos);
    char16_t text[1024];
    for (int type : {ZKTPROP_NAME, ZKTPROP_DESCRIPTION, ZKTPROP_VERSIONNEW})
        EXPECT_EQ(component.GetProperty(type, text, 1024, u"en"), 0) << type;
    EXPECT_EQ(machine.Journal(), "");
}

TEST(HostileDescriptor, DescriptorThatIsReadButFailsReportsFailed) {
    // Found (it has the package) but reading it again fails: the read's own failure is logged.
    TestMachine machine(R"({"clock": "2024-05-01 12:00:00", "failures": [
        {"call": "ReadFile", "match": "cp012345.xml", "skip": 1, "times": 1}]})");
    machine.WriteFile("cp012345.xml", Descriptor(""));
    machine.Start();
    CBaseComponent component;
    component.SetupLog().EnableVerbose();
    EXPECT_EQ(component.Initialize(), 0);
    EXPECT_NE(machine.VerboseLog().find("    - Reading package definition file cp012345.xml... "
                                        "Failed!\r\n"),
              std::string::npos);
}

TEST(HostileDescriptor, OversizedTextsAreRefused) {
    TestMachine machine;
    machine.WriteFile("cp012345.xml",
                      Descriptor("<name><name_xlate lang=\"en\">" + std::string(100000, 'n') +
                                 "</name_xlate></name><version value=\"" + std::string(300, '9') +
                                 "\"/><sw_keys><sw_keys_and><sw_key name=\"zkt.sys\">"
                                 "<sw_key_expectedpath>C:\\drv</sw_key_expectedpath></sw_key>"
                                 "</sw_keys_and></sw_keys>"));
    machine.WriteFile("C:\\drv\\zkt.sys", "FileVersion=9.9.9.9\r\n");
    machine.Start();
    CBaseComponent component;
    component.Initialize();
    std::vector<char16_t> text(1024);
    EXPECT_EQ(component.GetProperty(ZKTPROP_NAME, text.data(), 1024, u"en"), 0);
    EXPECT_EQ(component.GetProperty(ZKTPROP_VERSIONNEW, text.data(), 1024, u"en"), 1);
    // The version comparison reads at most 254 characters: unreadable, so the key file counts
    // as older.
    CorvinstInstallState state{};
    ASSERT_EQ(component.GetProperty(ZKTPROP_INSTALLSTATE, &state, sizeof state, u"en"), 1);
    EXPECT_EQ(state.state, kStateInstalledOlder);
    EXPECT_EQ(machine.Journal(), "");
}

TEST(HostileDescriptor, AHundredThousandSiblingsAreReadAndDropped) {
    TestMachine machine;
    std::string body;
    for (int i = 0; i < 100000; ++i) body += "<x/>";
    machine.WriteFile("cp012345.xml", Descriptor(body + "<version value=\"1.0\"/>"));
    machine.Start();
    auto component = std::make_unique<CBaseComponent>();
    component->Initialize();
    char16_t text[16];
    EXPECT_EQ(component->GetProperty(ZKTPROP_VERSIONNEW, text, 16, u"en"), 1);
    component.reset();
    EXPECT_EQ(machine.Journal(), "");
}

}  // namespace
}  // namespace corvinst::test
