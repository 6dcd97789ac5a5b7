// The install state (property 5) over the system checks: operating system, disk space, hardware,
// installed version, removal mark and computer model.
#include <gtest/gtest.h>

#include <string>

#include "installer/src/BaseComponent.h"
#include "installer/src/Exports.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

// A datacenter server (product type 8), x64, build 20348, with the package's device.
std::string Machine(const std::string& extra = "",
                    const char* device = "PCI\\\\VEN_1AB2&DEV_3C4D") {
    // Both arguments are pasted into the JSON text. The device needs its backslashes doubled for
    // JSON on top of C++, so four in the source reach the machine as one. The extra text lands
    // after the devices array and before the closing brace, so it must start with a comma. Two
    // cases pass a second "wmi" key this way and expect the model not to match, so the later key
    // has to take effect over the one given here.
    return std::string(R"({"clock": "2024-05-01 12:00:00",
        "os": {"major": 10, "minor": 0, "build": 20348, "architecture": 9, "productType": 8},
        "freeSpace": {"C": 10485760},
        "wmi": {"model": "ZK Server 380 Gen5 "},
        "devices": [{"hardwareIds": [")") +
           device + R"("]}])" + extra + "}";
}

// The defaults describe a package that suits the default machine, so a case changes just the part
// it is about. Free space on the machine is counted in bytes and the package asks in KB: 2048 KB
// is 2097152 bytes and fits into 10485760, while 20480 KB is 20971520 bytes and does not.
std::string Package(const std::string& os = "platform=\"nt_x86-64\" major=\"10\" edition=\"srvr\"",
                    const std::string& diskKb = "2048") {
    return Descriptor(
        "<version value=\"2.10\"/>"
        "<sw_keys><sw_keys_and><sw_key name=\"zkt.sys\"><sw_key_expectedpath>%SystemRoot%\\system32"
        "\\drivers</sw_key_expectedpath></sw_key></sw_keys_and></sw_keys>"
        "<prerequisites><required_diskspace size_kb=\"" +
        diskKb +
        "\"/><supported_devices>"
        "<supported_devices_and><supported_device type=\"pci\">"
        "<supported_device_data name=\"ven\">1AB2</supported_device_data>"
        "<supported_device_data name=\"dev\">3C4D</supported_device_data>"
        "</supported_device></supported_devices_and></supported_devices>"
        "<supported_operating_systems><supported_operating_system " +
        os + "/></supported_operating_systems></prerequisites>");
}

struct StateCase {
    // Doubles as the test's name once its punctuation is replaced, so two cases must not share a
    // text that becomes equal after that.
    const char* what;
    std::string machine;
    std::string package;
    // An empty string is not the same as null: it still writes a key file, whose FileVersion is
    // blank.
    const char* keyFileVersion;  // null: no key file
    const char* dependency;      // dependency.xml, null: none
    int state;
    // The complete text expected in the record, with its line end; an empty string demands that
    // the record holds no text.
    const char16_t* en;
    const char16_t* ja;
};

class InstallState : public ::testing::TestWithParam<StateCase> {};

// Each language gets a machine, files and component of its own, so nothing kept from the English
// pass can answer the Japanese one. The files are in place before the machine starts and the
// component reads them in Initialize.
TEST_P(InstallState, InEnglishAndJapanese) {
    const StateCase& c = GetParam();
    for (const char16_t* language : {u"en", u"ja"}) {
        SCOPED_TRACE(Narrow(language));
        TestMachine machine(c.machine);
        machine.WriteFile("cp012345.xml", c.package);
        // Testing the pointer and not the text lets the case with an empty version through, which
        // must come out as older and not as not installed.
        if (c.keyFileVersion)
            machine.WriteFile(kKeyFile, std::string("FileVersion=") + c.keyFileVersion + "\r\n");
        if (c.dependency) machine.WriteFile("dependency.xml", c.dependency);
        machine.Start();
        CBaseComponent component;
        component.Initialize();
        CorvinstInstallState record{};
        // An assertion that ends the test, because the state and text below mean nothing when the
        // property was refused.
        ASSERT_EQ(component.GetProperty(ZKTPROP_INSTALLSTATE, &record, sizeof record, language), 1);
        EXPECT_EQ(record.state, c.state);
        // The first letter is enough to tell "en" from "ja". Building a string from the record's
        // text stops at its terminator, so units behind it are not compared.
        EXPECT_EQ(std::u16string(record.text), language[0] == u'e' ? c.en : c.ja);
        // Asking for the state must leave no entry in the machine's journal, whichever state comes
        // out.
        EXPECT_EQ(machine.Journal(), "");
    }
}

