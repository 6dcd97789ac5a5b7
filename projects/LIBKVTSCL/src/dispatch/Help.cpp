// The help command: the syntax help, a help topic, or a search of the help records.
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/src/dispatch/HelpSearch.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

// The line's first word is the command itself, so "help" alone gives the syntax help, "help" and
// one word may be a topic, and everything else is a search.
void StorageCLI::HandleHelp() {
    const std::string& line = context_->commandLine;
    const Common::vector<std::string> words = KVTSCL_PRIVATE::SplitString(line, false, ' ');
    if (words.Size() <= 1) {
        printer_.PrintSyntaxHelp();
        return;
    }
    if (words.Size() == 2) {
        // A word whose row has a keyword set is a topic of its own.
        const KVTSCL_PRIVATE::VerbRow* row = KVTSCL_PRIVATE::FindGrammarRow(words[1]);
        // A word without a keyword set falls through and is searched for like any other text.
        if (row != nullptr && row->helpKeywords != nullptr) {
            const std::string introduction = row->helpIntroduction != nullptr
                                                 ? KVTSCL_PRIVATE::LookupText(row->helpIntroduction)
                                                 : std::string(" ");
            // The verb as third argument selects topic matching. The result is printed without
            // testing found, so a topic with no matching record still shows the heading and its
            // introduction.
            const KVTSCL_PRIVATE::HelpSearch search(row->helpKeywords, introduction, row->verb);
            printer_.Print("\n" + search.Describe());
            printer_.PrintLine("\n" + search.Examples(false));
            return;
        }
    }
    // The search text is cut from the raw line after the first blank, "help create ld" giving
    // "create ld"; HelpSearch splits it itself.
    const std::size_t blank = line.find(' ');
    const std::string searched =
        blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (searched.empty()) {
        printer_.PrintSyntaxHelp();
        return;
    }
    // The examples for controllers in mixed HBA mode when the session target names one.
    bool mixedMode = false;
    if (!implicitTarget_.GetTargetText().empty()) {
        // A resolver of its own with local lists keeps this lookup apart from the command's
        // targets.
        TargetResolver quiet(printer_);
        KVTSCL_PRIVATE::TargetList none;
        KVTSCL_PRIVATE::TargetList found;
        quiet.ResolveCommandTargets(implicitTarget_.GetTargetText(), none.begin(), none.end(), true,
                                    true, std::string());
        quiet.CopyTargetsTo(found);
        if (!found.Empty() && found[0].first) {
            Common::shared_ptr<Core::Device> controller = found[0].first;
            // A target such as a drive is traced to its controller; if none is found, mixedMode
            // stays false.
            if (!controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
                controller = KVTCOMMON::FindOwningController(controller);
            mixedMode =
                controller && controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                                          ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE);
        }
    }
    const KVTSCL_PRIVATE::HelpSearch search(searched, std::string());
    printer_.PrintLine(std::string());
    if (search.found) {
        printer_.PrintLine(search.Describe());
        printer_.PrintLine(search.Examples(mixedMode));
        return;
    }
    // One searched word makes two words in the line and gets the short text; two or more get the
    // long one.
    printer_.PrintError(
        KVTSCL_PRIVATE::LookupText(words.Size() < 3 ? KVTSCL_PRIVATE::STR_CLI_HELP_NO_MATCH
                                                    : KVTSCL_PRIVATE::STR_CLI_HELP_NO_MATCH_LONG),
        std::string(), 1);
}
