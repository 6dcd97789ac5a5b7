// The help command: the syntax help, a help topic, or a search of the help records.
#include <map>
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/Conversions.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/HelpSearch.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace {

struct HelpTopic {
    const char* keywords;
    // Catalogue key of the topic's introduction; null: a single blank.
    const char* introduction;
};

// The single keywords after "help" that name a topic, with the keyword set searched.
const std::map<std::string, HelpTopic>& HelpTopics() {
    static const auto* topics = new std::map<std::string, HelpTopic>{
        {"create",
         {" logical drive logicaldrive logicaldrives ld volume disk ldcache max boot create array "
          "size type drives raid stripsize stripesize sectors arrayaccelerator caching drivetype "
          "parity paritygroup parallelscsi numberparitygroup parityinitializationmethod rapid "
          "ssdiobypass ssdbrisklane ssdoverprovisioningoptimization opo plaintextvolume "
          "writepolicy cacheline cachelinesize ",
          nullptr}},
        {"show", {" show display print ", KVTSCL_PRIVATE::STR_CLI_HELP_SHOW_INTRODUCTION}},
        {"modify", {"modify ", KVTSCL_PRIVATE::STR_CLI_HELP_MODIFY_INTRODUCTION}},
        {"delete",
         {" controller controllers \"array controller\" ctrl  logical drive logicaldrive "
          "logicaldrives ld volume disk ldcache kill delete remove array take off disconnect "
          "clear configuration ",
          nullptr}},
        {"rescan",
         {" controller controllers \"array controller\" ctrl rescan system refresh ", nullptr}},
        {"add", {"add", nullptr}},
        {"target", {"set implicit target ", nullptr}},
        {"shorthand", {"shorthand short hand abbreviations shortcut abbreviation ", nullptr}},
        {"remove", {"remove", nullptr}},
        {"diag", {" controller controllers \"array controller\" ctrl  diag ", nullptr}},
        {"clear", {"set implicit target ", nullptr}},
        {"newmasterkey", {"newmasterkey ", nullptr}},
    };
    return *topics;
}

}  // namespace

void StorageCLI::HandleHelp() {
    const std::string& line = context_->commandLine;
    const Common::vector<std::string> words = KVTSCL_PRIVATE::SplitString(line, false, ' ');
    if (words.Size() <= 1) {
        printer_.PrintSyntaxHelp();
        return;
    }
    if (words.Size() == 2) {
        const auto topic = HelpTopics().find(words[1]);
        if (topic != HelpTopics().end()) {
            const std::string introduction =
                topic->second.introduction != nullptr
                    ? KVTSCL_PRIVATE::LookupText(topic->second.introduction)
                    : std::string(" ");
            const KVTSCL_PRIVATE::HelpSearch search(topic->second.keywords, introduction, true);
            printer_.Print("\n" + search.Describe());
            printer_.PrintLine("\n" + search.Examples(false));
            return;
        }
    }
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
        TargetResolver quiet(printer_);
        KVTSCL_PRIVATE::TargetList none;
        KVTSCL_PRIVATE::TargetList found;
        quiet.ResolveCommandTargets(implicitTarget_.GetTargetText(), none.begin(), none.end(), true,
                                    true, std::string());
        quiet.CopyTargetsTo(found);
        if (!found.Empty() && found[0].first) {
            Common::shared_ptr<Core::Device> controller = found[0].first;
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
    printer_.PrintError(
        KVTSCL_PRIVATE::LookupText(words.Size() < 3 ? KVTSCL_PRIVATE::STR_CLI_HELP_NO_MATCH
                                                    : KVTSCL_PRIVATE::STR_CLI_HELP_NO_MATCH_LONG),
        std::string(), 1);
}
