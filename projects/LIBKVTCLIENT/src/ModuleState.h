// The library's process-wide state that the exports set and the request handler and router read:
// the application name, the HTML root, the remote server of proxy mode, the updates file, the
// per-launch access token, the last-request time, the start-up barrier, the exit event, whether
// the end has begun and the requests running.
//
// The texts are set by KVTCLIENT::Initialize before any server thread runs and only read
// afterwards. The last-request time is atomic. The barrier and the exit event are shared handles
// published and withdrawn under a mutex of their own, so a request never touches an event that
// its owner has already freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/SynchronousProcess.h"

namespace KVTCLIENT_PRIVATE {

struct ModuleState {
    std::string applicationName;
    std::string htmlRoot;
    std::string remoteServer;
    std::string updatesFile;
    std::string accessToken;  // empty until Initialize: every application request is refused
    std::atomic<long long> lastRequestTime{0};
    std::atomic<bool> ignoreSession{false};
    std::atomic<bool> hostExitRequested{false};  // RequestExit: end WaitForExitCommand
    std::atomic<bool> endBegun{false};           // BeginEnd, until the next Initialize
};
ModuleState& GetModuleState();

// A request being routed, by its command (or page) name, for as long as the object lives: what
// the host's forced end names when it leaves requests behind.
class RunningRequest {
public:
    explicit RunningRequest(const std::string& name);
    ~RunningRequest();
    RunningRequest(const RunningRequest&) = delete;
    RunningRequest& operator=(const RunningRequest&) = delete;

private:
    std::string name_;
};
// The names of the requests running now, in order, each with its count when above one
// ("EnumerateDevices (2)"); waits at most moments: empty when the list stays held.
std::vector<std::string> RunningRequestNames();

// Seconds since 1970 by the platform clock.
long long NowSeconds();
// Stores the current time as the last-request time.
void TouchLastRequestTime();

// The HTML root, or the default root when none is set.
std::string GetHTMLRoot();

// A fresh token: 32 random bytes in base64url without padding (43 characters).
std::string MakeAccessToken();
// Whether text equals the token, in time independent of where they differ; false for an empty
// token.
bool IsAccessToken(const std::string& text);

// ---- start-up barrier ----
void PublishStartupBarrier();     // a new, lowered barrier
void RaiseStartupBarrierEvent();  // lets waiting requests go on
void WaitForStartupBarrier();     // returns at once without a barrier

// ---- exit event ----
// Publishes an exit event unless one is out, and returns the one out: a server publishes it once
// it listens, so an exit asked before the host begins to wait is kept for that wait.
std::shared_ptr<KVTCOMMON::Event> PublishExitEvent();
// Withdraws the exit event; no request touches it afterwards.
void WithdrawExitEvent();
// How many exit requests have signalled the event so far: what a request saw when it came.
std::uint64_t ExitSignalsSoFar();
// The router's bookkeeping after a request: an exit request signals the event; any other request
// that came while the event was signalled (signalsAtArrival, from ExitSignalsSoFar, counts the
// signal) resets it: it cancels an exit during its grace time. A request that came before the
// exit was asked and ends during the grace time (one that waited on a busy device) cancels
// nothing.
void NoteRequestForExit(bool exitRequested, std::uint64_t signalsAtArrival);

}  // namespace KVTCLIENT_PRIVATE
