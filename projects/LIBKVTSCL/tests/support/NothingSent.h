// kvt_test::ExpectNothingSent(console, line, code, answer): types line at the console (answering
// answer first when given) and checks its return code and that the simulated machine took no
// command that changes it. For the refusals, "?" answers and declined questions of the command
// line's tests.
//
// Thread-safety: the test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"

namespace kvt_test {

inline void ExpectNothingSent(ConsoleOverHttp& console, const std::string& line, int code,
                              const char* answer = nullptr) {
    SCOPED_TRACE(line);
    const std::uint64_t mark = console.Machine().Log().Mark();
    if (answer) console.Answer(answer);
    EXPECT_EQ(console.Type(line), code);
    EXPECT_EQ(StateChangesText(console.Machine(), mark), "");
}

}  // namespace kvt_test
