// What the library's start-up and teardown need of the browser layer, as replaceable hooks so
// that the exports can be tested without starting the device manager: registering the layer
// for the application (KVTSAL::RegisterOperations with the set-up flag) and turning off every
// identify LED it lit (the LED manager's Reset for all devices).
// Set the hooks before KVTCLIENT::Initialize; not locked.
#pragma once

#include <functional>
#include <string>

namespace KVTCLIENT_PRIVATE {

struct BrowserLayerHooks {
    std::function<void(const std::string& applicationName, bool console, bool offline)>
        registerOperations;
    std::function<void()> resetIdentifyLeds;
};

// The hooks in use; a null member falls back to the browser layer's own function.
void SetBrowserLayerHooks(const BrowserLayerHooks& hooks);
const BrowserLayerHooks& GetBrowserLayerHooks();

}  // namespace KVTCLIENT_PRIVATE
