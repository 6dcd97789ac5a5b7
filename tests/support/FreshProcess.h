// InFreshProcess: runs a test body in a fresh process (the test binary started again for this
// test alone), so that it meets process-wide state, such as the operation registry, that no other
// test has touched; a failure in it fails the test.
// InForkedProcess: runs a body in a child forked from the calling process, so that many bodies
// each meet the state the caller built once (a library started in a fresh process) without
// building it again; what a body changes stays in its child.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace kvt::test {

// Writes the running test's failures from part `from` on to the error stream (the parent shows
// what the child wrote there) and ends the process: 1 when there were any, else 0.
[[noreturn]] inline void ExitWithFailuresSince(int from) {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    bool failed = false;
    for (int i = from; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (!part.failed()) continue;
        failed = true;
        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "",
                     part.line_number(), part.message());
    }
    std::exit(failed ? 1 : 0);
}

template <class Body>
void InFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runThenExit = [&body] {
        body();
        ExitWithFailuresSince(0);
    };
    EXPECT_EXIT(runThenExit(), ::testing::ExitedWithCode(0), "");
}

template <class Body>
void InForkedProcess(Body body) {
    // A fork copies the calling thread alone: a lock another thread held would never be released.
    const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                       std::filesystem::directory_iterator());
    ASSERT_EQ(1, threads) << "a process forks only while it runs a single thread";
    const int parts =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    // What the streams hold is written once, not by both processes.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        body();
        ExitWithFailuresSince(parts);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the forked child failed (wait status " << status << ")";
}

}  // namespace kvt::test
