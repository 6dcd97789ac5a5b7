#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httphandler/RequestRoute.h"
#include "LIBKVTCLIENT/src/replies/JSONReplies.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "browser/src/ReplyCache.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationCatalogue.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationDialogues.h"
#include "browser/src/operations/OperationRefusals.h"
#include "browser/src/operations/TargetIdentity.h"
#include "browser/src/views/Activities.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/EncryptionManager.h"
#include "browser/src/views/RemovableDrives.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace KVTCLIENT_PRIVATE {

namespace {

using KVTCOMMON::CharacterEscapedText;
using KVTCOMMON::JSONArray;
using KVTCOMMON::JSONConstant;
using KVTCOMMON::JSONObject;
using KVTCOMMON::MakeJSONMember;

constexpr char kRootId[] = "MR:0";
constexpr int kGeneratorPollMs = 100;
constexpr std::int64_t kSessionSilence = 30;

struct Session {
    bool granted = false;
    bool free = true;
    std::string owner;
    // When the owner window was last heard from (platform clock, seconds).
    std::int64_t heard = 0;
};

std::int64_t SessionNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               Platform::Services::GetClock().Now().time_since_epoch())
        .count();
}

// A closed or crashed owner window says nothing: once it has been silent this long, another
// window may take the session.
bool OwnerSilent(const Session& session) {
    return SessionNow() - session.heard >= kSessionSilence;
}

// The value of the first parameter named name; empty without one.
std::string NamedValue(const CommandParameters& parameters, const char* name) {
    for (const CommandParameter& parameter : parameters)
        if (parameter.name == name) return parameter.value;
    return std::string();
}

// The value of the first "WN" parameter; empty without one.
std::string WindowOf(const CommandParameters& parameters) {
    return NamedValue(parameters, "WN");
}

// A window number as the page makes it: 16 hexadecimal digits (64 random bits). Nothing else
// takes the session.
bool IsWindowNumber(const std::string& window) {
    return window.size() == 16 &&
           window.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The window takes the session: owned by it, accepted until its validation. A console question
// another window asked ends with the session it was asked in.
void Grant(Session& session, const std::string& window) {
    session.owner = window;
    session.granted = true;
    session.free = false;
    session.heard = SessionNow();
    KVTSCL::ConsoleSessionChanged(window);
}

// Nobody holds the session: any window may take it; a console question asked in it ends.
void Free(Session& session) {
    session.granted = false;
    session.free = true;
    KVTSCL::ConsoleSessionChanged(std::string());
}

Session& TheSession() {
    static auto* session = new Session();
    return *session;
}

// The session's keep-alive is answered on its connection's thread, beside the request the
// handler runs (HTTPHandler::HandleAtOnce): every use of the session holds this.
Common::Synchronization::LeafMutex& SessionMutex() {
    static auto* mutex = new Common::Synchronization::LeafMutex();
    return *mutex;
}

std::atomic<bool> g_generatorBusy{false};

JSONConstant Flag(bool value) {
    return JSONConstant(value ? "true" : "false", false, false);
}

// One call's context.
struct Call {
    const std::string& command;
    const CommandParameters& parameters;
    const std::string& resultMember;
    std::string& error;
    JSONObject& reply;
    Common::OutputStream& stream;
    bool& exitRequested;

    std::size_t Count() const { return parameters.Size(); }
    // The value at position k; empty beyond the end.
    std::string Value(std::size_t k) const {
        return k < parameters.Size() ? parameters[k].value : std::string();
    }
    void Result(const KVTCOMMON::JSONValue& value) {
        reply.Add(MakeJSONMember(resultMember, value));
    }
    // The result as ready JSON text, copied once into the reply.
    void ResultText(const std::string& json) { reply.AddText(resultMember, json); }
    void Member(const std::string& name, const KVTCOMMON::JSONValue& value) {
        reply.Add(MakeJSONMember(name, value));
    }
    bool Fail(const char* key) {
        error = key;
        return false;
    }
};

bool SelectOne(const std::string& id) {
    return KVTSAL::SelectDevice(id);
}

// Values from position first to the end.
Common::vector<std::string> ValuesFrom(const Call& call, std::size_t first, std::size_t end) {
    Common::vector<std::string> ids;
    for (std::size_t k = first; k < end; ++k) ids.PushBack(call.Value(k));
    return ids;
}

bool StartsWith(const std::string& text, const char* prefix) {
    const std::string p(prefix);
    return text.compare(0, p.size(), p) == 0;
}

// Waits while a report run is going on; a run the engine no longer reports ends the wait too.
void WaitForGenerator() {
    while (g_generatorBusy.load()) {
        const int state = KVTSDL::GetReportStatus().state;
        if (state == 2 || state == 3) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kGeneratorPollMs));
    }
}

