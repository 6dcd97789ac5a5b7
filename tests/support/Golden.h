// Expected-output files for tests.
//
// ExpectGolden compares a produced text with the file <KVT_TEST_DIR>/golden/<name>. With the
// environment variable KVT_UPDATE_GOLDEN=1 it rewrites the file instead, so a deliberate change of
// output is one run and a reviewed diff. A missing file fails the test with the produced text.
#pragma once

#include <string>

namespace kvt::test {

// Folder of the running test executable's module tests: the environment's KVT_TEST_DIR (set by
// CTest), else the one the executable was built with, so a test binary run by hand finds its files.
std::string EnvironmentTestDir();
inline std::string TestDir() {
    std::string dir = EnvironmentTestDir();
#ifdef KVT_TEST_DIR
    if (dir.empty()) dir = KVT_TEST_DIR;
#endif
    return dir.empty() ? "." : dir;
}

// Reads a file below `testDir`; fails the test and answers empty text when it is missing.
std::string ReadTestFile(const std::string& relativePath, const std::string& testDir = TestDir());

// Compares `actual` with golden/<name> below `testDir`.
void ExpectGolden(const std::string& name, const std::string& actual,
                  const std::string& testDir = TestDir());

}  // namespace kvt::test
