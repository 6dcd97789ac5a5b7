#include "launcher/src/Launcher.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Takes SIGINT and SIGTERM on a thread of its own: blocked in every thread (the library's threads
// start later and inherit the mask), so none of them is interrupted; the thread asks the running
// interface to end.
class ExitSignals {
public:
    ExitSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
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

bool HaveDisplay() {
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

std::string ChooseLanguage(const std::string& given) {
    if (!given.empty()) return given;
    const std::string preferred = KVTCOMMON::GetPreferredLanguage();
    return preferred.empty() ? KVTCOMMON::GetLocaleLanguage() : preferred;
}

int RunHeadless(const LauncherOptions& options, const std::string& url) {
    if (options.urlfile.empty()) {
        std::printf("%s\n", url.c_str());
        std::fflush(stdout);
    } else {
        std::string error;
        if (!WritePrivateFile(options.urlfile, url + "\n", error)) {
            std::fprintf(stderr, "kvt: cannot write the start URL: %s\n", error.c_str());
            return kFailureExitCode;
        }
    }
    KVTCLIENT::WaitForExitCommand(0);
    return 0;
}

int RunBrowser(const std::string& url) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    std::string error;
    const std::string page = WriteLaunchPage(runtime, url, error);
    if (page.empty()) {
        std::fprintf(stderr, "kvt: cannot write the launch page: %s\n", error.c_str());
        return kFailureExitCode;
    }
    if (KVTCOMMON::LaunchProcess("xdg-open", "", {page}) < 0)
        std::fprintf(stderr, "kvt: cannot start xdg-open; open %s in a browser\n", page.c_str());
    KVTCLIENT::WaitForExitCommand(0);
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

}  // namespace

int RunLauncher(const std::vector<std::string>& arguments) {
    LauncherOptions options;
    if (!ParseOptions(arguments, options)) return kInvalidCommandLineExitCode;
    UiKind ui = UiKind::Headless;
    if (!ChooseUi(options.ui, HaveDisplay(), WindowHostBuiltIn(), ui))
        return kInvalidCommandLineExitCode;
    if (ui == UiKind::Window && !WindowHostBuiltIn()) {
        std::string error;
        RunWindowHost(std::string(), error);
        std::fprintf(stderr, "kvt: %s\n", error.c_str());
        return kInvalidCommandLineExitCode;
    }

    ExitSignals signals;
    const std::string language = ChooseLanguage(options.lang);
    KVTCLIENT::EnableVerboseLogging(options.vlogfile.c_str());
    KVTCLIENT::Initialize("kvt", options.base.c_str(), options.server.c_str(), false,
                          language.c_str(), options.updatesfile.c_str(), false);
    KVTCLIENT::SetIgnoreSessionState(options.nosession);
    int exitCode = 0;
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
        server.Shutdown();
    }
    KVTCLIENT::Uninitialize();
    return exitCode;
}

}  // namespace KVTLAUNCHER
