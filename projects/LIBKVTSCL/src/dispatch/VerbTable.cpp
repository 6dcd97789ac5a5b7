#include "LIBKVTSCL/src/core/VerbTable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

namespace {

using enum VerbWord;
using enum VerbTargets;
using enum VerbAlone;
using enum HelpGroup;

// The groups of the bare "help" list their rows in this order. A row says only what differs from
// a modifying command that needs targets.
constexpr VerbRow kRows[] = {
    {.verb = "add",
     .handler = [](StorageCLI& parser) { parser.HandleAdd(); },
     .helpGroup = kCommands,
     .helpKeywords = "add"},
    {.verb = "create",
     .handler = [](StorageCLI& parser) { parser.HandleCreate(); },
     .helpGroup = kCommands,
     .helpKeywords =
         " logical drive logicaldrive logicaldrives ld volume disk ldcache max boot create array "
         "size type drives raid stripsize stripesize sectors arrayaccelerator caching drivetype "
         "parity paritygroup parallelscsi numberparitygroup parityinitializationmethod rapid "
         "ssdiobypass ssdbrisklane ssdoverprovisioningoptimization opo plaintextvolume "
         "writepolicy cacheline cachelinesize "},
    {.verb = "delete",
     .handler = [](StorageCLI& parser) { parser.HandleDelete(); },
     .helpGroup = kCommands,
     .helpKeywords =
         " controller controllers \"array controller\" ctrl  logical drive logicaldrive "
         "logicaldrives ld volume disk ldcache kill delete remove array take off disconnect "
         "clear configuration "},
    {.verb = "diag",
     .handler = [](StorageCLI& parser) { parser.HandleDiag(); },
     .targets = kOptional,
     .modifying = false,
     .report = true,
     .helpGroup = kCommands,
     .helpKeywords = " controller controllers \"array controller\" ctrl  diag "},
    {.verb = "flash",
     .handler = [](StorageCLI& parser) { parser.HandleFlash(); },
     .helpGroup = kCommands},
    {.verb = "heal",
     .handler = [](StorageCLI& parser) { parser.HandleHeal(); },
     .helpGroup = kCommands},
    {.verb = "modify",
     .handler = [](StorageCLI& parser) { parser.HandleModify(); },
     .helpGroup = kCommands,
     .helpKeywords = "modify ",
     .helpIntroduction = STR_CLI_HELP_MODIFY_INTRODUCTION},
    {.verb = "remove",
     .handler = [](StorageCLI& parser) { parser.HandleRemove(false, false); },
     .helpGroup = kCommands,
     .helpKeywords = "remove"},
    {.verb = "shorthand",
     .word = kTopic,
     .helpGroup = kCommands,
     .helpKeywords = "shorthand short hand abbreviations shortcut abbreviation "},
    {.verb = "show",
     .handler = [](StorageCLI& parser) { parser.HandleShow(); },
     .modifying = false,
     .helpGroup = kCommands,
     .helpKeywords = " show display print ",
     .helpIntroduction = STR_CLI_HELP_SHOW_INTRODUCTION},
    // The session target's word ("set target", "show target"): typed as a verb, it names nothing
    // to run.
    {.verb = "target", .helpGroup = kCommands, .helpKeywords = "set implicit target "},
    {.verb = "rescan",
     .handler = [](StorageCLI& parser) { parser.HandleRescan(); },
     .targets = kNone,
     .modifying = false,
     .helpGroup = kCommands,
     .helpKeywords = " controller controllers \"array controller\" ctrl rescan system refresh "},
    {.verb = "version",
     .word = kLine,
     .alone = kWholeLine,
     .lineHandler = [](StorageCLI& parser) { parser.PrintVersion(); },
     .helpGroup = kCommands},

    {.verb = "ctrlpasswdstate", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "clearencryptionconfig",
     .handler = [](StorageCLI& parser) { parser.HandleClearEncryptionConfig(); },
     .secret = "masterkey",
     .helpGroup = kEncryption},
    {.verb = "encode",
     .handler = [](StorageCLI& parser) { parser.HandleEncode(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "encrypt", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "enableencryption",
     .handler = [](StorageCLI& parser) { parser.HandleEnableEncryption(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "encryption", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "fwlock", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "import",
     .handler = [](StorageCLI& parser) { parser.HandleImport(); },
     .secret = "masterkey",
     .helpGroup = kEncryption},
    {.verb = "instantsecureerase", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "localkeymanagermode", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "login",
     .handler = [](StorageCLI& parser) { parser.HandleLogin(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "logout",
     .handler = [](StorageCLI& parser) { parser.LogoutEncryptionUser(); },
     .helpGroup = kEncryption},
    {.verb = "recoverpassword",
     .handler = [](StorageCLI& parser) { parser.HandleRecoverPassword(); },
     .secret = "answer",
     .helpGroup = kEncryption},
    {.verb = "rekey",
     .handler = [](StorageCLI& parser) { parser.HandleRekey(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "remotekey", .word = kTopic, .helpGroup = kEncryption},
    {.verb = "removectrlpasswd",
     .handler = [](StorageCLI& parser) { parser.HandleRemoveCtrlPasswd(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "rescankeys",
     .handler = [](StorageCLI& parser) { parser.HandleRescanKeys(); },
     .helpGroup = kEncryption},
    {.verb = "setmasterkeycache",
     .handler = [](StorageCLI& parser) { parser.HandleSetMasterKeyCache(); },
     .secret = "password",
     .helpGroup = kEncryption},
    {.verb = "setctrlpasswd",
     .handler = [](StorageCLI& parser) { parser.HandleSetCtrlPasswd(); },
     .secret = "spassword",
     .helpGroup = kEncryption},
    {.verb = "setpasswd",
     .handler = [](StorageCLI& parser) { parser.HandleSetPasswd(); },
     .secret = "spassword",
     .helpGroup = kEncryption},
    {.verb = "setrecoveryparams",
     .handler = [](StorageCLI& parser) { parser.HandleSetRecoveryParams(); },
     .secret = "answer",
     .helpGroup = kEncryption},
    {.verb = "unlockvolumes", .word = kTopic, .helpGroup = kEncryption},

    {.verb = "sedrefresh",
     .handler = [](StorageCLI& parser) { parser.HandleSedRefresh(); },
     .helpGroup = kSed},
    {.verb = "sedsetcontrollerpassword",
     .handler = [](StorageCLI& parser) { parser.HandleSedSetControllerPassword(); },
     .secret = "password",
     .helpGroup = kSed},
    {.verb = "sedunlockcontrollerpassword",
     .handler = [](StorageCLI& parser) { parser.HandleSedUnlockControllerPassword(); },
     .secret = "password",
     .helpGroup = kSed},
    {.verb = "seddeletecontrollerpassword",
     .handler = [](StorageCLI& parser) { parser.HandleSedDeleteControllerPassword(); },
     .secret = "masterkey",
     .helpGroup = kSed},
    {.verb = "sedtakeownership",
     .handler = [](StorageCLI& parser) { parser.HandleSedTakeOwnership(); },
     .helpGroup = kSed},

    // "help" runs the help also after the session target's words; the line that begins with it
    // is the help's own.
    {.verb = "help",
     .handler = [](StorageCLI& parser) { parser.RunHelpCommand(); },
     .targets = kNone,
     .modifying = false,
     .alone = kFirstWord,
     .lineHandler = [](StorageCLI& parser) { parser.HandleHelp(); }},
    {.verb = "set",
     .handler = [](StorageCLI& parser) { parser.RunSetCommand(); },
     .targets = kNone,
     .modifying = false},
    {.verb = "exit", .word = kLine, .alone = kEndsSession},
    {.verb = "quit", .word = kLine, .alone = kEndsSession},
    {.verb = "clear", .word = kRefused, .helpKeywords = "set implicit target "},
    // The report commands read only, and run also without targets; "genadurep" is the other name
    // of "genzorrep".
    {.verb = "genzorrep",
     .handler = [](StorageCLI& parser) { parser.HandleDiag(); },
     .targets = kOptional,
     .modifying = false,
     .report = true},
    {.verb = "genadurep",
     .handler = [](StorageCLI& parser) { parser.HandleDiag(); },
     .targets = kOptional,
     .modifying = false,
     .report = true},
    {.verb = "genssdrep",
     .handler = [](StorageCLI& parser) { parser.HandleDiag(); },
     .targets = kOptional,
     .modifying = false,
     .report = true},
    {.verb = "setcache", .handler = [](StorageCLI& parser) { parser.HandleSetCache(); }},
    {.verb = "reenablecache", .handler = [](StorageCLI& parser) { parser.HandleReenableCache(); }},
    {.verb = "recovercache", .handler = [](StorageCLI& parser) { parser.HandleReenableCache(); }},
    {.verb = "reset", .handler = [](StorageCLI& parser) { parser.HandleReset(); }},
    {.verb = "requery", .handler = [](StorageCLI& parser) { parser.HandleRequery(); }},
    // Without targets it picks the boot controller itself.
    {.verb = "autoconfig",
     .handler = [](StorageCLI& parser) { parser.HandleAutoConfig(); },
     .targets = kOptional},
    {.verb = "splitmirror", .handler = [](StorageCLI& parser) { parser.HandleSplitMirror(); }},
    {.verb = "securitydebugtoken",
     .handler = [](StorageCLI& parser) { parser.HandleSecurityDebugToken(); }},
    {.verb = "passthrough", .handler = [](StorageCLI& parser) { parser.HandlePassthrough(); }},
    {.verb = "showmbr", .handler = [](StorageCLI& parser) { parser.HandleShowMBR(); }},
    {.verb = "fixmbr", .handler = [](StorageCLI& parser) { parser.HandleFixMBR(); }},
    {.verb = "vstats", .handler = [](StorageCLI& parser) { parser.HandleVStats(); }},
    {.verb = "setmasterkey",
     .handler = [](StorageCLI& parser) { parser.HandleSetMasterKey(); },
     .secret = "masterkey"},
    {.verb = "expresslocalencryption",
     .handler = [](StorageCLI& parser) { parser.HandleExpressLocalEncryption(); }},
    {.verb = "enablesedencryption",
     .handler = [](StorageCLI& parser) { parser.HandleEnableSedEncryption(); },
     .secret = "password"},
    {.verb = "sedreverttoofs",
     .handler = [](StorageCLI& parser) { parser.HandleSedRevertToOfs(); }},
    {.verb = "sedreverttoofswithpsid",
     .handler = [](StorageCLI& parser) { parser.HandleSedRevertToOfsWithPsid(); },
     .secret = "psid"},
    {.verb = "sedimport",
     .handler = [](StorageCLI& parser) { parser.HandleSedImport(); },
     .secret = "foreignmasterkey"},
    // A keyword of the targets too ("controller slot=1 security ..."): the vocabulary keeps it
    // one, and it still begins the command.
    {.verb = "security",
     .handler = [](StorageCLI& parser) { parser.HandleSecurity(); },
     .word = kOpensCommand},
    {.verb = "newmasterkey", .word = kTopic, .helpKeywords = "newmasterkey "},
    // The SSD caching that the create, modify and delete records each touch on.
    {.verb = "lumbrel", .word = kTopic},
};

// The rows by word, for the vocabulary's lookups of every word of every line.
const std::vector<const VerbRow*>& RowsByWord() {
    static const auto* rows = [] {
        auto* sorted = new std::vector<const VerbRow*>();
        for (const VerbRow& row : kRows) sorted->push_back(&row);
        std::sort(sorted->begin(), sorted->end(), [](const VerbRow* a, const VerbRow* b) {
            return std::string_view(a->verb) < std::string_view(b->verb);
        });
        return sorted;
    }();
    return *rows;
}

bool IsVerb(const VerbRow& row) {
    return row.word == kCommand || row.word == kOpensCommand || row.word == kRefused;
}

}  // namespace

std::span<const VerbRow> VerbRows() {
    return kRows;
}

const VerbRow* FindGrammarRow(std::string_view word) {
    const std::vector<const VerbRow*>& rows = RowsByWord();
    const auto found = std::lower_bound(
        rows.begin(), rows.end(), word,
        [](const VerbRow* row, std::string_view key) { return std::string_view(row->verb) < key; });
    return found != rows.end() && (*found)->verb == word ? *found : nullptr;
}

const VerbRow* FindVerbRow(std::string_view verb) {
    const VerbRow* row = FindGrammarRow(verb);
    return row != nullptr && IsVerb(*row) ? row : nullptr;
}

bool OpensCommand(std::string_view word) {
    const VerbRow* row = FindGrammarRow(word);
    return row != nullptr && IsVerb(*row);
}

}  // namespace KVTSCL_PRIVATE
