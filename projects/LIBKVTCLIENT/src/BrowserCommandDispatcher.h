// The browser command dispatcher: every application command of the pages (and page tags), its
// session logic, and the report, removable-drive and console commands, as rows of one table (name,
// handler) tested in order; names match exactly except the report starts ("BeginZORReport...",
// "BeginSSDReport..."). An unknown name fails with "STR_ERROR_COMMAND_NOT_FOUND", a wrong parameter
// count with "STR_ERROR_INVALID_PARAMS" where checked.
// Details of ids that do not select fail with kErrorDeviceNotPresent; a refresh reading nothing
// with kErrorDeviceUnreadable. GetDeviceDetails (levels below 10), EnumerateDevices and
// GetDeviceSortLists answer from the reply cache while no tree, selection or language changed;
// their selection and preparation run every time. Thread-safety: commands run one at a time under
// the server's mutex; only the busy flag is shared with the report thread (atomic).
#pragma once

#include <memory>
#include <string>

#include "LIBKVTCLIENT/src/AppDataDispatcher.h"

namespace KVTCLIENT_PRIVATE {

inline constexpr char kErrorCommandNotFound[] = "STR_ERROR_COMMAND_NOT_FOUND";
inline constexpr char kErrorInvalidParams[] = "STR_ERROR_INVALID_PARAMS";
// Console: without the executor every console command fails with kErrorConsoleUnavailable; while a
// window holds the session, a request whose "WN" is not its own fails with
// kErrorConsoleOtherWindow. A request's text is its first value not named "WN" or "QID"; Continue
// and Abort carry the question's id as "QID" (else kErrorConsoleOtherQuestion or
// kErrorConsoleNoQuestion, nothing run). Every reply carries "ReturnCode" (1 for a refusal),
// "Result", "OutputBuffer", "ParamOut" and "QuestionId"; BeginCLICommand's also "Echo", the line
// with its secrets masked, which EchoCLICommand answers alone, at once, running nothing.
inline constexpr char kErrorConsoleUnavailable[] = "STR_ERROR_CLI_NOT_AVAILABLE";
inline constexpr char kErrorConsoleOtherWindow[] = "STR_ERROR_CLI_OTHER_WINDOW";
inline constexpr char kErrorConsoleNoQuestion[] = "STR_ERROR_CLI_NO_QUESTION";
inline constexpr char kErrorConsoleOtherQuestion[] = "STR_ERROR_CLI_OTHER_QUESTION";
// Every command once kvt's end has begun, and a console request whose line the end cut short.
inline constexpr char kErrorKvtEnded[] = "STR_KVT_ENDED";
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

// The report generator is busy from an accepted start until this callback (a refused start leaves
// it idle); commands needing a finished run wait in 100 ms steps until it is idle or the engine has
// no run.
// The report engine's completion callback: the generator is idle again.
void ReportGeneratorDone();
bool IsReportGeneratorBusy();

// Session: one window owns the interface; a window id ("WN") is 16 hex digits (another takes no
// session). StartApplication accepts a window when no acceptance is pending and the interface is
// free, owned by it, or its owner silent for 30 s, answering true only to that window;
// ValidateSession consumes the acceptance (the owner's only, when it carries a "WN"); KeepSession
// is the owner's sign of life (a free session goes to the asker); EndSession and ExitApplication
// free it. Whenever the session moves or is freed, an open console question of another window is
// declined (KVTSCL::ConsoleSessionChanged).
// Back to a fresh process's session (tests).
void ResetBrowserSession();

// A text parsed as a signed decimal: leading white space, one sign, digits up to the first
// non-digit; 0 without digits; bounded to the 32-bit range.
int ParseSignedDecimal(const std::string& text);

}  // namespace KVTCLIENT_PRIVATE
