#include "LIBKVTSCL/src/core/ImplicitTarget.h"

#include <set>

#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace {

bool BeginsWith(const std::string& line, const char* start) {
    return line.rfind(start, 0) == 0;
}

// The text before a word's first "=" (the whole word without one).
std::string NameOfWord(const std::string& word) {
    return word.substr(0, word.find('='));
}

}  // namespace

std::string CImplicitTarget::ApplyToCommandLine(const std::string& line, bool viewPhysical,
                                                bool exitOnError) {
    if (HandleSetTarget(line) || HandleClearTarget(line) || HandleShowTarget(line) ||
        HandleShowView(line, viewPhysical) || HandleShowExitOnError(line, exitOnError))
        return std::string();
    if (KVTSCL_PRIVATE::LacksControllerTarget(line)) return targetText_ + " " + line;
    return line;
}

bool CImplicitTarget::HandleSetTarget(const std::string& line) {
    if (!BeginsWith(line, "set target ")) return false;
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_SET_TARGET_NO_EFFECT));
    return true;
}

bool CImplicitTarget::HandleClearTarget(const std::string& line) {
    if (!BeginsWith(line, "clear target")) return false;
    targetText_.clear();
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_CLEARED));
    return true;
}

bool CImplicitTarget::HandleShowTarget(const std::string& line) {
    if (!BeginsWith(line, "show target")) return false;
    const Common::vector<std::string> fields = KVTCOMMON::SplitString(line, " ");
    if (fields.Empty() || fields[fields.Size() - 1] != "target") return false;
    printer_.PrintLine(
        targetText_.empty()
            ? KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_NOT_SET)
            : KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_SESSION_TARGET, {targetText_}));
    return true;
}

bool CImplicitTarget::HandleShowView(const std::string& line, bool viewPhysical) {
    if (!BeginsWith(line, "show view")) return false;
    printer_.PrintLine(std::string());
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(viewPhysical
                                                      ? KVTSCL_PRIVATE::STR_CLI_VIEW_PHYSICAL
                                                      : KVTSCL_PRIVATE::STR_CLI_VIEW_LOGICAL));
    printer_.PrintLine(std::string());
    return true;
}

bool CImplicitTarget::HandleShowExitOnError(const std::string& line, bool exitOnError) {
    if (!BeginsWith(line, "show exitonerror") && !BeginsWith(line, "show eoe")) return false;
    printer_.PrintLine(std::string());
    printer_.PrintLine(
        KVTSCL_PRIVATE::LookupText(exitOnError ? KVTSCL_PRIVATE::STR_CLI_EXITONERROR_ENABLED
                                               : KVTSCL_PRIVATE::STR_CLI_EXITONERROR_DISABLED));
    printer_.PrintLine(std::string());
    return true;
}

namespace KVTSCL_PRIVATE {

bool LacksControllerTarget(const std::string& line) {
    const Common::vector<std::string> words = SplitString(line, false, ' ');
    if (words.Empty() || IsCommandWord(words[0])) return true;
    return words[0] != "controller";
}

std::string CheckCommandWords(const Common::vector<std::string>& words) {
    const std::string verb = FindSecondCommandVerb(words);
    return verb.empty() ? FindRepeatedParameter(words) : verb;
}

std::string FindSecondCommandVerb(const Common::vector<std::string>& words) {
    std::string found;
    bool counted = false;
    for (const std::string& word : words) {
        const std::string name = NameOfWord(word);
        if (!IsCommandWord(name)) continue;
        if (counted)
            found = name;
        else if (name != "help")
            counted = true;
    }
    return found;
}

std::string FindRepeatedParameter(const Common::vector<std::string>& words) {
    std::string found;
    std::set<std::string> seen;
    for (const std::string& word : words) {
        const std::string name = NameOfWord(word);
        if (!seen.insert(name).second) found = name;
    }
    return found;
}

}  // namespace KVTSCL_PRIVATE
