#include "LIBKVTCLIENT/src/KVTClient.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCLIENT/src/BrowserLayerSeam.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/HostAndUser.h"
#include "LIBKVTSCL/src/executor/CommandExecutor.h"
#include "LIBKVTSDL/src/ReportEngine.h"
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

class ConsoleStream : public Common::OutputStream {
public:
    void Write(const char* data, const std::uint64_t& length) override {
        std::fwrite(data, 1, length, stdout);
        std::fflush(stdout);
    }
};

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
    g_initializeError.clear();
    if (platform.requested && !platform.installed) {
        g_initializeError =
            platform.error.empty() ? "the back end was not installed" : platform.error;
        return false;
    }
    ModuleState& state = GetModuleState();
    state.applicationName = Text(applicationName);
    state.accessToken = MakeAccessToken();
    if (state.applicationName != kLauncherName) {
        const std::string version = KVTCOMMON::GetVersionString();
        KVTSDL::Initialize(true, version.c_str());
        return true;
    }
    const std::string base = Text(htmlBase);
    const std::string remote = Text(remoteServer);
    TouchLastRequestTime();
    state.htmlRoot = KVTCOMMON::GetDefaultHTMLRoot();
    if (!base.empty()) state.htmlRoot = KVTCOMMON::StripTrailingSeparators(base);
    if (console) {
        KVTCOMMON::Logger::AddOutputStream(
            Common::shared_ptr<Common::OutputStream>(new ConsoleStream));
        KVTCOMMON::Logger::Print("HTML Path: %s", state.htmlRoot.c_str());
    }
    if (!remote.empty()) {
        state.remoteServer = remote;
        return true;
    }
    GetBrowserLayerHooks().registerOperations(state.applicationName, console, offline);
    KVTSDL::Initialize(false, nullptr);
    if (KVTCOMMON::IsUserZururuzururar())
        KVTSCL_PRIVATE::StartCommandExecutor(kLauncherName, offline);
    KVTCOMMON::GetLanguageState().current = Text(language);
    state.updatesFile = Text(updatesFile);
    KVTCOMMON::ReloadStringTables(state.htmlRoot);
    return true;
}

const char* GetInitializeError() {
    return g_initializeError.c_str();
}

void Uninitialize() {
    if (GetModuleState().applicationName != kLauncherName) return;
    GetBrowserLayerHooks().resetIdentifyLeds();
    if (KVTSAL_PRIVATE::Globals().console) Common::DebugLog::ClearSinks();
    KVTSCL_PRIVATE::StopCommandExecutor();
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
    const long long limit = minutes >= 1 && minutes <= 60 ? minutes * 60LL : 0;
    const std::shared_ptr<KVTCOMMON::Event> exit = PublishExitEvent();
    Platform::Clock& clock = Platform::Services::GetClock();
    for (;;) {
        if (GetModuleState().hostExitRequested.exchange(false)) break;
        if (exit->IsSet()) {
            // A request during the grace time resets the event and so cancels the exit.
            clock.SleepMilliseconds(kExitGraceMs);
            if (exit->IsSet()) break;
            continue;
        }
        if (limit > 0 && NowSeconds() - GetModuleState().lastRequestTime.load() >= limit) break;
        clock.SleepMilliseconds(kExitPollMs);
    }
    WithdrawExitEvent();
}

void RequestExit() {
    GetModuleState().hostExitRequested = true;
}

void SetIgnoreSessionState(bool ignore) {
    GetModuleState().ignoreSession = ignore;
}

bool GetIgnoreSessionState() {
    return GetModuleState().ignoreSession;
}

bool GetAccessToken(char* buffer, std::uint64_t size) {
    const std::string& token = GetModuleState().accessToken;
    if (buffer == nullptr || token.empty() || token.size() >= size) return false;
    std::memcpy(buffer, token.c_str(), token.size() + 1);
    return true;
}

}  // namespace KVTCLIENT
