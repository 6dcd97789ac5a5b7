// Whole-file reads of caller-named paths: the limit is inclusive, and what is not a regular file
// is refused without blocking.
#include "COMMON/src/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Gives a test a directory of its own, named by process id so that runs at the same time do not
// meet. Tests within one process get the same name, so TearDown has to remove it.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kvt-regular-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, std::size_t bytes) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, closed at the end of this statement, so the file has its full
        // size before the path is handed out.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(RegularFileTest, OutcomesByKindAndSize) {
    const std::string fifo = (dir_ / "fifo").string();
    // An assertion, because without the fifo its row would meet a missing path.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // The Write calls run while the table is built, so the files exist before the loop reads them.
    // With the limit of 16 used below, 16 bytes are read whole and 17 are refused with no bytes
    // returned, not cut.
    const struct {
        std::string path;
        Common::FileReadOutcome outcome;
        std::size_t bytes;
    } cases[] = {
        {Write("limit", 16), Common::FileReadOutcome::Read, 16},
        {Write("over", 17), Common::FileReadOutcome::TooLarge, 0},
        {Write("empty", 0), Common::FileReadOutcome::Empty, 0},
        {(dir_ / "missing").string(), Common::FileReadOutcome::OpenFailed, 0},
        {dir_.string(), Common::FileReadOutcome::NotRegular, 0},
        {fifo, Common::FileReadOutcome::NotRegular, 0},  // never waits for a writer
    };
    for (const auto& c : cases) {
        const Common::RegularFileRead read = Common::ReadRegularFile(c.path, 16);
        EXPECT_EQ(c.outcome, read.outcome) << c.path;
        EXPECT_EQ(c.bytes, read.bytes.size()) << c.path;
    }
    EXPECT_NE(0, Common::ReadRegularFile((dir_ / "missing").string(), 16).error);
}

}  // namespace
