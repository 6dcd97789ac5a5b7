/*
 * Brings the library up for a host program, waits for the reason to end and takes the work down
 * again. Initialize fills the shared ModuleState and, depending on the application's name and the
 * remote server, returns early or goes on to start the report engine and the console's executor.
 * WaitForExitCommand polls that state and the exit event; BeginEnd then cancels running work
 * without waiting, and Uninitialize joins the threads. The two console report functions at the end
 * drive the report engine directly and print to the standard output.
 */
#include "LIBKVTCLIENT/src/KVTClient.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/ProcessEnd.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCLIENT/src/BrowserLayerSeam.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/HostAndUser.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/BackEnds.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace KVTCLIENT {

using namespace KVTCLIENT_PRIVATE;

namespace {

constexpr char kLauncherName[] = "kvt";
constexpr std::uint32_t kExitPollMs = 200;
constexpr std::uint32_t kExitGraceMs = 3000;

// Flushes after each write, so a log line shows at once even when the standard output is a
// buffered pipe or file.
class ConsoleStream : public Common::OutputStream {
public:
    void Write(const char* data, const std::uint64_t& length) override {
        std::fwrite(data, 1, length, stdout);
        std::fflush(stdout);
    }
};

// Constructing a std::string from a null pointer is undefined, so the host's optional texts pass
// through here.
std::string Text(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// Why the last Initialize failed; written and read on the host's thread.
std::string g_initializeError;

}  // namespace

bool Initialize(const char* applicationName, const char* htmlBase, const char* remoteServer,
                bool offline, const char* language, const char* updatesFile, bool console) {
    // A back end that was asked for but could not be loaded would leave a machine that shows
    // nothing, as if it had no storage: the host is told instead.
    const Platform::BackEndResult platform = Platform::InstallFromEnvironment();
    // Cleared before the check, so a retry that succeeds doesn't keep the text of an earlier
    // failure.
    g_initializeError.clear();
    if (platform.requested && !platform.installed) {
        g_initializeError =
            platform.error.empty() ? "the back end was not installed" : platform.error;
        return false;
    }
    ModuleState& state = GetModuleState();
    // This and the next call undo what BeginEnd set, so a process that has ended the library once
    // can initialize it again.
    state.endBegun = false;
    Common::TakeBackProcessEnd();
    state.applicationName = Text(applicationName);
    // Made before the branch on the name, so a host other than the launcher has a token too.
    state.accessToken = MakeAccessToken();
    // Uninitialize tests the same stored name: what is set up below this branch is taken down only
    // for the launcher.
    if (state.applicationName != kLauncherName) {
        const std::string version = KVTCOMMON::GetVersionString();
        KVTSDL::Initialize(true, version.c_str());
        return true;
    }
    const std::string base = Text(htmlBase);
    const std::string remote = Text(remoteServer);
    // Starts the idle time that WaitForExitCommand measures, so a host with a time limit gets the
    // full limit even if no request ever comes.
    TouchLastRequestTime();
    state.htmlRoot = KVTCOMMON::GetDefaultHTMLRoot();
    if (!base.empty()) state.htmlRoot = KVTCOMMON::StripTrailingSeparators(base);
    if (console) {
        KVTCOMMON::Logger::AddOutputStream(
            Common::shared_ptr<Common::OutputStream>(new ConsoleStream));
        KVTCOMMON::Logger::Print("HTML Path: %s", state.htmlRoot.c_str());
    }
    // Proxy mode ends here, after the HTML root and the console log but before any hook, report
    // engine or executor is started.
    if (!remote.empty()) {
        state.remoteServer = remote;
        return true;
    }
    GetBrowserLayerHooks().registerOperations(state.applicationName, console, offline);
    KVTSDL::Initialize(false, nullptr);
    if (KVTCOMMON::IsUserZururuzururar()) KVTSCL::StartCommandExecutor(kLauncherName, offline);
    KVTCOMMON::GetLanguageState().current = Text(language);
    state.updatesFile = Text(updatesFile);
    KVTCOMMON::ReloadStringTables(state.htmlRoot);
    return true;
}

const char* GetInitializeError() {
    return g_initializeError.c_str();
}

// The flag goes up first, so a command arriving while the work below is being cancelled already
// finds the end begun. Uninitialize calls this again even when the host has done so, so each step
// must bear being repeated.
void BeginEnd() {
    GetModuleState().endBegun = true;
    Common::BeginProcessEnd();
    KVTSDL::CancelReports();
    KVTSCL::CancelCommandExecutor();
    Interface::SysMod::AbandonBusyWaits();
}

// Gives, for example, "the request GetDeviceDetails (2), a report" when two such requests and a
// report are still under way.
std::string DescribeUnfinishedWork() {
    std::string said;
    const auto add = [&said](const std::string& what) {
        said += (said.empty() ? "" : ", ") + what;
    };
    for (const std::string& name : RunningRequestNames()) add("the request " + name);
    if (KVTSCL::IsCommandLineRunning()) add("a console line");
    // States 0 and 1 are the unfinished ones, the same two for which RunDiagnosticReport keeps
    // polling.
    const int report = KVTSDL::GetReportStatus().state;
    if (report == 0 || report == 1) add("a report");
    return said;
}

// Cancelling comes before the joins: a console line or report still at work would otherwise hold
// up the two waits at the end.
void Uninitialize() {
    if (GetModuleState().applicationName != kLauncherName) return;
    BeginEnd();
    GetBrowserLayerHooks().resetIdentifyLeds();
    if (KVTSAL::IsRegisteredForConsole()) Common::DebugLog::ClearSinks();
    KVTSCL::StopCommandExecutor();
    // The report's thread reads the library's statics: it ends before any of them is destroyed.
    KVTSDL::JoinReports();
}

int GetLibLogLevel() {
    return KVTCOMMON::Logger::GetLevel();
}

void SetLibLogLevel(int level) {
    KVTCOMMON::Logger::SetLevel(level);
}

void PauseVELDAPILog() {
    Common::DebugLog::Pause();
}

void ResumeVELDAPILog() {
    Common::DebugLog::Resume();
}

int EnableVerboseLogging(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    // Owned by hand until the open is known to have worked: a failure deletes it after its error
    // is read, a success hands it to the shared pointer given to the debug log.
    auto* file = new Common::OutputStreamToFile(path, false);
    if (!file->IsOpen()) {
        const int error = file->OpenError();
        delete file;
        return error;
    }
    Common::DebugLog::AddSink(Common::DebugLog::MaskAllButPacketDumps,
                              Common::shared_ptr<Common::OutputStream>(file));
    return 0;
}

void SetStartupBarrier() {
    PublishStartupBarrier();
}

void RaiseStartupBarrier() {
    RaiseStartupBarrierEvent();
}

void WaitForExitCommand(int minutes) {
    // 5 minutes give 300 seconds; 0, a negative number or 61 give 0, which means no time limit.
    const long long limit = minutes >= 1 && minutes <= 60 ? minutes * 60LL : 0;
    const std::shared_ptr<KVTCOMMON::Event> exit = PublishExitEvent();
    Platform::Clock& clock = Platform::Services::GetClock();
    for (;;) {
        // Taking the flag and clearing it in one step means a RequestExit made before this wait
        // still ends it, while the next wait isn't ended by the same request.
        if (GetModuleState().hostExitRequested.exchange(false)) break;
        if (exit->IsSet()) {
            // A request during the grace time resets the event and so cancels the exit.
            clock.SleepMilliseconds(kExitGraceMs);
            // Still set after the grace time: no later request has reset it through
            // NoteRequestForExit. Otherwise the loop goes back to polling, and a new exit command
            // gets a full grace time of its own.
            if (exit->IsSet()) break;
            continue;
        }
        // Read afresh at each poll, so every request that touches the time pushes this end back.
        if (limit > 0 && NowSeconds() - GetModuleState().lastRequestTime.load() >= limit) break;
        clock.SleepMilliseconds(kExitPollMs);
    }
    // From here on NoteRequestForExit finds no event and does nothing; a later wait publishes a
    // new, unset one.
    WithdrawExitEvent();
    // The end is decided: a request still waiting on a busy device must not hold it up.
    Interface::SysMod::AbandonBusyWaits();
}

void RequestExit() {
    GetModuleState().hostExitRequested = true;
    // A request waiting on a busy device must not hold the end up.
    Interface::SysMod::AbandonBusyWaits();
}

void SetIgnoreSessionState(bool ignore) {
    GetModuleState().ignoreSession = ignore;
}

bool GetIgnoreSessionState() {
    return GetModuleState().ignoreSession;
}

bool GetAccessToken(char* buffer, std::uint64_t size) {
    const std::string& token = GetModuleState().accessToken;
    // The size must leave room for the terminator: a token of 43 characters is refused with a size
    // of 43 and copied with 44.
    if (buffer == nullptr || token.empty() || token.size() >= size) return false;
    std::memcpy(buffer, token.c_str(), token.size() + 1);
    return true;
}

namespace {

// A progress line overwriting the previous one: padded to the longest line printed so far.
class ConsoleProgress {
public:
    // The carriage return goes back to the line's start without a new line. After a line of 30
    // characters, "Done" is written with 26 blanks behind it, so nothing of the longer text stays
    // visible.
    void Line(const std::string& text) {
        std::string line = text;
        if (line.size() < width_)
            line.append(width_ - line.size(), ' ');
        else
            width_ = line.size();
        std::fputs(("\r" + line).c_str(), stdout);
        std::fflush(stdout);
    }

private:
    std::size_t width_ = 0;
};

}  // namespace

// A null path counts as empty and gives the same error as a file that can't be opened. The file is
// opened before any controller is selected, so a bad path costs no collection.
int CollectControllerLogs(const char* path) {
    std::fputs("Function: Collect controller serial and basecode logs\n", stdout);
    const std::string file = path != nullptr ? path : "";
    Common::OutputStreamToFile out(file, false);
    if (file.empty() || !out.IsOpen()) {
        std::fputs("Error: Unable to create output file at the location provided.\n", stdout);
        return 1;
    }
    KVTSDL::SelectControllers(KVTSDL::kReportClassHasConsole);
    if (KVTSDL::CollectSerialLogs(out))
        std::fputs(("Wrote: " + file + "\n").c_str(), stdout);
    else
        std::fputs("Error: Unable to obtain the logs.\n", stdout);
    std::fflush(stdout);
    return 0;
}

int RunDiagnosticReport(int kind, bool text, const char* path, bool quiet) {
    const int archive = text ? 0 : 1;
    if (kind == 0) {
        KVTSDL::SelectControllers(KVTSDL::kReportClassZORReport);
        std::fputs("Function: Create a Diagnostic (ZOR) Report\n", stdout);
        // The completion callback is empty because the loop below learns of the end by polling the
        // status.
        KVTSDL::StartDiagnosticReport(archive, [] {});
    } else if (kind == 1) {
        KVTSDL::SelectControllers(KVTSDL::kReportClassSSDReport);
        std::fputs("Function: Create the SSD Wear Report\n", stdout);
        KVTSDL::StartSSDWearReport(archive, [] {});
    }
    ConsoleProgress progress;
    int dots = 0;
    for (;;) {
        // One copy per round, so the state and the device counts shown come from the same reading.
        // Any state but 0 and 1 ends the loop, so a run that failed or was cancelled reaches
        // "Done" as well.
        const KVTSDL::ReportStatus status = KVTSDL::GetReportStatus();
        // Runs 1, 2, 3, 4, 5 and then 1 again, since 5 % 5 + 1 is 1; the padding in Line blanks
        // out the dots that go away.
        dots = dots % 5 + 1;
        const std::string shown(static_cast<std::size_t>(dots), '.');
        if (status.state == 0) {
            if (!quiet)
                progress.Line("Processing Device " + std::to_string(status.devicesProcessed) +
                              " of " + std::to_string(status.devicesTotal) + " " + shown);
        } else if (status.state == 1) {
            if (!quiet) progress.Line("Formatting " + shown);
        } else {
            if (!quiet) progress.Line("Done");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const std::string file = path != nullptr ? path : "";
    if (!file.empty()) {
        if (!quiet) progress.Line("Writing " + file);
        Common::OutputStreamToFile out(file, false);
        // Printed even when quiet is set, and the only sign of the failure, because the result
        // stays 0.
        if (!out.IsOpen()) {
            std::fputs(("Error: Unable to open " + file + "\n").c_str(), stdout);
        } else {
            if (text)
                out.WriteString(KVTSDL::GetReportOutput(3));
            else
                KVTSDL::SaveReportArchive(out);
            if (!quiet) {
                progress.Line("Wrote " + file);
                std::fputs("\nDone\n", stdout);
            }
        }
    } else {
        std::fputs("\n\n", stdout);
        if (text) progress.Line(KVTSDL::GetReportOutput(3));
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace KVTCLIENT
