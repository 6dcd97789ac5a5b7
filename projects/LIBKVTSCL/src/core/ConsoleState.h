// The command line's process-wide state that outlives one command line (its other process-wide
// objects: the error state, ErrorState.h; the catalogue, text/CLIStringMapper.h; the spare
// placements, SortKeys.h).
//
// Bridge state, written by the bridge and read by the command run, or the other way round, while
// the other side waits (CommandExecutor.h):
// - g_cliCommandText: the line handed in (or the answer to a question); emptied once taken, so no
//   line and no answer (a password) stays behind;
// - g_cliPromptText: the open question's text, emptied when handed out;
// - g_cliOutputStream: the stream every printer of a command run writes to (the executor's own,
//   which passes the text on to the bridge call that waits);
// - g_cliStatus: the last command's status (0-4), or the open question's kind (5-8);
// - g_cliAnswerCode: 0 for an answered question, the abort code for a declined one;
// - g_cliCommandResult: the result of the last command that ended.
// Console state, carried from one command run to the next: g_cliSessionTarget (the session's
// target text), g_cliView (true after "set view=physical"), g_cliExitOnError (the exitonerror
// setting as last set); g_cliContext, the context of the last command run (kept until the next
// run replaces it); g_cliOfflineMode, the offline flag the executor was started with.
//
// InitializeConsole, the load-time console check, runs once as the library loads: without a
// standard input it marks the process as having no console (HasConsole false) and goes on.
//
// Thread-safety: touched on the executor's thread, and by the bridge while the executor waits.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Streams.h"

class StorageUTILS;

namespace KVTSCL_PRIVATE {

extern std::string g_cliCommandText;
extern std::string g_cliPromptText;
extern Common::OutputStream* g_cliOutputStream;
extern std::int32_t g_cliStatus;
extern std::int32_t g_cliAnswerCode;
extern std::int32_t g_cliCommandResult;

extern std::string g_cliSessionTarget;
extern bool g_cliView;
extern bool g_cliExitOnError;
extern Common::shared_ptr<StorageUTILS> g_cliContext;
extern bool g_cliOfflineMode;

void InitializeConsole();
bool HasConsole();

}  // namespace KVTSCL_PRIVATE