void SelectReportControllers(const std::string& target) {
    if (KVTSDL::IsReportClassWord(target)) {
        KVTSDL::SelectControllers(target);
        return;
    }
    KVTSDL::ListControllers(KVTSDL::kReportClassAllDevices);
    KVTSDL::SelectController(target);
}

bool StartReport(Call& call, bool ssd) {
    WaitForGenerator();
    if (call.Count() != 1) return call.Fail(kErrorInvalidParams);
    g_generatorBusy = true;
    SelectReportControllers(call.Value(0));
    const bool accepted = ssd ? KVTSDL::StartSSDWearReport(1, &ReportGeneratorDone)
                              : KVTSDL::StartDiagnosticReport(1, &ReportGeneratorDone);
    // A refused start never calls back: the generator stays idle.
    if (!accepted) g_generatorBusy = false;
    return true;
}

bool ReportGenerationStatus(Call& call) {
    const KVTSDL::ReportStatus status = KVTSDL::GetReportStatus();
    const auto count = [](std::uint64_t n) {
        return JSONConstant(static_cast<unsigned long long>(n));
    };
    call.Member("isZORReportDone", Flag(status.state == 2 || status.state == 3));
    call.Member("isZORReportCancelled", Flag(status.state == 3));
    call.Member("numControllerDevicesTotal", count(status.controllerDevicesTotal));
    call.Member("numControllerDevicesProcessed", count(status.controllerDevicesProcessed));
    call.Member("currentDevice", QuotedText(status.currentDevice));
    call.Member("currentTopLevelDevice", QuotedText(status.currentTopLevelDevice));
    call.Member("numDevicesTotal", count(status.devicesTotal));
    call.Member("numDevicesProcessed", count(status.devicesProcessed));
    call.Member("numArchiveStepsTotal", count(status.archiveStepsTotal));
    call.Member("numArchiveStepsDone", count(status.archiveStepsDone));
    return true;
}

// A plain file name: not empty, no path ("/", "\\", ":", "." or ".."), no quote, blank or
// control character.
bool IsAcceptableFileName(const std::string& name) {
    if (name.empty() || name == ".zip" || name == "." || name == "..") return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return name.find_first_of("\"' /\\:") == std::string::npos;
}

bool WriteReportToRemovableDevice(Call& call) {
    std::string name = KVTSDL::IsLastReportSSDWear() ? "ZORSSDReport.zip" : "ZORReport.zip";
    // A name the user gave is used as given or not at all: a refused one saves nothing (it never
    // falls back to the default name over an earlier report).
    const bool named = call.Count() > 1 && !call.Value(1).empty();
    if (named && !IsAcceptableFileName(call.Value(1))) {
        JSONObject refused;
        refused.Add(MakeJSONMember("SaveSucceeded", Flag(false)));
        refused.Add(
            MakeJSONMember("SaveStatusMessage", QuotedText("STR_SAVE_MESSAGE_NAME_REFUSED")));
        call.Result(refused);
        return true;
    }
    if (named) name = call.Value(1);
    Common::OutputStreamToBuffer archive;
    bool replaced = false;
    // Without a whole archive nothing is saved, and the save reports its failure.
    const int answer =
        !KVTSDL::SaveReportArchive(archive)
            ? -1
            : KVTSAL::WriteFileToRemovableDevice(
                  call.Value(0), name, reinterpret_cast<const unsigned char*>(archive.GetData()),
                  archive.GetSize(), &replaced);
    JSONObject save;
    save.Add(MakeJSONMember("SaveSucceeded", Flag(answer == 0)));
    if (answer == 0) {
        save.Add(MakeJSONMember("SaveStatusMessage",
                                QuotedText(replaced ? "STR_SAVE_MESSAGE_SAVE_REPLACED"
                                                    : "STR_SAVE_MESSAGE_SAVE_SUCCEEDED")));
        save.Add(MakeJSONMember("SavedReportSize",
                                JSONConstant(static_cast<unsigned long long>(archive.GetSize()))));
        save.Add(MakeJSONMember("SaveReplacedFile", Flag(replaced)));
    } else {
        save.Add(MakeJSONMember("SaveStatusMessage", QuotedText("STR_SAVE_MESSAGE_UNKNOWN_ERROR")));
    }
    call.Result(save);
    return true;
}

