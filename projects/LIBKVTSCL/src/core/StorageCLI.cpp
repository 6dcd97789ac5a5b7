/*
 * Takes one typed line from raw text to at most one verb handler. ParseCommandLine checks the
 * quotes and the first word, then either lets a standing row answer or passes on to
 * DispatchCommand, which fills the parameter list, picks the verb's row and resolves targets if
 * that row needs them. The context object carries the state between these steps and into the
 * handlers: command line, parameters, targets and syntax-error flag. Handlers expect the verb's
 * own entry to be gone from the parameters, so the order of parsing, resolving, removing that
 * entry and running matters. The global error code, beside the syntax flag, decides whether a
 * resolved command still runs.
 */
#include "LIBKVTSCL/src/core/StorageCLI.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

// False for an empty text or one of digits and signs alone; DispatchCommand uses it to keep such
// names out of the parameters. The cast matters because isalpha is undefined for negative char
// values.
bool HoldsLetter(const std::string& text) {
    for (const char c : text)
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) return true;
    return false;
}

// The row of a word that stands alone in the line: the first word, or the whole line.
const KVTSCL_PRIVATE::VerbRow* FindStandingRow(const std::string& line, const std::string& first) {
    using KVTSCL_PRIVATE::VerbAlone;
    // A row marked kWholeLine does not match here even when its word comes first; it has to pass
    // the second lookup, where any further word in the line makes it fail.
    if (const KVTSCL_PRIVATE::VerbRow* row = KVTSCL_PRIVATE::FindGrammarRow(first);
        row != nullptr && row->alone == VerbAlone::kFirstWord)
        return row;
    const KVTSCL_PRIVATE::VerbRow* row = KVTSCL_PRIVATE::FindGrammarRow(Common::Trim(line));
    return row != nullptr && row->alone == VerbAlone::kWholeLine ? row : nullptr;
}

bool IsRefusedWord(const std::string& word) {
    // A refused word is part of the grammar, so it can pass the test for known words; this
    // separate test is what turns it into a syntax error.
    const KVTSCL_PRIVATE::VerbRow* row = KVTSCL_PRIVATE::FindGrammarRow(word);
    return row != nullptr && row->word == KVTSCL_PRIVATE::VerbWord::kRefused;
}

// The create command's kinds by their type= value. A routine answering false has the first
// target's controller reenumerated afterwards (what it made or refused is read back).
struct CreateKind {
    // Compared exactly, case included, with the value of the leading type= entry.
    const char* type;
    bool (*routine)(StorageUTILS& context);
};
// The lambdas capture nothing, so they convert to plain function pointers. The first two answer
// true whatever happened, so HandleCreate does no reread of its own after them.
const CreateKind kCreateKinds[] = {
    {"logicaldrive",
     [](StorageUTILS& context) {
         context.CreateLogicalDrive(false);
         return true;
     }},
    {"bootarray",
     [](StorageUTILS& context) {
         context.CreateLogicalDrive(true);
         return true;
     }},
    {"ldcache", [](StorageUTILS& context) { return context.CreateCachingLogicalDrive(); }},
    {"arrayr0", [](StorageUTILS& context) { return context.CreateArrayR0(); }},
};

}  // namespace

// A context made here is marked as owned, and only then does the destructor delete it; one passed
// in must outlive this object.
StorageCLI::StorageCLI(const CLIPrinter& printer, StorageUTILS* context)
    : printer_(printer), resolver_(printer), implicitTarget_(printer), context_(context) {
    if (context_ == nullptr) {
        context_ = new StorageUTILS(printer);
        ownsContext_ = true;
    }
}

StorageCLI::~StorageCLI() {
    // Also covers a handler left by an exception, which skips the release in DispatchCommand. It
    // comes before the context is deleted.
    resolver_.ReleaseControllerLocks();
    if (ownsContext_) delete context_;
}

// The view and exit-on-error flags stay, as they outlast one line. The targets are not emptied
// here either; DispatchCommand clears them just before it needs them.
void StorageCLI::ResetCommandState() {
    context_->commandLine.clear();
    context_->parameters.Clear();
    context_->syntaxError = false;
    context_->readInLine.clear();
    allWords_.Clear();
    targetWords_.Clear();
    commandWords_.Clear();
}

