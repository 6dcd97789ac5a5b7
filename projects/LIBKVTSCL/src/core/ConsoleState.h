// The command line's process-wide state that outlives one line (the error state is in ErrorState.h,
// the catalogue in text/CLIStringMapper.h, spare placements in SortKeys.h). Bridge state, written
// by one side while the other waits (CommandExecutor.h): g_cliCommandText (the line or answer,
// emptied once taken, so no password stays behind), g_cliPromptText (emptied when handed out),
// g_cliOutputStream (every printer's stream), g_cliStatus (status or question kind),
// g_cliAnswerCode (0 answered, else the abort code), g_cliCommandResult, the secret wanted (below).
// Carried between lines: g_cliSessionTarget, g_cliView (true after "set view=physical"),
// g_cliExitOnError, g_cliContext (the last line's context until replaced), g_cliOfflineMode.
// InitializeConsole runs once at load: without a standard input HasConsole is false.
// Thread-safety: the executor's thread, and the bridge while the executor waits.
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
// In: the line was typed while a secret was wanted (asked for, or left out of the line before it);
// out: the line took a secret and was refused, so the next line may be that secret alone.
extern bool g_cliLineWhereSecretWanted;
extern bool g_cliSecretWantedAfterLine;

extern std::string g_cliSessionTarget;
extern bool g_cliView;
extern bool g_cliExitOnError;
extern Common::shared_ptr<StorageUTILS> g_cliContext;
extern bool g_cliOfflineMode;

void InitializeConsole();
bool HasConsole();

}  // namespace KVTSCL_PRIVATE