int AbortCode(const std::string& reason) {
    if (reason == "ARUserDeclined") return 1;
    if (reason == "ARUserPromptingNotAllowed") return 2;
    if (reason == "ARFileOpenFailed") return 3;
    if (reason == "ARFileNameNeeded") return 4;
    if (reason == "AROperationNotAllowed") return 5;
    return 6;
}

// A console request's text (line, answer or abort word): the first value that is not the window
// ("WN") or the question ("QID").
std::string ConsoleText(const CommandParameters& parameters) {
    for (const CommandParameter& parameter : parameters)
        if (parameter.name != "WN" && parameter.name != "QID") return parameter.value;
    return std::string();
}

// The question number a request carries back ("QID"); empty, which no question has, when it
// carries none or one longer than any number given.
std::string QuestionIdOf(const CommandParameters& parameters) {
    std::string text = NamedValue(parameters, "QID");
    return text.size() > 64 ? std::string() : text;
}

// While a window holds the session the console is that window's: a request from another window,
// or from none, is refused.
bool IsConsoleOfRequest(const CommandParameters& parameters) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    const Session& session = TheSession();
    return session.free || WindowOf(parameters) == session.owner;
}

const char* ConsoleRefusalKey(KVTSCL::ConsoleRefusal refusal) {
    switch (refusal) {
        case KVTSCL::ConsoleRefusal::NotRunning:
            return kErrorConsoleUnavailable;
        case KVTSCL::ConsoleRefusal::NoQuestion:
            return kErrorConsoleNoQuestion;
        case KVTSCL::ConsoleRefusal::OtherQuestion:
            return kErrorConsoleOtherQuestion;
        case KVTSCL::ConsoleRefusal::OtherWindow:
            return kErrorConsoleOtherWindow;
        case KVTSCL::ConsoleRefusal::Ending:
            return kErrorKvtEnded;
        case KVTSCL::ConsoleRefusal::None:
            break;
    }
    return "";
}

void AddConsoleReply(Call& call, const KVTSCL::ConsoleReply& reply, const std::string& output) {
    call.Member("ReturnCode", JSONConstant(reply.returnCode));
    call.Member("Result", JSONConstant(reply.status));
    // A file goes out byte by byte (the page rebuilds it from the bytes); text as its characters.
    call.Member("OutputBuffer",
                reply.file ? JSONConstant(output, true, true) : CharacterEscapedText(output));
    call.Member("ParamOut", CharacterEscapedText(reply.question));
    call.Member("QuestionId", QuotedText(reply.questionId));
}

bool ConsoleCommand(Call& call, int kind) {
    // Without the executor nothing would ever answer the bridge.
    if (!KVTSCL::IsCommandExecutorRunning()) return call.Fail(kErrorConsoleUnavailable);
    const std::string text = ConsoleText(call.parameters);
    // A line comes back as the transcript may show it, its secrets masked.
    if (kind == 0)
        call.Member("Echo",
                    CharacterEscapedText(KVTSCL::ConsoleEcho(text, KVTSCL::EchoMoment::Begun)));
    if (!IsConsoleOfRequest(call.parameters)) {
        AddConsoleReply(call, KVTSCL::RefusedReply(KVTSCL::ConsoleRefusal::OtherWindow),
                        std::string());
        return call.Fail(kErrorConsoleOtherWindow);
    }
    Common::OutputStreamToBuffer buffer;
    const std::string window = WindowOf(call.parameters);
    KVTSCL::ConsoleReply reply;
    if (kind == 0)
        reply = KVTSCL::BeginCLICommand(text, buffer, window);
    else if (kind == 1)
        reply = KVTSCL::ContinueCLICommand(text, QuestionIdOf(call.parameters), buffer, window);
    else
        reply =
            KVTSCL::AbortCLICommand(AbortCode(text), QuestionIdOf(call.parameters), buffer, window);
    // Every reply, an abort's and a refusal's too, says whether the command ended or asks again.
    AddConsoleReply(call, reply, buffer.GetString());
    if (reply.refusal != KVTSCL::ConsoleRefusal::None)
        return call.Fail(ConsoleRefusalKey(reply.refusal));
    return true;
}

