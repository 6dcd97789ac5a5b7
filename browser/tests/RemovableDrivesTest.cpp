// Removable drives for saving reports, over removable media of the test's own.

#include "browser/src/views/RemovableDrives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/src/MemoryRemovableMedia.h"
#include "platform/src/Services.h"

namespace {

namespace fs = std::filesystem;

class RemovableDrives : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("kvt-removable-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        for (const char* drive : {"C", "E", "F", "G"}) fs::create_directories(base_ / drive);
        media_.AddDrive('C', (base_ / "C").string(), Platform::DriveType::Fixed, "SYSTEM");
        media_.AddDrive('E', (base_ / "E").string(), Platform::DriveType::Removable, "BACKUP<1>");
        media_.AddDrive('F', (base_ / "F").string(), Platform::DriveType::Removable, "");
        media_.AddDrive('G', (base_ / "G").string(), Platform::DriveType::Removable, "CARD");
        media_.Pull('G');
    }
    void TearDown() override { fs::remove_all(base_); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    int Write(const std::string& drive, const std::string& name, const std::string& bytes) {
        return KVTSAL::WriteFileToRemovableDevice(
            drive, name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    fs::path base_;
    Platform::MemoryRemovableMedia media_;
    Platform::ScopedServices scope_{Platform::ServiceSet{.removableMedia = &media_}};
};

TEST_F(RemovableDrives, ListsRemovableDrivesWithAMedium) {
    const Common::vector<KVTSAL::RemovableDevice> drives = KVTSAL::EnumerateRemovableDevices();
    ASSERT_EQ(2u, drives.Size());
    EXPECT_EQ("E", drives[0].RemovableDeviceID);
    EXPECT_EQ("BACKUP&lt;1&gt; (E:\\)", drives[0].RemovableDeviceDescription);
    EXPECT_EQ("F", drives[1].RemovableDeviceID);
    EXPECT_EQ("STR_REMOVABLE_WINDOWS_DRIVE|F:\\", drives[1].RemovableDeviceDescription);

    Platform::MemoryRemovableMedia none;
    Platform::ScopedServices empty(Platform::ServiceSet{.removableMedia = &none});
    EXPECT_TRUE(KVTSAL::EnumerateRemovableDevices().Empty());
}

TEST_F(RemovableDrives, WritesInPiecesAndReplacesOnlyWhenComplete) {
    const std::string report(40000, 'r');
    EXPECT_EQ(0, Write("E", "report.zip", report));
    EXPECT_EQ((std::vector<std::size_t>{16384, 16384, 7232}), media_.TakeWrites());
    EXPECT_EQ(report, Read(base_ / "E" / "report.zip"));
    EXPECT_EQ(0, Write("E", "report.zip", "new"));
    EXPECT_EQ("new", Read(base_ / "E" / "report.zip"));
    EXPECT_EQ(0, Write("F", "empty.zip", ""));
    EXPECT_TRUE(fs::exists(base_ / "F" / "empty.zip"));
    // Only the finished files: no temporary file is left behind.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(base_ / "E"), fs::directory_iterator()));
}

TEST_F(RemovableDrives, RefusesBadDrivesNamesAndTargets) {
    struct Case {
        const char* drive;
        const char* name;
    };
    const Case cases[] = {{"e", "r.zip"},  {"EF", "r.zip"}, {"", "r.zip"},     {"C", "r.zip"},
                          {"Z", "r.zip"},  {"G", "r.zip"},  {"E", "a\\b.zip"}, {"E", "a/b.zip"},
                          {"E", "c:.zip"}, {"E", ""},       {"E", ".."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + " " + c.name);
        EXPECT_EQ(3, Write(c.drive, c.name, "bytes"));
    }
    EXPECT_TRUE(fs::is_empty(base_ / "E"));
    EXPECT_TRUE(fs::is_empty(base_ / "C"));

    // A link or a directory in the target's place is left alone.
    fs::create_directory(base_ / "E" / "folder.zip");
    EXPECT_EQ(3, Write("E", "folder.zip", "bytes"));
    const fs::path outside = base_ / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, base_ / "E" / "link.zip");
    EXPECT_EQ(3, Write("E", "link.zip", "bytes"));
    EXPECT_EQ("keep", Read(outside));
    EXPECT_TRUE(fs::is_symlink(base_ / "E" / "link.zip"));
}

}  // namespace
