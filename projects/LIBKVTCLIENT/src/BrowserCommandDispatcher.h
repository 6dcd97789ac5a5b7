// The browser command dispatcher: every application command of the pages (and of page tags),
// its session logic, and the report, removable-drive and console commands.
//
// Commands are matched exactly (case-sensitive), except the report starts, which take every name
// beginning "BeginZORReport" or "BeginSSDReport". An unknown name fails with
// "STR_ERROR_COMMAND_NOT_FOUND"; wrong parameter counts fail with "STR_ERROR_INVALID_PARAMS"
// where a command checks them. The main result goes under the request's result member; fixed
// member names are the pages' own.
//
// Session: one browser window owns the interface. StartApplication accepts a "WN" window id when
// no acceptance is pending and the interface is free or owned by that id; ValidateSession answers
// (and consumes) the acceptance, or true while the session check is ignored; ExitApplication
// frees the interface.
//
// Reports: the generator is busy from an accepted start until the engine's completion callback
// (a start the engine refuses leaves it idle). Commands that need a finished run wait in
// 100-millisecond steps until it is idle or the engine has no run (or was cancelled).
// Console: without the command-line executor every console command fails at once with
// kErrorConsoleUnavailable.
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

// The report engine's completion callback: the generator is idle again.
void ReportGeneratorDone();
bool IsReportGeneratorBusy();

// Back to a fresh process's session (tests).
void ResetBrowserSession();

// A text parsed as a signed decimal: leading white space, one sign, digits up to the first
// non-digit; 0 without digits; bounded to the 32-bit range.
int ParseSignedDecimal(const std::string& text);

}  // namespace KVTCLIENT_PRIVATE
