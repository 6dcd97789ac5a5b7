// The wide string, the formatter and the text routines; the stand-in's code page and INF reader.
#include <gtest/gtest.h>

#include <stdexcept>

#include "installer/src/Str.h"
#include "installer/src/tests/TestMachine.h"
#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace corvinst::test {
namespace {

TEST(WideString, CaseBlindSearchAndComparison) {
    const CStr text(u"PCI\\VEN_1&rev_01");
    EXPECT_EQ(text.FindNoCase(u"REV"), 10);
    EXPECT_EQ(text.FindNoCase(u"CC_"), -1);
    EXPECT_EQ(CStr(u"Hello").CompareNoCase(u"hELLO"), 0);
    EXPECT_EQ(CStr(u"Hello").CompareNoCase(u"Hell"), 1);
    EXPECT_EQ(CStr(u"Hello").CompareNoCase(nullptr), 1);
}

TEST(WideString, MidBeyondTheEndThrowsTheStandardError) {
    const CStr text(u"abcd");
    EXPECT_EQ(text.Mid(1, 2), u"bc");
    EXPECT_EQ(text.Mid(4, 4), u"");
    try {
        (void)text.Mid(5, 4);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid string position");
    }
}

TEST(WideString, BufferRoundTripAndCaseChangesTouchOnlyAsciiLetters) {
    CStr text(u"Zkt-Ä-é9");
    text.MakeUpper();
    EXPECT_EQ(text, u"ZKT-Ä-é9");
    text.MakeLower();
    EXPECT_EQ(text, u"zkt-Ä-é9");

    CStr s(u"abcdef");
    char16_t* b = s.GetBuffer(4);  // holds at most 3 characters
    EXPECT_EQ(std::u16string(b), u"abc");
    b[1] = u'X';
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"aXc");
    const CStr copy(s);
    EXPECT_EQ(copy, u"aXc");
}

TEST(TextRoutines, FindSwitchIgnoresCaseAndRefusesEmptyOrLongerSwitches) {
    const std::u16string line = u"host.exe /VERBOSE_LOG /No_Overwrite";
    EXPECT_EQ(FindSwitch(line, u"/no_overwrite"), 22);
    EXPECT_EQ(FindSwitch(line, u"/verbose_log"), 9);
    EXPECT_EQ(FindSwitch(line, u"/consoleout"), -1);
    EXPECT_EQ(FindSwitch(line, u""), -1);
    EXPECT_EQ(FindSwitch(u"/a", u"/abc"), -1);
}

TEST(TextRoutines, TrimRightAndBoundedAppend) {
    std::u16string text = u"Model X \t\r\n";
    TrimRight(text);
    EXPECT_EQ(text, u"Model X");
    std::u16string wide(300, u'a');
    wide += u"  ";
    TrimRight(wide);
    EXPECT_EQ(wide.size(), 254u);

    char16_t buffer[8] = u"ab";
    EXPECT_EQ(BoundedAppend(buffer, 8, u"cd"), 0);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(BoundedAppend(buffer, 8, u"efghij"), kInsufficientBuffer);
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    EXPECT_EQ(BoundedAppend(buffer, 0, u"x"), kInvalidArgument);
    EXPECT_EQ(BoundedAppend(buffer, 2147483648u, u"x"), kInvalidArgument);
}

TEST(TextRoutines, LanguageIndex) {
    const struct {
        const char16_t* code;
        int index;
    } rows[] = {{u"fr", 1}, {u"IT", 2}, {u"de", 3}, {u"Es", 4},  {u"JA", 5},
                {u"en", 0}, {u"pt", 0}, {u"", 0},   {nullptr, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code ? Narrow(row.code) : "null");
        EXPECT_EQ(LanguageIndex(row.code), row.index);
    }
}

