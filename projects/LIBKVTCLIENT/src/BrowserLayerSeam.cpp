/*
 * Holds one process-wide pair of hooks, preset to the browser layer's own functions, for start-up
 * and teardown to call through.
 */
#include "LIBKVTCLIENT/src/BrowserLayerSeam.h"

#include "browser/src/SALGlobals.h"

namespace KVTCLIENT_PRIVATE {

namespace {

void RegisterBrowserLayer(const std::string& applicationName, bool console, bool offline) {
    KVTSAL::RegisterOperations(applicationName, console, offline, true);
}

void ResetIdentifyLeds() {
    KVTSAL::ResetIdentifyLeds();
}

// Built on first use and never deleted, so a caller late in the process's end still finds it.
BrowserLayerHooks& Hooks() {
    static auto* hooks = new BrowserLayerHooks{RegisterBrowserLayer, ResetIdentifyLeds};
    return *hooks;
}

}  // namespace

// A default-constructed argument therefore puts both defaults back.
void SetBrowserLayerHooks(const BrowserLayerHooks& hooks) {
    Hooks().registerOperations =
        hooks.registerOperations ? hooks.registerOperations : RegisterBrowserLayer;
    Hooks().resetIdentifyLeds =
        hooks.resetIdentifyLeds ? hooks.resetIdentifyLeds : ResetIdentifyLeds;
}

const BrowserLayerHooks& GetBrowserLayerHooks() {
    return Hooks();
}

}  // namespace KVTCLIENT_PRIVATE
