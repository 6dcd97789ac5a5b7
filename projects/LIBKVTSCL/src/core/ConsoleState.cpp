#include "LIBKVTSCL/src/core/ConsoleState.h"

#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "platform/src/FileDescriptors.h"

namespace KVTSCL_PRIVATE {

namespace {

// Whether the process had a standard input when the library loaded.
bool& ConsoleMark() {
    static bool hasConsole = true;
    return hasConsole;
}

// The load-time console check runs before any other command-line object is used.
[[maybe_unused]] const bool g_consoleChecked = (InitializeConsole(), true);

}  // namespace

std::string g_cliCommandText;
std::string g_cliPromptText;
Common::OutputStream* g_cliOutputStream = nullptr;
std::int32_t g_cliStatus = 0;
std::int32_t g_cliAnswerCode = 0;
std::int32_t g_cliCommandResult = 0;
bool g_cliLineWhereSecretWanted = false;
bool g_cliSecretWantedAfterLine = false;

std::string g_cliSessionTarget;
bool g_cliView = false;
bool g_cliExitOnError = false;
Common::shared_ptr<StorageUTILS> g_cliContext;
bool g_cliOfflineMode = false;

void InitializeConsole() {
    // Without a standard input the process goes on without a console: the browser's console page
    // is the command line's only way in, so nothing here needs one.
    ConsoleMark() = Platform::IsStandardInputOpen();
}

bool HasConsole() {
    return ConsoleMark();
}

}  // namespace KVTSCL_PRIVATE
