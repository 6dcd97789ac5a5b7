// The browser command dispatcher: every application command of the pages (and of page tags),
// its session logic, and the report, removable-drive and console commands.
//
// Commands are rows of one table (name, handler), tested in order: a name is matched exactly
// (case-sensitive), except by the report starts, which take every name beginning "BeginZORReport"
// or "BeginSSDReport". An unknown name fails with
// "STR_ERROR_COMMAND_NOT_FOUND"; wrong parameter counts fail with "STR_ERROR_INVALID_PARAMS"
// where a command checks them. The main result goes under the request's result member; fixed
// member names are the pages' own.
//
// Details: GetDeviceDetails and RefreshDeviceDetails of ids that do not select (gone, or never
// known) fail with kErrorDeviceNotPresent and no sections; a refresh that reads nothing of the
// device fails with kErrorDeviceUnreadable and sections whose status overlay is unknown.
//
// Read-only answers: GetDeviceDetails (no refresh, levels below 10), EnumerateDevices and
// GetDeviceSortLists answer from the browser layer's reply cache (KVTSAL::ReplyCache) while no
// tree, selection or language has changed since the answer was built; the selection each makes
// and the listing's preparation (which may reenumerate) run first every time, and the browser
// layer's log line is written on a hit too.
//
// Session: one browser window owns the interface. A window id ("WN") is 16 hexadecimal digits, as
// the page makes it; an empty or other one takes no session. StartApplication accepts a window id
// when no acceptance is pending and the interface is free, owned by that id, or its owner has been
// silent for 30 s; it answers true only to the window it accepted (a pending acceptance of
// another window answers false). ValidateSession answers (and consumes) the acceptance, only
// the owner's when it carries a "WN", or true while the session check is ignored. KeepSession
// ("WN") is the owner's sign of life (a free session goes to the asking window); EndSession
// ("WN") frees the interface when the owner's page goes away; ExitApplication frees it too.
// Whenever the session goes to another window or is freed, an open console question another
// window asked is declined (KVTSCL::ConsoleSessionChanged).
//
// Reports: the generator is busy from an accepted start until the engine's completion callback
// (a start the engine refuses leaves it idle). Commands that need a finished run wait in
// 100-millisecond steps until it is idle or the engine has no run (or was cancelled).
// Console: without the command-line executor every console command fails at once with
// kErrorConsoleUnavailable. The console is the session's: while a window holds the session, a
// console request whose "WN" is not that window's (or that has none) fails with
// kErrorConsoleOtherWindow and changes nothing. A request's text is its first value not named
// "WN" or "QID"; ContinueCLICommand and AbortCLICommand carry the open question's "QuestionId"
// back as "QID", and one without it, of another window, or without an open question, fails
// (kErrorConsoleOtherQuestion, kErrorConsoleNoQuestion) and runs nothing. Every reply, a refusal's
// too, carries "ReturnCode" (1 for a refusal), "Result", "OutputBuffer", "ParamOut" and
// "QuestionId" (a quoted text, empty when no question goes out); texts are escaped character by
// character, a file's content byte by byte. BeginCLICommand's reply also carries "Echo", the line
// with its secrets masked (KVTSCL::ConsoleEcho), which the page shows in its transcript for the
// line typed.
//
// Thread-safety: commands run one at a time under the server's mutex; only the busy flag is
// shared with the report thread (atomic).
#pragma once

#include <memory>
#include <string>

#include "LIBKVTCLIENT/src/AppDataDispatcher.h"

namespace KVTCLIENT_PRIVATE {

inline constexpr char kErrorCommandNotFound[] = "STR_ERROR_COMMAND_NOT_FOUND";
inline constexpr char kErrorInvalidParams[] = "STR_ERROR_INVALID_PARAMS";
inline constexpr char kErrorConsoleUnavailable[] = "STR_ERROR_CLI_NOT_AVAILABLE";
inline constexpr char kErrorConsoleOtherWindow[] = "STR_ERROR_CLI_OTHER_WINDOW";
inline constexpr char kErrorConsoleNoQuestion[] = "STR_ERROR_CLI_NO_QUESTION";
inline constexpr char kErrorConsoleOtherQuestion[] = "STR_ERROR_CLI_OTHER_QUESTION";
// Details of a device that is not (or no longer) in the tree.
inline constexpr char kErrorDeviceNotPresent[] = "STR_ERROR_DEVICE_NO_LONGER_VALID";
// A refresh that could read nothing of the device (the sections are its earlier state).
inline constexpr char kErrorDeviceUnreadable[] = "STR_ERROR_DEVICE_UNREADABLE";

class BrowserCommandDispatcher : public AppDataDispatcher {
public:
    bool Dispatch(const std::string& command, const CommandParameters& parameters,
                  const std::string& resultMember, std::string& error, KVTCOMMON::JSONObject& reply,
                  Common::OutputStream& stream, bool& exitRequested) override;
};

bool DispatchBrowserCommand(const std::string& command, const CommandParameters& parameters,
                            const std::string& resultMember, std::string& error,
                            KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                            bool& exitRequested);

// A row of the command table takes the name.
bool IsBrowserCommand(const std::string& command);

// The report engine's completion callback: the generator is idle again.
void ReportGeneratorDone();
bool IsReportGeneratorBusy();

// Back to a fresh process's session (tests).
void ResetBrowserSession();

// A text parsed as a signed decimal: leading white space, one sign, digits up to the first
// non-digit; 0 without digits; bounded to the 32-bit range.
int ParseSignedDecimal(const std::string& text);

}  // namespace KVTCLIENT_PRIVATE
