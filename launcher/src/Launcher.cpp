#include "launcher/src/Launcher.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "COMMON/src/ImmediateEnd.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/Process.h"
#include "launcher/src/HostFiles.h"
#include "launcher/src/Options.h"
#include "launcher/src/WindowHost.h"

namespace KVTLAUNCHER {

namespace {

constexpr int kFailureExitCode = 1;
// The end left a request behind that did not end within kEndBoundSeconds.
constexpr int kEndForcedExitCode = 70;
constexpr int kEndBoundSeconds = 6;
constexpr char kSignalThreadName[] = "kvt-signals";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

sigset_t ExitSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Takes SIGINT and SIGTERM on a thread of its own: blocked in every thread (the program blocks
// them before any library starts a thread, see main.cpp; threads started later inherit the mask),
// so none of them is interrupted; the thread asks the running interface to end. A signal that came
// before this thread waits, pending, until it is taken here.
class ExitSignals {
public:
    ExitSignals() : signals_(ExitSignalSet()) {
        BlockExitSignals();
        thread_ = std::thread([this] { Watch(); });
    }
    ~ExitSignals() {
        stop_ = true;
        thread_.join();
    }
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    void Watch() {
        // Named, since while it waits the kernel shows the signals unblocked in this thread alone.
        pthread_setname_np(pthread_self(), kSignalThreadName);
        const timespec poll{0, 200 * 1000 * 1000};
        while (!stop_) {
            if (sigtimedwait(&signals_, nullptr, &poll) < 0) continue;
            KVTCLIENT::RequestExit();
            QuitWindowHost();
        }
    }

    sigset_t signals_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Once the end is decided, it takes at most kEndBoundSeconds: the server's connections end, the
// console's executor and the report stop, or the process ends without them. A request wedged on a
// device that never answers, and every request waiting on a lock it holds, can only be left
// behind: then the process names what it leaves and ends at once with kEndForcedExitCode (_Exit:
// no destructor of the library's runs under the threads still in it). The URL file and launch
// page are gone by then.
class BoundedEnd {
public:
    BoundedEnd() : thread_([this] { Watch(); }) {}
    ~BoundedEnd() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BoundedEnd(const BoundedEnd&) = delete;
    BoundedEnd& operator=(const BoundedEnd&) = delete;

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(kEndBoundSeconds),
                              [this] { return ended_; }))
            return;
        const std::string left = KVTCLIENT::DescribeUnfinishedWork();
        std::fprintf(stderr, "kvt: still running %d s after the end began, left behind: %s\n",
                     kEndBoundSeconds, left.empty() ? "the library's shut-down" : left.c_str());
        Common::EndAtOnce(kEndForcedExitCode);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread thread_;
};

// A crash still removes the start file (Common::RunImmediateEndHooks), then goes on as it would
// have: the handler puts back the action it found (a sanitizer's report, the default end) and the
// signal comes again, a fault's by its instruction running once more, a sent one raised anew.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_fatalSignalActions[std::size(kFatalSignals)];

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    Common::RunImmediateEndHooks();
    for (std::size_t k = 0; k < std::size(kFatalSignals); ++k)
        if (kFatalSignals[k] == signal) ::sigaction(signal, &g_fatalSignalActions[k], nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

void CatchFatalSignals() {
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t k = 0; k < std::size(kFatalSignals); ++k)
        ::sigaction(kFatalSignals[k], &action, &g_fatalSignalActions[k]);
}

bool HaveDisplay() {
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

std::string ChooseLanguage(const std::string& given) {
    if (!given.empty()) return given;
    const std::string preferred = KVTCOMMON::GetPreferredLanguage();
    return preferred.empty() ? KVTCOMMON::GetLocaleLanguage() : preferred;
}

// How a headless run ends, said once it is ready.
constexpr char kHeadlessEnd[] = "kvt: the page's Exit, SIGINT (Ctrl-C) or SIGTERM ends it\n";

int RunHeadless(const LauncherOptions& options, const std::string& url) {
    StartUrlFile urlFile;
    if (options.urlfile.empty()) {
        std::printf("kvt is at %s\n", url.c_str());
        std::fflush(stdout);
    } else {
        std::string error;
        if (!WriteStartUrlFile(options.urlfile, url + "\n", error, urlFile)) {
            std::fprintf(stderr, "kvt: cannot write the start URL: %s\n", error.c_str());
            return kFailureExitCode;
        }
        std::fprintf(stderr, "kvt: the start URL is in %s\n", options.urlfile.c_str());
    }
    std::fputs(kHeadlessEnd, stderr);
    KVTCLIENT::WaitForExitCommand(0);
    // The token is void once the run ends, and the next run may make the file anew.
    if (!options.urlfile.empty()) RemoveStartUrlFile(options.urlfile, urlFile);
    return 0;
}

int RunBrowser(const std::string& url) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    std::string error;
    FileIdentity made;
    const std::string page = WriteLaunchPage(runtime, url, error, &made);
    if (page.empty()) {
        std::fprintf(stderr, "kvt: cannot write the launch page: %s\n", error.c_str());
        return kFailureExitCode;
    }
    RemoveAtImmediateEnd(page, made, runtime);
    if (KVTCOMMON::LaunchProcess("xdg-open", "", {page}) < 0)
        std::fprintf(stderr, "kvt: cannot start xdg-open; open %s in a browser\n", page.c_str());
    KVTCLIENT::WaitForExitCommand(0);
    ForgetAtImmediateEnd();
    RemoveLaunchPage(page, runtime);
    return 0;
}

int RunWindow(const std::string& url) {
    std::string error;
    if (!RunWindowHost(url, error)) {
        std::fprintf(stderr, "kvt: %s\n", error.c_str());
        return kFailureExitCode;
    }
    return 0;
}

std::string LogFileProblem(int error) {
    if (error == ELOOP) return "a symbolic link is not followed";
    if (error == EINVAL) return "not a regular file";
    return std::strerror(error);
}

// why names the argument refused.
int RefuseCommandLine(const std::string& why) {
    std::fprintf(stderr, "kvt: invalid command line: %s (kvt -h lists the options)\n", why.c_str());
    return kInvalidCommandLineExitCode;
}

}  // namespace

void BlockExitSignals() {
    const sigset_t signals = ExitSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int RunLauncher(const std::vector<std::string>& arguments) {
    if (AsksForHelp(arguments)) {
        std::fputs(OptionsHelp(), stdout);
        return 0;
    }
    LauncherOptions options;
    std::string refused;
    if (!ParseOptions(arguments, options, &refused)) return RefuseCommandLine(refused);
    UiKind ui = UiKind::Headless;
    if (!ChooseUi(options.ui, HaveDisplay(), WindowHostBuiltIn(), ui))
        return RefuseCommandLine("-ui " + options.ui + " is not window, browser or headless");
    if (ui == UiKind::Window && !WindowHostBuiltIn()) {
        std::string error;
        RunWindowHost(std::string(), error);
        std::fprintf(stderr, "kvt: %s\n", error.c_str());
        return kInvalidCommandLineExitCode;
    }

    ExitSignals signals;
    CatchFatalSignals();
    const std::string language = ChooseLanguage(options.lang);
    if (const int error = KVTCLIENT::EnableVerboseLogging(options.vlogfile.c_str())) {
        std::fprintf(stderr, "kvt: -vlogfile %s: %s\n", options.vlogfile.c_str(),
                     LogFileProblem(error).c_str());
        return kFailureExitCode;
    }
    if (!KVTCLIENT::Initialize("kvt", options.base.c_str(), options.server.c_str(), false,
                               language.c_str(), options.updatesfile.c_str(), false)) {
        std::fprintf(stderr, "kvt: the platform could not be loaded: %s\n",
                     KVTCLIENT::GetInitializeError());
        return kFailureExitCode;
    }
    KVTCLIENT::SetIgnoreSessionState(options.nosession);
    int exitCode = kFailureExitCode;
    std::optional<BoundedEnd> end;
    {
        KVTCLIENT::Server server(0, "", "kvt");
        char address[32] = {};
        char token[64] = {};
        // An empty address means nothing could be bound: no interface to show.
        if (!server.Listen(address, sizeof address) || address[0] == '\0') {
            std::fprintf(stderr, "kvt: the web server could not listen on the loopback address\n");
        } else if (!KVTCLIENT::GetAccessToken(token, sizeof token)) {
            std::fprintf(stderr, "kvt: no access token\n");
        } else {
            const std::string url = BuildStartUrl(address, language, token);
            if (ui == UiKind::Headless)
                exitCode = RunHeadless(options, url);
            else if (ui == UiKind::Browser)
                exitCode = RunBrowser(url);
            else
                exitCode = RunWindow(url);
        }
        end.emplace();
        // Nothing a request waits for goes on waiting: the server's shut-down waits for them.
        KVTCLIENT::BeginEnd();
        server.Shutdown();
    }
    KVTCLIENT::Uninitialize();
    end.reset();
    return exitCode;
}

}  // namespace KVTLAUNCHER
