#include "LIBKVTCOMMON/src/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder with a stub program that records its arguments, working folder and open descriptors.
class LaunchProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kvt-launch-test-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        const std::string stub = folder_ + "/stub";
        std::ofstream(stub) << "#!/bin/sh\n"
                               "out=\""
                            << folder_
                            << "/out\"\n"
                               "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                               "echo \"cwd=$(pwd)\" >> \"$out.tmp\"\n"
                               "ls /proc/$$/fd | sort -n | tr '\\n' ' ' >> \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        ASSERT_EQ(::chmod(stub.c_str(), 0700), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // The stub's record, once it has finished (generous: a loaded machine).
    std::string WaitForRecord() {
        const std::string out = folder_ + "/out";
        for (int i = 0; i < 600 && ::access(out.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ReadWholeFile(out);
    }

    std::string folder_;
};

TEST_F(LaunchProcessTest, ArgumentsReachTheProgramAsTheyAreAndNoDescriptorLeaks) {
    // A descriptor without close-on-exec, as a careless part of the process might hold.
    const int opened = ::open("/dev/null", O_RDONLY);
    const int leaky = ::fcntl(opened, F_DUPFD, 60);
    ::close(opened);
    ASSERT_GE(leaky, 60);
    const int pid =
        KVTCOMMON::LaunchProcess("stub", folder_, {"a b", "$(touch pwned)", "'\"", "", "; ls"});
    ::close(leaky);
    ASSERT_GT(pid, 0);
    const std::string record = WaitForRecord();
    EXPECT_EQ(record.find("[a b]\n[$(touch pwned)]\n['\"]\n[]\n[; ls]\ncwd=" + folder_ + "\n"), 0u)
        << record;
    // 0, 1, 2 and the one ls itself opens to read the folder; never the leaky descriptor.
    const std::string fds = record.substr(record.rfind('\n') + 1);
    EXPECT_EQ(fds.find(" " + std::to_string(leaky) + " "), std::string::npos) << fds;
    EXPECT_NE(::access((folder_ + "/pwned").c_str(), F_OK), 0);
}

TEST_F(LaunchProcessTest, MissingProgramFails) {
    EXPECT_EQ(KVTCOMMON::LaunchProcess("none-such", folder_, {}), -1);
    EXPECT_EQ(KVTCOMMON::LaunchProcess("kvt-no-such-program-in-path", "", {}), -1);
    EXPECT_EQ(KVTCOMMON::LaunchProcess("", "", {}), -1);
}

}  // namespace
