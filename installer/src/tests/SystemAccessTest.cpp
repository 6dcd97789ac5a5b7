// File versions, registry keys, services and the computer-model query.
#include <gtest/gtest.h>

#include "installer/src/SystemAccess.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

TEST(FileVersion, ABareNameIsLookedUpBesideThePlugIn) {
    // The module path sets the folder for bare names: with the plug-in at C:\pkg\corvinst.dll,
    // "zkt.sys" means C:\pkg\zkt.sys and not a file in the current directory.
    TestMachine machine(R"({"modulePath": "C:\\pkg\\corvinst.dll"})");
    machine.WriteFile("C:\\pkg\\zkt.sys", "FileVersion=2.10.3.4\r\nCompanyName=Zkt\r\n");
    machine.Start();
    const FileVersionInfo info(u"zkt.sys");
    EXPECT_EQ(info, u"C:\\pkg\\zkt.sys");
    EXPECT_EQ(info.VersionText(), u"2.10.3.4");
    EXPECT_EQ(info.CompanyName(), u"Zkt");
    // The high half packs the first two numbers of the version, 16 bits each: 2.10 gives 2 * 65536
    // + 10 = 131082.
    EXPECT_EQ(info.FileVersionHigh(), (2u << 16) | 10u);
    // Both versions have the same high half, 2.10, so the low half has to decide: 3.4 is newer
    // than 3.3.
    EXPECT_TRUE(
        info.Newer(FileVersionInfo(0, 0, (2u << 16) | 10u, (3u << 16) | 3u, 0, 0, nullptr, 0, 0)));
}

TEST(FileVersion, AFileWithoutAResourceHasDataButNoVersionText) {
    TestMachine machine;
    machine.WriteFile("C:\\drv\\plain.sys", "no resource");
    machine.Start();
    FileVersionInfo info(u"C:\\drv\\plain.sys");
    // Load answers 0 for a file that exists but has no version resource. Its size is still known:
    // "no resource" is 11 bytes.
    EXPECT_EQ(info.Load(), 0);
    EXPECT_TRUE(info.HasData());
    EXPECT_EQ(info.Size(), 11u);
    EXPECT_EQ(info.VersionText(), u"");
    // HasData tells the two cases apart: true for a file without a version, false for a file that
    // is not there.
    EXPECT_FALSE(FileVersionInfo(u"C:\\drv\\missing.sys").HasData());
}

TEST(Services, ADriverIsFoundByItsFileWhateverFormItsPathTakes) {
    // Each key stores its path in another form or breaks one condition: "d" has a valid entry but
    // its OpenService call is made to fail, and "e" has a start value but no Type.
    TestMachine machine(R"({"registry": {
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\a": {"Type": 1, "ImagePath": {"expand_sz": "\\SystemRoot\\System32\\drivers\\za.sys"}},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\b": {"Type": 1, "ImagePath": "System32\\drivers\\zb.sys"},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\c": {"Type": 16, "ImagePath": "C:\\Program Files\\Zkt\\zc.exe"},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\d": {"Type": 1, "ImagePath": "\\SystemRoot\\System32\\drivers\\zd.sys"},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\e": {"Start": 3, "ImagePath": "C:\\ze.sys"}},
        "failures": [{"call": "OpenService", "match": "d"}]})");
    // Every file exists, including those of the rows that expect no match, so a missing file
    // cannot be the reason for a 0.
    for (const char* file :
         {"C:\\Windows\\System32\\drivers\\za.sys", "C:\\Windows\\System32\\drivers\\zb.sys",
          "C:\\Program Files\\Zkt\\zc.exe", "C:\\Windows\\System32\\drivers\\zd.sys", "C:\\ze.sys"})
        machine.WriteFile(file, "");
    machine.Start();
    const struct {
        const char16_t* file;
        const char16_t* found;  // null: not found
    } rows[] = {
        {u"za.sys", u"C:\\Windows\\System32\\drivers\\za.sys"},
        {u"zb.sys", u"C:\\Windows\\System32\\drivers\\zb.sys"},  // below the Windows folder
        {u"zc.exe", u"C:\\Program Files\\Zkt\\zc.exe"},
        {u"ZA.SYS", nullptr},  // the name is compared with its case
        {u"zd.sys", nullptr},  // a service the manager does not open counts as absent
        {u"ze.sys", nullptr},  // not a service: no type
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.file));
        CStr path;
        // The result is 1 or 0, and the path is compared only after a match, so its content after
        // a failed search is left open.
        EXPECT_EQ(ServiceManager().FindDriverPathInServices(row.file, path), row.found ? 1 : 0);
        if (row.found) {
            EXPECT_EQ(path, row.found);
        }
    }
    // A relative path is taken as lying below the Windows folder and gets the %systemroot% prefix,
    // while a leading \systemroot is replaced by it.
    EXPECT_EQ(ServicePathForm(u"System32\\drivers\\x.sys"),
              u"%systemroot%\\System32\\drivers\\x.sys");
    EXPECT_EQ(ServicePathForm(u"\\systemroot\\x.sys"), u"%systemroot%\\x.sys");
    // The prefix must end at a backslash: \SystemRootX is another name and stays unchanged, as
    // does a path with a drive letter.
    EXPECT_EQ(ServicePathForm(u"\\SystemRootX\\x.sys"), u"\\SystemRootX\\x.sys");
    EXPECT_EQ(ServicePathForm(u"D:\\x.sys"), u"D:\\x.sys");
}

