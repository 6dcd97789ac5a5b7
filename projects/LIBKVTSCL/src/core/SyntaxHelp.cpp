// The general syntax help of a bare "help".
#include <cstddef>
#include <string>

#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace {

// The topics listed after the overview, by group; each prints as "   help <topic>".
const char* const kCommandTopics[] = {"add",    "create", "delete", "diag",      "flash",
                                      "heal",   "modify", "remove", "shorthand", "show",
                                      "target", "rescan", "version"};
const char* const kEncryptionTopics[] = {"ctrlpasswdstate",
                                         "clearencryptionconfig",
                                         "encode",
                                         "encrypt",
                                         "enableencryption",
                                         "encryption",
                                         "fwlock",
                                         "import",
                                         "instantsecureerase",
                                         "localkeymanagermode",
                                         "login",
                                         "logout",
                                         "recoverpassword",
                                         "rekey",
                                         "remotekey",
                                         "removectrlpasswd",
                                         "rescankeys",
                                         "setmasterkeycache",
                                         "setctrlpasswd",
                                         "setpasswd",
                                         "setrecoveryparams",
                                         "unlockvolumes"};
const char* const kSedTopics[] = {"sedrefresh", "sedsetcontrollerpassword",
                                  "sedunlockcontrollerpassword", "seddeletecontrollerpassword",
                                  "sedtakeownership"};

template <std::size_t N>
void PrintTopics(const CLIPrinter& printer, const char* const (&topics)[N]) {
    for (const char* topic : topics) printer.PrintLine(std::string("   help ") + topic);
}

}  // namespace

void CLIPrinter::PrintSyntaxHelp() const {
    using KVTSCL_PRIVATE::LookupText;
    Print(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_OVERVIEW));
    PrintTopics(*this, kCommandTopics);
    PrintLine(std::string());
    PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_ENCRYPTION_HEADING));
    PrintTopics(*this, kEncryptionTopics);
    PrintLine(std::string());
    PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_SED_HEADING));
    PrintTopics(*this, kSedTopics);
    PrintLine(std::string());
    Print(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_KEYWORDS));
}
