/*
 * Holds the one _SALGlobals instance and the plain functions through which the web server's
 * commands reach it. RegisterOperations fills it once at start-up; after that most functions here
 * forward to its device manager or LED manager, or read its flags. LogSALEvent writes the event
 * lines and, for a master change, also moves the LED manager on to the new device. GetVariables
 * gathers mode, versions, host names and feature flags as name and value texts.
 */
#include "browser/src/SALGlobals.h"

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/MainLane.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/HostAndUser.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "browser/src/operations/OperationCatalogue.h"

namespace KVTSAL_PRIVATE {

_SALGlobals& Globals() {
    // Built at the first call, so a function that runs before RegisterOperations finds the default
    // flags, all false.
    static _SALGlobals globals;
    Common::ReachMainLaneState("the browser layer");
    return globals;
}

void LogSALEvent(const Common::list<Common::shared_ptr<Core::Device>>& devices, int eventCode) {
    using KVTCOMMON::Logger;
    // Codes 1 to 7; any other code is a selection.
    static const char* const kLines[] = {
        nullptr,
        "SAL: Device ReSelected",
        "SAL: Device Selection Cleared",
        "SAL: Master Device Changed",
        "SAL: Details Requested",
        "SAL: Devices Enumerated",
        "SAL: Operations Enumerated",
        "SAL: Filter Info Requested",
    };
    // The range check also guards the table: its entry 0 is null and must never reach the logger.
    if (eventCode >= 1 && eventCode <= 7) {
        Logger::PrintLevel(0, "%s", kLines[eventCode]);
        if (eventCode == 3) {
            _SALLEDManager& leds = Globals().ledManager;
            // Reset comes first because it switches off the device the LED manager still holds as
            // current. With the two calls swapped it would look up the new master's option and
            // leave the old one blinking.
            leds.Reset(false);
            // An empty list means there is no master any more, and the LED manager then refuses
            // requests until the next change.
            leds.SetCurrentDevice(devices.Empty() ? Common::shared_ptr<Core::Device>()
                                                  : devices.Front());
        }
        return;
    }
    std::string ids;
    for (const auto& device : devices) {
        // A null entry adds no id but still counts in the total: "a", null, "b" logs as (3): a, ,
        // b.
        if (!ids.empty()) ids += ", ";
        if (device) ids += device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    }
    Logger::PrintLevel(0, "SAL: Device(s) Selected (%d): %s", static_cast<int>(devices.Size()),
                       ids.c_str());
}

}  // namespace KVTSAL_PRIVATE

namespace KVTSAL {

void RegisterOperations(const std::string& appName, bool console, bool offline,
                        bool busRescanFlag) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (globals.initialised) return;
    // Set before the work below, so a later call returns at once and its arguments are ignored,
    // even if they differ from the first call's.
    globals.initialised = true;

    globals.console = console;
    if (console)
        Common::DebugLog::AddSink(
            Common::DebugLog::CategoryGeneral,
            Common::shared_ptr<Common::OutputStream>(new Common::OutputStreamToConsole()));
    KVTCOMMON::Logger::Print("SAL: Register Operations");
    globals.offline = offline;

    // The operation sets are registered before the device manager is prepared; keep this order.
    KVTCOMMON::RegisterApplicationOperations(appName, offline);

    // Called in online mode as well: only busRescanFlag is passed, not offline.
    globals.deviceManager.EnableOfflineOperations(busRescanFlag);
    FillOperationHints();
}

bool IsRegisteredForConsole() {
    return KVTSAL_PRIVATE::Globals().console;
}

bool SelectDevices(const Common::vector<std::string>& ids) {
    return KVTSAL_PRIVATE::Globals().deviceManager.SelectDevices(ids);
}

void PrepareDeviceListing(const std::string& typeName) {
    KVTSAL_PRIVATE::Globals().deviceManager.EnumerateDevices(typeName);
}

void ClearMasterDeviceSelection() {
    KVTSAL_PRIVATE::Globals().deviceManager.ClearMasterDeviceSelection();
}

void FollowWritesElsewhere(const std::string& settingsOf) {
    KVTSAL_PRIVATE::Globals().deviceManager.FollowWritesElsewhere(settingsOf);
}

void ClearDeviceSelection() {
    KVTSAL_PRIVATE::Globals().deviceManager.ClearDeviceSelection();
}

void LogEvent(int eventCode) {
    // The empty list is harmless only for codes that read no devices: code 3 would clear the LED
    // manager's current device, and code 0 would log a selection of none.
    KVTSAL_PRIVATE::LogSALEvent(Common::list<Common::shared_ptr<Core::Device>>(), eventCode);
}

void ResetIdentifyLeds() {
    // Has to run while the device tree still exists, since Reset(true) finds each recorded
    // controller again from the root by its id and passes over those it cannot find.
    KVTSAL_PRIVATE::Globals().ledManager.Reset(true);
}

Common::vector<Common::pair<std::string, std::string>> GetVariables() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    // May be null, in which case VELDAPIVersion is reported as an empty text and the other
    // variables are unaffected.
    const Common::shared_ptr<Core::Device> root = globals.deviceManager.GetRootDevice();
    using Pair = Common::pair<std::string, std::string>;
    Common::vector<Pair> variables;
    variables.PushBack(Pair("BuildType", "Release"));
    variables.PushBack(Pair("Personality", "OEM"));
    variables.PushBack(Pair("ApplicationTitle", "Pelloran Zururuzururar"));
    // Reflects the offline flag of the first RegisterOperations; before that call it reads Online.
    variables.PushBack(Pair("OperationMode", globals.offline ? "Offline" : "Online"));
    variables.PushBack(Pair("Version", KVTCOMMON::GetVersionString()));
    variables.PushBack(Pair("ShortVersion", GetShortVersionString()));
    variables.PushBack(
        Pair("VELDAPIVersion", root ? root->GetAttributeString(ATTR_NAME_VELDMOD_VERSION) : ""));
    variables.PushBack(Pair("SystemName", KVTCOMMON::GetHostName()));
    variables.PushBack(Pair("OSName", KVTCOMMON::GetOperatingSystemName()));
    // These support flags are fixed texts, the same for every controller and in both modes.
    variables.PushBack(Pair("LumbrelSupport", "YES"));
    variables.PushBack(Pair("EncryptionSupport", "YES"));
    variables.PushBack(Pair("DiagnosticsSupport", "YES"));
    variables.PushBack(Pair("SASZoningSupport", "YES"));
    variables.PushBack(Pair("PerformanceAnalysisSupport", "YES"));
    variables.PushBack(Pair("SanitizeSupport", "YES"));
    variables.PushBack(Pair("NvmeSlotSupport", "NO"));
    return variables;
}

std::string GetShortVersionString() {
    return Core::GetLibraryVersionText();
}

}  // namespace KVTSAL
