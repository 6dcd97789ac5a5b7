// CImplicitTarget: the console session's target, and the session commands it answers before a
// line is dispatched.
//
// ApplyToCommandLine(line, viewPhysical, exitOnError): a line that begins with "set target "
// prints that the command has no effect when run non-interactively; "clear target" empties the
// session target and says so; "show target" (and nothing after) prints the session target or
// "Target not set."; "show view" prints "   view=physical" or "   view=logical"; "show
// exitonerror" (or "show eoe") prints "   exitonerror=enabled" or "=disabled"; each between empty
// lines, consuming the line (the result is empty). Any other line is returned, with the session
// target and a blank in front when its target words do not begin with "controller" (a single blank
// while no target is set).
//
// LacksControllerTarget(line): the words before the first command verb are none, or do not begin
// with "controller". CheckCommandWords(words): the first offending word of the command words (from
// the verb on): a second command verb (a "help" before the verb not counted; the last one found),
// else a parameter name given twice (the last repetition); empty when none.
//
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"

class CImplicitTarget {
public:
    explicit CImplicitTarget(const CLIPrinter& printer) : resolver_(printer), printer_(printer) {}
    virtual ~CImplicitTarget() = default;
    CImplicitTarget(const CImplicitTarget&) = delete;
    CImplicitTarget& operator=(const CImplicitTarget&) = delete;

    std::string ApplyToCommandLine(const std::string& line, bool viewPhysical, bool exitOnError);
    bool HandleSetTarget(const std::string& line);
    bool HandleClearTarget(const std::string& line);
    bool HandleShowTarget(const std::string& line);
    bool HandleShowView(const std::string& line, bool viewPhysical);
    bool HandleShowExitOnError(const std::string& line, bool exitOnError);

    std::string GetTargetText() const { return targetText_; }
    void SetTargetText(const std::string& text) { targetText_ = text; }

private:
    TargetResolver resolver_;
    CLIPrinter printer_;
    std::string targetText_;
};

namespace KVTSCL_PRIVATE {

bool LacksControllerTarget(const std::string& line);
std::string CheckCommandWords(const Common::vector<std::string>& words);
std::string FindSecondCommandVerb(const Common::vector<std::string>& words);
std::string FindRepeatedParameter(const Common::vector<std::string>& words);

}  // namespace KVTSCL_PRIVATE
