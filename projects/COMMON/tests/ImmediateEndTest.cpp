// The hooks an immediate end runs: each once, whoever runs them first; a removed one not at all;
// EndAtOnce and the verify mode's end on a difference run them before the process is gone.
#include "COMMON/src/ImmediateEnd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "COMMON/src/ReuseCheck.h"

namespace {

int g_firstRuns = 0;
int g_secondRuns = 0;
void CountFirst() {
    ++g_firstRuns;
}
void CountSecond() {
    ++g_secondRuns;
}

// The hook the death tests add: it removes the file g_leftFile names, as the launcher's removes
// its start file.
std::string g_leftFile;
void RemoveLeftFile() {
    ::unlink(g_leftFile.c_str());
}

// A file of the test's, present until a hook removes it.
std::string MakeLeftFile() {
    char path[] = "/tmp/kvt-immediate-end-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    return path;
}

TEST(ImmediateEnd, EachHookRunsOnceAndARemovedOneNot) {
    ASSERT_TRUE(Common::AddImmediateEndHook(&CountFirst));
    ASSERT_TRUE(Common::AddImmediateEndHook(&CountSecond));
    Common::RemoveImmediateEndHook(&CountSecond);
    Common::RunImmediateEndHooks();
    Common::RunImmediateEndHooks();
    EXPECT_EQ(1, g_firstRuns);
    EXPECT_EQ(0, g_secondRuns);
    // The slots are free again, and there are only so many.
    int added = 0;
    while (added <= Common::kMaxImmediateEndHooks && Common::AddImmediateEndHook(&CountFirst))
        ++added;
    EXPECT_EQ(Common::kMaxImmediateEndHooks, added);
    Common::RemoveImmediateEndHook(&CountFirst);
    Common::RunImmediateEndHooks();
    EXPECT_EQ(1, g_firstRuns);
}

TEST(ImmediateEndDeathTest, TheEndAtOnceAndTheVerifyModesEndRunTheHooks) {
    g_leftFile = MakeLeftFile();
    EXPECT_EXIT(
        {
            Common::AddImmediateEndHook(&RemoveLeftFile);
            Common::EndAtOnce(70);
        },
        ::testing::ExitedWithCode(70), "");
    EXPECT_NE(::access(g_leftFile.c_str(), F_OK), 0) << "the hook removed the file";

    g_leftFile = MakeLeftFile();
    EXPECT_EXIT(
        {
            Common::AddImmediateEndHook(&RemoveLeftFile);
            Common::Reuse::SetVerifying(true);
            Common::Reuse::SetFatal(true);
            Common::Reuse::Use use(Common::Reuse::Kind::CommandAnswer, {},
                                   [] { return std::string("AC:1"); });
            use.Judge("kept", "fresh");
        },
        ::testing::ExitedWithCode(Common::Reuse::kExitCode), "differs from a fresh read");
    EXPECT_NE(::access(g_leftFile.c_str(), F_OK), 0) << "the hook removed the file";
}

}  // namespace