// The request as the reply cache knows it: the command, the result member and every parameter.
std::string RequestKey(const Call& call) {
    std::string key;
    KVTSAL::ReplyCache::AppendPart(key, call.command);
    KVTSAL::ReplyCache::AppendPart(key, call.resultMember);
    for (const CommandParameter& parameter : call.parameters) {
        KVTSAL::ReplyCache::AppendPart(key, parameter.name);
        KVTSAL::ReplyCache::AppendPart(key, parameter.value);
    }
    return key;
}

// A reply's text broken after each comma, so that a difference is said by the member it is in.
std::string CachedReplyLines(const std::string& reply) {
    std::string lines;
    lines.reserve(reply.size() + reply.size() / 8);
    for (const char c : reply) {
        lines += c;
        if (c == ',') lines += '\n';
    }
    return lines;
}

// A reply as the verify mode compares a kept one with one built again.
const Common::Reuse::Fields<std::string, 1> kCachedReplyFields = {{
    {"reply", [](const std::string& kept, const std::string& fresh) { return kept == fresh; },
     [](const std::string& reply, std::string& text) { text += CachedReplyLines(reply); },
     [](std::string& kept, const Common::Reuse::Stale& stale) {
         stale.Change(kept);
         return true;
     }},
}};

// What a cached reply answers, for the reuse check: the command and its parameters' values (ids,
// levels and type names).
std::string CachedReplyWhich(const Call& call) {
    std::string which = call.command;
    for (const CommandParameter& parameter : call.parameters) which += " " + parameter.value;
    return which;
}

// The result of a read-only command: the reply cache's text, else build's (then kept). On a hit
// the browser layer's log line of the build (LogSALEvent's logCode) is written all the same; in the
// verify mode the build runs (writing it), its text is compared with the kept one and answered.
bool CachedResult(Call& call, int logCode, const std::function<std::string()>& build) {
    KVTSAL::ReplyCache& cache = KVTSAL::Replies();
    KVTSAL::ReplyCache::Lookup lookup = cache.Find(RequestKey(call));
    if (lookup.reply) {
        // Built from the device tree alone: nothing excuses a difference.
        Common::Reuse::Use use(Common::Reuse::Kind::PageReply, {},
                               [&] { return CachedReplyWhich(call); });
        if (use.Serves()) {
            KVTSAL::LogEvent(logCode);
            call.ResultText(*lookup.reply);
            return true;
        }
        Common::Reuse::PlantInCopy(use, kCachedReplyFields, lookup.reply);
        std::string fresh = build();
        Common::Reuse::Judge(use, kCachedReplyFields, *lookup.reply, fresh);
        call.ResultText(fresh);
        cache.Keep(lookup, std::move(fresh));
        return true;
    }
    std::string text = build();
    call.ResultText(text);
    cache.Keep(lookup, std::move(text));
    return true;
}

bool DeviceDetails(Call& call, bool refresh) {
    const std::size_t n = call.Count();
    if (n < 2) return call.Fail(kErrorInvalidParams);
    const bool selected =
        n == 2 ? SelectOne(call.Value(0)) : KVTSAL::SelectDevices(ValuesFrom(call, 0, n - 1));
    // Never the sections of whatever was selected before: a device that went away (or never
    // was) is said to be gone.
    if (!selected) return call.Fail(kErrorDeviceNotPresent);
    const int view = ParseSignedDecimal(call.Value(n - 1));
    // Levels from 10 refresh the device first: never from the cache.
    if (!refresh && view < 10)
        return CachedResult(call, 4, [view] {
            return DetailsSectionsToJSON(KVTSAL::GetDeviceDetails(std::string(), view, false))
                .ToString();
        });
    KVTSAL::DetailsRefresh outcome = KVTSAL::DetailsRefresh::NotAsked;
    const KVTSAL::DetailsPage page =
        KVTSAL::GetDeviceDetails(std::string(), view, refresh, outcome);
    if (outcome == KVTSAL::DetailsRefresh::Gone) return call.Fail(kErrorDeviceNotPresent);
    call.Result(DetailsSectionsToJSON(page));
    if (outcome == KVTSAL::DetailsRefresh::Unreadable) return call.Fail(kErrorDeviceUnreadable);
    return true;
}

