#include "LIBKVTSDL/src/DiagnosticReports.h"

#include <mutex>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ris/RISDataExport.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL_PRIVATE {

namespace {

// A report run on its own thread may be reenumerating the engine's tree (writing its children
// and attributes, under the tree mutex) while a request reads it: readers take the mutex too,
// never inside the engine's lock (the reenumeration's callbacks take that one while they hold the
// tree mutex).
using EngineTreeLock = Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex>;

// The engine's process-wide state. Built on first use, so that it goes before the device tree
// and the services it uses when the library unloads; its run helper joins the report thread.
struct _SDLGlobals {
    Common::Synchronization::LeafMutex mutex;  // selection, knownDevices, wearReport
    Core::DevicePtr root;
    SDReportHelper report;
    Common::vector<std::string> selection;
    Common::map<std::string, Core::DevicePtr> knownDevices;
    bool wearReport = false;
};

_SDLGlobals& Globals() {
    static _SDLGlobals globals;
    return globals;
}

Core::DevicePtr EngineRoot() {
    _SDLGlobals& g = Globals();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g.mutex);
        if (g.root) return g.root;
    }
    // Made outside the engine's lock: making the root reenumerates it under its device lock, and
    // the reenumeration's callbacks take the engine's lock while they hold that one.
    const Core::DevicePtr made = KVTCOMMON::DiscoveredRoot();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g.mutex);
    if (!g.root) g.root = made;
    return g.root;
}

void RegisterKnownDevice(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    _SDLGlobals& g = Globals();
    const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // The device the entry held goes after the lock: its destructor takes its tree's.
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g.mutex);
    std::swap(g.knownDevices[id], device);
}

std::string JoinedSelection() {
    _SDLGlobals& g = Globals();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g.mutex);
    std::string joined;
    for (const std::string& id : g.selection) joined += (joined.empty() ? "" : ",") + id;
    return joined;
}

bool StartReportRun(bool ssdWear, KVTSDL::ReportDone done) {
    const Core::DevicePtr root = EngineRoot();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(Globals().mutex);
        Globals().wearReport = ssdWear;
    }
    const bool ownThread = static_cast<bool>(done);
    return Globals().report.RunReport(JoinedSelection(), false, ssdWear, true, ownThread,
                                      std::move(done), root);
}

// The report controllers of root for a class word: reenumerated first unless a run is in
// progress (the run alone changes the tree then), else as the tree holds them.
Core::DeviceList CurrentReportControllers(const Core::DevicePtr& root,
                                          const std::string& classWord) {
    Core::DeviceList covered;
    if (!Globals().report.WhileNoRun(
            [&] { covered = ReenumerateReportControllers(root, classWord, &RegisterKnownDevice); }))
        covered = ReportControllersOf(root, classWord);
    return covered;
}

Core::DevicePtr KnownDevice(const std::string& id) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Globals().mutex);
    const auto found = Globals().knownDevices.Find(id);
    return found == Globals().knownDevices.end() ? Core::DevicePtr() : found->second;
}

}  // namespace

void JoinReportThread() {
    Globals().report.Join();
}

KVTSDL::ReportStatus LastReportProgress() {
    return Globals().report.GetProgress();
}

}  // namespace KVTSDL_PRIVATE