TEST(Formatter, PrintfConversions) {
    EXPECT_EQ(Format(u"GetProperty(0x%02X) - unknown type", 9),
              u"GetProperty(0x09) - unknown type");
    EXPECT_EQ(Format(u"%d.%d Service Pack %d build %u", 10, 0, -1, 20348u),
              u"10.0 Service Pack -1 build 20348");
    EXPECT_EQ(Format(u"0x%X %x %5d|%-4s|%03d", 0x404u, 255, 42, u"ab", -7),
              u"0x404 ff    42|ab  |-07");
    EXPECT_EQ(Format(u"%s=%s %%", CStr(u"KEY"), std::u16string(u"v")), u"KEY=v %");
    EXPECT_EQ(Format(u"%u", -1), u"4294967295");
    EXPECT_EQ(Format(u"%.3s|%c", u"abcdef", u'Z'), u"abc|Z");
    EXPECT_EQ(Format(u"missing %s and %d."), u"missing  and .");
}

TEST(CodePage1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    TestMachine machine;
    machine.Start();
    EXPECT_EQ(WinHost::Current().codePage.ToAnsi(u"a\u00e9\u20ac\u3053\u2019"),
              std::string("a\xe9\x80?\x92"));
}

TEST(InfReader, SectionsFieldsQuotesStringsAndContinuations) {
    const WinHost::InfFile inf = WinHost::InfFile::Parse(
        "; comment\r\n"
        "[Version]\r\n"
        "Signature = \"$WINDOWS NT$\" ; trailing comment\r\n"
        "Class=SCSIAdapter\r\n"
        "[Files]\r\n"
        "zkt.sys, zkt_src.sys , , 16\r\n"
        "%Name%.dll,\"a,b\"\"c\"\r\n"
        "[Long]\r\n"
        "key = one, \\\r\n"
        "      two\r\n"
        "[strings]\r\n"
        "Name = \"zktlib\"\r\n"
        "[files]\r\n"
        "later.sys\r\n");
    ASSERT_NE(inf.FindLine(u"version", u"signature"), nullptr);
    EXPECT_EQ(inf.FindLine(u"Version", u"Signature")->fields[1], u"$WINDOWS NT$");
    const WinHost::InfSection* files = inf.FindSection(u"Files");
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->lines.size(), 3u);  // a repeated section continues the first
    EXPECT_EQ(files->lines[0].fields,
              (std::vector<std::u16string>{u"", u"zkt.sys", u"zkt_src.sys", u"", u"16"}));
    EXPECT_EQ(files->lines[1].fields, (std::vector<std::u16string>{u"", u"zktlib.dll", u"a,b\"c"}));
    EXPECT_EQ(files->lines[2].fields[1], u"later.sys");
    EXPECT_EQ(inf.FindLine(u"Long", u"key")->fields,
              (std::vector<std::u16string>{u"key", u"one", u"two"}));
}

TEST(Paths, WindowsPathsMapIntoTheMachineAndNeverAboveADrive) {
    TestMachine machine;
    machine.WriteFile("C:\\Windows\\System32\\Drivers\\zkt.sys", "x");
    WinHost::SimMachine& sim = machine.Start();
    EXPECT_EQ(sim.HostPath(u"c:\\windows\\system32\\DRIVERS\\ZKT.SYS"),
              machine.HostPath("C:\\Windows\\System32\\Drivers\\zkt.sys"));
    EXPECT_EQ(sim.HostPath(u"C:\\..\\..\\Windows\\.\\x"),
              machine.MachineFolder() + "/drives/C/Windows/x");
    EXPECT_EQ(sim.GetFullPath(u"sub\\..\\file.txt"), sim.GetCurrentDirectory() + u"\\file.txt");
    EXPECT_EQ(sim.WindowsPath(machine.MachineFolder() + "/drives/C/Windows"), u"C:\\Windows");
    const std::u16string here = sim.GetCurrentDirectory();
    EXPECT_EQ(here.substr(0, 2), u"Z:");
    EXPECT_EQ(sim.HostPath(u"cp.xml"), machine.PackageFolder() + "/cp.xml");
}

}  // namespace
}  // namespace corvinst::test