// The level-0 pages of many devices in one reply, one array per id in the order asked, empty for
// a device that is gone: the tree reads a controller's entries with one request instead of one
// each. Like "GetDeviceDetails", each id is selected in turn. "Identities": each device's identity
// now (empty for one that is gone), which an operation page opened from the entry gives back.
bool DeviceEntries(Call& call) {
    if (call.Count() == 0) return call.Fail(kErrorInvalidParams);
    JSONArray pages;
    JSONArray identities;
    for (std::size_t k = 0; k < call.Count(); ++k) {
        KVTSAL::DetailsPage page;
        if (SelectOne(call.Value(k))) page = KVTSAL::GetDeviceDetails(std::string(), 0, false);
        pages.Add(DetailsSectionsToJSON(page));
        identities.Add(QuotedText(KVTSAL::IdentityOf(call.Value(k))));
    }
    call.Result(pages);
    call.Member("Identities", identities);
    return true;
}

bool AllowedDeviceTasks(Call& call) {
    JSONArray tasks;
    if (call.Count() == 1) {
        const std::string id = call.Value(0);
        const Common::vector<std::string> names = KVTSAL::EnumerateAllowedDeviceTasks(id);
        const KVTSAL::DetailsPage page = KVTSAL::GetDeviceDetails(id, 0, false);
        for (const KVTSAL::DetailsSection& section : page) {
            if (section.first != KVTSAL::kSectionEntry) continue;
            for (const auto& item : section.second)
                if (item.first == "NAME" || item.first == "MARKETING_NAME" ||
                    item.first == "LABEL" || item.first == "MARKETING_LABEL")
                    call.Member(item.first, QuotedText(item.second));
        }
        for (const std::string& name : names) tasks.Add(QuotedText(name));
    }
    call.Result(tasks);
    return true;
}

// Session commands.

bool RunExitApplication(Call& call) {
    call.exitRequested = true;
    KVTSDL::ClearReportAllowed();
    // Leaving the master controller writes to it (an empty array deleted, a login ended): not
    // under the session's mutex, which the keep-alive beside the main lane takes.
    KVTSAL::ClearMasterDeviceSelection();
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    Free(TheSession());
    return true;
}

bool RunStartApplication(Call& call) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    Session& session = TheSession();
    // Only the owner's own acceptance answers true: a second window that starts while the first
    // has not yet validated is refused rather than told it owns the session.
    // A window number that is empty or not one the page makes is refused.
    bool accepted = false;
    for (const CommandParameter& parameter : call.parameters) {
        if (parameter.name != "WN" || accepted || !IsWindowNumber(parameter.value)) continue;
        if (session.granted && !OwnerSilent(session)) {
            accepted = parameter.value == session.owner;
        } else if (session.free || parameter.value == session.owner || OwnerSilent(session)) {
            Grant(session, parameter.value);
            accepted = true;
        }
    }
    call.Member("ValidSession", Flag(accepted));
    return true;
}

bool RunValidateSession(Call& call) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    Session& session = TheSession();
    const std::string window = WindowOf(call.parameters);
    // With a window id only the owner's validation counts (and consumes the acceptance).
    const bool mine = window.empty() || window == session.owner;
    call.Member("ValidSession", Flag((session.granted && mine) || GetModuleState().ignoreSession));
    if (mine) {
        session.granted = false;
        if (!window.empty()) session.heard = SessionNow();
    }
    return true;
}

bool RunKeepSession(Call& call) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    Session& session = TheSession();
    // The owner window's sign of life; a free session goes back to the window that asks.
    const std::string window = WindowOf(call.parameters);
    bool kept = false;
    if (IsWindowNumber(window) && (window == session.owner || session.free)) {
        if (session.free) {
            Grant(session, window);
            session.granted = false;  // this request is its own validation
        }
        session.heard = SessionNow();
        kept = true;
    }
    call.Member("ValidSession", Flag(kept || GetModuleState().ignoreSession));
    return true;
}

bool RunEndSession(Call& call) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    Session& session = TheSession();
    // The owner's page goes away (closed or reloaded): any window may take the session.
    const std::string window = WindowOf(call.parameters);
    if (!window.empty() && window == session.owner && !session.free) Free(session);
    return true;
}

bool RunVariables(Call& call) {
    for (const auto& pair : KVTSAL::GetVariables())
        call.Member(pair.first, QuotedText(pair.second));
    call.Member("ServerOSFamily", QuotedText("WINDOWS"));
    call.Member("AltExitPrompt", Flag(false));
    call.Member("RedirectFileName", QuotedText("kvtinit.htm"));
    return true;
}

