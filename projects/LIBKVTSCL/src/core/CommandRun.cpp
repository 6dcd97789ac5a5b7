#include "LIBKVTSCL/src/core/CommandRun.h"

#include <exception>
#include <string>
#include <vector>

#include "COMMON/src/ReuseCheck.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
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

// What a line prints, every value the user typed on it as a secret (SecretValues) masked in any
// letter case: an error that quotes a word the engine could not read (lower-cased, as the line
// was normalised) never shows it. A value shorter than four characters cannot be told from the
// words around it and is left alone (no password, key or PSID rule takes one). Lines without
// such a value pass straight through.
class SecretGuardStream final : public Common::OutputStream {
public:
    static constexpr std::size_t kShortest = 4;

    void Guard(Common::OutputStream* target, std::vector<std::string> values) {
        target_ = target;
        values_.clear();
        for (std::string& value : values) {
            if (value.size() >= kShortest) values_.emplace_back(Common::ToLower(value));
            Common::WipeText(value);
        }
    }
    // The values are wiped once the line has run.
    void Release() { values_.clear(); }
    void Write(const char* data, const std::uint64_t& length) override {
        if (target_ == nullptr) return;
        if (values_.empty()) return target_->Write(data, length);
        std::string text(data, static_cast<std::size_t>(length));
        const std::string lower = Common::ToLower(text);
        std::string masked;
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t at = std::string::npos, size = 0;
            for (const Common::SecretText& value : values_)
                if (const std::size_t found = lower.find(value.Text(), from);
                    found != std::string::npos &&
                    (found < at || (found == at && value.Size() > size))) {
                    at = found;
                    size = value.Size();
                }
            if (at == std::string::npos) break;
            masked.append(text, from, at - from);
            masked += "********";
            from = at + size;
        }
        masked.append(text, from, std::string::npos);
        target_->WriteString(masked);
    }

private:
    Common::OutputStream* target_ = nullptr;
    std::vector<Common::SecretText> values_;
};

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
    // The line reads each controller afresh: what the page's writes settled before it began is
    // what it may show of them (the verify mode's excuse for one still under way).
    Common::Reuse::LearnsOfWrites();
    // The line is taken: neither the line nor an answer stays behind in the bridge state.
    std::string typed;
    typed.swap(g_cliCommandText);
    // One guard for the executor's thread, outliving the line: the context keeps its printer.
    static SecretGuardStream guard;
    // A line refused unread prints a fixed text only; so does one typed where a secret was wanted
    // that may be the secret alone (it opens with no word of the engine's).
    const bool acceptable = IsAcceptableLine(typed);
    const bool secretAlone = acceptable && g_cliLineWhereSecretWanted && MayBeSecretAlone(typed);
    g_cliLineWhereSecretWanted = false;
    guard.Guard(g_cliOutputStream,
                acceptable && !secretAlone ? SecretValues(typed) : std::vector<std::string>());
    struct Released {
        SecretGuardStream& guard;
        ~Released() { guard.Release(); }
    } released{guard};
    const CLIPrinter printer(&guard, true);
    g_cliContext = Common::shared_ptr<StorageUTILS>(new StorageUTILS(printer));
    g_cliErrorCode = 0;
    if (!acceptable) {
        printer.PrintError(LookupText(STR_CLI_LINE_NOT_ACCEPTED), std::string(), 1);
    } else if (secretAlone) {
        printer.PrintError(LookupText(STR_CLI_SECRET_LINE_NOT_RUN), std::string(), 1);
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
    // Refused, a line taking a secret may be typed again as its secret alone ("answer is
    // required").
    g_cliSecretWantedAfterLine = g_cliErrorCode != 0 && acceptable && TakesSecret(typed);
    return g_cliErrorCode;
}

}  // namespace KVTSCL_PRIVATE