// The model message is expected in this English wording under both languages, so the cases below
// give it twice.
const char16_t* kModel = u"System model not supported.";

INSTANTIATE_TEST_SUITE_P(
    Checks, InstallState,
    ::testing::Values(
        StateCase{"no OS entry matches", Machine(), Package("platform=\"nt_x86-64\" major=\"6\""),
                  nullptr, nullptr, kStateCannotInstall, u"The OS is not supported.\r\n",
                  u"このOSはサポートされていません。\r\n"},
        StateCase{
            "not enough disk space", Machine(), Package("platform=\"nt_x86-64\"", "20480"), nullptr,
            nullptr, kStateCannotInstall,
            u"There is not enough disk space to install this component.\r\n",
            u"このコンポーネントをインストールするために必要なディスク容量がありません。\r\n"},
        StateCase{"no hardware, key file present", Machine("", "PCI\\\\VEN_FFFF&DEV_0001"),
                  Package(), "2.10.0.0", nullptr, kStateInstalledNoDevice, u"", u""},
        StateCase{"no hardware, no key file", Machine("", "PCI\\\\VEN_FFFF&DEV_0001"), Package(),
                  nullptr, nullptr, kStateNotInstallableHere, u"", u""},
        StateCase{"same version", Machine(), Package(), "2.10.0.0", nullptr, kStateInstalledSame,
                  u"", u""},
        StateCase{"older version", Machine(), Package(), "2.9.65535.65535", nullptr,
                  kStateInstalledOlder, u"", u""},
        StateCase{"newer version", Machine(), Package(), "2.10.0.1", nullptr, kStateInstalledNewer,
                  u"", u""},
        StateCase{"not installed", Machine(), Package(), nullptr, nullptr, kStateInstallable, u"",
                  u""},
        StateCase{"a key file without a version resource is older", Machine(), Package(), "",
                  nullptr, kStateInstalledOlder, u"", u""},
        StateCase{"another model", Machine(), Package(), nullptr,
                  "<componentdependencies><dependent_hardware><platforms>"
                  "<platform model=\"ZK Server 100\"/><platform/>"
                  "</platforms></dependent_hardware></componentdependencies>",
                  kStateNotInstallableHere, kModel, kModel},
        StateCase{"this model, case and trailing blanks ignored", Machine(), Package(), nullptr,
                  "<componentdependencies><dependent_hardware><platforms>"
                  "<platform model=\"ZK Server 100\"/><platform model=\"zk server 380 gen5\t\"/>"
                  "</platforms></dependent_hardware></componentdependencies>",
                  kStateInstallable, u"", u""},
        StateCase{"dependencies without platforms", Machine(), Package(), nullptr,
                  "<componentdependencies/>", kStateNotInstallableHere, kModel, kModel},
        StateCase{"a model query that never answers", Machine(R"(, "wmi": {"neverAnswers": true})"),
                  Package(), nullptr,
                  "<componentdependencies><dependent_hardware><platforms>"
                  "<platform model=\"ZK Server 380 Gen5\"/><platform model=\"ZK Server 360\"/>"
                  "</platforms></dependent_hardware></componentdependencies>",
                  kStateNotInstallableHere, kModel, kModel},
        StateCase{"COM cannot start", Machine(R"(, "wmi": {"fail": "com"})"), Package(), nullptr,
                  "<componentdependencies><dependent_hardware><platforms>"
                  "<platform model=\"ZK Server 380 Gen5\"/>"
                  "</platforms></dependent_hardware></componentdependencies>",
                  kStateNotInstallableHere, kModel, kModel}),
    [](const ::testing::TestParamInfo<StateCase>& testInfo) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so "same version"
        // becomes "same_version".
        std::string name = testInfo.param.what;
        // The cast matters because isalnum is undefined for a negative char, which a byte above
        // 127 can be.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The size check is exact at its edge: 2051 bytes answer 0 and 2052 bytes answer 1, with the same
// record and component.
TEST(InstallStateRecord, ARecordShorterThan2052BytesIsRefused) {
    TestMachine machine(Machine());
    machine.WriteFile("cp012345.xml", Package());
    machine.Start();
    CBaseComponent component;
    component.Initialize();
    CorvinstInstallState record{};
    // A value put there beforehand, so that a refused call which still wrote a state would show.
    record.state = 77;
    EXPECT_EQ(component.GetProperty(ZKTPROP_INSTALLSTATE, &record, 2051, u"en"), 0);
    EXPECT_EQ(record.state, 77);
    EXPECT_EQ(component.GetProperty(ZKTPROP_INSTALLSTATE, &record, 2052, u"en"), 1);
}

TEST(InstallStateRecord, TheNeverAnsweringModelQueryGivesUpAtTheTimeLimit) {
    TestMachine machine(Machine(R"(, "wmi": {"neverAnswers": true})"));
    machine.WriteFile("cp012345.xml", Package());
    machine.WriteFile(
        "dependency.xml",
        "<componentdependencies><dependent_hardware><platforms><platform model=\"a\"/>"
        "<platform model=\"b\"/><platform model=\"c\"/></platforms>"
        "</dependent_hardware></componentdependencies>");
    // The reference to the simulated machine gives access to its tick counter, which the test
    // reads around the call.
    WinHost::SimMachine& sim = machine.Start();
    CBaseComponent component;
    char16_t text[64] = {0};
    // The counter is compared as a difference, so ticks spent earlier do not count. The dependency
    // file names three platforms; a separate wait for each would add up to 90000.
    const std::uint64_t before = sim.TickCount();
    // The model check is called directly, without Initialize and without going through the install
    // state.
    EXPECT_EQ(component.IsSystemModelSupported(text, 64, u"en"), 0);
    // One wait of the time limit, not one per platform.
    EXPECT_EQ(sim.TickCount() - before, 30000u);
    EXPECT_EQ(std::u16string(text), kModel);
}

// Every row checks the answer and also a log line, so an entry refused for the wrong reason fails
// the test. Fields a row leaves out take the machine's defaults: the service pack row names no
// version and still logs 10.0. An entry without a maximum build is open up to 4294967295. When
// RtlGetNtVersionNumbers is missing, the versionEx values are used with build 0, which is why a
// maximum build of 0 still matches there.
TEST(OperatingSystemCheck, EntriesAgainstTheSystem) {
    const struct {
        const char* what;
        const char* os;     // machine.json's "os"
        const char* entry;  // the entry's attributes
        int supported;
        // Searched for as a piece of the log, so it may be the end or the middle of a line, and
        // other lines may surround it.
        const char* logged;  // a line the verbose log holds
    } rows[] = {
        {"platform in capitals", R"({"architecture": 9})", "platform=\"NT_X86-64\"", 1,
         "IsOSSupported: Match found\r\n"},
        {"32-bit entry on x64", R"({"architecture": 9})", "platform=\"nt\"", 0,
         "IsOSSupported: Supported OS entry 0 wrong architecture\r\n"},
        {"service pack", R"({"architecture": 9, "servicePack": ""})",
         "platform=\"nt_x86-64\" sr=\"2\"", 0,
         "IsOSSupported: Service Pack newer than installed Service Pack\r\n"},
        {"service pack text", R"({"architecture": 9, "servicePack": "Service Pack 2"})",
         "platform=\"nt_x86-64\" sr=\"2\"", 1, "GetVersionEx returned 10.0 Service Pack 2 build"},
        {"srvr on datacenter", R"({"architecture": 9, "productType": 8})",
         "platform=\"nt_x86-64\" edition=\"srvr\"", 1, "Current.nEdition (0x405)\r\n"},
        {"r2srvr on datacenter", R"({"architecture": 9, "productType": 8})",
         "platform=\"nt_x86-64\" edition=\"r2srvr\"", 0,
         "IsOSSupported: Edition does not match\r\n"},
        {"minimum build, no maximum", R"({"architecture": 9, "build": 20348})",
         "platform=\"nt_x86-64\" minimumbuild=\"17763\"", 1, "build 17763 to 4294967295\r\n"},
        {"build above the maximum", R"({"architecture": 9, "build": 20348})",
         "platform=\"nt_x86-64\" maximumbuild=\"19999\"", 0,
         "IsOSSupported: Build number out of range\r\n"},
        {"minor", R"({"architecture": 9, "minor": 3})", "platform=\"nt_x86-64\" minor=\"0\"", 0,
         "IsOSSupported: Minor version does not match\r\n"},
        {"run-time library missing",
         R"({"architecture": 9, "calls": {"RtlGetNtVersionNumbers": false},
            "versionEx": {"major": 6, "minor": 2}})",
         "platform=\"nt_x86-64\" major=\"6\" minor=\"2\" maximumbuild=\"0\"", 1,
         "IsOSSupported: Runtime library returned 6.2 build 0\r\n"},
        {"kernel32 cannot load", R"({"architecture": 9, "calls": {"kernel32": false}})",
         "platform=\"nt_x86-64\"", 0,
         "IsOSSupported: LoadLibrary Call for kernel32.dll - fails\r\n"},
        {"another architecture", R"({"architecture": 12})", "platform=\"\"", 1,
         "IsOSSupported: sysinfo.wProcessorArchitecture: (NULL) 12\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row's text becomes the whole "os" object, so nothing of the datacenter server above
        // applies here.
        TestMachine machine(std::string(R"({"clock": "2024-05-01 12:00:00", "os": )") + row.os +
                            "}");
        machine.WriteFile(
            "cp012345.xml",
            Descriptor(std::string("<prerequisites><supported_operating_systems>"
                                   "<supported_operating_system ") +
                       row.entry + "/></supported_operating_systems></prerequisites>"));
        machine.Start();
        CBaseComponent component;
        // Verbose logging is switched on before the log is opened and before the definition is
        // read, so the messages the rows look for are recorded.
        component.SetupLog().EnableVerbose();
        component.SetupLog().Open();
        // This call answers 0 for success, unlike GetProperty, which answers 1. The check below
        // works on the entries read here, so a failed read ends the test.
        ASSERT_EQ(component.ReadPackageDefinition(u"cp012345.xml"), 0);
        EXPECT_EQ(component.IsOSSupported(), row.supported);
        EXPECT_NE(machine.VerboseLog().find(row.logged), std::string::npos) << machine.VerboseLog();
    }
}

