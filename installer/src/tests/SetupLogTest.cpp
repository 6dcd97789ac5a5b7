// The setup log: destinations, kinds and headers, the verbose switches, and several processes
// appending to the same files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "installer/src/CmpLog2.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

// The fixed clock makes every verbose header begin with "[12:00:00]", so tests can compare whole
// log lines as literal text.
constexpr const char* kFakeClock = R"({"clock": "2024-05-01 12:00:00"})";

// CMPLOG2_VERBOSE_FILENAME belongs to the whole process, and both the tests and SetVerboseFile set
// it. Clearing it before and after each test keeps one test's verbose path from switching on the
// verbose log in the next.
class SetupLog : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("CMPLOG2_VERBOSE_FILENAME"); }
    void TearDown() override { ::unsetenv("CMPLOG2_VERBOSE_FILENAME"); }
};

TEST_F(SetupLog, EachDestinationAndKindLandsWhereItShould) {
    TestMachine machine(kFakeClock);
    machine.Start();
    CCmpLog2 log;
    log.EnableVerbose();
    ASSERT_EQ(log.Open(), 0);
    log.Write(kLogMain, kLogPlain, "basecomp", 1, u"main %d\r\n", 0);
    log.Write(kLogVerbose, kLogWarning, "basecomp", 2, u"verbose header\r\n");
    log.Write(kLogVerboseBare, kLogPlain, "basecomp", 3, u"verbose bare\r\n");
    // The unit is given with folders, yet the verbose header below shows only its last part:
    // "src/dir/basecomp" becomes "basecomp[4]".
    log.Write(kLogBoth, kLogError, "src/dir/basecomp", 4, u"msg\r\n");
    log.Write(kLogBothBare, kLogCritical, "pkgdef", 5, u"both bare\r\n");
    // 5 is none of the named destinations used here; the line must appear in neither log, and the
    // writes after it must still work.
    log.Write(5, kLogPlain, "pkgdef", 6, u"nowhere\r\n");
    // Two edge cases in one line: a null unit leaves the name out of the header but keeps the
    // number, "::[7]", and a character the log's encoding lacks is written as "?".
    log.Write(kLogBoth, kLogPlain, nullptr, 7, u"no unit \u3053\r\n");
    log.Close();
    // The kind's prefix, such as "**ERROR** - ", reaches the main log too, but the time, unit and
    // number never do. A plain line gets no prefix.
    EXPECT_EQ(machine.MainLog(),
              "main 0\r\n"
              "**ERROR** - msg\r\n"
              "**CRITICAL** - both bare\r\n"
              "no unit ?\r\n");
    // The bare destinations drop only the header: "both bare" still carries its "**CRITICAL** - "
    // prefix here.
    EXPECT_EQ(machine.VerboseLog(),
              "[12:00:00]::basecomp[2] **WARNING** - verbose header\r\n"
              "verbose bare\r\n"
              "[12:00:00]::basecomp[4] **ERROR** - msg\r\n"
              "**CRITICAL** - both bare\r\n"
              "[12:00:00]::[7] no unit ?\r\n");
}

TEST_F(SetupLog, WithoutTheSwitchOrTheVariableOnlyTheMainLogIsWritten) {
    TestMachine machine;
    machine.Start();
    CCmpLog2 log;
    EXPECT_FALSE(log.IsVerbose());
    ASSERT_EQ(log.Open(), 0);
    log.Write(kLogVerbose, kLogPlain, "basecomp", 1, u"lost\r\n");
    log.Write(kLogVerboseBare, kLogPlain, "basecomp", 1, u"lost\r\n");
    log.Write(kLogBoth, kLogPlain, "basecomp", 1, u"kept\r\n");
    log.Close();
    EXPECT_EQ(machine.MainLog(), "kept\r\n");
    // Without verbose mode the file is not even created, which is a stronger check than an empty
    // VerboseLog(), since that also reads as empty for a missing file.
    EXPECT_FALSE(machine.Exists("C:\\zktsystem\\log\\zktsetup.verbose.log"));
}

