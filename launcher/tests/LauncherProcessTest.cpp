// The kvt program itself: exit codes of refused command lines, the start URL it hands on, the
// files that carry it, the language it picks, its end on a signal and the failures that end it
// at start. KVT_TEST_PROGRAM names another kvt to test (scripts/test.sh: the release build's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/SettingsRegistry.h"
#include "platform/src/Sockets.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* Program() {
    const char* other = std::getenv("KVT_TEST_PROGRAM");
    return other != nullptr && *other != '\0' ? other : KVT_LAUNCHER_PROGRAM;
}

// SIGINT and SIGTERM as bits of a /proc status mask.
constexpr std::uint64_t kExitSignalBits = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));

// The "SigBlk" mask of a /proc/<pid>/status or /proc/<pid>/task/<tid>/status file; 0 when it
// cannot be read.
std::uint64_t BlockedSignals(const std::string& statusPath) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// One kvt process; killed and reaped when the test leaves it running. With output given, its
// standard output and error go to output + ".out" and output + ".err".
class KvtProcess {
public:
    KvtProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
               const std::string& output = std::string()) {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (auto& s : envCopy) e.push_back(s.data());
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, (output + ".out").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, 2, (output + ".err").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (posix_spawn(&pid_, Program(), &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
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

// An existing file is never written nor followed: one a kvt did not leave is refused saying how
// to go on, and so is a start URL file that is not private, is another's link or is not regular.
TEST_F(LauncherProcess, UrlFileIsNeverAnExistingFileOrLink) {
    const std::string target = folder_ + "/target";
    std::ofstream(target) << "keep\n";
    const std::string link = folder_ + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string url = "http://127.0.0.1:1/kvt.htm?WLA=1#t=old\n";
    const std::string shared = folder_ + "/shared";
    std::ofstream(shared) << url;
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    const std::string linked = folder_ + "/linked";
    std::ofstream(linked) << url;
    ASSERT_EQ(::chmod(linked.c_str(), 0600), 0);
    ASSERT_EQ(::link(linked.c_str(), (folder_ + "/second-name").c_str()), 0);
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {target, link, shared, linked, fifo}) {
        KvtProcess kvt({"-ui", "headless", "-urlfile", path}, env_, folder_ + "/run");
        EXPECT_EQ(kvt.WaitForExit(), 1) << path;
        EXPECT_NE(ReadAll(folder_ + "/run.err")
                      .find(path + ": File exists, and is not a start URL "
                                   "file a kvt left: remove it, or give "
                                   "-urlfile another path"),
                  std::string::npos)
            << ReadAll(folder_ + "/run.err");
    }
    KvtProcess kvt({"-ui", "headless", "-urlfile", folder_ + "/missing/dir/url"}, env_);
    EXPECT_EQ(kvt.WaitForExit(), 1);
    EXPECT_EQ(ReadAll(target), "keep\n");
    EXPECT_EQ(ReadAll(shared), url);
    EXPECT_EQ(ReadAll(linked), url);
}

// A start URL file that a kvt no longer running left (killed, crashed) is taken over by the next
// start; one whose kvt still runs is refused, saying so, and stays as it is.
TEST_F(LauncherProcess, AStartUrlFileOfAnEndedKvtIsTakenOverAndOneInUseIsNot) {
    const std::string file = folder_ + "/url";
    KvtProcess first({"-ui", "headless", "-urlfile", file}, env_);
    const std::string firstUrl = WaitForFile(file, first);
    ASSERT_FALSE(firstUrl.empty());
    KvtProcess second({"-ui", "headless", "-urlfile", file}, env_, folder_ + "/second");
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_NE(ReadAll(folder_ + "/second.err")
                  .find(file + ": the start URL file of a kvt still running: end that kvt, or "
                               "give -urlfile another path"),
              std::string::npos)
        << ReadAll(folder_ + "/second.err");
    EXPECT_EQ(ReadAll(file), firstUrl);
    ::kill(first.Pid(), SIGKILL);
    EXPECT_EQ(first.WaitForExit(), 128 + SIGKILL);
    ASSERT_EQ(ReadAll(file), firstUrl) << "a killed kvt leaves its file";

    KvtProcess third({"-ui", "headless", "-urlfile", file}, env_, folder_ + "/third");
    // The left file reads as it was until the new one takes its place.
    std::string thirdUrl;
    for (int i = 0; i < 6000 && (thirdUrl.empty() || thirdUrl == firstUrl); ++i) {
        thirdUrl = WaitForFile(file, third);
        if (thirdUrl == firstUrl) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(thirdUrl.empty()) << ReadAll(folder_ + "/third.err");
    EXPECT_NE(thirdUrl, firstUrl);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::kill(third.Pid(), SIGTERM);
    EXPECT_EQ(third.WaitForExit(), 0) << ReadAll(folder_ + "/third.err");
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
}

TEST_F(LauncherProcess, HeadlessWithoutUrlFileSaysItsUrlOnStandardOutput) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> argv{Program(), "-ui", "headless"};
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env_) e.push_back(s.data());
    e.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, Program(), &actions, nullptr, a.data(), e.data()), 0);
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
    EXPECT_EQ(line.rfind("kvt is at http://127.0.0.1:", 0), 0u) << line;
    EXPECT_NE(line.find("/kvt.htm?WLA=1#t="), std::string::npos) << line;
}

}  // namespace

