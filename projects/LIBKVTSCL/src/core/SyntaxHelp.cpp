// The general syntax help of a bare "help".
#include <string>

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace {

// The topics of one group, in the grammar's order; each prints as "   help <topic>".
void PrintTopics(const CLIPrinter& printer, KVTSCL_PRIVATE::HelpGroup group) {
    for (const KVTSCL_PRIVATE::VerbRow& row : KVTSCL_PRIVATE::VerbRows())
        if (row.helpGroup == group) printer.PrintLine(std::string("   help ") + row.verb);
}

}  // namespace

void CLIPrinter::PrintSyntaxHelp() const {
    using KVTSCL_PRIVATE::LookupText;
    Print(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_OVERVIEW));
    PrintTopics(*this, KVTSCL_PRIVATE::HelpGroup::kCommands);
    PrintLine(std::string());
    PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_ENCRYPTION_HEADING));
    PrintTopics(*this, KVTSCL_PRIVATE::HelpGroup::kEncryption);
    PrintLine(std::string());
    PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_SED_HEADING));
    PrintTopics(*this, KVTSCL_PRIVATE::HelpGroup::kSed);
    PrintLine(std::string());
    Print(LookupText(KVTSCL_PRIVATE::STR_CLI_SYNTAX_HELP_KEYWORDS));
}
