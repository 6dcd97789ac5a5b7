// The exports of libkvt for the programs that load it (the launcher, a report console host, a
// headless service): start-up and teardown, log controls, the start-up barrier, the wait for the
// browser's exit command, the session switch and the access token. The server itself is
// KVTCLIENT::Server (httpcommunicationserver/Server.h).
// Every application request must carry the per-launch token Initialize makes (header X-KVT-Token;
// before Initialize every such request is refused). Initialize and Uninitialize run on the host's
// thread while no server thread runs; the other functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace KVTCLIENT {

// For "kvt": installs the platform back end KVT_PLATFORM names, makes the access token, stores
// the HTML root (htmlBase without trailing separators, else the default root), then either
// stores the remote server (proxy mode: nothing else is set up) or registers the browser layer's
// operations, starts the report engine, starts the command-line executor (administrators only),
// stores the language and the updates file and loads the string tables. For any other name only
// the report engine is started, with the allowed-operation set and the version text. With
// console, application log lines go to the standard output as well. Null texts count as empty.
// False, with nothing else set up, when KVT_PLATFORM names a back end that could not be installed
// (GetInitializeError says why); the host then ends without Uninitialize.
bool Initialize(const char* applicationName, const char* htmlBase, const char* remoteServer,
                bool offline, const char* language, const char* updatesFile, bool console);
// Why the last Initialize returned false; empty after one that succeeded. Valid until the next
// Initialize.
const char* GetInitializeError();
// The end has begun (the host's interface is done): the root's discovery in progress stops at
// the next device, the report in progress is cancelled and no other starts, the console's executor
// takes no more lines (its question declined, its line's waits cut, the request waiting for the
// line answered at once), every later application command fails with STR_KVT_ENDED and every busy
// wait ends, so that no request Server::Shutdown waits for waits on them. Before Server::Shutdown;
// Uninitialize joins what it cancelled. Waits for nothing (flags, and locks held only to set them).
void BeginEnd();
// What the end still waits for, for the host's forced end: "the request <command>" for each
// request still routed, "a console line", "a report", joined by ", "; empty when none. Waits on
// nothing another thread may hold for long.
std::string DescribeUnfinishedWork();
// For "kvt" only: BeginEnd, turns off the identify LEDs the browser layer lit, removes the
// debug-log sinks when started with console, stops the command-line executor (its thread joined)
// and waits for the report run to end (its thread joined), so that no thread of the library's
// runs once the host returns. After Server::Shutdown.
void Uninitialize();

int GetLibLogLevel();
// A negative level is stored as 0.
void SetLibLogLevel(int level);
void PauseVELDAPILog();
void ResumeVELDAPILog();
// Writes the storage library's debug log (every category but packet dumps) to the file, emptied
// first: a new file is made 0600; only a regular file is written, never through a symbolic link.
// 0, or, adding nothing, the errno value of why the file cannot be written (ELOOP for a symbolic
// link, EINVAL for a file that is not regular). An empty or null path adds nothing and gives 0.
int EnableVerboseLogging(const char* path);

// A new, lowered start-up barrier: application requests wait for it (a previous one is replaced).
void SetStartupBarrier();
// Raises the barrier; waiting requests go on.
void RaiseStartupBarrier();
// Blocks until the browser's exit command (then a 3-second grace: a request that comes within it
// cancels the exit), or, for 1 to 60 minutes, until that long has passed since the last request.
// Waits on the platform clock. When it returns, every wait on a busy device ends (as with
// RequestExit), so a request still waiting holds up no server shut-down.
void WaitForExitCommand(int minutes);
// Ends the current (or the next) WaitForExitCommand at its next poll, without the grace time: the
// host's way out on a signal. Every wait on a busy device ends at once and later commands do not
// wait (Interface::SysMod::AbandonBusyWaits). Only sets atomic flags, so a signal-handling thread
// may call it.
void RequestExit();

// While true, the browser session check always passes.
void SetIgnoreSessionState(bool ignore);
bool GetIgnoreSessionState();

// Copies the per-launch access token with its terminator into buffer; false, buffer untouched,
// when it does not fit (44 bytes do) or there is no token yet.
bool GetAccessToken(char* buffer, std::uint64_t size);

// Console front ends of the report engine; both print their progress and errors to the standard
// output and write their file through the private-file open (a new file 0600, never through a
// symbolic link).
// Collects every controller's serial and basecode logs into a zip at path; 1 when the file cannot
// be made, else 0 (also when no log was obtained).
int CollectControllerLogs(const char* path);
// Runs the diagnostic (kind 0) or SSD wear (kind 1) report of every controller and writes its
// archive, or with text its text form, to path (to the standard output without a path); quiet
// prints no progress. Another kind starts nothing. Always 0.
int RunDiagnosticReport(int kind, bool text, const char* path, bool quiet);

}  // namespace KVTCLIENT