// Device and operation commands.

bool RunAvailableDeviceTypes(Call& call) {
    call.Result(TextArray(KVTSAL::EnumerateAvailableDeviceTypes()));
    return true;
}

bool RunEnumerateDevices(Call& call) {
    if (call.Count() == 2) SelectOne(call.Value(1));
    // The manager's preparation may reenumerate: it runs before the cache is asked.
    KVTSAL::PrepareDeviceListing(call.Value(0));
    const std::string type = call.Value(0);
    return CachedResult(call, 5,
                        [&type] { return TextArray(KVTSAL::ListDevices(type)).ToString(); });
}

bool RunDeviceSortLists(Call& call) {
    if (call.Count() == 2) SelectOne(call.Value(1));
    const std::string type = call.Value(0);
    return CachedResult(
        call, 7, [&type] { return SortListsToJSON(KVTSAL::GetDeviceSortLists(type)).ToString(); });
}

// Every (PN, PV) pair of the request.
KVTSAL::NameValueList ParameterPairs(const CommandParameters& parameters) {
    KVTSAL::NameValueList pairs;
    for (const CommandParameter& parameter : parameters)
        pairs.PushBack(Common::pair<std::string, std::string>(parameter.name, parameter.value));
    return pairs;
}

KVTSAL::NameValueList Pairs(const Call& call) {
    return ParameterPairs(call.parameters);
}

// GetOperationDetails and GetSettingDetails: an operation the selection's menus do not offer
// gets a page that says why.
bool RunOperationDetails(Call& call) {
    if (call.Count() >= 2) SelectOne(call.Value(1));
    // A page opened from a tree entry gives the device's identity of that listing: a device that
    // has since gone or changed is refused.
    call.Result(OperationPageToJSON(
        call.Count() >= 3 ? KVTSAL::OpenOperationPage(call.Value(0), call.Value(1), call.Value(2))
                          : KVTSAL::OpenOperationPage(call.Value(0))));
    return true;
}

bool RunExecuteOperation(Call& call) {
    // Only the page the request names, as its client opened it.
    call.Result(OperationPageToJSON(KVTSAL::SubmitOperationPage(Pairs(call))));
    return true;
}

bool RunEnumerateOperations(Call& call) {
    SelectOne(call.Value(1));
    call.Result(OperationGroupsToJSON(
        KVTSAL::GroupOperations(call.Value(0), KVTSAL::EnumerateOperations())));
    // What the device would offer but its filters refuse, with why and what to do.
    call.Member("UnavailableOperations",
                RefusedOperationsToJSON(KVTSAL::EnumerateRefusedOperations()));
    return true;
}

bool RunGetDetails(Call& call) {
    return DeviceDetails(call, false);
}

bool RunRefreshDetails(Call& call) {
    return DeviceDetails(call, true);
}

bool RunControllerActivities(Call& call) {
    call.Result(ActiveTasksToJSON(KVTSAL::GetControllerActivities()));
    return true;
}

bool RunSelectDevice(Call& call) {
    bool selected = false;
    if (call.Count() == 1)
        selected = SelectOne(call.Value(0));
    else if (call.Count() >= 2)
        selected = KVTSAL::SelectDevices(ValuesFrom(call, 0, call.Count()));
    call.Member("SelectStatus", QuotedText(selected ? "True" : "False"));
    if (call.Count() == 0) return call.Fail(kErrorInvalidParams);
    return selected;
}

bool RunSelectBaseDevice(Call&) {
    return SelectOne(kRootId);
}

bool RunClearMasterDeviceSelection(Call&) {
    KVTSAL::ClearMasterDeviceSelection();
    return true;
}

bool RunClearDeviceSelection(Call&) {
    KVTSAL::ClearDeviceSelection();
    return true;
}

bool RunEnumerateCombineOperations(Call& call) {
    bool selected = true;
    if (call.Count() == 2)
        selected = SelectOne(call.Value(1));
    else if (call.Count() >= 3)
        selected = KVTSAL::SelectDevices(ValuesFrom(call, 1, call.Count()));
    call.Result(OperationGroupsToJSON(
        KVTSAL::GroupOperations(call.Value(0), KVTSAL::EnumerateOperations())));
    return selected;
}

bool RunExecuteCombineOperation(Call& call) {
    call.Result(OperationPageToJSON(KVTSAL::OpenCombinedOperationPage(call.Value(0))));
    return true;
}

