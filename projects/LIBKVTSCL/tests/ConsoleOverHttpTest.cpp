// Lines typed at the console page reach the executor over HTTP and come back byte for byte: the
// executor's job here normalises the line and prints it.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "tests/support/FreshProcess.h"

namespace {

TEST(ConsoleOverHttp, TypedLinesComeBackNormalised) {
    kvt::test::InFreshProcess([] {
        KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string& text, int,
                                Common::OutputStream& stream, int&, std::string&) {
            // Only typed lines are expected here; an answer or a declined question would return 1
            // instead of 0.
            if (kind != KVTSCL::JobKind::Line) return 1;
            CLIPrinter(&stream, true).PrintLine(KVTSCL_PRIVATE::ExpandAbbreviations(text));
            return 0;
        });
        kvt_test::ConsoleOverHttp console;
        // The cases cover upper case, a quoted value, a label whose case matters, runs of tabs and
        // blanks, and bytes that are not UTF-8 (C3 needs a continuation byte, and 28 is none).
        for (const char* line : {
                 "CTRL SLOT=1 PD ALL SHOW",
                 "ctrl slot=0 create type=\"ld\" drives=all",
                 "ldl=MyLabel",
                 "array ad",
                 "x",
                 "\tctrl\tslot=1 \t ld all\t\tshow",
                 "CTRL \xC3\x28\xFF ldl=\xC3\x28\xFFMy",
             })
            EXPECT_EQ(console.Type(line), 0);
        console.ExpectTranscript("expand");
        KVTSCL::SetJobRunner(nullptr);
    });
}

TEST(ConsoleOverHttp, QuestionsAreAnsweredAsScriptedAndPasswordsNeverShown) {
    kvt::test::InFreshProcess([] {
        // One command runs as three jobs: the line asks for the password, "Hunter2!" leads to the
        // yes/no question, and "y" ends it with 0.
        KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string& text, int code,
                                Common::OutputStream& stream, int& questionKind,
                                std::string& question) {
            const CLIPrinter printer(&stream, true);
            if (kind == KVTSCL::JobKind::Line) {
                printer.PrintLine("line: " + KVTSCL_PRIVATE::MaskSecretValues(text));
                questionKind = kvt_test::ConsoleOverHttp::kPasswordQuestion;
                question = "Password: ";
                return 0;
            }
            // Any answer but "y" is taken as the password. The text itself is not printed, only
            // whether it matched.
            if (kind == KVTSCL::JobKind::Answer && text != "y") {
                printer.PrintLine(text == "Hunter2!" ? "password taken" : "wrong password");
                questionKind = 3;
                question = "Continue? (y/n)";
                return 0;
            }
            // Reached by "y" or by a job that is neither line nor answer; the latter returns 2, so
            // the 0 expected below rules out a decline.
            printer.PrintLine(kind == KVTSCL::JobKind::Answer ? "done"
                                                              : "declined " + std::to_string(code));
            return kind == KVTSCL::JobKind::Answer ? 0 : 2;
        });
        kvt_test::ConsoleOverHttp console;
        // Answers are queued before the line is typed, in the order the questions come.
        console.Answer("Hunter2!");
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=1 setpasswd PASSWORD=Hunter2! mk=\"Key Two\""), 0);
        console.ExpectTranscript("question");
        // The same text is both a value in the line and the answer, so this covers both paths.
        console.ExpectSecretNowhere("Hunter2!");
        console.ExpectSecretNowhere("Key Two");
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
