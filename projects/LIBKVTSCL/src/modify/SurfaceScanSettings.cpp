// The modify parameters of the controller's background surface analysis: surfacescanmode,
// surfacescandelay and parallelsurfacescancount, taken together whichever comes first and set
// on each controller target in one run of its controller parameters operation.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace KVTSCL_PRIVATE {

void ModifySurfaceScan(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string count =
        TakeParameter(context.parameters, "parallelsurfacescancount", std::string());
    const std::string delay = TakeParameter(context.parameters, "surfacescandelay", std::string());
    const std::string mode = TakeParameter(context.parameters, "surfacescanmode", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    // Each controller's refusal is its own; the next target is still set.
    for (std::size_t i = 0; i < context.targets.Size(); ++i)
        context.SetSurfaceScan(context.targets[i].first, mode, delay, count);
}

}  // namespace KVTSCL_PRIVATE