bool RunCancelOperation(Call& call) {
    KVTSAL::CloseOperationPage(Pairs(call));
    return true;
}

// Report and removable-drive commands.

bool RunGeneratorBusy(Call& call) {
    call.Member("isGeneratorBusy", Flag(g_generatorBusy.load()));
    return true;
}

bool RunStartDiagnosticReport(Call& call) {
    return StartReport(call, false);
}

bool RunStartSsdReport(Call& call) {
    return StartReport(call, true);
}

bool RunReportContentForDisplay(Call& call) {
    const bool ssd = call.Count() != 0 && call.Value(0) == "SSD";
    call.stream.WriteString(KVTSDL::GetReportOutput(ssd ? 1 : 0));
    return true;
}

bool RunRisEventLogs(Call& call) {
    WaitForGenerator();
    KVTSDL::WriteRISEventLogs(call.stream);
    return true;
}

bool RunReportArchive(Call& call) {
    WaitForGenerator();
    KVTSDL::SaveReportArchive(call.stream);
    return true;
}

bool RunCancelReportGeneration(Call&) {
    KVTSDL::ClearReportAllowed();
    return true;
}

bool RunRemovableDevices(Call& call) {
    JSONArray drives;
    for (const KVTSAL::RemovableDevice& drive : KVTSAL::EnumerateRemovableDevices()) {
        JSONObject object;
        object.Add(MakeJSONMember("RemovableDeviceID", QuotedText(drive.RemovableDeviceID)));
        object.Add(MakeJSONMember("RemovableDeviceDescription",
                                  QuotedText(drive.RemovableDeviceDescription)));
        drives.Add(object);
    }
    call.Result(drives);
    return true;
}

bool RunErrorReport(Call& call) {
    WaitForGenerator();
    if (call.Count() != 1) return call.Fail(kErrorInvalidParams);
    SelectReportControllers(call.Value(0));
    KVTSDL::GetErrorReportDevices();
    return true;
}

// Console commands.

// The line as the console's transcript shows it while it runs: the engine's echo, answered at
// once beside the lanes (it runs nothing and reads no device).
bool RunEchoConsoleLine(Call& call) {
    call.Member("Echo", CharacterEscapedText(KVTSCL::ConsoleEcho(ConsoleText(call.parameters),
                                                                 KVTSCL::EchoMoment::Typed)));
    return true;
}

bool RunBeginConsoleCommand(Call& call) {
    return ConsoleCommand(call, 0);
}

bool RunContinueConsoleCommand(Call& call) {
    return ConsoleCommand(call, 1);
}

bool RunAbortConsoleCommand(Call& call) {
    return ConsoleCommand(call, 2);
}

bool RunEncryptionDashboard(Call& call) {
    call.Result(DashboardToJSON(KVTSAL::GetEncryptionDashboard()));
    return true;
}

// One command: its name (or, for a prefix row, the start of every name it takes) and handler.
struct CommandRow {
    const char* name;
    bool (*run)(Call& call);
    bool prefix;
};

