// What the library's start-up and teardown need of the browser layer, as replaceable hooks until
// that layer is wired in: registering its operations for the application (the storage library's
// operations and the application's operation sets) and turning off the identify LEDs it lit.
//
// The stand-ins register what the browser layer registers for an application: the write set
// ("kvt" and "kvtcli"), the flash set ("kvt"), the discovery and read set, and offline the
// bootable-status set; they light no LEDs, so they turn none off.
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

// The hooks in use; a null member falls back to its stand-in.
void SetBrowserLayerHooks(const BrowserLayerHooks& hooks);
const BrowserLayerHooks& GetBrowserLayerHooks();

}  // namespace KVTCLIENT_PRIVATE
