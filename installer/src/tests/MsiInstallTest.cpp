// The MSI install: the Property table, the installer's properties, the status file, the previous
// version's uninstaller and the rollback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "installer/src/Exports.h"
#include "installer/src/MsiComponent.h"
#include "installer/src/tests/TestMachine.h"
#include "installer/src/tests/TestMsi.h"

namespace corvinst::test {
namespace {

// The key file's path is the directory, a backslash and zkt.sys. There are no prerequisites in
// this descriptor, so operating system, disk space and devices are left out of these tests. The
// file name without its extension is what ends up as CPNUM: cp012345.exe gives cp012345.
std::string KeyedDescriptor(const std::string& fileName = "cp012345.exe",
                            const std::string& keyDirectory = "%SystemRoot%\\system32\\drivers") {
    return "<zkt_package><filename>" + fileName +
           "</filename><version value=\"2.10\"/><sw_keys><sw_keys_and><sw_key name=\"zkt.sys\">"
           "<sw_key_expectedpath>" +
           keyDirectory + "</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys></zkt_package>";
}

// One install of a package whose MSI holds `msi` (none: no MSI) on a machine with a fake clock.
struct InstallRun {
    // The machine is set up but not started, so a test can still add a key file or replace the MSI
    // before it calls Install. Extra JSON must begin with a comma.
    explicit InstallRun(const std::optional<MsiTables>& msi, const std::string& machineExtra = "",
                        const std::string& descriptor = KeyedDescriptor())
        : machine(R"({"clock": "2024-05-01 12:00:00")" + machineExtra + "}") {
        machine.WriteFile("cp012345.xml", descriptor);
        if (msi) {
            // A non-fatal check, since GoogleTest's fatal ones return from the function and cannot
            // be used in a constructor.
            EXPECT_TRUE(WriteMsi(machine.HostPath("cp012345.msi"), *msi));
        }
    }
    // Starts the machine, builds the component on it, and only then installs; the verbose log is
    // enabled before Initialize so that what Initialize reports is kept too.
    int Install(int silent = 1) {
        machine.Start();
        component = std::make_unique<CBaseMSIComponent>();
        component->SetupLog().EnableVerbose();
        component->Initialize();
        // The buffer is filled with a mark and is longer than the 1024 units a result text may
        // take. Tests can thus tell an untouched buffer from an empty text, and see a write past
        // the limit.
        text.assign(1100, u'#');
        return component->Install(silent, nullptr, text.data(), 0, u"en");
    }
    // Cuts at the first terminator. On a buffer that Install left alone this gives all 1100 marks,
    // so those cases compare the member itself.
    std::u16string Text() const { return std::u16string(text.c_str()); }
    // Looks for the part anywhere in the journal; where the order of two entries matters, a test
    // compares their positions itself.
    bool Journalled(const std::string& part) const {
        return machine.Journal().find(part) != std::string::npos;
    }