TEST(Services, StateTestsReadTheServiceKeys) {
    // Start 4 is the Windows value for a disabled service. The Enum keys are in upper case while
    // the services are asked for in lower case, so the lookups must not depend on case.
    TestMachine machine(R"({"registry": {
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\off": {"Type": 1, "Start": 4},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\text": {"Type": 1, "Start": {"sz": "4"}},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\gone": {"Type": 1, "Start": 3, "DeleteFlag": 1},
        "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_OFF\\0000": {},
        "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\TEXT\\0000": {}}})");
    machine.Start();
    // "none" has no key at all; asking about it must give 0 and not an error.
    ServiceInfo off(u"off"), text(u"text"), gone(u"gone"), none(u"none");
    EXPECT_EQ(off.Exists(), 1);
    EXPECT_EQ(off.Disabled(), 1);
    EXPECT_EQ(text.Disabled(), 0);  // "Start" as a string is not a DWORD
    EXPECT_EQ(gone.MarkedForRemoval(), 1);
    EXPECT_EQ(off.MarkedForRemoval(), 0);
    EXPECT_EQ(none.Exists(), 0);
    EXPECT_EQ(off.LegacyEnumKeyExists(), 1);
    EXPECT_EQ(text.RootEnumKeyExists(), 1);
    // "text" has a Root\TEXT key but no Root\LEGACY_TEXT key, which shows that the two checks look
    // at different names.
    EXPECT_EQ(text.LegacyEnumKeyExists(), 0);

    RegistryKey key(u"SYSTEM\\CurrentControlSet\\Services\\off");
    std::uint32_t start = 0;
    CStr value;
    EXPECT_EQ(key.ReadDword(u"Start", start), 1);
    EXPECT_EQ(start, 4u);
    // Reads are strict about the type: the DWORD 4 is not converted to the string "4", just as the
    // string "4" above did not count as disabled.
    EXPECT_EQ(key.ReadString(u"Start", value), 0);
    // An empty path must not stand for the root of the hive, and a key on another machine that
    // cannot be reached counts as absent.
    EXPECT_EQ(RegistryKey(u"").Exists(), 0);
    EXPECT_EQ(RegistryKey(u"\\\\other", u"SYSTEM").Exists(), 0);
}

TEST(ModelQuery, FailuresCountAsNoMatch) {
    // A failure while setting up COM or connecting gives error 11. A failure in the query or while
    // reading gives 0, so a caller can't tell it from a model that does not match.
    const struct {
        const char* wmi;
        int matches;
        std::uint32_t error;
    } rows[] = {
        {R"({"model": "ZK Server 380\r\n"})", 1, 0},
        {R"({"model": "ZK Server 100"})", 0, 0},
        {R"({})", 0, 0},  // no object
        {R"({"model": "ZK Server 380", "fail": "com"})", 0, 11},
        {R"({"model": "ZK Server 380", "fail": "connect"})", 0, 11},
        {R"({"model": "ZK Server 380", "fail": "query"})", 0, 0},
        {R"({"model": "ZK Server 380", "fail": "read"})", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wmi);
        // The row's text becomes the "wmi" member of machine.json, giving each row a fresh
        // machine.
        TestMachine machine(std::string(R"({"wmi": )") + row.wmi + "}");
        machine.Start();
        WmiQuery query;
        // The name asked for differs in case and ends with a space, while the first row's model
        // ends with "\r\n"; neither may prevent the match.
        EXPECT_EQ(query.ModelMatches(u"zk server 380 "), row.matches);
        EXPECT_EQ(query.ErrorCode(), row.error);
        if (row.error) {
            EXPECT_EQ(query.ErrorText(), u"An error occurred initializing the COM environment.");
        }
    }
}

}  // namespace
}  // namespace corvinst::test
