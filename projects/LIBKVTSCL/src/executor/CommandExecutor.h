// The command-line executor: the worker thread that runs the browser console's command lines,
// one at a time, on a thread of its own.
//
// StartCommandExecutor configures it (application name, offline flag), clears its saved command
// state, starts its thread and waits until it reports ready (the thread first registers the
// application's operation sets, KVTCOMMON::RegisterApplicationOperations, which does nothing when
// the start-up has done so); StopCommandExecutor asks it to leave its loop (after a running job)
// and waits for its thread. The browser console's bridge: BeginCLICommand hands it one line,
// ContinueCLICommand the answer to its pending question, AbortCLICommand an abort code (1 to 6,
// a declined question); each waits for the answer. The command-line engine itself is not built
// yet: every line is answered with kUnavailableLine and the return code 1, and no question is
// asked, so an answer or abort code finds no question and is answered with the return code 1 and
// no output. Every bridge call answers -1 at once when the executor does not run.
// Thread-safety: Start and Stop on the host's thread; the bridge from one requester at a time
// (the server serialises its callers).
#pragma once

#include <functional>
#include <string>

#include "COMMON/src/Streams.h"

namespace KVTSCL {

inline constexpr char kUnavailableLine[] = "Error: The command line interface is not available.\n";

// True when the executor runs afterwards (also when it ran already).
bool StartCommandExecutor(const std::string& applicationName, bool offline);
void StopCommandExecutor();
bool IsCommandExecutorRunning();

// Runs a job in place of the missing engine (tests): kind 0 a line, 1 an answer, 2 an abort code;
// fills the question it asks and answers the return code. It runs on the executor's thread. Null:
// the default answers above.
using JobRunner =
    std::function<int(int kind, const std::string& text, int code, Common::OutputStream& stream,
                      int& questionKind, std::string& question)>;
void SetJobRunner(JobRunner runner);

// Runs one command line, its output into stream; questionKind and question tell the question it
// asked (0 and empty: none; the question is handed out once). The executor's return code.
int BeginCLICommand(const std::string& line, Common::OutputStream& stream, int& questionKind,
                    std::string& question);
// Answers the pending question; as BeginCLICommand.
int ContinueCLICommand(const std::string& answer, Common::OutputStream& stream, int& questionKind,
                       std::string& question);
// Declines the pending question with the abort code.
int AbortCLICommand(int code, Common::OutputStream& stream, int& questionKind,
                    std::string& question);

}  // namespace KVTSCL
