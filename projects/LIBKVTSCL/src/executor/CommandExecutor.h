// The command-line executor: the worker thread that runs the browser console's command lines,
// one at a time, on a thread of its own.
//
// StartCommandExecutor configures it (application name, offline flag), clears its saved command
// state, starts its thread and waits until it reports ready (the thread first registers the
// browser layer for the application, which does nothing when the start-up has done so);
// StopCommandExecutor asks it to leave its loop (after a running job) and waits for its thread.
// BeginBrowserCommand hands it one line and waits for the answer. The command-line engine itself is
// not built yet: every line is answered with kUnavailableLine and the return code 1, and no
// question is asked. Thread-safety: Start and Stop on the host's thread; BeginBrowserCommand from
// one requester at a time (the server serialises its callers).
#pragma once

#include <string>

#include "COMMON/src/Streams.h"

namespace KVTSCL_PRIVATE {

inline constexpr char kUnavailableLine[] = "Error: The command line interface is not available.\n";

// True when the executor runs afterwards (also when it ran already).
bool StartCommandExecutor(const std::string& applicationName, bool offline);
void StopCommandExecutor();
bool IsCommandExecutorRunning();

// Runs one command line, its output into stream; questionKind and question tell the question it
// asked (0 and empty: none). The executor's return code; -1 when it does not run.
int BeginBrowserCommand(const std::string& line, Common::OutputStream& stream, int& questionKind,
                        std::string& question);

}  // namespace KVTSCL_PRIVATE