namespace KVTSDL {

namespace Engine = KVTSDL_PRIVATE;

bool IsReportClassWord(const std::string& word) {
    return word == kReportClassAllDevices || word == kReportClassZORReport ||
           word == kReportClassSSDReport || word == kReportClassHasConsole;
}

Common::vector<std::string> ListControllers(const std::string& deviceClass) {
    Common::vector<std::string> ids;
    if (!IsReportClassWord(deviceClass)) return ids;
    const Core::DevicePtr root = Engine::EngineRoot();
    if (!root) return ids;
    Engine::CurrentReportControllers(root, deviceClass);
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    Engine::EngineTreeLock lock(*root->GetTreeMutex());
    for (const Core::DevicePtr& device : found)
        ids.PushBack(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

bool SelectControllers(const std::string& deviceClass) {
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
        Engine::Globals().selection.Clear();
    }
    if (!IsReportClassWord(deviceClass)) return false;
    const Core::DevicePtr root = Engine::EngineRoot();
    if (!root) return true;
    Common::vector<std::string> ids;
    const Core::DeviceList covered = Engine::CurrentReportControllers(root, deviceClass);
    {
        Engine::EngineTreeLock treeLock(*root->GetTreeMutex());
        for (const Core::DevicePtr& device : covered)
            ids.PushBack(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
    Engine::Globals().selection = ids;
    return true;
}

bool SelectController(const std::string& id) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
    if (!Engine::Globals().knownDevices.Contains(id)) return false;
    for (const std::string& selected : Engine::Globals().selection)
        if (selected == id) return true;
    Engine::Globals().selection.PushBack(id);
    return true;
}

bool StartDiagnosticReport(int, ReportDone done) {
    return Engine::StartReportRun(false, std::move(done));
}

bool StartSSDWearReport(int, ReportDone done) {
    return Engine::StartReportRun(true, std::move(done));
}

ReportStatus GetReportStatus() {
    ReportStatus status;
    // The progress belongs to a run building its tree or writing its archive (also one cancelled
    // meanwhile): once the run has ended, the counts read 0 and the texts are empty.
    const bool running = Engine::Globals().report.IsRunning();
    status.state = Engine::Globals().report.State();
    if (running) {
        const Engine::ReportProgress progress = Engine::Globals().report.GetProgress();
        status.currentDevice = progress.currentDevice;
        status.currentTopLevelDevice = progress.currentTopLevelDevice;
        status.controllerDevicesProcessed = progress.controllerDevicesProcessed;
        status.controllerDevicesTotal = progress.controllerDevicesTotal;
        status.devicesProcessed = progress.devicesProcessed;
        status.devicesTotal = progress.devicesTotal;
        status.archiveStepsDone = progress.archiveStepsDone;
        status.archiveStepsTotal = progress.archiveStepsTotal;
    }
    return status;
}

void ClearReportAllowed() {
    Engine::Globals().report.Cancel();
}

void CancelReports() {
    Engine::Globals().report.CancelAndRefuse();
}

void JoinReports() {
    Engine::Globals().report.Readmit();
}

bool IsLastReportSSDWear() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
    return Engine::Globals().wearReport;
}

std::string GetReportOutput(int format) {
    Engine::Globals().report.WaitIdle();
    return Engine::CReportGenerator::GetOutput(format);
}

bool SaveReportArchive(Common::OutputStream& stream) {
    return Engine::Globals().report.SaveArchive(stream);
}

void WriteRISEventLogs(Common::OutputStream& stream) {
    // The export reads the current report's text form back, so it shows what the report shows.
    KVTSDL_PRIVATE::ExportRISEventLogs(GetReportOutput(3), stream);
}

Common::vector<ErrorReportDevice> GetErrorReportDevices() {
    Common::vector<ErrorReportDevice> entries;
    std::string id;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
        if (Engine::Globals().selection.Size() != 1) return entries;
        id = Engine::Globals().selection[0];
    }
    const Core::DevicePtr controller = Engine::KnownDevice(id);
    if (!controller) return entries;
    Engine::Globals().report.WhileNoRun([&controller] {
        KVTCOMMON::ResetLibraryCaches(controller);
        KVTCOMMON::ReenumeratePredicateWithCallback everything(&Engine::RegisterKnownDevice);
        controller->Reenumerate(everything);
    });
    CollectErrorReportDevices(controller, entries);
    return entries;
}

bool CollectSerialLogs(Common::OutputStream& stream) {
    std::vector<Core::DevicePtr> controllers;
    Common::vector<std::string> selection;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(Engine::Globals().mutex);
        selection = Engine::Globals().selection;
    }
    if (selection.Size() == 0) return false;
    for (const std::string& id : selection)
        if (const Core::DevicePtr device = Engine::KnownDevice(id)) controllers.push_back(device);
    return Engine::CollectControllerLogs(controllers, stream);
}

}  // namespace KVTSDL