void StorageCLI::ReportSyntaxError(const std::string& word) {
    // The word quoted may be part of a secret (a word in a secret's place, "Pw-With=...") or hold
    // one joined by something other than "=" ("password:..."): that part is masked. A word
    // meant as a secret or its name is told how a secret is typed.
    std::string message =
        KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_SYNTAX_ERROR_AT,
                                     {KVTSCL_PRIVATE::MaskWordOfLine(context_->commandLine, word)});
    const std::string secret = KVTSCL_PRIVATE::SecretNameToSuggest(context_->commandLine, word);
    if (!secret.empty())
        message +=
            ". " + KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_SECRET_TYPED_AS, {secret});
    printer_.PrintError(message, std::string(), 1);
    // Printing alone stops nothing: the callers test this flag, or return themselves, to keep the
    // handler from running.
    context_->syntaxError = true;
}

void StorageCLI::ParseCommandLine(const std::string& line, bool& diagnostics) {
    diagnostics = false;
    ResetCommandState();
    // Stored before any check, because ReportSyntaxError masks the quoted word by looking at the
    // stored line.
    context_->commandLine = line;
    // A quoted value runs to its closing quote: without one it would take the words after it
    // (a flag such as "forced" stored as part of a label).
    if (std::count(line.begin(), line.end(), '"') % 2 != 0) {
        printer_.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_UNCLOSED_QUOTE),
                            std::string(), 1);
        context_->syntaxError = true;
        return;
    }
    // Without a blank, find gives npos and substr takes the whole line, so "version" is its own
    // first word; "ctrl all show" gives "ctrl".
    const std::string first = line.substr(0, line.find(' '));
    if (!KVTSCL_PRIVATE::IsParameterName(first) && !KVTSCL_PRIVATE::IsCommandWord(first) &&
        !KVTSCL_PRIVATE::IsFlagWord(first) && !KVTSCL_PRIVATE::IsTargetTypeWord(first)) {
        ReportSyntaxError(first);
        return;
    }
    // A standing handler sees empty word and parameter lists, since only DispatchCommand fills
    // them.
    if (const KVTSCL_PRIVATE::VerbRow* row = FindStandingRow(line, first)) {
        row->lineHandler(*this);
        return;
    }
    DispatchCommand(line, diagnostics);
}

void StorageCLI::PrintVersion() {
    printer_.PrintLine(std::string());
    printer_.PrintLine(KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_VERSION_LINE,
                                                    {KVTCOMMON::GetVersionString()}));
    // Without a discovered root, or without the attribute on it, the second version line is left
    // out and the rest still prints.
    const Common::shared_ptr<Core::Device> root = KVTCOMMON::DiscoveredRoot();
    if (root && root->HasAttribute(ATTR_NAME_VELDMOD_VERSION))
        printer_.PrintLine(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_VELDAPI_VERSION_LINE,
                                         {root->GetAttributeString(ATTR_NAME_VELDMOD_VERSION)}));
    printer_.PrintLine(std::string());
}