    // Declared before the component, so it is destroyed after it and outlives it.
    TestMachine machine;
    // Null until Install has run; tests that ask the component something do so afterwards.
    std::unique_ptr<CBaseMSIComponent> component;
    std::u16string text;
};

// A package whose install answers `code` and writes `status` (none: no status file), with
// `properties` added to its Property table.
MsiTables Msi(int code, std::optional<std::string> status,
              const std::vector<std::pair<std::string, std::string>>& properties = {}) {
    // The additional rows go behind those PackageTables made. The property table is optional in
    // the structure and is dereferenced here, so PackageTables has to supply one.
    MsiTables tables = PackageTables(code, std::move(status));
    tables.properties->insert(tables.properties->end(), properties.begin(), properties.end());
    return tables;
}

const std::string kSuccess = "SUCCESS=TRUE\r\n";

// Three things are told apart: the installer's own code, the status file, and the rollback. An
// installer that fails with 1603 ends the matter: the file is not read, the text stays untouched
// and nothing is rolled back. If the installer succeeds, the file decides, and a missing or
// malformed one counts as a failure that is rolled back. A reboot wish from either side turns
// success into 2, and REBOOT=TRUE is enough even without a SUCCESS line.
TEST(MsiInstall, TheStatusFileDecidesTheResult) {
    const struct {
        const char* what;
        int code;
        std::optional<std::string> status;
        // 0 is failure, 1 success and 2 success with a reboot; the same number picks the expected
        // closing line of the log.
        int result;
        std::u16string text;  // "#": the host's buffer untouched
        // True when the installer had succeeded but the status did not confirm it, so that what
        // was installed must be removed again.
        bool rolledBack;
    } rows[] = {
        {"success", 0, kSuccess, 1, u"#", false},
        {"success without a line end", 0, "SUCCESS=TRUE", 1, u"#", false},
        {"success with a bare line feed", 0, "SUCCESS=TRUE\n", 1, u"#", false},
        {"the value ends at the next =", 0, "SUCCESS=TRUE=more\r\n", 1, u"#", false},
        {"reboot asked by the status", 0, "SUCCESS=TRUE\r\nREBOOT=TRUE\r\n", 2, u"#", false},
        {"reboot asked by the installer", 3010, kSuccess, 2, u"#", false},
        {"no SUCCESS line but a reboot", 0, "REBOOT=TRUE\r\n", 2, u"", false},
        {"an unknown key", 0, "RESULT=x\r\n", 0, u"Invalid report file format.", true},
        {"an empty line", 0, "SUCCESS=TRUE\r\n\r\n", 0, u"Invalid report file format.", true},
        {"no status file", 0, std::nullopt, 0, u"", true},
        {"a failure with its detail", 0, "SUCCESS=FALSE\r\nFAILDTL=Disk full\r\n", 0, u"Disk full",
         true},
        {"the installer fails", 1603, kSuccess, 0, u"#", false},
    };
    // The setup log ends with what came of the installation.
    const std::string outcomes[] = {"MSI installation failed.\r\n",
                                    "MSI installation succeeded.\r\n",
                                    "MSI installation succeeded; a reboot is required.\r\n"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        InstallRun run(Msi(row.code, row.status));
        EXPECT_EQ(run.Install(), row.result);
        // The member is compared in full, all 1100 units, because even a lone terminator written
        // at the start would count as touching the buffer.
        if (row.text == u"#") {
            EXPECT_EQ(run.text, std::u16string(1100, u'#'));
        } else {
            EXPECT_EQ(run.Text(), row.text);
        }
        // The rollback shows in the journal as a second run of the installer with REMOVE="ALL".
        EXPECT_EQ(run.Journalled("properties |REMOVE=\"ALL\"|"), row.rolledBack);
        const std::string log = run.machine.MainLog();
        const std::string& outcome = outcomes[row.result];
        // The size is compared first: the subtraction is unsigned and would wrap round on a log
        // shorter than the expected line.
        EXPECT_TRUE(log.size() >= outcome.size() &&
                    log.compare(log.size() - outcome.size(), outcome.size(), outcome) == 0)
            << log;
        // Read once and gone, unless the installer failed before it was read.
        EXPECT_EQ(run.machine.Exists("report.file"), row.code == 1603);
    }
}

// The pieces are searched as one string, which fixes their order: reading the status, the two
// complaints about it, then the rollback with its result on the same line.
TEST(MsiInstall, AFailureWithoutStatusIsLoggedAndRolledBack) {
    InstallRun run(Msi(0, std::nullopt));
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
    InstallRun run(Msi(0, "SUCCESS=FALSE\r\nFAILDTL=" + std::string(16000, 'd') + "\r\n"));
    EXPECT_EQ(run.Install(), 0);
    // 1023 units of detail and the terminator fill the 1024 units of the result text.
    EXPECT_EQ(run.Text(), std::u16string(1023, u'd'));
    EXPECT_EQ(run.text.substr(1024), std::u16string(76, u'#'));  // nothing beyond the 1024 units
    // The cut applies to the caller's buffer alone; the component's report keeps all 16000
    // characters.
    EXPECT_EQ(run.component->Report()->failureText.size(), 16000u);
}

TEST(MsiInstall, WithoutAnMsiTheTextNamesThePackage) {
    InstallRun run(std::nullopt);
    EXPECT_EQ(run.Install(), 0);
    EXPECT_EQ(run.Text(),
              u"A valid MSI was not specified or could not be found in the current component "
              u"cp012345\r\n");
    // The journal stays empty, so the install stopped before it called the installer.
    EXPECT_EQ(run.machine.Journal(), "");
}

TEST(MsiInstall, PropertiesAndTheirForceFlag) {
    const struct {
        const char* keyFileVersion;  // null: none
        const char* force;
        // The log phrases differ in punctuation, the older one having no full stop, so each row
        // carries its exact ending.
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
        InstallRun run(Msi(0, kSuccess));
        if (row.keyFileVersion)
            run.machine.WriteFile(kKeyFile,
                                  std::string("FileVersion=") + row.keyFileVersion + "\r\n");
        // The one test here that installs with silent set to 0, which appears in the journal as UI
        // level 3.
        EXPECT_EQ(run.Install(0), 1);
        // The whole property text is matched, so its order, quotes and blanks are fixed as well.
        // The current directory is asked from the machine because it differs between runs, and
        // %SystemRoot% must already be expanded in KEYFILE.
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

TEST(MsiInstall, CpnumIsWrittenIntoThePackageBeforeTheInstall) {
    // A row already there is updated, the others stay.
    InstallRun run(Msi(0, kSuccess, {{"CPNUM", "old"}}));
    // The descriptor's file name, cp012345.exe, loses its extension and replaces the value "old"
    // in the table.
    EXPECT_EQ(run.Install(), 1);
    const std::string msi = run.machine.HostPath("cp012345.msi");
    EXPECT_EQ(ReadMsiProperty(msi, "CPNUM"), "cp012345");
    EXPECT_EQ(ReadMsiProperty(msi, "ProductName"), "Zkt");
    const std::string journal = run.machine.Journal();
    // The commit must come first, since the installer reads the package from the file. If there
    // were no commit, find would give the largest position and the comparison would fail.
    EXPECT_LT(journal.find("MsiDatabaseCommit"), journal.find("MsiInstallProduct")) << journal;
    EXPECT_NE(journal.find("UPDATE Property SET Property.Value='cp012345' WHERE "
                           "Property.Property='CPNUM'"),
              std::string::npos);
    // No side file of the commit may remain next to the package.
    EXPECT_FALSE(run.machine.Exists("cp012345.msi.commit"));

    // A table without the row gets it inserted.
    InstallRun insert(Msi(0, kSuccess));
    EXPECT_EQ(insert.Install(), 1);
    EXPECT_EQ(ReadMsiProperty(insert.machine.HostPath("cp012345.msi"), "CPNUM"), "cp012345");
    EXPECT_TRUE(
        insert.Journalled("Insert INTO Property (Property.Property, Property.Value) VALUES "
                          "('CPNUM', 'cp012345')"));
}

TEST(MsiInstall, APackageNameThatCannotBeAnSqlLiteralIsNotWritten) {
    // The Windows Installer's SQL has no escape for a quote: the name is refused, not spliced
    // into the statement. The install goes on; its property text doubles a double quote.
    InstallRun run(Msi(0, kSuccess, {{"CPNUM", "old"}}), "",
                   KeyedDescriptor("cp0' OR '1.exe", "C:\\odd\"dir"));
    // The MSI is still found as cp012345.msi although the descriptor now names another file, and
    // failing to write CPNUM does not fail the install.
    EXPECT_EQ(run.Install(), 1);
    EXPECT_EQ(ReadMsiProperty(run.machine.HostPath("cp012345.msi"), "CPNUM"), "old");
    // The log shows the name without .exe, quotes included, followed by the failure.
    EXPECT_NE(run.machine.VerboseLog().find("    - CPNUM=cp0' OR '1 ... Failed!\r\n"),
              std::string::npos);
    // No commit happens at all, which fits the row keeping its old value.
    EXPECT_FALSE(run.Journalled("MsiDatabaseCommit"));
    EXPECT_TRUE(run.Journalled("KEYFILE=\"C:\\odd\"\"dir\\zkt.sys\""));
}

TEST(MsiInstall, AFailedCommitLeavesThePackageAsItWas) {
    // The machine is told to fail the commit call; the statements before it still run.
    InstallRun run(Msi(0, kSuccess), R"(, "failures": [{"call": "MsiDatabaseCommit"}])");
    EXPECT_EQ(run.Install(), 1);
    EXPECT_NE(run.machine.VerboseLog().find("    - CPNUM=cp012345 ... Failed!\r\n"),
              std::string::npos);
    // A commit that failed leaves no journal entry, so the journal tells finished commits and not
    // attempts.
    EXPECT_FALSE(run.Journalled("MsiDatabaseCommit"));
    // The insert ran on the transacted database; without its commit the file has no row.
    EXPECT_EQ(ReadMsiProperty(run.machine.HostPath("cp012345.msi"), "CPNUM"), std::nullopt);
    // Another property can still be read, which shows that the file remained a readable database
    // after the failed commit.
    EXPECT_EQ(ReadMsiProperty(run.machine.HostPath("cp012345.msi"), "ProductName"), "Zkt");
}

TEST(MsiInstall, AFailedReinstallKeepsTheInstalledVersion) {
    InstallRun run(Msi(0, "SUCCESS=FALSE\r\nFAILDTL=Locked\r\n"));
    // The same version as the package, so this install is a forced one over a working component.
    run.machine.WriteFile(kKeyFile, "FileVersion=2.10.0.0\r\n");
    EXPECT_EQ(run.Install(), 0);
    EXPECT_EQ(run.Text(), u"Locked");
    EXPECT_TRUE(run.Journalled("ISFORCE=\"TRUE\""));
    // Unlike a failed first install, this one is not rolled back: removing the package would also
    // take away the version that was there before.
    EXPECT_FALSE(run.Journalled("REMOVE"));
    EXPECT_TRUE(run.machine.Exists(kKeyFile));
}

// Both passes must journal the file installs; they differ in what is left afterwards. The failing
// pass has a status without FAILDTL, which is enough to trigger the rollback.
TEST(MsiInstall, TheInstallPlacesThePackagesFilesAndARollbackRemovesThem) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "rolled back" : "installed");
        MsiTables tables = Msi(0, fails ? "SUCCESS=FALSE\r\n" : kSuccess);
        // Each entry gives a name, a target that starts with a folder property, and the content.
        // The key file's content carries the version that is read back below.
        tables.files = {{"zkt.sys", "[System64Folder]drivers\\zkt.sys", "FileVersion=2.10.0.0\r\n"},
                        {"zkt.inf", "[WindowsFolder]inf\\zkt.inf", "[Version]\r\n"},
                        {"outside", "[CURRENTDIR]\\outside.txt", "x"}};
        InstallRun run(tables);
        EXPECT_EQ(run.Install(), fails ? 0 : 1);
        EXPECT_TRUE(run.Journalled("InstallFile " + std::string(kKeyFile)));
        EXPECT_TRUE(run.Journalled("InstallFile C:\\Windows\\inf\\zkt.inf"));
        EXPECT_EQ(run.machine.Exists(kKeyFile), !fails);
        EXPECT_EQ(run.machine.Exists("C:\\Windows\\inf\\zkt.inf"), !fails);
        // The package folder lies on this host's own file system, where no install writes.
        EXPECT_FALSE(run.machine.Exists("outside.txt"));
        if (!fails) {
            EXPECT_EQ(run.machine.ReadFile(kKeyFile), "FileVersion=2.10.0.0\r\n");
            char16_t version[64];
            // The version comes from the file this install has just placed, as no key file was
            // there before.
            EXPECT_EQ(run.component->GetVersionCurrent(version, 64), 1);
            EXPECT_EQ(std::u16string(version), u"2.10.0.0");
        }
    }
}

// A file named like the package's MSI that is none: Initialize says why in both logs, and the
// install answers as without an MSI, never reaching the Windows Installer.
TEST(MsiInstall, ABrokenMsiIsNoValidMsi) {
    TestMachine scratch;
    const std::string good = scratch.HostPath("good.msi");
    // The 3000 byte file makes the package large enough to be cut at several places. The check on
    // its size below guarantees at least four cuts, at 512, 1024, 1536 and 2048.
    MsiTables withFiles = Msi(0, kSuccess);
    withFiles.files = {{"zkt.sys", "[System64Folder]drivers\\zkt.sys", std::string(3000, 'x')}};
    ASSERT_TRUE(WriteMsi(good, withFiles));
    const std::string bytes = scratch.ReadFile("good.msi");
    ASSERT_GT(bytes.size(), 2048u);
    MsiTables noProperties = Msi(0, kSuccess);
    // A valid database that lacks just the Property table, which must give the second message and
    // not error 1620.
    noProperties.properties.reset();

    const std::string notOpened =
        "**ERROR** - MSI Installer cp012345.msi cannot be opened as a Windows Installer database "
        "(error 1620)!\r\n";
    const std::string noTable = "**ERROR** - MSI Installer cp012345.msi has no Property table!\r\n";
    const struct {
        const char* what;
        // A function and not a string, because one row writes tables and another changes the
        // file's size after writing it.
        std::function<void(InstallRun&)> write;
        std::string line;
    } rows[] = {
        {"not a compound file", [](InstallRun& r) { r.machine.WriteFile("cp012345.msi", "{}"); },
         notOpened},
        {"empty", [](InstallRun& r) { r.machine.WriteFile("cp012345.msi", ""); }, notOpened},
        {"truncated in its header",
         [&](InstallRun& r) { r.machine.WriteFile("cp012345.msi", bytes.substr(0, 300)); },
         notOpened},
        {"truncated to half",
         [&](InstallRun& r) {
             r.machine.WriteFile("cp012345.msi", bytes.substr(0, bytes.size() / 2));
         },
         notOpened},
        {"no Property table",
         [&](InstallRun& r) { WriteMsi(r.machine.HostPath("cp012345.msi"), noProperties); },
         noTable},
        {"larger than a package can be",
         [&](InstallRun& r) {
             r.machine.WriteFile("cp012345.msi", bytes);
             // The good package is stretched to one byte past the limit, the added part being
             // zeros, so the size is what sets this row apart from a package that opens.
             std::filesystem::resize_file(r.machine.HostPath("cp012345.msi"),
                                          WinHost::SimMachine::kMaxPackageBytes + 1);
         },
         notOpened},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Built without an MSI; the row then puts its own file under the package's name before
        // Install starts the machine.
        InstallRun run(std::nullopt);
        row.write(run);
        EXPECT_EQ(run.Install(), 0);
        EXPECT_EQ(run.Text(),
                  u"A valid MSI was not specified or could not be found in the current component "
                  u"cp012345\r\n");
        EXPECT_NE(run.machine.MainLog().find(row.line), std::string::npos) << run.machine.MainLog();
        // The first 12 characters, "**ERROR** - ", are dropped because the check on the verbose
        // log is for the message itself.
        EXPECT_NE(run.machine.VerboseLog().find(row.line.substr(12)), std::string::npos);
        EXPECT_EQ(run.machine.Journal(), "");
    }

    // Cut anywhere, the package opens or is refused; nothing else happens.
    for (std::size_t cut = 512; cut < bytes.size(); cut += 512) {
        SCOPED_TRACE(cut);
        InstallRun run(std::nullopt);
        run.machine.WriteFile("cp012345.msi", bytes.substr(0, cut));
        const int result = run.Install();
        // An empty MSI name means that Initialize refused the file, and then the install must
        // answer 0 and the log must name the file. A cut that still opens as a database may give
        // either result, so nothing more is asked of it.
        if (run.component->MsiFile().empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(run.machine.MainLog().find("MSI Installer cp012345.msi "), std::string::npos);
        }
    }
}

// The database calls as the Windows Installer answers them: a read-only handle executes no
// change, a transacted one changes the file only when committed.
TEST(PackageDatabase, OpenModesAndCommit) {
    TestMachine machine;
    ASSERT_TRUE(WriteMsi(machine.HostPath("p.msi"), Msi(0, kSuccess, {{"CPNUM", "old"}})));
    WinHost::SimMachine& sim = machine.Start();
    const std::u16string update =
        u"UPDATE Property SET Property.Value='new' WHERE Property.Property='CPNUM'";
    // Reads the property from the file on the host and not through the open handle, so it shows
    // what has been written out, not what is pending in a transaction.
    auto value = [&] { return ReadMsiProperty(machine.HostPath("p.msi"), "CPNUM"); };
    std::uint32_t db = 0, view = 0, record = 0;

    // Mode 0 opens read-only. An update can still be prepared on such a handle; it is its
    // execution that fails, while a commit with nothing to write answers 0.
    ASSERT_EQ(sim.OpenDatabase(u"p.msi", 0, db), 0u);
    ASSERT_EQ(sim.OpenView(db, update, view), 0u);
    EXPECT_EQ(sim.ExecuteView(view), WinHost::kErrorFunctionFailed);
    EXPECT_EQ(sim.CommitDatabase(db), 0u);
    EXPECT_EQ(sim.CloseHandle(view), 0u);
    ASSERT_EQ(sim.OpenView(db, u"SELECT Property.Value FROM Property WHERE Property='CPNUM'", view),
              0u);
    ASSERT_EQ(sim.ExecuteView(view), 0u);
    ASSERT_EQ(sim.FetchRecord(view, record), 0u);
    WinHost::Text text;
    // The size counts the terminator: "old" needs four units, so three answer with more data and
    // four succeed.
    EXPECT_EQ(sim.GetRecordString(record, 1, 3, text), WinHost::kErrorMoreData);
    EXPECT_EQ(sim.GetRecordString(record, 1, 4, text), 0u);
    EXPECT_EQ(text, u"old");
    // One row matches, so the second fetch reports the end rather than another record.
    EXPECT_EQ(sim.FetchRecord(view, record), WinHost::kErrorNoMoreItems);
    // An unknown table is already refused when the view is opened, not when it is executed.
    EXPECT_EQ(sim.OpenView(db, u"SELECT Value FROM Nowhere", view), WinHost::kErrorBadQuerySyntax);
    EXPECT_EQ(sim.CloseHandle(db), 0u);
    // Of the modes tried here, 0 and 1 open the database and 2 is turned down as an invalid
    // parameter.
    EXPECT_EQ(sim.OpenDatabase(u"p.msi", 2, db), WinHost::kErrorInvalidParameter);

    for (const bool commit : {false, true}) {
        ASSERT_EQ(sim.OpenDatabase(u"p.msi", 1, db), 0u);
        ASSERT_EQ(sim.OpenView(db, update, view), 0u);
        EXPECT_EQ(sim.ExecuteView(view), 0u);
        // The update has run, yet the file still has the old value, with or without a commit to
        // follow.
        EXPECT_EQ(value(), "old");
        if (commit) {
            EXPECT_EQ(sim.CommitDatabase(db), 0u);
        }
        sim.CloseView(view);
        sim.CloseHandle(view);
        sim.CloseHandle(db);
        // Checked after the handles are closed: closing without a commit drops the change and does
        // not write it.
        EXPECT_EQ(value(), commit ? "new" : "old");
        EXPECT_FALSE(machine.Exists("p.msi.commit"));
    }
}

class LegacyUninstaller : public ::testing::Test {
protected:
    // A package naming an uninstaller whose path holds a blank; an older key file installed.
    void Run(const std::string& script) {
        // The property holds an environment variable, so the path must be expanded before the
        // program can be found. The blanks in it make quoting necessary.
        run_ = std::make_unique<InstallRun>(
            Msi(0, kSuccess, {{"LEGACYUNINST", "%ProgramFiles%\\Zkt Legacy\\uninst.exe"}}));
        run_->machine.WriteFile(kKeyFile, "FileVersion=2.9.0.0\r\n");
        // The content of the program file is the script by which the simulated machine runs it: an
        // exit code, or running for ever.
        run_->machine.WriteFile("C:\\Program Files\\Zkt Legacy\\uninst.exe", script);
        result_ = run_->Install();
    }
    // Beside the message in the log, neither an install nor a commit may be journalled, so the
    // package is unchanged as well when the uninstaller fails.
    bool StoppedWithTheError() const {
        return run_->machine.MainLog().find(
                   "\r\n\r\nAn error occurred uninstalling the previous non-MSI version of the "
                   "component.\r\n") != std::string::npos &&
               !run_->Journalled("MsiInstallProduct") && !run_->Journalled("MsiDatabaseCommit");
    }
    std::unique_ptr<InstallRun> run_;
    // Install answers 0, 1 or 2 in these tests, so -1 shows that it has not run.
    int result_ = -1;
};

// Exit code 2 counts as done with a reboot needed. The install goes on, and its result becomes 2
// although the MSI's own status is a plain success.
TEST_F(LegacyUninstaller, ExitTwoDeletesItAndTheInstallAsksForAReboot) {
    Run(R"({"exitCode": 2})");
    EXPECT_EQ(result_, 2);
    // The program is started with its path in quotes, the /s switch, and its own folder as the
    // working directory.
    EXPECT_TRUE(run_->Journalled(
        "CreateProcess \"C:\\Program Files\\Zkt Legacy\\uninst.exe\" /s (in C:\\Program Files\\Zkt "
        "Legacy\\)"))
        << run_->machine.Journal();
    EXPECT_TRUE(run_->Journalled("DeleteFile C:\\Program Files\\Zkt Legacy\\uninst.exe"));
    EXPECT_FALSE(run_->machine.Exists("C:\\Program Files\\Zkt Legacy\\uninst.exe"));
    EXPECT_TRUE(run_->Journalled("MsiInstallProduct"));
}

// Exit code 0 is treated as an error here, just like a file that cannot be started. The
// uninstaller is kept in both cases, so it is still there for another attempt.
TEST_F(LegacyUninstaller, ExitZeroOrAProgramThatCannotStartStopsBeforeTheInstaller) {
    for (const char* script : {R"({"exitCode": 0})", "not a program"}) {
        SCOPED_TRACE(script);
        // A second call replaces the whole run, with a new machine, so the second script starts
        // from a clean state.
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
    // The simulated clock stands at exactly the limit, so the one wait for the uninstaller
    // accounts for all the time that passed.
    EXPECT_EQ(run_->machine.Sim().TickCount(), CBaseMSIComponent::kUninstallTimeLimitMs);
}

// Shows why the component has to quote the path: the same program is not found without quotes,
// although the file exists, and starts once they are there.
TEST(Programs, AnUnquotedPathWithABlankNamesAnotherProgram) {
    TestMachine machine;
    machine.WriteFile("C:\\Program Files\\Zkt Legacy\\uninst.exe", R"({"exitCode": 1})");
    WinHost::SimMachine& sim = machine.Start();
    std::uint32_t process = 0;
    EXPECT_EQ(sim.StartProcess(u"C:\\Program Files\\Zkt Legacy\\uninst.exe /s", u"C:\\", process),
              WinHost::kErrorFileNotFound);
    // Fatal on failure, because the waiting and the exit code below need a valid process.
    ASSERT_EQ(
        sim.StartProcess(u"\"C:\\Program Files\\Zkt Legacy\\uninst.exe\" /s", u"C:\\", process),
        WinHost::kErrorSuccess);
    EXPECT_EQ(sim.WaitProcess(process, 100), WinHost::kErrorSuccess);
    // Starts at 0, so the 1 compared below must have come from the call.
    std::uint32_t code = 0;
    EXPECT_TRUE(sim.GetExitCode(process, code));
    EXPECT_EQ(code, 1u);
}

}  // namespace
}  // namespace corvinst::test