// In the order names are tested; the first row that takes the name runs.
constexpr CommandRow kCommandRows[] = {
    {"ExitApplication", &RunExitApplication, false},
    {"StartApplication", &RunStartApplication, false},
    {"ValidateSession", &RunValidateSession, false},
    {"KeepSession", &RunKeepSession, false},
    {"EndSession", &RunEndSession, false},
    {"GetVariables", &RunVariables, false},
    {"EnumerateAvailableDeviceTypes", &RunAvailableDeviceTypes, false},
    {"EnumerateDevices", &RunEnumerateDevices, false},
    {"GetDeviceSortLists", &RunDeviceSortLists, false},
    {"GetOperationDetails", &RunOperationDetails, false},
    {"GetSettingDetails", &RunOperationDetails, false},
    {"ExecuteOperation", &RunExecuteOperation, false},
    {"EnumerateOperations", &RunEnumerateOperations, false},
    {"GetDeviceDetails", &RunGetDetails, false},
    {"RefreshDeviceDetails", &RunRefreshDetails, false},
    {"GetDeviceEntries", &DeviceEntries, false},
    {"GetControllerActivities", &RunControllerActivities, false},
    {"SelectDevice", &RunSelectDevice, false},
    {"SelectBaseDevice", &RunSelectBaseDevice, false},
    {"ClearMasterDeviceSelection", &RunClearMasterDeviceSelection, false},
    {"ClearDeviceSelection", &RunClearDeviceSelection, false},
    {"EnumerateCombineOperations", &RunEnumerateCombineOperations, false},
    {"ExecuteCombineOperation", &RunExecuteCombineOperation, false},
    {"CancelOperation", &RunCancelOperation, false},
    {"CheckDiagReportGeneratorBusy", &RunGeneratorBusy, false},
    {"BeginZORReport", &RunStartDiagnosticReport, true},
    {"BeginSSDReport", &RunStartSsdReport, true},
    {"GetReportGenerationStatus", &ReportGenerationStatus, false},
    {"GetReportContentForDisplay", &RunReportContentForDisplay, false},
    {"GetRISEventLogs", &RunRisEventLogs, false},
    {"ZORReport", &RunReportArchive, false},
    {"ZORSSDReport", &RunReportArchive, false},
    {"CancelReportGeneration", &RunCancelReportGeneration, false},
    {"EnumerateRemovableDevices", &RunRemovableDevices, false},
    {"WriteReportToRemovableDevice", &WriteReportToRemovableDevice, false},
    {"GetErrorReport", &RunErrorReport, false},
    {"EchoCLICommand", &RunEchoConsoleLine, false},
    {"BeginCLICommand", &RunBeginConsoleCommand, false},
    {"ContinueCLICommand", &RunContinueConsoleCommand, false},
    {"AbortCLICommand", &RunAbortConsoleCommand, false},
    {"EnumerateAllowedDeviceTasks", &AllowedDeviceTasks, false},
    {"GetEncryptionDashboard", &RunEncryptionDashboard, false},
};

// The row's requests run in the main lane, holding the server mutex: only they may reach the
// device manager (the lane table, kLaneRows).
bool IsMainLaneRow(const CommandRow& row) {
    return LaneOfCommand(row.name) == Lane::kMain;
}

// The controller whose own settings alone the request shows or writes (the page of an operation
// whose runs wrote only those, opened or submitted), else empty: the page then need not read the
// controller's subtree again for settings the console wrote.
std::string SettingsControllerOf(const std::string& command, const CommandParameters& parameters) {
    std::string operationId, deviceId;
    if (command == "GetOperationDetails" || command == "GetSettingDetails") {
        if (parameters.Size() < 2) return {};
        operationId = parameters[0].value;
        deviceId = parameters[1].value;
    } else if (command != "ExecuteOperation" ||
               !KVTSAL::OpenPageTarget(ParameterPairs(parameters), operationId, deviceId)) {
        return {};
    }
    return KVTCOMMON::OperationWritesControllerOwnSettings(operationId) ? deviceId : std::string();
}

const CommandRow* FindCommandRow(const std::string& command) {
    for (const CommandRow& row : kCommandRows)
        if (row.prefix ? StartsWith(command, row.name) : command == row.name) return &row;
    return nullptr;
}

}  // namespace

bool BrowserCommandDispatcher::Dispatch(const std::string& command,
                                        const CommandParameters& parameters,
                                        const std::string& resultMember, std::string& error,
                                        KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                                        bool& exitRequested) {
    return DispatchBrowserCommand(command, parameters, resultMember, error, reply, stream,
                                  exitRequested);
}

bool DispatchBrowserCommand(const std::string& command, const CommandParameters& parameters,
                            const std::string& resultMember, std::string& error,
                            KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                            bool& exitRequested) {
    exitRequested = false;
    error.clear();
    KVTCOMMON::Logger::Print("Client: %s", command.c_str());
    Call call{command, parameters, resultMember, error, reply, stream, exitRequested};
    const CommandRow* row = FindCommandRow(command);
    if (!row) return call.Fail(kErrorCommandNotFound);
    // The console's lines write through a tree of their own: the page's reads follow them, in the
    // main lane, which alone may reach the device manager.
    if (IsMainLaneRow(*row))
        KVTSAL::FollowWritesElsewhere(SettingsControllerOf(command, parameters));
    return row->run(call);
}

bool IsBrowserCommand(const std::string& command) {
    return FindCommandRow(command) != nullptr;
}

void ReportGeneratorDone() {
    g_generatorBusy = false;
}

bool IsReportGeneratorBusy() {
    return g_generatorBusy.load();
}

void ResetBrowserSession() {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(SessionMutex());
    TheSession() = Session();
}

int ParseSignedDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace KVTCLIENT_PRIVATE