// The line argument is ignored: the work is done on the context's commandLine, which must be set
// before the call.
void StorageCLI::DispatchCommand(const std::string&, bool& diagnostics) {
    diagnostics = false;
    StorageUTILS& context = *context_;
    context.commandLine =
        implicitTarget_.ApplyToCommandLine(context.commandLine, viewPhysical, exitOnError);
    // Nothing is left to run once the session target has been applied, so the command ends here
    // without an error.
    if (context.commandLine.empty()) return;

    allWords_ = KVTSCL_PRIVATE::SplitString(context.commandLine, false, ' ');
    bool inCommand = false;
    for (const std::string& word : allWords_) {
        // The switch is one-way: from the first word that opens a command, all later words are
        // command words, even one that looks like a target. "ctrl slot=0 show config" splits into
        // "ctrl", "slot=0" and "show", "config".
        if (!inCommand && KVTSCL_PRIVATE::OpensCommand(word)) inCommand = true;
        (inCommand ? commandWords_ : targetWords_).PushBack(word);
    }
    const std::string offending = KVTSCL_PRIVATE::CheckCommandWords(commandWords_);
    if (!offending.empty()) ReportSyntaxError(offending);
    if (context.syntaxError) return;
    if (commandWords_.Empty()) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_COMMAND), std::string(), 1);
        return;
    }

    // "set" judges its settings itself: an unknown one gets its own message.
    const std::string verb = std::as_const(commandWords_)[0];
    for (const std::string& word : commandWords_) {
        if (context.syntaxError) break;
        // Only the first "=" splits, so "label=a=b" gives the name "label" and the value "a=b".
        // Without "=", substr up to npos makes the whole word the name and the value stays empty.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string value =
            equals == std::string::npos ? std::string() : word.substr(equals + 1);
        const bool known = KVTSCL_PRIVATE::IsParameterName(name) ||
                           KVTSCL_PRIVATE::IsCommandWord(name) || KVTSCL_PRIVATE::IsFlagWord(name);
        if (!known && verb != "set")
            ReportSyntaxError(name);
        else if (KVTSCL_PRIVATE::IsParameterName(word) && equals == std::string::npos &&
                 !KVTSCL_PRIVATE::IsCommandWord(word) && !KVTSCL_PRIVATE::IsFlagWord(name))
            ReportSyntaxError(name);  // a parameter that needs a value
        else if (IsRefusedWord(name))
            ReportSyntaxError(name);
        else if (equals != std::string::npos && value.empty())
            ReportSyntaxError(name);
        // The verb is the first command word, so its entry heads the list; RemoveVerbEntry relies
        // on that. A word just reported may still be added, but the return after the loop comes
        // before any handler reads it.
        if (HoldsLetter(name))
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry(name, value));
    }
    if (context.syntaxError) return;

    const KVTSCL_PRIVATE::VerbRow* row = KVTSCL_PRIVATE::FindVerbRow(verb);
    // These rows run without resolving targets or taking locks. The verb's entry is still in the
    // parameters, so a handler that must not see it drops it itself, as RunSetCommand does.
    if (row != nullptr && row->targets == KVTSCL_PRIVATE::VerbTargets::kNone) {
        if (row->handler != nullptr) row->handler(*this);
        return;
    }
    // "show nvmeslots" lists the model's NVMe slots; a target written before it has no effect.
    if (verb == "show" && context.commandLine.find("nvmeslots") != std::string::npos) {
        RemoveVerbEntry();
        HandleShowNVMeSlots();
        return;
    }
    // Emptied before both paths below: a handler with optional targets then runs with none, and
    // the resolver starts from an empty range.
    context.targets.Clear();
    // The line as the session target left it: without one, nothing stands before the verb.
    bool noTargetWords = true;
    // Empty words do not count as a target, and with no target words at all the flag stays true.
    for (const std::string& word : targetWords_) noTargetWords = noTargetWords && word.empty();
    if (row != nullptr && row->handler != nullptr && noTargetWords &&
        row->targets == KVTSCL_PRIVATE::VerbTargets::kOptional) {
        RemoveVerbEntry();
        row->handler(*this);
        diagnostics = row->report;
        return;
    }
    // Every command word has a row; a word without one (beyond the grammar) holds the locks.
    const bool modifying = row == nullptr || row->modifying;
    resolver_.ResolveCommandTargets(context.commandLine, context.targets.begin(),
                                    context.targets.end(), false, modifying, verb);
    // Handlers read targets from the context, not from the resolver, so the copy has to come
    // before any of them runs.
    resolver_.CopyTargetsTo(context.targets);
    resolver_.CopyReadsTo(context.readInLine);
    resolvedText_ = resolver_.GetResolvedText();
    RemoveVerbEntry();
    if (modifying) {
        // The error code is tested after the locks are requested, so an error recorded while
        // resolving or locking keeps the handler out. The release follows either way.
        resolver_.AcquireControllerLocks();
        if (row != nullptr && row->handler != nullptr && !context.targets.Empty() &&
            KVTSCL_PRIVATE::g_cliErrorCode == 0)
            row->handler(*this);
        resolver_.ReleaseControllerLocks();
        return;
    }
    if (row == nullptr || row->handler == nullptr || KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    // A report row runs even when no target was resolved and asks the caller for diagnostics; any
    // other reading row needs at least one target.
    if (row->report) {
        row->handler(*this);
        diagnostics = true;
    } else if (!context.targets.Empty()) {
        row->handler(*this);
    }
}

// To be called once per command: a second call would take the first real parameter. An empty list
// is left as it is.
void StorageCLI::RemoveVerbEntry() {
    if (!context_->parameters.Empty()) context_->parameters.Erase(context_->parameters.begin());
}

void StorageCLI::RunSetCommand() {
    RemoveVerbEntry();
    HandleSet();
}

void StorageCLI::RunHelpCommand() {
    std::string line;
    // Only the names go back into the line, each followed by a blank: "help create type=arrayr0"
    // becomes "help create type ".
    for (const KVTSCL_PRIVATE::ParameterEntry& entry : context_->parameters)
        line += entry.first + " ";
    context_->commandLine = line;
    HandleHelp();
}

