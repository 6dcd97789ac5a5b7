// The launcher's run: options, language, the library and its server, then the chosen interface
// until the user is done; answers the exit code.
//   window    the launcher's own window (WindowHost.h) until it is closed
//   browser   a 0600 launch page in $XDG_RUNTIME_DIR sending the browser (xdg-open) to the start
//             URL, then the wait for the page's exit command
//   headless  the start URL on standard output or in the new 0600 -urlfile file, then the wait
// The access token travels only in the start URL's fragment, a 0600 file or standard output, never
// on a command line. SIGINT and SIGTERM end every interface with 0 within seconds, the library's
// work cancelled and joined, URL file and launch page removed (by a crash too); "-h" prints the
// options. Exit code 1: the run failed; 101: a refused command line; 70: a request left behind.
#pragma once

#include <string>
#include <vector>

namespace KVTLAUNCHER {

int RunLauncher(const std::vector<std::string>& arguments);

// Blocks SIGINT and SIGTERM in the calling thread; threads it starts afterwards inherit that. The
// program calls it before any library starts a thread: RunLauncher takes the signals on a thread
// of its own. Async-signal-safe calls only, so it may run before the C++ run-time is set up.
void BlockExitSignals();

}  // namespace KVTLAUNCHER
