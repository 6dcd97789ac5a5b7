// The base-class install of INF packages (LEGACY, PNP, VIRTUAL) and the PnP driver update: what
// lands on the simulated machine, and what a hostile INF cannot reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "installer/src/BaseComponent.h"
#include "installer/src/Exports.h"
#include "installer/src/PnpDriver.h"
#include "installer/src/tests/TestMachine.h"
#include "tests/support/Golden.h"

namespace corvinst::test {
namespace {

const char* kHeader =
    "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=SCSIAdapter\r\n"
    "ClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}\r\nCatalogFile=zkt.cat\r\n";

// A package installing zkt.sys through zkt.inf, of `type`, on a machine with a fake clock.
class BaseInstall : public ::testing::Test {
protected:
    void Prepare(const std::string& type, const std::string& infBody,
                 const std::string& machineExtra = "", const std::string& descriptorBody = "") {
        machine_ = std::make_unique<TestMachine>(
            R"({"clock": "2024-05-01 12:00:00", "modulePath": "corvinst.dll")" + machineExtra +
            "}");
        machine_->WriteFile("cp012345.xml", Descriptor(descriptorBody));
        machine_->WriteFile("install.xml",
                            "<zkt_install><inf_information><inf_file filename=\"zkt.inf\" type=\"" +
                                type + "\"/></inf_information></zkt_install>");
        machine_->WriteFile("zkt.inf", std::string(kHeader) + infBody);
        machine_->WriteFile("zkt.sys", "FileVersion=2.10.0.0\r\n");
        machine_->WriteFile("zkt.cat", "catalog");
    }
    int Install(const char16_t* language = u"en") {
        machine_->Start();
        component_ = std::make_unique<CBaseComponent>();
        component_->SetupLog().EnableVerbose();
        component_->Initialize();
        text_.assign(1100, u'#');
        return component_->Install(1, nullptr, text_.data(), 0, language);
    }
    std::u16string Text() const { return std::u16string(text_.c_str()); }
    std::string Journal() const {
        std::string journal = machine_->Journal();
        const std::string package = Narrow(machine_->Sim().GetCurrentDirectory());
        for (std::size_t at; (at = journal.find(package)) != std::string::npos;)
            journal.replace(at, package.size(), "<package>");
        return journal;
    }
    bool Journalled(const std::string& part) const {
        return Journal().find(part) != std::string::npos;
    }
    std::size_t Times(const std::string& part) const {
        const std::string journal = Journal();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = journal.find(part, at)) != std::string::npos; ++at) ++n;
        return n;
    }

    std::unique_ptr<TestMachine> machine_;
    std::unique_ptr<CBaseComponent> component_;
    std::u16string text_;
};

const char* kLegacyInf =
    "[DestinationDirs]\r\nDefaultDestDir = 12\r\n"
    "[DefaultInstall]\r\nCopyFiles = Zkt.Files\r\nAddReg = Zkt.Reg\r\n"
    "[DefaultInstall.Services]\r\nAddService = zkt, 2, Zkt.Service\r\n"
    "[Zkt.Files]\r\nzkt.sys,,,2\r\n"
    "[Zkt.Reg]\r\nHKLM,Software\\Zkt,Installed,0x00010001,1\r\nHKLM,Software\\Zkt,Name,,\"Zkt\"\r\n"
    "[Zkt.Service]\r\nServiceType = 1\r\nStartType = 3\r\nErrorControl = 1\r\n"
    "ServiceBinary = %12%\\zkt.sys\r\n";

TEST_F(BaseInstall, LegacyCopiesRegistersAndCreatesTheServiceAndItsDevice) {
    Prepare("LEGACY", kLegacyInf);
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(machine_->ReadFile("C:\\Windows\\system32\\drivers\\zkt.sys"),
              "FileVersion=2.10.0.0\r\n");
    kvt::test::ExpectGolden("legacy-install.journal", Journal());
    EXPECT_NE(machine_->VerboseLog().find("Initiating installation... Type=LEGACY\r\n"),
              std::string::npos);

    // A second install finds the service and the device and leaves them.
    std::unique_ptr<CBaseComponent> again = std::make_unique<CBaseComponent>();
    again->Initialize();
    EXPECT_EQ(again->Install(1, nullptr, text_.data(), 0, u"en"), 1);
    EXPECT_EQ(Times("CopyFile "), 2u);
    EXPECT_EQ(Times("SetupDiCreateDeviceInfo"), 1u);
    EXPECT_EQ(Times("CreateService"), 1u);
}

