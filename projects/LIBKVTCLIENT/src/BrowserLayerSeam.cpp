#include "LIBKVTCLIENT/src/BrowserLayerSeam.h"

#include "LIBKVTCOMMON/src/services/OperationSets.h"

namespace KVTCLIENT_PRIVATE {

namespace {

void RegisterApplicationOperations(const std::string& applicationName, bool, bool offline) {
    if (applicationName == "kvt" || applicationName == "kvtcli")
        KVTCOMMON::RegisterWriteOperations();
    if (applicationName == "kvt") KVTCOMMON::RegisterFlashOperations();
    if (applicationName == "kvtcli") KVTCOMMON::RegisterDiagnosticOperations();
    KVTCOMMON::RegisterDiscoveryOperations();
    if (offline) KVTCOMMON::RegisterBootableStatusOperation();
}

BrowserLayerHooks& Hooks() {
    static auto* hooks = new BrowserLayerHooks{RegisterApplicationOperations, [] {}};
    return *hooks;
}

}  // namespace

void SetBrowserLayerHooks(const BrowserLayerHooks& hooks) {
    Hooks().registerOperations =
        hooks.registerOperations ? hooks.registerOperations : RegisterApplicationOperations;
    Hooks().resetIdentifyLeds = hooks.resetIdentifyLeds ? hooks.resetIdentifyLeds : [] {};
}

const BrowserLayerHooks& GetBrowserLayerHooks() {
    return Hooks();
}

}  // namespace KVTCLIENT_PRIVATE
