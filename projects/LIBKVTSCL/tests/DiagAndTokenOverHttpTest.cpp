// The report commands and the security debug token command as a user types them at the console
// page, over HTTP to the real server on a simulated machine: the report options checked before
// the file question, the archive handed over as the file that answers it, the file question
// declined; the token shown, validated and invalidated, and the token file checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

// The token files the lines name, in a working folder of their own.
void WriteTokenFiles() {
    kvt_test::WorkingFolder::Write("token.bin", std::vector<std::uint8_t>(300, 'T'));
    kvt_test::WorkingFolder::Write("empty.bin", {});
}

// Report options are refused before the file question: nothing is asked, code 1.
TEST(DiagOverHttp, OptionsAreCheckedBeforeTheFileQuestion) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        for (const char* line : {"diag", "diag logs=on ssdrpt=off file=x", "diag file=x ssdrpt=yes",
                                 "diag file=x logs=maybe", "diag file=x raid=5"}) {
            SCOPED_TRACE(line);
            const kvt_test::ConsoleOverHttp::Reply reply =
                console.Send("BeginCLICommand", line, line);
            EXPECT_EQ(reply.result, 3);
            EXPECT_TRUE(reply.question.empty());
        }
        console.ExpectTranscript("diag-refusals");
    });
}

// The file question names the file (".zip" added, its UTF-8 kept); its answer receives the whole
// archive and nothing else, and the command ends as a report (result 1). A name ending in ".zip"
// keeps it.
// Every word of the command gives the same, with or without targets.
TEST(DiagOverHttp, TheArchiveAnswersTheFileQuestion) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        for (const auto& [line, name] :
             {std::pair<const char*, const char*>{"diag file=out", "out.zip"},
              {"ctrl slot=3 diag file=one.zip ssdrpt=on", "one.zip"},
              {"diag file=.zip", ".zip.zip"},
              {"ctrl all genzorrep file=every", "every.zip"},
              {"diag file=donn\xC3\xA9"
               "es",
               "donn\xC3\xA9"
               "es.zip"}}) {
            SCOPED_TRACE(line);
            const kvt_test::ConsoleOverHttp::Reply asked =
                console.Send("BeginCLICommand", line, line);
            EXPECT_EQ(asked.result, 5);
            EXPECT_EQ(asked.question, name);
            // A name's characters go out as characters, never as their bytes one by one.
            EXPECT_EQ(asked.body.find("\\u00c3"), std::string::npos) << asked.body;
            const kvt_test::ConsoleOverHttp::Reply saved =
                console.Send("ContinueCLICommand", name, name);
            EXPECT_EQ(saved.result, 1);
            EXPECT_EQ(saved.returnCode, 0);
            ASSERT_GT(saved.output.size(), 22u);
            EXPECT_EQ(saved.output.substr(0, 4), std::string("PK\x03\x04", 4));
            // The archive ends with its end-of-central-directory record (no comment).
            EXPECT_EQ(saved.output.substr(saved.output.size() - 22, 4),
                      std::string("PK\x05\x06", 4));
        }
    });
}

// A page that cannot save the file, or needs a name, declines the question with its reason.
TEST(DiagOverHttp, ADeclinedFileQuestionSaysWhy) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Send("BeginCLICommand", "diag file=out", "diag file=out");
        const auto failed = console.Send("AbortCLICommand", "ARFileOpenFailed", "ARFileOpenFailed");
        EXPECT_EQ(failed.result, 3);
        console.Send("BeginCLICommand", "diag file=out", "diag file=out");
        const auto unnamed =
            console.Send("AbortCLICommand", "ARFileNameNeeded", "ARFileNameNeeded");
        EXPECT_EQ(unnamed.result, 3);
        console.Send("BeginCLICommand", "diag file=out", "diag file=out");
        const auto declined = console.Send("AbortCLICommand", "ARUserDeclined", "ARUserDeclined");
        EXPECT_EQ(declined.result, 1);
        EXPECT_EQ(declined.output, "");
        console.ExpectTranscript("diag-declined-file-question");
    });
}

// The token command: the information before and after a validation (which leaves invalidations
// to use), an invalidation declined and one forced; the refusals, which send nothing.
TEST(SecurityDebugTokenOverHttp, ShowsValidatesAndInvalidates) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        WriteTokenFiles();
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 securitydebugtoken info"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 securitydebugtoken validate file=token.bin"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 securitydebugtoken info"), 0);
        std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 securitydebugtoken invalidate file=token.bin"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 securitydebugtoken invalidate file=token.bin forced"),
                  0);
        EXPECT_NE(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 securitydebugtoken",
                 "ctrl slot=3 securitydebugtoken info file=token.bin",
                 "ctrl slot=3 securitydebugtoken validate invalidate file=token.bin",
                 "ctrl slot=3 securitydebugtoken validate",
                 "ctrl slot=3 securitydebugtoken validate file=empty.bin",
                 "ctrl slot=3 securitydebugtoken validate file=none.bin",
                 "ctrl all securitydebugtoken info",
             }) {
            SCOPED_TRACE(line);
            EXPECT_EQ(console.Type(line), 1);
        }
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("securitydebugtoken");
    });
}

// The help records of the flash, report and token commands, found by their keywords.
TEST(SecurityDebugTokenOverHttp, TheCommandsHaveHelp) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        for (const char* line : {"help flash", "help securitydebugtoken", "help genssdrep"})
            EXPECT_EQ(console.Type(line), 0);
        console.ExpectTranscript("help-maintenance");
    });
}

}  // namespace
