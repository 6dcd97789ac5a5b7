// The MSI install: the Property table, the installer's properties, the status file, the previous
// version's uninstaller and the rollback.
#include <gtest/gtest.h>

#include <string>

#include "installer/src/Exports.h"
#include "installer/src/MsiComponent.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

std::string KeyedDescriptor(const std::string& fileName = "cp012345.exe",
                            const std::string& keyDirectory = "%SystemRoot%\\system32\\drivers") {
    return "<zkt_package><filename>" + fileName +
           "</filename><version value=\"2.10\"/><sw_keys><sw_keys_and><sw_key name=\"zkt.sys\">"
           "<sw_key_expectedpath>" +
           keyDirectory + "</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys></zkt_package>";
}

// One install of a package whose MSI is `msi` on a machine with a fake clock.
struct InstallRun {
    explicit InstallRun(const std::string& msi, const std::string& machineExtra = "",
                        const std::string& descriptor = KeyedDescriptor())
        : machine(R"({"clock": "2024-05-01 12:00:00")" + machineExtra + "}") {
        machine.WriteFile("cp012345.xml", descriptor);
        if (!msi.empty()) machine.WriteFile("cp012345.msi", msi);
    }
    int Install(int silent = 1) {
        machine.Start();
        component = std::make_unique<CBaseMSIComponent>();
        component->SetupLog().EnableVerbose();
        component->Initialize();
        text.assign(1100, u'#');
        return component->Install(silent, nullptr, text.data(), 0, u"en");
    }
    std::u16string Text() const { return std::u16string(text.c_str()); }
    bool Journalled(const std::string& part) const {
        return machine.Journal().find(part) != std::string::npos;
    }

    TestMachine machine;
    std::unique_ptr<CBaseMSIComponent> component;
    std::u16string text;
};

std::string Msi(const std::string& install, const std::string& properties = "") {
    return R"({"Property": {"ProductName": "Zkt")" + properties + R"(}, "install": )" + install +
           R"(, "remove": {"code": 0}})";
}

TEST(MsiInstall, TheStatusFileDecidesTheResult) {
    const std::string longDetail(16000, 'd');
    const struct {
        const char* what;
        std::string install;
        int result;
        std::u16string text;  // "#": the host's buffer untouched
        bool rolledBack;
    } rows[] = {
        {"success", R"({"code": 0, "report": ["SUCCESS=TRUE"]})", 1, u"#", false},
        {"success without a line end", R"({"code": 0, "report": "SUCCESS=TRUE"})", 1, u"#", false},
        {"success with a bare line feed", R"({"code": 0, "report": "SUCCESS=TRUE\n"})", 1, u"#",
         false},
        {"the value ends at the next =", R"({"code": 0, "report": "SUCCESS=TRUE=more\r\n"})", 1,
         u"#", false},
        {"reboot asked by the status", R"({"code": 0, "report": ["SUCCESS=TRUE", "REBOOT=TRUE"]})",
         2, u"#", false},
        {"reboot asked by the installer", R"({"code": 3010, "report": ["SUCCESS=TRUE"]})", 2, u"#",
         false},
        {"no SUCCESS line but a reboot", R"({"code": 0, "report": ["REBOOT=TRUE"]})", 2, u"",
         false},
        {"an unknown key", R"({"code": 0, "report": ["RESULT=x"]})", 0,
         u"Invalid report file format.", true},
        {"an empty line", R"({"code": 0, "report": ["SUCCESS=TRUE", ""]})", 0,
         u"Invalid report file format.", true},
        {"no status file", R"({"code": 0})", 0, u"", true},
        {"a failure with its detail",
         R"({"code": 0, "report": ["SUCCESS=FALSE", "FAILDTL=Disk full"]})", 0, u"Disk full", true},
        {"the installer fails", R"({"code": 1603, "report": ["SUCCESS=TRUE"]})", 0, u"#", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        InstallRun run(Msi(row.install));
        EXPECT_EQ(run.Install(), row.result);
        if (row.text == u"#") {
            EXPECT_EQ(run.text, std::u16string(1100, u'#'));
        } else {
            EXPECT_EQ(run.Text(), row.text);
        }
        EXPECT_EQ(run.Journalled("properties |REMOVE=\"ALL\"|"), row.rolledBack);
        // Read once and gone, unless the installer failed before it was read.
        EXPECT_EQ(run.machine.Exists("report.file"), row.install.find("1603") != std::string::npos);
    }
}

TEST(MsiInstall, AFailureWithoutStatusIsLoggedAndRolledBack) {
    InstallRun run(Msi(R"({"code": 0})"));
    EXPECT_EQ(run.Install(), 0);
    const std::string log = run.machine.MainLog();
    EXPECT_NE(log.find("Reading status of MSI installation...\r\n"
                       "    - Invalid result string!\r\n"
                       "    - Invalid report file fail string!\r\n"
                       "Rolling back installation...on MSI cp012345.msi... Done.\r\n"),
              std::string::npos)
        << log;
}

TEST(MsiInstall, AVeryLongFailureDetailIsCutToTheResultText) {
    InstallRun run(Msi(R"({"code": 0, "report": ["SUCCESS=FALSE", "FAILDTL=)" +
                       std::string(16000, 'd') + R"("]})"));
    EXPECT_EQ(run.Install(), 0);
    EXPECT_EQ(run.Text(), std::u16string(1023, u'd'));
    EXPECT_EQ(run.text.substr(1024), std::u16string(76, u'#'));  // nothing beyond the 1024 units
    EXPECT_EQ(run.component->Report()->failureText.size(), 16000u);
}

