// The browser layer's process-wide state (_SALGlobals), its start-up (KVTSAL::RegisterOperations),
// its event log (LogSALEvent), the variables the pages read at start (GetVariables) and the short
// version text.
// RegisterOperations runs once per process (later calls change nothing): the application's
// operation sets by name, then the device manager (a private root copy, the offline capability
// mask, the supported controllers, the library caches, one top-level reenumeration).
// LogSALEvent codes: 0 (and any outside 1-7) selected, 1 reselected, 2 cleared, 3 master changed
// (the LED manager first switches off the old controller's default-duration LEDs), 4 details, 5
// devices enumerated, 6 operations enumerated, 7 filter information. Thread-safety: none of its
// own: start-up runs before the server listens, then one request at a time.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "browser/src/DeviceManager.h"
#include "browser/src/LEDManager.h"

namespace KVTSAL {
class OperationDetails;
}

namespace KVTSAL_PRIVATE {

// Orders (group, operation) keys by their first text, then their second.
struct TextPairLess {
    bool operator()(const Common::pair<std::string, std::string>& a,
                    const Common::pair<std::string, std::string>& b) const {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    }
};

// Members in declaration order: destroyed in reverse.
struct _SALGlobals {
    bool initialised = false;
    bool offline = false;
    bool console = false;
    // Unique ids in the order of the request that selected them, without duplicates.
    Common::vector<std::string> SelectedDeviceIds;
    std::string currentOperationId;
    // The ids of the devices the current operation page works on (KVTSAL::SetOperationTargets:
    // the selection, else the master device); its first entry names a handler's device.
    Common::vector<std::string> OperationDeviceIds;
    Common::shared_ptr<KVTSAL::OperationDetails> currentOperationPage;
    // The array the current create dialogue made: the only one a failed logical-drive creation
    // may delete again.
    std::string arrayCreatedInDialogue;
    _SALDeviceManager deviceManager;
    // Nothing puts an entry into it.
    Common::map<Common::pair<std::string, std::string>, std::string, TextPairLess> operationGroups;
    Common::map<std::string, std::string> operationHints;
    _SALLEDManager ledManager;
};

// The one instance.
_SALGlobals& Globals();

void LogSALEvent(const Common::list<Common::shared_ptr<Core::Device>>& devices, int eventCode);

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

void RegisterOperations(const std::string& appName, bool console, bool offline, bool busRescanFlag);
// The console flag of the first RegisterOperations (false before it).
bool IsRegisteredForConsole();
Common::vector<Common::pair<std::string, std::string>> GetVariables();

// What the web server's commands ask of the device manager (one device: SelectDevice,
// DeviceDetails.h).
bool SelectDevices(const Common::vector<std::string>& ids);
// The preparation of a listing of typeName, which may reenumerate the whole tree.
void PrepareDeviceListing(const std::string& typeName);
void ClearMasterDeviceSelection();
void ClearDeviceSelection();
// The device manager's FollowWritesElsewhere: before a request reads the page's tree; settingsOf
// is the controller whose settings page alone the request opens or submits, else empty.
void FollowWritesElsewhere(const std::string& settingsOf = {});
// LogSALEvent for a code that reads no devices (1, 2 and 4 to 7).
void LogEvent(int eventCode);
// Switches off every identify LED the layer still tracks, of every duration.
void ResetIdentifyLeds();
// The library's version text, "major.minor.build.0" (Core::GetLibraryVersionText): "6.65.9.0".
std::string GetShortVersionString();

}  // namespace KVTSAL
