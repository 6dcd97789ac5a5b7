// The command line's error state, shared by the printer, the command run and the handlers:
// g_cliErrorCode (the run's error code, 0 when none; the run resets it before each command),
// g_cliExitRequested (set by an error under the exitonerror setting, never cleared) and
// g_cliExitOnErrorSetting (the exitonerror setting).
//
// Thread-safety: touched only on the executor's thread and by the bridge while the executor
// waits (CommandExecutor.h), hence no lock.
#pragma once

#include <cstdint>

namespace KVTSCL_PRIVATE {

extern std::int32_t g_cliErrorCode;
extern bool g_cliExitRequested;
extern bool g_cliExitOnErrorSetting;

// g_cliErrorCode = code, for a handler that reports an error without CLIPrinter::PrintError.
void SetErrorCode(std::int32_t code);

}  // namespace KVTSCL_PRIVATE