TEST_F(BaseInstall, DestinationDirectories) {
    const struct {
        const char* dirs;
        const char* target;
    } rows[] = {
        {"DefaultDestDir = 12", "C:\\Windows\\system32\\drivers\\zkt.sys"},
        {"Other.Files = 11", "C:\\Windows\\system32\\zkt.sys"},  // the only line serves all
        {"Zkt.Files = 10,sub\r\nDefaultDestDir = 12", "C:\\Windows\\sub\\zkt.sys"},
        {"DefaultDestDir = 16422,Zkt\\Drivers", "C:\\Program Files\\Zkt\\Drivers\\zkt.sys"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dirs);
        Prepare("LEGACY",
                std::string("[DestinationDirs]\r\n") + row.dirs +
                    "\r\n[DefaultInstall]\r\nCopyFiles = Zkt.Files\r\n[Zkt.Files]\r\nzkt.sys\r\n");
        EXPECT_EQ(Install(), 1);
        EXPECT_TRUE(machine_->Exists(row.target));
    }
}

TEST_F(BaseInstall, AFileInUseIsReplacedAtTheNextReboot) {
    Prepare("LEGACY", kLegacyInf,
            R"(, "files": {"C:\\Windows\\system32\\drivers\\zkt.sys": ["in-use"]})");
    machine_->WriteFile("C:\\Windows\\system32\\drivers\\zkt.sys", "FileVersion=2.9.0.0\r\n");
    EXPECT_EQ(Install(), 2);
    EXPECT_TRUE(Journalled("CopyFile <package>\\zkt.sys -> <package>\\zkt~1.sys\n"));
    EXPECT_TRUE(Journalled(
        "MoveFileEx <package>\\zkt~1.sys -> C:\\Windows\\system32\\drivers\\zkt.sys replacing at "
        "reboot\n"));
    EXPECT_EQ(machine_->ReadFile("C:\\Windows\\system32\\drivers\\zkt.sys"),
              "FileVersion=2.9.0.0\r\n");
}

