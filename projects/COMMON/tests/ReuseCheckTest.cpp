#include "COMMON/src/ReuseCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"

namespace {

// A reuse that equals a fresh read passes; one that differs is reported with the first line that
// differs, counted, and ends the process unless a test asked for counting alone.
TEST(ReuseCheck, ADifferenceIsSaidWithItsLineAndEndsTheProcess) {
    EXPECT_TRUE(Common::Reuse::Compare("reread", "AC:1", "a\nb\n", "a\nb\n"));
    const std::uint64_t before = Common::Reuse::Differences();
    Common::Reuse::SetFatal(false);
    EXPECT_FALSE(Common::Reuse::Compare("reread", "AC:1", "a\nb=1\nc\n", "a\nb=2\nc\n"));
    Common::Reuse::SetFatal(true);
    EXPECT_EQ(before + 1, Common::Reuse::Differences());
    EXPECT_EXIT(Common::Reuse::Compare("command answer", "AC:1", "kept", "fresh"),
                ::testing::ExitedWithCode(Common::Reuse::kExitCode),
                "reused command answer of AC:1 differs from a fresh read: kept \"kept\", fresh "
                "\"fresh\"");
    EXPECT_EXIT(Common::Reuse::Compare("reread", "AC:2", "a\nb=1\nc\n", "a\nb=2\nc\n"),
                ::testing::ExitedWithCode(Common::Reuse::kExitCode), "kept \"b=1\", fresh \"b=2\"");
}

TEST(ReuseCheck, TheDebugLogSaysWhatWasReused) {
    auto sink =
        Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::CategoryReenumeration, sink);
    Common::Reuse::Note("reread", "AC:3134319683");
    Common::DebugLog::ClearSinks();
    EXPECT_NE(std::string::npos, sink->GetString().find("Reused reread: AC:3134319683"));
}

}  // namespace
