#include "COMMON/src/ReuseCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"

namespace {

using Common::Reuse::Kind;

// Judges kept against fresh as a reuse of a command answer of AC:1 made under made.
bool Judged(std::string_view kept, std::string_view fresh, const Common::Reuse::Made& made = {}) {
    Common::Reuse::Use use(Kind::CommandAnswer, made, [] { return std::string("AC:1"); });
    return use.Serves() || use.Judge(kept, fresh);
}

// A reuse that equals a fresh read passes; one that differs is reported with the first line that
// differs, counted, and ends the process unless a test asked for counting alone.
TEST(ReuseCheck, ADifferenceIsSaidWithItsLineAndEndsTheProcess) {
    Common::Reuse::SetVerifying(true);
    EXPECT_TRUE(Judged("a\nb\n", "a\nb\n"));
    const std::uint64_t before = Common::Reuse::Differences();
    Common::Reuse::SetFatal(false);
    EXPECT_FALSE(Judged("a\nb=1\nc\n", "a\nb=2\nc\n"));
    Common::Reuse::SetFatal(true);
    EXPECT_EQ(before + 1, Common::Reuse::Differences());
    EXPECT_EXIT(Judged("kept", "fresh"), ::testing::ExitedWithCode(Common::Reuse::kExitCode),
                "reused command answer of AC:1 differs from a fresh read: kept \"kept\", fresh "
                "\"fresh\"");
    EXPECT_EXIT(Judged("a\nb=1\nc\n", "a\nb=2\nc\n"),
                ::testing::ExitedWithCode(Common::Reuse::kExitCode), "kept \"b=1\", fresh \"b=2\"");
    Common::Reuse::SetVerifying(false);
}

// With the mode off the kept value serves and nothing is computed afresh; with it on the fresh
// value is answered, and what is reused is said in the debug log either way.
TEST(ReuseCheck, TheKeptValueServesWithTheModeOffAndTheFreshOneWithItOn) {
    auto sink =
        Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::CategoryReenumeration, sink);
    int made = 0;
    const auto fresh = [&] {
        ++made;
        return 2;
    };
    const auto text = [](int value) { return std::to_string(value); };
    const auto which = [] { return std::string("AC:3134319683"); };
    Common::Reuse::SetFatal(false);
    EXPECT_EQ(1, Common::Reuse::Reused(Kind::ControllerReread, {}, which, 1, fresh, text));
    EXPECT_EQ(0, made);
    Common::Reuse::SetVerifying(true);
    const std::uint64_t before = Common::Reuse::Differences(Kind::ControllerReread);
    EXPECT_EQ(2, Common::Reuse::Reused(Kind::ControllerReread, {}, which, 1, fresh, text));
    EXPECT_EQ(1, made);
    EXPECT_EQ(before + 1, Common::Reuse::Differences(Kind::ControllerReread));
    Common::Reuse::SetVerifying(false);
    Common::Reuse::SetFatal(true);
    Common::DebugLog::ClearSinks();
    EXPECT_NE(std::string::npos, sink->GetString().find("Reused controller reread: AC:3134319683"));
}

// Without the debug log and the mode the text of what is reused is never made.
TEST(ReuseCheck, WhatIsReusedIsNamedOnlyWhenSomethingReadsIt) {
    int named = 0;
    const Common::Reuse::Use use(Kind::PageReply, {}, [&] {
        ++named;
        return std::string("GetDeviceDetails");
    });
    EXPECT_TRUE(use.Serves());
    EXPECT_EQ(0, named);
}

// Equal values are not rendered; unequal ones are, and reported by their rendering, as is a value
// planted stale however equal.
TEST(ReuseCheck, ValuesAreRenderedOnlyWhenTheyDiffer) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    int rendered = 0;
    const auto judged = [&](bool same, std::string kept, std::string fresh) {
        Common::Reuse::Use use(Kind::DriveRead, {}, [] { return std::string("drive 1"); });
        return use.Judge(
            same,
            [&] {
                ++rendered;
                return kept;
            },
            [&] {
                ++rendered;
                return fresh;
            });
    };
    const std::uint64_t before = Common::Reuse::Differences(Kind::DriveRead);
    EXPECT_TRUE(judged(true, "a", "a"));
    EXPECT_EQ(0, rendered);
    EXPECT_TRUE(judged(false, "a", "a")) << "unequal values rendered alike are the same";
    EXPECT_FALSE(judged(false, "a", "b"));
    Common::Reuse::PlantStale(Kind::DriveRead);
    EXPECT_FALSE(judged(true, "a", "a"));
    EXPECT_EQ(6, rendered);
    EXPECT_EQ(before + 2, Common::Reuse::Differences(Kind::DriveRead));
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// A difference is excused only by the kept value's own record: a change its own device made by
// itself since, or a planted fault's answer that went into it; never by another device's.
TEST(ReuseCheck, OnlyTheKeptValuesOwnRecordExcusesADifference) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const auto counted = [](const Common::Reuse::Made& made) {
        const std::uint64_t before = Common::Reuse::Differences();
        Judged("kept", "fresh", made);
        return Common::Reuse::Differences() - before;
    };
    const Common::Reuse::Making making("port 3");
    const Common::Reuse::Made untouched = making.Done();
    EXPECT_EQ(1u, counted(untouched));
    Common::Reuse::NoteChangedByItself("port 4");
    EXPECT_EQ(1u, counted(making.Done())) << "another device's change";
    Common::Reuse::NoteChangedByItself("port 3");
    EXPECT_EQ(0u, counted(making.Done())) << "its own device's change";
    const Common::Reuse::Making faulted;
    Common::Reuse::NoteFaultActed();
    EXPECT_EQ(0u, counted(faulted.Done())) << "a fault acted while it was made";
    EXPECT_EQ(1u, counted(Common::Reuse::Making().Done())) << "made after the fault";
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

}  // namespace
