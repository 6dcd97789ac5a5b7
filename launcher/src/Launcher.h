// The launcher's run: options, language, the library and its server, then the chosen interface
// until the user is done; the exit code.
//
//   window    the launcher's own window (WindowHost.h) until it is closed
//   browser   a 0600 launch page in $XDG_RUNTIME_DIR that sends the user's browser to the start
//             URL, opened with xdg-open; then the wait for the page's exit command
//   headless  the start URL on the standard output, or in the new 0600 file of -urlfile; then
//             the wait for the page's exit command
//
// The access token travels only in the start URL's fragment, in a 0600 file or on the standard
// output, never on a command line. SIGINT and SIGTERM end every interface with exit code 0, the
// URL file and the launch page removed; "-h" prints the options. Exit code 1 when the run fails
// (the platform, the log file, the server or the interface); 101 for a refused command line.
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
