#include "LIBKVTSCL/src/core/CommandRun.h"

#include <exception>

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace KVTSCL_PRIVATE {

bool IsAcceptableLine(const std::string& line) {
    if (line.size() > kMaxLineLength) return false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
    }
    return true;
}

namespace {

// Parses and runs a line through a parser that carries the console state in and out. The line
// holds each controller it writes from its first write to its last step, its take-back included:
// no other request's write comes between them.
bool RunParsed(const CLIPrinter& printer, const std::string& line) {
    const KVTCOMMON::ControllerHold hold;
    StorageCLI parser(printer, g_cliContext.Get());
    if (!g_cliSessionTarget.empty()) parser.SetImplicitTargetText(g_cliSessionTarget);
    parser.viewPhysical = g_cliView;
    parser.exitOnError = g_cliExitOnError;
    bool diagnostics = false;
    parser.ParseCommandLine(line, diagnostics);
    g_cliSessionTarget = parser.GetImplicitTargetText();
    g_cliView = parser.viewPhysical;
    g_cliExitOnError = parser.exitOnError;
    return diagnostics;
}

}  // namespace

std::int32_t RunCommandLine() {
    g_cliStatus = kStatusDone;
    const CLIPrinter printer(g_cliOutputStream, true);
    g_cliContext = Common::shared_ptr<StorageUTILS>(new StorageUTILS(printer));
    // The line is taken: neither the line nor an answer stays behind in the bridge state.
    std::string typed;
    typed.swap(g_cliCommandText);
    g_cliErrorCode = 0;
    if (!IsAcceptableLine(typed)) {
        printer.PrintError(LookupText(STR_CLI_LINE_NOT_ACCEPTED), std::string(), 1);
    } else {
        std::string line = ExpandAbbreviations(typed);
        // Leading blanks go (a line of blanks only stays as it is).
        if (const std::size_t first = line.find_first_not_of(' '); first != std::string::npos)
            line.erase(0, first);
        if (const VerbRow* row = FindGrammarRow(line);
            row != nullptr && row->alone == VerbAlone::kEndsSession) {
            g_cliStatus = kStatusExit;
            return 0;
        }
        if (line.empty()) return 0;
        bool diagnostics = false;
        try {
            diagnostics = RunParsed(printer, line);
        } catch (const std::exception&) {
            printer.PrintError(LookupText(STR_CLI_COMMAND_FAILED), std::string(), 1);
        } catch (...) {
            printer.PrintError(LookupText(STR_CLI_COMMAND_FAILED), std::string(), 1);
        }
        g_cliStatus = diagnostics ? kStatusDiagnostics : kStatusDone;
    }
    if (g_cliErrorCode != 0) g_cliStatus = g_cliExitRequested ? kStatusErrorExit : kStatusError;
    return g_cliErrorCode;
}

}  // namespace KVTSCL_PRIVATE