TEST_F(BaseInstall, RenameAndDeleteLists) {
    const struct {
        const char* what;
        const char* lists;
        int result;
    } rows[] = {
        {"a rename of two fields", "RenFiles = Zkt.Ren\r\n[Zkt.Ren]\r\nnew.sys,old.sys\r\n", 1},
        {"a rename of three fields", "RenFiles = Zkt.Ren\r\n[Zkt.Ren]\r\nnew.sys,old.sys,x\r\n", 0},
        {"a missing file to delete", "DelFiles = Zkt.Del\r\n[Zkt.Del]\r\ngone.sys\r\n", 1},
        {"a delete at the next reboot", "DelFiles = Zkt.Del\r\n[Zkt.Del]\r\nold.sys,,,1\r\n", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Prepare("LEGACY", std::string("[DestinationDirs]\r\nDefaultDestDir = 12\r\n"
                                      "[DefaultInstall]\r\nCopyFiles = Zkt.Files\r\n") +
                              row.lists + "[Zkt.Files]\r\nzkt.sys\r\n");
        machine_->WriteFile("C:\\Windows\\system32\\drivers\\old.sys", "old");
        EXPECT_EQ(Install(), row.result);
    }
    EXPECT_TRUE(
        Journalled("MoveFileEx C:\\Windows\\system32\\drivers\\old.sys -> (delete) at reboot"));
}

TEST_F(BaseInstall, FileNamesThatLeaveTheirDirectoryFailTheSectionBeforeAnyCopy) {
    for (const char* line :
         {"..\\..\\evil.sys", "C:\\x.sys", "sub/evil.sys", "..", "zkt.sys,..\\secret.txt"}) {
        SCOPED_TRACE(line);
        Prepare("LEGACY", std::string("[DestinationDirs]\r\nDefaultDestDir = 12\r\n"
                                      "[DefaultInstall]\r\nCopyFiles = Zkt.Files\r\n"
                                      "[Zkt.Files]\r\nzkt.sys\r\n") +
                              line + "\r\n");
        EXPECT_EQ(Install(), 0);
        EXPECT_FALSE(Journalled("CopyFile")) << Journal();
        EXPECT_FALSE(machine_->Exists("C:\\Windows\\system32\\drivers\\zkt.sys"));
        EXPECT_FALSE(machine_->Exists("C:\\Windows\\evil.sys"));
        EXPECT_FALSE(machine_->Exists("C:\\x.sys"));
    }
}

TEST_F(BaseInstall, AnUnknownTypeFailsWithTheLanguagesText) {
    Prepare("OTHER", kLegacyInf);
    EXPECT_EQ(Install(u"ja"), 0);
    EXPECT_EQ(Text(), u"不明なINFファイル タイプです -- インストールを続行できません");
    EXPECT_NE(
        machine_->MainLog().find(
            "Initiating installation... \r\n**ERROR** - Unknown INF file type -- installation "
            "will not continue.\r\n"),
        std::string::npos);
    EXPECT_EQ(Install(u"de"), 0);
    EXPECT_EQ(Text(), u"Unknown INF file type -- installation will not continue.");
}

TEST_F(BaseInstall, ADeclaredShellFileIsOpenedAfterwards) {
    // The file runs through the shell's open verb; a shell result of 32 or less fails.
    for (const char* result : {"42", "2"}) {
        SCOPED_TRACE(result);
        Prepare("LEGACY", kLegacyInf, std::string(R"(, "shell": {"result": )") + result + "}");
        machine_->WriteFile("install.xml",
                            "<zkt_install><inf_information><inf_file filename=\"zkt.inf\" "
                            "type=\"LEGACY\"/></inf_information><ShellExecute><ShellExecute_Info "
                            "file=\"%SystemRoot%\\readme.txt\" DefaultDir=\"%SystemRoot%\"/>"
                            "</ShellExecute></zkt_install>");
        const int installed = Install();
        EXPECT_TRUE(Journalled("ShellExecute open C:\\Windows\\readme.txt (in C:\\Windows)"));
        EXPECT_EQ(installed, std::string(result) == "42" ? 1 : 0);
        if (installed == 0) {
            EXPECT_EQ(Text(), u"An error occurred during the ShellExecute command.");
        }
    }
}

// --- PNP -------------------------------------------------------------------------------------

const char* kPnpInf =
    "[DestinationDirs]\r\nDefaultDestDir = 12\r\n"
    "[Zkt.NTamd64]\r\nCopyFiles = Zkt.Files\r\n"
    "[Zkt.NTamd64.Services]\r\nAddService = zkt, 2, Zkt.Service\r\n"
    "[Zkt.Files]\r\nzkt.sys\r\n"
    "[Zkt.Service]\r\nServiceType = 1\r\nStartType = 0\r\nServiceBinary = %12%\\zkt.sys\r\n";

const char* kPciDevice =
    "<prerequisites><supported_devices><supported_devices_and><supported_device type=\"pci\">"
    "<supported_device_data name=\"ven\">1AB2</supported_device_data>"
    "<supported_device_data name=\"dev\">3C4D</supported_device_data>"
    "</supported_device></supported_devices_and><supported_devices_and>"
    "<supported_device type=\"pci\">"
    "<supported_device_data name=\"ven\">1AB2</supported_device_data>"
    "<supported_device_data name=\"dev\">3C4D</supported_device_data>"
    "</supported_device></supported_devices_and></supported_devices></prerequisites>";

std::string Device(const char* inf, int flags) {
    return std::string(
               R"(, "devices": [{"hardwareIds": ["PCI\\VEN_1AB2&DEV_3C4D&REV_01", "PCI\\VEN_1AB2&DEV_3C4D"],
        "driver": {"inf": ")") +
           inf + R"(", "flags": )" + std::to_string(flags) + "}}]";
}

TEST_F(BaseInstall, PnpUpdatesTheDriverFromTheLocalStore) {
    Prepare("PNP", kPnpInf, Device("stornvme.inf", 0x100000), kPciDevice);
    EXPECT_EQ(Install(), 1);
    // The id the descriptor lists twice is updated once, from the store's copy of the INF.
    const std::string update =
        "UpdateDriverForPlugAndPlayDevices PCI\\VEN_1AB2&DEV_3C4D "
        "C:\\Windows\\ZKTSYSTEM\\pnpdrvs\\zkt.inf flags 1 -> 0\n";
    const std::string journal = Journal();
    EXPECT_NE(journal.find(update), std::string::npos) << journal;
    EXPECT_EQ(journal.find(update), journal.rfind(update));
    for (const char* file : {"zkt.inf", "zkt.cat", "zkt.sys"})
        EXPECT_TRUE(machine_->Exists(std::string("C:\\Windows\\ZKTSYSTEM\\pnpdrvs\\") + file))
            << file;
}