void StorageCLI::HandleSet() {
    KVTSCL_PRIVATE::ParameterList& parameters = context_->parameters;
    // Only the first entry picks the setting: "set view=logical exitonerror=enable" changes the
    // view alone. An empty list gives an empty setting and ends in the syntax error.
    const std::string setting = parameters.Empty() ? std::string() : parameters.begin()->first;
    const auto reportError = [this] {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_SET_SYNTAX_ERROR), std::string(), 1);
    };
    if (setting == "view") {
        const std::string value = KVTSCL_PRIVATE::TakeParameter(parameters, "view", std::string());
        printer_.PrintLine(std::string());
        if (value == "physical" || value == "p") {
            viewPhysical = true;
            printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_VIEW_PHYSICAL));
        } else if (value == "logical" || value == "l") {
            viewPhysical = false;
            printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_VIEW_LOGICAL));
        } else {
            // A value outside the four accepted ones leaves viewPhysical as it was.
            reportError();
        }
        printer_.PrintLine(std::string());
    } else if (setting == "exitonerror") {
        const std::string value =
            KVTSCL_PRIVATE::TakeParameter(parameters, "exitonerror", std::string());
        printer_.PrintLine(std::string());
        if (value == "enable") {
            exitOnError = true;
            printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_EXITONERROR_ENABLED));
        } else if (value == "disable") {
            exitOnError = false;
            printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_EXITONERROR_DISABLED));
        } else {
            reportError();
        }
        // The global copy follows the member; after a rejected value it just receives the
        // unchanged setting again.
        KVTSCL_PRIVATE::g_cliExitOnErrorSetting = exitOnError;
        printer_.PrintLine(std::string());
    } else {
        reportError();
    }
}

void StorageCLI::HandleCreate() {
    KVTSCL_PRIVATE::ParameterList& parameters = context_->parameters;
    // The type must be the first parameter after the verb; given later, it is not looked for and
    // the command ends in the error below.
    const bool typeFirst = !parameters.Empty() && parameters.begin()->first == "type";
    const std::string type = typeFirst ? parameters.begin()->second : std::string();
    // Asking with "?" prints the expected forms as plain output; the same text at the end of the
    // method goes out as an error.
    if (typeFirst && type == "?") {
        printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_EXPECTING));
        return;
    }
    if (typeFirst) {
        for (const CreateKind& kind : kCreateKinds) {
            if (type != kind.type) continue;
            // Removed before the routine runs, so that it finds only its own parameters. The local
            // type is a copy and is not affected.
            parameters.Erase(parameters.begin());
            // The test for empty targets guards the begin() just below, since the routine works on
            // the same context.
            if (kind.routine(*context_) || context_->targets.Empty()) return;
            const Common::shared_ptr<Core::Device> controller =
                KVTCOMMON::FindOwningController(context_->targets.begin()->first);
            if (!controller) return;
            // Everything read again; write operations evaluated when the next command asks.
            KVTCOMMON::RereadController(controller);
            return;
        }
    }
    printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_EXPECTING), std::string(), 1);
}

// Logs out encryption users first and enumerates afterwards, so the devices are read in their
// state after the logout. A controller that is skipped does not hold up the others.
void StorageCLI::HandleRescan() {
    const Common::shared_ptr<Core::Device> root = KVTCOMMON::DiscoveredRoot();
    if (!root) return;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    Core::DeviceList controllers;
    finder.FindAll(controllers, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Common::shared_ptr<Core::Device>& controller : controllers) {
        if (!controller->HasOperation(KVTCOMMON::kEncryptionLogoutOperation)) continue;
        // A controller another process works on keeps its login.
        if (KVTCOMMON::IsControllerLockedElsewhere(controller)) continue;
        const Common::shared_ptr<Core::DeviceOperation> logout =
            controller->NewOperation(KVTCOMMON::kEncryptionLogoutOperation);
        if (!logout) continue;
        // The result is printed but not tested: a failed logout stops neither the remaining
        // controllers nor the enumeration.
        context_->facade.PrintOperationReturn(
            KVTSCL_PRIVATE::PerformChosenOperation(controller, logout));
    }
    // Runs even if no controller was logged out, and starts from the root with a predicate built
    // on that same root.
    KVTCOMMON::TopLevelReenumeratePredicate topLevel(root);
    root->Reenumerate(topLevel);
}
