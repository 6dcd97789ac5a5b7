/*
 * Reads test files and compares or rewrites golden files. ReadWhole only reports whether a file
 * opened; its callers turn a false into a non-fatal test failure, so the test body runs on.
 */
#include "tests/support/Golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kvt::test {

std::string EnvironmentTestDir() {
    const char* dir = std::getenv("KVT_TEST_DIR");
    // A std::string must not be built from null; empty makes TestDir try its fallbacks.
    return dir ? dir : "";
}

static bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    // An empty file sets failbit on `text`, not `in`, and still counts as read.
    text << in.rdbuf();
    out = text.str();
    return true;
}

std::string ReadTestFile(const std::string& relativePath, const std::string& testDir) {
    std::string text;
    if (!ReadWhole(testDir + "/" + relativePath, text))
        ADD_FAILURE() << "missing test file " << relativePath;
    return text;
}

void ExpectGolden(const std::string& name, const std::string& actual, const std::string& testDir) {
    const std::string path = testDir + "/golden/" + name;
    const char* update = std::getenv("KVT_UPDATE_GOLDEN");
    // Only exactly "1" rewrites; "0" or "true" still compares.
    if (update && std::string(update) == "1") {
        // A name such as "a/b.txt" needs golden/a first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::string expected;
    if (!ReadWhole(path, expected)) {
        ADD_FAILURE() << "golden file " << path
                      << " is missing (KVT_UPDATE_GOLDEN=1 writes it); output was:\n"
                      << actual;
        return;
    }
    EXPECT_EQ(expected, actual) << "differs from " << path << " (KVT_UPDATE_GOLDEN=1 rewrites it)";
}

}  // namespace kvt::test