TEST_F(SetupLog, TheEnvironmentVariableEnablesAndPlacesTheVerboseLog) {
    TestMachine machine;
    ::setenv("CMPLOG2_VERBOSE_FILENAME", "C:\\zktsystem\\log\\mine.log", 1);
    machine.Start();
    {
        // The variable is already set when the log is constructed, so IsVerbose() holds without
        // EnableVerbose(). No Close() is called: leaving the block must be enough to get the line
        // into the file read below.
        CCmpLog2 log;
        EXPECT_TRUE(log.IsVerbose());
        ASSERT_EQ(log.Open(), 0);
        log.Write(kLogVerboseBare, kLogPlain, "basecomp", 1, u"here\r\n");
    }
    EXPECT_EQ(machine.ReadFile("C:\\zktsystem\\log\\mine.log"), "here\r\n");

    // A verbose file whose folder is missing: Open fails, the main log still works.
    ::setenv("CMPLOG2_VERBOSE_FILENAME", "C:\\missing\\mine.log", 1);
    CCmpLog2 log;
    // A failed Open still leaves the log usable for its main part, so callers may go on writing
    // after kOpenFailed.
    EXPECT_EQ(log.Open(), CCmpLog2::kOpenFailed);
    log.Write(kLogBoth, kLogPlain, "basecomp", 1, u"main only\r\n");
    log.Close();
    EXPECT_EQ(machine.MainLog(), "main only\r\n");
    // Open must not create the missing folder to make the path work.
    EXPECT_FALSE(machine.Exists("C:\\missing"));
}

TEST_F(SetupLog, SetVerboseFilePublishesThePathForLaterPrograms) {
    TestMachine machine;
    machine.Start();
    CCmpLog2 log;
    // A bare file name is placed in the log folder, so the published value is a full path that
    // does not depend on a later program's current directory.
    log.SetVerboseFile(u"component.log");
    EXPECT_TRUE(log.IsVerbose());
    const char* published = std::getenv("CMPLOG2_VERBOSE_FILENAME");
    ASSERT_NE(published, nullptr);
    EXPECT_STREQ(published, "C:\\zktsystem\\log\\component.log");
}

TEST_F(SetupLog, TwoProcessesAppendingLeaveEveryLineWhole) {
    TestMachine machine(kFakeClock);
    machine.Start();
    constexpr int kLines = 10000;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        // Forking after Start() gives both children the same installed machine and current
        // directory, so they append to the same two files.
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            CCmpLog2 log;
            log.EnableVerbose();
            // Children leave through _exit, which runs no destructors: TestMachine's destructor
            // would delete the folder that the parent and the other child still use. Code 3 makes
            // the parent's status check fail.
            if (log.Open() != 0) ::_exit(3);
            for (int i = 0; i < kLines; ++i)
                log.Write(kLogBoth, kLogPlain, "basecomp", 9,
                          u"process %c line %05d of a line long enough to be cut if it were\r\n",
                          u'A' + p, i);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        // Both children must have ended before the logs are read, or the count at the end would
        // depend on timing.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every line is one Write whole, and each process's lines come in its order.
    for (const auto& [text, header] :
         {std::pair{machine.MainLog(), std::string()},
          std::pair{machine.VerboseLog(), std::string("[12:00:00]::basecomp[9] ")}}) {
        std::istringstream lines(text);
        std::string line;
        // The number expected next from each process. The two may interleave in any way, but each
        // one's own numbers must rise from 0 without a gap.
        std::map<char, int> next{{'A', 0}, {'B', 0}};
        int whole = 0;
        while (std::getline(lines, line)) {
            // "process " is 8 characters long, so the letter is at index 8 in the main log and at
            // 24 + 8 = 32 in the verbose log, after its 24-character header.
            const std::size_t at = header.size() + 8;
            ASSERT_GT(line.size(), at) << line;
            const char process = line[at];
            char expected[128];
            // getline removes the "\n" but leaves the "\r", so the expected text ends with "\r".
            std::snprintf(expected, sizeof expected,
                          "%sprocess %c line %05d of a line long enough to be cut if it were\r",
                          header.c_str(), process, next[process]++);
            ASSERT_EQ(line, expected);
            ++whole;
        }
        // The order check cannot notice lines lost at the end of a process's run; the total of
        // 20000 does.
        EXPECT_EQ(whole, 2 * kLines);
    }
}

}  // namespace
}  // namespace corvinst::test