TEST_F(BaseInstall, PnpResults) {
    const struct {
        const char* what;
        std::string machine;
        std::string descriptor;
        bool catalog;
        int result;
        const char16_t* text;
    } rows[] = {
        {"a reboot asked by the update",
         Device("stornvme.inf", 0x100000) +
             R"(, "driverUpdates": {"PCI\\VEN_1AB2&DEV_3C4D": {"reboot": true}})",
         kPciDevice, true, 2, u"#"},
        {"no ids", Device("stornvme.inf", 0x100000), "", true, 0,
         u"No supported devices were specified."},
        {"no device has the id", "", kPciDevice, true, 0, u"No devices were found to install."},
        {"the update fails",
         Device("stornvme.inf", 0x100000) +
             R"(, "driverUpdates": {"PCI\\VEN_1AB2&DEV_3C4D": {"error": 5}})",
         kPciDevice, true, 0,
         u"Installation failed on at least one device.  One of the devices may have been deleted "
         u"through Device Manager and a reboot may be necessary to complete the driver "
         u"installation for this device."},
        {"a file missing for the store", Device("stornvme.inf", 0x100000), kPciDevice, false, 0,
         u"An error occurred during installation."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Prepare("PNP", kPnpInf, row.machine, row.descriptor);
        if (!row.catalog) machine_->RemoveFile("zkt.cat");
        EXPECT_EQ(Install(), row.result);
        if (std::u16string(row.text) == u"#") {
            EXPECT_EQ(text_, std::u16string(1100, u'#'));
        } else {
            EXPECT_EQ(Text(), row.text);
        }
        if (!row.catalog) {
            EXPECT_FALSE(Journalled("UpdateDriverForPlugAndPlayDevices"));
        }
    }
}

TEST_F(BaseInstall, NoOverwriteKeepsAnotherPackagesDriver) {
    const char* otherInf =
        "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Other.Services]\r\n"
        "AddService = othersvc, 2, Other.Service\r\n";
    const char* ownInf =
        "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Own.Services]\r\n"
        "AddService = ZKT, 2, Own.Service\r\n";
    const struct {
        const char* what;
        const char* installed;  // the INF of the device's driver
        int flags;
        bool updated;
    } rows[] = {
        {"another package's driver", otherInf, 0, false},
        {"this package's own driver", ownInf, 0, true},
        {"an in-box driver", otherInf, 0x100000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Prepare("PNP", kPnpInf,
                Device("oem7.inf", row.flags) + R"(, "commandLine": "host.exe /no_overwrite")",
                kPciDevice);
        machine_->WriteFile("C:\\Windows\\inf\\oem7.inf", row.installed);
        EXPECT_EQ(Install(), 1);
        EXPECT_EQ(Journalled("UpdateDriverForPlugAndPlayDevices"), row.updated);
    }
}

TEST(PnpDriverFiles, CompressedFormsAndDuplicates) {
    CWin2000PnPDriver driver(u"zkt.inf", 1);
    driver.AddFile(u"zkt.sys");
    driver.AddFile(u"zkt.sys");
    driver.AddFile(u"readme");
    driver.AddFile(u"a.h");
    driver.AddFile(u"");
    EXPECT_EQ(std::vector<std::u16string>(driver.Files().begin(), driver.Files().end()),
              (std::vector<std::u16string>{u"zkt.sys", u"zkt.sy_", u"readme", u"readme._", u"a.h",
                                           u"a.h_"}));
    driver.AddHardwareId(u"PCI\\VEN_1");
    driver.AddHardwareId(u"PCI\\VEN_1");
    EXPECT_EQ(driver.HardwareIds().size(), 1u);
}

TEST(PnpDriverFiles, TheStoreLiesBelowTheWindowsDirectory) {
    TestMachine machine(
        R"({"environment": {"SystemRoot": "D:\\WINNT"}, "systemDirectory": "D:\\WINNT\\system32"})");
    machine.Start();
    EXPECT_EQ(CWin2000PnPDriver::StoreDirectory(), u"D:\\WINNT\\ZKTSYSTEM\\pnpdrvs");
}

// --- VIRTUAL ---------------------------------------------------------------------------------

TEST_F(BaseInstall, VirtualCreatesARootDeviceNamedAfterTheServiceAndUpdatesIt) {
    Prepare("VIRTUAL", kLegacyInf);
    EXPECT_EQ(Install(), 1);
    const std::string journal = Journal();
    EXPECT_NE(journal.find(
                  "SetupDiCreateDeviceInfo ROOT\\ZKT\\0000 {4D36E97B-E325-11CE-BFC1-08002BE10318}"),
              std::string::npos)
        << journal;
    EXPECT_NE(
        journal.find("UpdateDriverForPlugAndPlayDevices ROOT\\ZKT <package>\\zkt.inf flags 0"),
        std::string::npos);
    EXPECT_NE(machine_->VerboseLog().find("Type=LEGACY\r\n"), std::string::npos);
}

}  // namespace
}  // namespace corvinst::test
