// Expected-output files for tests.
//
// ExpectGolden compares a produced text with the file <KVT_TEST_DIR>/golden/<name>. With the
// environment variable KVT_UPDATE_GOLDEN=1 it rewrites the file instead, so a deliberate change of
// output is one run and a reviewed diff. A missing file fails the test with the produced text.
#pragma once

#include <string>

namespace kvt::test {

// Folder of the running test executable's module tests (its KVT_TEST_DIR).
std::string TestDir();

// Reads a file below TestDir(); fails the test and answers empty text when it is missing.
std::string ReadTestFile(const std::string& relativePath);

// Compares `actual` with golden/<name> below `testDir` (default: TestDir()).
void ExpectGolden(const std::string& name, const std::string& actual, const std::string& testDir = "");

}  // namespace kvt::test
