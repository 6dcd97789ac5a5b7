// CImplicitTarget: the console session's target and the session commands answered before dispatch.
// ApplyToCommandLine(line, viewPhysical, exitOnError) consumes (answers empty for) "set target ..."
// (no effect non-interactively), "clear target", "show target" ("Target not set." without one),
// "show view" and "show exitonerror" / "show eoe", each printed between empty lines. Any other line
// comes back, with the session target and a blank in front when its target words do not begin with
// "controller".
// LacksControllerTarget(line): no words before the first verb, or not beginning with "controller".
// CheckCommandWords(words): the first offending word from the verb on: a second verb (the last
// found; a "help" before the verb not counted), else a repeated parameter name; empty when none.
// Thread-safety: one line, on the executor's thread.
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
