// Runs a test's body in this test binary started afresh for that test alone, for tests that change
// process-wide state no later test may see (the operation registry, start-up flags).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kvt::test {

// Runs body in a fresh process (this test binary started again for this test alone), so that it
// meets an operation registry that no other test has touched; a failure in it fails the test.
template <class Body>
void InFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runThenExit = [&body] {
        body();
        // The parent shows what the child wrote to its error stream: the failures go there.
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (part.failed())
                std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "",
                             part.line_number(), part.message());
        }
        std::exit(result->Failed() ? 1 : 0);
    };
    EXPECT_EXIT(runThenExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace kvt::test