// No key file is written, so the state has to come from the service that the INF names. A service
// with a present device counts as installed, and having no file version it is reported as older. A
// removal mark, under the service or under its legacy device, wins over that and blocks the
// install.
TEST(InstalledCheck, AnInfServiceMarkedForRemovalCannotInstall) {
    // AddService ties the service name zkt to the section zkt_Service; the registry rows below use
    // the same name.
    const char* inf =
        "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=SCSIAdapter\r\n"
        "ClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}\r\n"
        "[Install.Services]\r\nAddService = zkt, 2, zkt_Service\r\n"
        "[zkt_Service]\r\nStartType = 3\r\n";
    const struct {
        const char* registry;
        int state;
    } rows[] = {
        {R"("HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt": {"Type": 1, "Start": 3, "DeleteFlag": 1})",
         kStateCannotInstall},
        {R"("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_zkt\\0000": {"StatusFlags": 262152})",
         kStateCannotInstall},
        {R"("HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt": {"Type": 1, "Start": 3},
            "HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt\\Enum": {"Count": 1, "0": "PCI\\VEN_1AB2&DEV_3C4D\\1"})",
         kStateInstalledOlder},
        {R"("HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt": {"Type": 1, "Start": 4},
            "HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt\\Enum": {"Count": 1, "0": "PCI\\VEN_1AB2&DEV_3C4D\\1"})",
         kStateInstallable},  // disabled
        {R"("HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt": {"Type": 1, "Start": {"sz": "4"}},
            "HKLM\\SYSTEM\\CurrentControlSet\\Services\\zkt\\Enum": {"Count": 1, "0": "Root\\LEGACY_ZKT\\0000"})",
         kStateInstallable},  // only the legacy device counts
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registry);
        // The row supplies the members of the "registry" object, and the leading comma joins that
        // object to the machine's JSON.
        TestMachine machine(Machine(std::string(R"(, "registry": {)") + row.registry + "}"));
        machine.WriteFile("cp012345.xml", Package());
        // This file leads from the package to zkt.inf, and the INF in turn to the service.
        machine.WriteFile(
            "install.xml",
            "<zkt_install><inf_information><inf_file filename=\"zkt.inf\" type=\"PNP\"/>"
            "</inf_information></zkt_install>");
        machine.WriteFile("zkt.inf", inf);
        machine.Start();
        CBaseComponent component;
        component.Initialize();
        CorvinstInstallState record{};
        // German is asked for here, so this test covers a third language beside the two of the
        // cases above.
        ASSERT_EQ(component.GetProperty(ZKTPROP_INSTALLSTATE, &record, sizeof record, u"de"), 1);
        EXPECT_EQ(record.state, row.state);
        // Just the blocked state has its text compared; for the others the state alone is checked.
        if (row.state == kStateCannotInstall) {
            // The two blanks between the sentences and the closing line end belong to the expected
            // text.
            EXPECT_EQ(Narrow(record.text),
                      "Die markierte Komponente wird beim nächsten Neustart des Systems entfernt.  "
                      "Die Installation kann nicht fortgesetzt werden.\r\n");
        }
    }
}

}  // namespace
}  // namespace corvinst::test