TEST(MsiInstall, WithoutAnMsiTheTextNamesThePackage) {
    InstallRun run("");
    EXPECT_EQ(run.Install(), 0);
    EXPECT_EQ(run.Text(),
              u"A valid MSI was not specified or could not be found in the current component "
              u"cp012345\r\n");
    EXPECT_EQ(run.machine.Journal(), "");
}

TEST(MsiInstall, PropertiesAndTheirForceFlag) {
    const struct {
        const char* keyFileVersion;  // null: none
        const char* force;
        const char* previous;  // the previous-version line's end
    } rows[] = {
        {nullptr, "FALSE",
         "Checking for Previous Version of C:\\Windows\\system32\\drivers\\zkt.sys"
         " - Does not exist.\r\n\r\n"},
        {"2.10.0.0", "TRUE", "Version Same.\r\n"},
        {"3.0.0.0", "FALSE", "Version Newer.\r\n"},
        {"2.9.0.0", "FALSE", "Version Older\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.force);
        InstallRun run(Msi(R"({"code": 0, "report": ["SUCCESS=TRUE"]})"));
        if (row.keyFileVersion)
            run.machine.WriteFile(kKeyFile,
                                  std::string("FileVersion=") + row.keyFileVersion + "\r\n");
        EXPECT_EQ(run.Install(0), 1);
        EXPECT_TRUE(run.Journalled(
            std::string(
                "MsiInstallProduct cp012345.msi UI level 3 properties |REBOOT=ReallySuppress "
                "ACTION=INSTALL KEYFILE=\"C:\\Windows\\system32\\drivers\\zkt.sys\" "
                "CURRENTDIR=\"") +
            Narrow(run.machine.Sim().GetCurrentDirectory()) + "\" ISFORCE=\"" + row.force +
            "\" ALLUSERS=\"1\" |"))
            << run.machine.Journal();
        EXPECT_NE(run.machine.MainLog().find(
                      std::string("    - Checking for previous version... ") + row.previous),
                  std::string::npos);
    }
}

TEST(MsiInstall, CpnumIsWrittenBeforeTheInstallAndQuotesAreDoubled) {
    InstallRun run(Msi(R"({"code": 0, "report": ["SUCCESS=TRUE"]})", R"(, "CPNUM": "old")"), "",
                   KeyedDescriptor("cp0'1.exe", "C:\\odd\"dir"));
    EXPECT_EQ(run.Install(), 1);
    const std::string msi = run.machine.ReadFile("cp012345.msi");
    EXPECT_NE(msi.find("\"CPNUM\": \"cp0'1\""), std::string::npos) << msi;
    EXPECT_NE(msi.find("\"ProductName\": \"Zkt\""), std::string::npos);
    const std::string journal = run.machine.Journal();
    EXPECT_LT(journal.find("MsiDatabaseCommit"), journal.find("MsiInstallProduct"));
    EXPECT_NE(journal.find("KEYFILE=\"C:\\odd\"\"dir\\zkt.sys\""), std::string::npos) << journal;
    EXPECT_NE(run.machine.VerboseLog().find("    - CPNUM=cp0'1 ... Added.\r\n"), std::string::npos);

    // A table without the row gets it inserted.
    InstallRun insert(Msi(R"({"code": 0, "report": ["SUCCESS=TRUE"]})"));
    EXPECT_EQ(insert.Install(), 1);
    EXPECT_NE(insert.machine.ReadFile("cp012345.msi").find("\"CPNUM\": \"cp012345\""),
              std::string::npos);
}

TEST(MsiInstall, AFailedPropertyWriteIsLoggedAsFailed) {
    InstallRun run(Msi(R"({"code": 0, "report": ["SUCCESS=TRUE"]})"),
                   R"(, "failures": [{"call": "MsiDatabaseCommit"}])");
    EXPECT_EQ(run.Install(), 1);
    EXPECT_NE(run.machine.VerboseLog().find("    - CPNUM=cp012345 ... Failed!\r\n"),
              std::string::npos);
    EXPECT_FALSE(run.Journalled("MsiDatabaseCommit"));
}

TEST(MsiInstall, AFailedReinstallKeepsTheInstalledVersion) {
    InstallRun run(Msi(R"({"code": 0, "report": ["SUCCESS=FALSE", "FAILDTL=Locked"]})"));
    run.machine.WriteFile(kKeyFile, "FileVersion=2.10.0.0\r\n");
    EXPECT_EQ(run.Install(), 0);
    EXPECT_EQ(run.Text(), u"Locked");
    EXPECT_TRUE(run.Journalled("ISFORCE=\"TRUE\""));
    EXPECT_FALSE(run.Journalled("REMOVE"));
    EXPECT_TRUE(run.machine.Exists(kKeyFile));
}

class LegacyUninstaller : public ::testing::Test {
protected:
    // A package naming an uninstaller whose path holds a blank; an older key file installed.
    void Run(const std::string& script) {
        run_ = std::make_unique<InstallRun>(
            Msi(R"({"code": 0, "report": ["SUCCESS=TRUE"]})",
                R"(, "LEGACYUNINST": "%ProgramFiles%\\Zkt Legacy\\uninst.exe")"));
        run_->machine.WriteFile(kKeyFile, "FileVersion=2.9.0.0\r\n");
        run_->machine.WriteFile("C:\\Program Files\\Zkt Legacy\\uninst.exe", script);
        result_ = run_->Install();
    }
    bool StoppedWithTheError() const {
        return run_->machine.MainLog().find(
                   "\r\n\r\nAn error occurred uninstalling the previous non-MSI version of the "
                   "component.\r\n") != std::string::npos &&
               !run_->Journalled("MsiInstallProduct") && !run_->Journalled("MsiDatabaseCommit");
    }
    std::unique_ptr<InstallRun> run_;
    int result_ = -1;
};

TEST_F(LegacyUninstaller, ExitTwoDeletesItAndTheInstallAsksForAReboot) {
    Run(R"({"exitCode": 2})");
    EXPECT_EQ(result_, 2);
    EXPECT_TRUE(run_->Journalled(
        "CreateProcess \"C:\\Program Files\\Zkt Legacy\\uninst.exe\" /s (in C:\\Program Files\\Zkt "
        "Legacy\\)"))
        << run_->machine.Journal();
    EXPECT_TRUE(run_->Journalled("DeleteFile C:\\Program Files\\Zkt Legacy\\uninst.exe"));
    EXPECT_FALSE(run_->machine.Exists("C:\\Program Files\\Zkt Legacy\\uninst.exe"));
    EXPECT_TRUE(run_->Journalled("MsiInstallProduct"));
}

TEST_F(LegacyUninstaller, ExitZeroOrAProgramThatCannotStartStopsBeforeTheInstaller) {
    for (const char* script : {R"({"exitCode": 0})", "not a program"}) {
        SCOPED_TRACE(script);
        Run(script);
        EXPECT_EQ(result_, 0);
        EXPECT_TRUE(StoppedWithTheError());
        EXPECT_TRUE(run_->machine.Exists("C:\\Program Files\\Zkt Legacy\\uninst.exe"));
    }
}

TEST_F(LegacyUninstaller, ANeverEndingOneIsGivenUpAtTheTimeLimit) {
    Run(R"({"runsForever": true})");
    EXPECT_EQ(result_, 0);
    EXPECT_TRUE(StoppedWithTheError());
    EXPECT_EQ(run_->machine.Sim().TickCount(), CBaseMSIComponent::kUninstallTimeLimitMs);
}

TEST(Programs, AnUnquotedPathWithABlankNamesAnotherProgram) {
    TestMachine machine;
    machine.WriteFile("C:\\Program Files\\Zkt Legacy\\uninst.exe", R"({"exitCode": 1})");
    WinHost::SimMachine& sim = machine.Start();
    std::uint32_t process = 0;
    EXPECT_EQ(sim.StartProcess(u"C:\\Program Files\\Zkt Legacy\\uninst.exe /s", u"C:\\", process),
              WinHost::kErrorFileNotFound);
    ASSERT_EQ(
        sim.StartProcess(u"\"C:\\Program Files\\Zkt Legacy\\uninst.exe\" /s", u"C:\\", process),
        WinHost::kErrorSuccess);
    EXPECT_EQ(sim.WaitProcess(process, 100), WinHost::kErrorSuccess);
    std::uint32_t code = 0;
    EXPECT_TRUE(sim.GetExitCode(process, code));
    EXPECT_EQ(code, 1u);
}

}  // namespace
}  // namespace corvinst::test