namespace {

class LauncherEnd : public LauncherProcess {
protected:
    // Waits until kvt has blocked the exit signals, the first thing the program does; false
    // when it ended first.
    bool WaitUntilStarted(KvtProcess& kvt) {
        const std::string status = "/proc/" + std::to_string(kvt.Pid()) + "/status";
        for (int i = 0; i < 6000; ++i) {
            if ((BlockedSignals(status) & kExitSignalBits) == kExitSignalBits) return true;
            int wait = 0;
            if (::waitpid(kvt.Pid(), &wait, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::string Output(const std::string& name) { return ReadAll(folder_ + "/" + name); }
};

// Ended by a signal at any moment after its start (while the library loads, while the server
// starts, while it serves), kvt exits 0 and removes its URL file, so the next run with the same
// -urlfile starts (each row is that next run).
TEST_F(LauncherEnd, SignalsEndTheRunWithZeroAndTheUrlFileRemoved) {
    struct Moment {
        int signal;
        int delayMs;  // after the start; -1: once the URL file is written
    };
    const std::string file = folder_ + "/url";
    for (const Moment& moment : {Moment{SIGTERM, 0}, Moment{SIGINT, 0}, Moment{SIGTERM, 150},
                                 Moment{SIGINT, -1}, Moment{SIGTERM, -1}}) {
        SCOPED_TRACE(std::to_string(moment.signal) + " at " + std::to_string(moment.delayMs));
        KvtProcess kvt({"-ui", "headless", "-urlfile", file}, env_, folder_ + "/run");
        ASSERT_TRUE(WaitUntilStarted(kvt)) << Output("run.err");
        if (moment.delayMs < 0)
            ASSERT_FALSE(WaitForFile(file, kvt).empty()) << Output("run.err");
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(moment.delayMs));
        ::kill(kvt.Pid(), moment.signal);
        EXPECT_EQ(kvt.WaitForExit(), 0) << Output("run.err");
        EXPECT_NE(::access(file.c_str(), F_OK), 0) << "the URL file is left behind";
        // Once it serves, it says where the URL is and how the run ends.
        if (moment.delayMs < 0) {
            const std::string said = "kvt: the start URL is in " + file +
                                     "\nkvt: the page's Exit, SIGINT (Ctrl-C) or SIGTERM ends it\n";
            EXPECT_NE(Output("run.err").find(said), std::string::npos) << Output("run.err");
        }
    }
}

// A crash still removes the start file, so that the next start with it goes on, and ends as the
// crash would have (a sanitizer build's report, or the signal's default end).
TEST_F(LauncherEnd, ACrashRemovesTheUrlFile) {
    const std::string file = folder_ + "/url";
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        KvtProcess kvt({"-ui", "headless", "-urlfile", file}, env_, folder_ + "/run");
        ASSERT_FALSE(WaitForFile(file, kvt).empty()) << Output("run.err");
        ::kill(kvt.Pid(), signal);
        EXPECT_NE(kvt.WaitForExit(), 0);
        EXPECT_NE(::access(file.c_str(), F_OK), 0) << Output("run.err");
    }
}

// A thread that does not block SIGINT and SIGTERM may take one and end kvt on the spot: every
// thread blocks them, those the linked libraries start before main included. The signal thread
// alone shows them unblocked, while it waits for them.
TEST_F(LauncherEnd, EveryThreadBlocksTheExitSignals) {
    const std::string file = folder_ + "/url";
    KvtProcess kvt({"-ui", "headless", "-urlfile", file}, env_, folder_ + "/run");
    ASSERT_FALSE(WaitForFile(file, kvt).empty()) << Output("run.err");
    const std::string tasks = "/proc/" + std::to_string(kvt.Pid()) + "/task";
    int signalThreads = 0;
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::string name = ReadAll(task.path().string() + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        ++threads;
        if (name == "kvt-signals") {
            ++signalThreads;
            continue;
        }
        EXPECT_EQ(BlockedSignals(task.path().string() + "/status") & kExitSignalBits,
                  kExitSignalBits)
            << "thread " << task.path().filename() << " (" << name << ")";
    }
    EXPECT_EQ(signalThreads, 1);
    EXPECT_GT(threads, 2);
    ::kill(kvt.Pid(), SIGTERM);
    EXPECT_EQ(kvt.WaitForExit(), 0) << Output("run.err");
}

TEST_F(LauncherEnd, HelpPrintsTheOptionsAndExitsZero) {
    for (const char* help : {"-h", "-help", "--help"}) {
        KvtProcess kvt({help}, env_, folder_ + "/help");
        EXPECT_EQ(kvt.WaitForExit(), 0) << help;
        const std::string text = Output("help.out");
        for (const char* option : {"-ui window|browser|headless", "-urlfile", "-lang", "-base",
                                   "-nosession", "-server", "-updatesfile", "-vlogfile"})
            EXPECT_NE(text.find(option), std::string::npos) << help << ": " << option;
        for (const char* code : {"exit code 0", "Exit code 1", "70:", "101:"})
            EXPECT_NE(text.find(code), std::string::npos) << help << ": " << code;
        EXPECT_EQ(Output("help.err"), "") << help;
    }
    // A refused command line names what it refused and says where the options are.
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } refusals[] = {
        {{"-bogus"}, "-bogus is not an option"},
        {{"-h", "-lang", "en"}, "-h goes alone"},
        {{"-lang"}, "-lang needs a value"},
        {{"-lang", "-base", "x"}, "-lang needs a value, not -base"},
        {{"word"}, "\"word\" is not an option (options begin with -)"},
        {{"-offline"}, "-offline is not available"},
        {{"-", "-"}, "- is given twice"},
        {{"-ui", "tty"}, "-ui tty is not window, browser or headless"},
    };
    for (const auto& refusal : refusals) {
        KvtProcess refused(refusal.arguments, env_, folder_ + "/refused");
        EXPECT_EQ(refused.WaitForExit(), 101) << refusal.said;
        EXPECT_EQ(Output("refused.err"), "kvt: invalid command line: " + std::string(refusal.said) +
                                             " (kvt -h lists the options)\n");
    }
}

// What makes the run impossible ends kvt with 1 and a reason, before any URL is handed out: a
// platform configuration that cannot be loaded (else kvt would show a machine without storage),
// a log file that is a symbolic link or not a regular file (never followed, never emptied).
TEST_F(LauncherEnd, StartFailuresEndWithOneAndSayWhy) {
    const std::string target = folder_ + "/target";
    std::ofstream(target) << "keep\n";
    const std::string link = folder_ + "/log-link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    struct Failure {
        std::string platform;
        std::vector<std::string> arguments;
        std::string reason;  // in the message
    };
    const Failure failures[] = {
        {"nosuch", {}, "KVT_PLATFORM=nosuch"},
        {"sim:" + folder_ + "/missing.json", {}, "missing.json"},
        {"sim:", {}, "configuration"},
        {"sim", {"-vlogfile", link}, "symbolic link"},
        {"sim", {"-vlogfile", folder_}, folder_},
    };
    const std::string file = folder_ + "/url";
    for (const Failure& failure : failures) {
        std::vector<std::string> env = env_;
        for (std::string& variable : env)
            if (variable.rfind("KVT_PLATFORM=", 0) == 0)
                variable = "KVT_PLATFORM=" + failure.platform;
        std::vector<std::string> arguments{"-ui", "headless", "-urlfile", file};
        arguments.insert(arguments.end(), failure.arguments.begin(), failure.arguments.end());
        KvtProcess kvt(arguments, env, folder_ + "/failed");
        EXPECT_EQ(kvt.WaitForExit(), 1) << failure.reason;
        const std::string message = Output("failed.err");
        EXPECT_EQ(message.rfind("kvt: ", 0), 0u) << message;
        EXPECT_NE(message.find(failure.reason), std::string::npos) << message;
        EXPECT_NE(::access(file.c_str(), F_OK), 0) << failure.reason;
    }
    EXPECT_EQ(ReadAll(target), "keep\n");
}

// The body of the reply to a POST of body to path; empty when none came within 30 s.
std::string PostTo(std::uint16_t port, const std::string& token, const std::string& path,
                   const std::string& body) {
    const int socket = Platform::ConnectTcp("127.0.0.1", port, true);
    if (socket < 0) return std::string();
    const std::string request =
        "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nX-KVT-Token: " + token + "\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::string reply;
    if (Platform::SendAll(socket, request.data(), request.size())) {
        char buffer[4096];
        while (Platform::WaitForReadable(socket, 30000) == Platform::WaitResult::Ready) {
            const long n = Platform::ReceiveBytes(socket, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    Platform::CloseSocket(socket);
    const std::size_t headEnd = reply.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : reply.substr(headEnd + 4);
}

// While a console line waits on a controller that answers every write busy (the default machine,
// its second controller made so), the page's Exit is still answered at once and ends kvt within
// 8 s of its grace time, and SIGTERM within 8 s.
TEST_F(LauncherEnd, AnEndDuringABusyWaitIsNotHeldUp) {
    std::string machine = ReadAll(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
    machine.insert(machine.find('{') + 1,
                   "\"faults\": [{\"controller\": \"ctl2\", \"writesOnly\": true, "
                   "\"action\": \"busy\", \"times\": 0}],");
    const std::string config = folder_ + "/busy.json";
    std::ofstream(config) << machine;
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Exit");
        const std::string file = folder_ + "/url";
        const std::string log = folder_ + "/commands.log";
        std::vector<std::string> env = env_;
        for (std::string& variable : env)
            if (variable.rfind("KVT_PLATFORM=", 0) == 0) variable = "KVT_PLATFORM=sim:" + config;
        env.push_back("KVT_SIM_LOG=" + log);
        KvtProcess kvt({"-ui", "headless", "-urlfile", file, "-nosession"}, env, folder_ + "/run");
        const std::string url = WaitForFile(file, kvt);
        ASSERT_FALSE(url.empty()) << Output("run.err");
        // http://127.0.0.1:PORT/kvt.htm?WLA=1#t=TOKEN
        const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.find(':', 7) + 1)));
        std::string token = url.substr(url.find("#t=") + 3);
        token.erase(token.find_last_not_of("\r\n") + 1);
        std::thread line([&] {
            PostTo(port, token, "BeginCLICommand.json",
                   "PV0=ctrl%20slot%3D4%20ld%201%20modify%20logicaldrivelabel%3Dlater");
        });
        for (int i = 0; i < 3000 && ReadAll(log).find("fault busy") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(ReadAll(log).find("fault busy"), std::string::npos) << Output("run.err");
        const auto start = std::chrono::steady_clock::now();
        if (bySignal) {
            ::kill(kvt.Pid(), SIGTERM);
        } else {
            EXPECT_NE(PostTo(port, token, "ExitApplication.json", "").find("\"RequestStatus\""),
                      std::string::npos);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        }
        EXPECT_EQ(kvt.WaitForExit(), 0) << Output("run.err");
        const auto took = std::chrono::steady_clock::now() - start;
        // A wait that held the end up would last the busy retries' minutes (15 s for each
        // command); the margin is for a loaded machine running the sanitizer build.
        EXPECT_LT(took, std::chrono::seconds(bySignal ? 8 : 3 + 8))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        line.join();
        std::remove(log.c_str());
    }
}

TEST_F(LauncherEnd, VerboseLogIsAPrivateFile) {
    const std::string log = folder_ + "/verbose.log";
    const std::string file = folder_ + "/url";
    KvtProcess kvt({"-ui", "headless", "-urlfile", file, "-vlogfile", log}, env_, folder_ + "/run");
    ASSERT_FALSE(WaitForFile(file, kvt).empty()) << Output("run.err");
    struct stat st {};
    ASSERT_EQ(::lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::kill(kvt.Pid(), SIGTERM);
    EXPECT_EQ(kvt.WaitForExit(), 0) << Output("run.err");
}

}  // namespace
