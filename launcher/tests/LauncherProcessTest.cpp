// The kvt program itself: exit codes of refused command lines, the start URL it hands on, the
// files that carry it, the language it picks and its end on a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/SettingsRegistry.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One kvt process; killed and reaped when the test leaves it running.
class KvtProcess {
public:
    KvtProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
        std::vector<std::string> argv{KVT_LAUNCHER_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (auto& s : envCopy) e.push_back(s.data());
        e.push_back(nullptr);
        if (posix_spawn(&pid_, KVT_LAUNCHER_PROGRAM, nullptr, nullptr, a.data(), e.data()) != 0)
            pid_ = -1;
    }
    ~KvtProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // The exit code, or -1 when the process did not end in time (generous: a loaded machine).
    int WaitForExit(int seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kvt-launcher-test-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        env_ = {"PATH=/usr/bin:/bin", "KVT_PLATFORM=sim", "KVT_SETTINGS_DIR=" + folder_, "LANG=C"};
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env_.push_back("ASAN_OPTIONS=" + std::string(asan));
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string WaitForFile(const std::string& path, KvtProcess& process) {
        for (int i = 0; i < 6000; ++i) {
            const std::string text = ReadAll(path);
            if (!text.empty() && text.back() == '\n') return text;
            int status = 0;
            if (::waitpid(process.Pid(), &status, WNOHANG) != 0) return std::string();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::string();
    }

    // Runs kvt headless, reads the start URL from the URL file, ends it with SIGTERM.
    std::string StartUrlOf(const std::vector<std::string>& extra) {
        const std::string file = folder_ + "/url-" + std::to_string(++runs_);
        std::vector<std::string> arguments{"-ui", "headless", "-urlfile", file};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        KvtProcess kvt(arguments, env_);
        const std::string url = WaitForFile(file, kvt);
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ::kill(kvt.Pid(), SIGTERM);
        EXPECT_EQ(kvt.WaitForExit(), 0);
        return url;
    }

    std::string folder_;
    std::vector<std::string> env_;
    int runs_ = 0;
};

TEST_F(LauncherProcess, RefusedCommandLinesEndWith101BeforeAnyServer) {
    const std::string file = folder_ + "/never";
    const std::vector<std::vector<std::string>> lines = {
        {"-offline"},   {"-lang"},       {"-lang", "-base", "x"},
        {"word"},       {"-LANG", "en"}, {"-", "-"},
        {"-ui", "tty"}, {"-lang", "-x"}, {"-ui", "headless", "-urlfile", file, "-offline"},
    };
    for (const auto& line : lines) {
        KvtProcess kvt(line, env_);
        EXPECT_EQ(kvt.WaitForExit(), 101) << line[0];
    }
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
}

TEST_F(LauncherProcess, StartUrlCarriesTheTokenInTheFragmentAndJapaneseOnly) {
    const std::string plain = StartUrlOf({});
    ASSERT_EQ(plain.rfind("http://127.0.0.1:", 0), 0u) << plain;
    const std::size_t query = plain.find("/kvt.htm?WLA=1#t=");
    ASSERT_NE(query, std::string::npos) << plain;
    const std::string token = plain.substr(query + 17, plain.size() - query - 18);
    EXPECT_GE(token.size(), 16u);

    // The stored preference picks the language when -lang is absent: 6 is ja, 0 follows the
    // system (no parameter); -lang wins over it.
    Platform::SettingsRegistry registry(folder_);
    ASSERT_TRUE(
        registry.SetDwordSetting("SOFTWARE\\Pelloran Zururuzururar", "PreferredLanguageIndex", 6));
    EXPECT_NE(StartUrlOf({}).find("/kvt.htm?WLA=1&lang=ja#t="), std::string::npos);
    EXPECT_NE(StartUrlOf({"-lang", "en"}).find("/kvt.htm?WLA=1#t="), std::string::npos);
    ASSERT_TRUE(
        registry.SetDwordSetting("SOFTWARE\\Pelloran Zururuzururar", "PreferredLanguageIndex", 0));
    EXPECT_NE(StartUrlOf({}).find("/kvt.htm?WLA=1#t="), std::string::npos);
    EXPECT_NE(StartUrlOf({"-lang", "ja"}).find("&lang=ja#t="), std::string::npos);
}

TEST_F(LauncherProcess, UrlFileIsNeverAnExistingFileOrLink) {
    const std::string target = folder_ + "/target";
    std::ofstream(target) << "keep\n";
    const std::string link = folder_ + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (const std::string& path : {target, link, folder_ + "/missing/dir/url"}) {
        KvtProcess kvt({"-ui", "headless", "-urlfile", path}, env_);
        EXPECT_EQ(kvt.WaitForExit(), 1) << path;
    }
    EXPECT_EQ(ReadAll(target), "keep\n");
}

TEST_F(LauncherProcess, HeadlessWithoutUrlFileWritesTheUrlOnStandardOutput) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> argv{KVT_LAUNCHER_PROGRAM, "-ui", "headless"};
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env_) e.push_back(s.data());
    e.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, KVT_LAUNCHER_PROGRAM, &actions, nullptr, a.data(), e.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string line;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFds[0]);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(line.find("/kvt.htm?WLA=1#t="), std::string::npos) << line;
}

}  // namespace
