#include "LIBKVTSDL/src/DiagnosticReports.h"

#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "COMMON/src/ZipInMemoryFile.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportFormatters.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/errors/ErrorsSection.h"
#include "LIBKVTSDL/src/ris/RISDataExport.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

struct Engine {
    std::mutex mutex;
    Common::vector<std::string> selection;
    bool running = false;
    bool allowed = true;
    bool lastSSDWear = false;
    ReportStatus status;
    std::string archive;
    std::thread thread;
    std::function<void()> hook;
};

Engine& TheEngine() {
    static auto* engine = new Engine();
    return *engine;
}

DeviceHandle Root() {
    return Core::DeviceFactory().CreateRoot();
}

DeviceHandle FindController(const DeviceHandle& root, const std::string& id) {
    if (!root) return DeviceHandle();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(2);
}

// Current values for the device and everything below it: the caches emptied, then a full
// reenumeration of the device.
void ReenumerateController(const DeviceHandle& controller) {
    KVTCOMMON::ResetLibraryCaches(controller);
    KVTCOMMON::ReenumeratePredicateWithCallback everything(nullptr);
    controller->Reenumerate(everything);
}

Core::DeviceList Below(const DeviceHandle& device) {
    Core::DeviceList found;
    Core::DeviceFinder(device).FindAll(found, 2);
    return found;
}

using KVTSDL_PRIVATE::PropertyComposite;
using KVTSDL_PRIVATE::PropertyHandle;

bool IsReportDeviceType(const std::string& type) {
    for (const char* covered :
         {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
          ATTR_VALUE_TYPE_HBA, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, ATTR_VALUE_TYPE_ARRAY,
          ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
          ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_TAPE_DRIVE,
          ATTR_VALUE_TYPE_SEP, ATTR_VALUE_TYPE_EXPANDER})
        if (type == covered) return true;
    return false;
}

void AddHeaderEntry(PropertyComposite& root, const std::string& id, const std::string& value) {
    const PropertyHandle entry(new PropertyComposite("MetaProperty"));
    entry->SetAttribute("id", id);
    entry->SetAttribute("value", value);
    root.AdoptChild(entry);
}

using DiagnosticTree = Common::shared_ptr<Core::AttributeComposite>;
using DiagnosticTrees = std::map<const Core::Device*, DiagnosticTree>;

// A "Device" node for device below parent when the report covers its type (its covered
// descendants below it), else its covered descendants directly below parent. The structures of
// the device's diagnostic data follow its "Errors" node.
void AddReportDevice(PropertyComposite& parent, const DeviceHandle& device,
                     const DiagnosticTrees& trees) {
    PropertyComposite* below = &parent;
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (IsReportDeviceType(type)) {
        const PropertyHandle node(new PropertyComposite("Device"));
        node->SetAttribute("deviceType", KVTSDL_PRIVATE::DeviceTypeWord(type));
        node->SetAttribute("id", device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        node->SetAttribute("marketingName", KVTSDL_PRIVATE::DeviceDisplayName(device));
        const std::string slot = device->GetAttributeString(ATTR_NAME_SLOT);
        if (device->HasAttribute(ATTR_NAME_SLOT) && (slot == "0" || slot == "0b"))
            node->SetAttribute("isEmbedded", "True");
        // The device's findings and those of its subtree come first, before attached devices.
        const PropertyHandle errors(new PropertyComposite("Errors"));
        KVTSDL_PRIVATE::AddErrorMessages(device, errors);
        node->AdoptChild(errors);
        const auto tree = trees.find(device.Get());
        if (tree != trees.end() && tree->second) {
            KVTSDL_PRIVATE::CReportGenerator::SetCurrentDevice(device);
            for (auto it = tree->second->ChildrenBegin(); it != tree->second->ChildrenEnd(); ++it)
                KVTSDL_PRIVATE::CReportGenerator::RenderDiagnosticNode(*it, node);
        }
        parent.AdoptChild(node);
        below = static_cast<PropertyComposite*>(node.Get());
    }
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        if (*it) AddReportDevice(*below, *it, trees);
}

// The report files of the archive, rendered from the current tree.
void WriteArchive(Engine& engine, bool ssd) {
    const std::string text = KVTSDL_PRIVATE::CReportGenerator::GetOutput(3);
    const std::string xml = KVTSDL_PRIVATE::CReportGenerator::GetOutput(2);
    Common::Compression::_ZipInMemoryFile zip;
    const auto handle = zip.OpenArchive();
    const std::string base = ssd ? "ZORSSDReport" : "ZORReport";
    bool ok = handle != nullptr;
    ok = ok && zip.AddFile(handle, (base + ".txt").c_str(), nullptr, text);
    if (!ssd) ok = ok && zip.AddFile(handle, (base + ".xml").c_str(), nullptr, xml);
    ok = zip.CloseArchive(handle) && ok;

    std::lock_guard<std::mutex> lock(engine.mutex);
    engine.archive = ok ? std::string(reinterpret_cast<const char*>(zip.GetData()), zip.GetSize())
                        : std::string();
}

void Run(bool ssd, Common::vector<std::string> selection, ReportDone done) {
    Engine& engine = TheEngine();
    // The tree is built aside and becomes the current report once complete.
    const PropertyHandle report(new PropertyComposite(ssd ? "SSDWearGaugeReport" : "ZORReport"));
    auto& tree = static_cast<PropertyComposite&>(*report);
    AddHeaderEntry(tree, "ZOR Version", GetReportText());
    AddHeaderEntry(tree, "Diagnostic Module Version", KVTCOMMON::GetVersionString());
    AddHeaderEntry(tree, "Time Generated", KVTSDL_PRIVATE::CurrentDateTimeText());
    const DeviceHandle root = Root();
    Common::vector<DeviceHandle> controllers;
    std::uint64_t total = 0;
    for (const std::string& id : selection) {
        const DeviceHandle controller = FindController(root, id);
        if (!controller) continue;
        ReenumerateController(controller);
        controllers.PushBack(controller);
        total += Below(controller).Size();
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.status.controllerDevicesTotal = controllers.Size();
        engine.status.devicesTotal = total;
    }
    // The diagnostic data of every device that offered its read, kept for the run.
    DiagnosticTrees diagnosticTrees;
    for (const DeviceHandle& controller : controllers) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(engine.mutex);
            if (!engine.allowed) break;
            hook = engine.hook;
        }
        if (hook) hook();
        const std::string name = KVTSDL_PRIVATE::DeviceDisplayName(controller);
        const Core::DeviceList devices = Below(controller);
        for (const DeviceHandle& device : devices) {
            {
                std::lock_guard<std::mutex> lock(engine.mutex);
                engine.status.currentTopLevelDevice = name;
                engine.status.currentDevice = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
            }
            // The read runs outside the engine's lock: it takes the device's own mutexes.
            if (const auto read = device->NewOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO)) {
                const Core::OperationReturn answer = device->PerformOperation(read);
                for (auto it = answer.AttributesBegin(); it != answer.AttributesEnd(); ++it)
                    if (const auto* tree =
                            it->second.Get<Common::shared_ptr<Core::AttributeComposite>>())
                        diagnosticTrees[device.Get()] = *tree;
            }
            std::lock_guard<std::mutex> lock(engine.mutex);
            ++engine.status.devicesProcessed;
        }
        AddReportDevice(tree, controller, diagnosticTrees);
        KVTSDL_PRIVATE::CReportGenerator::SetCurrentDevice(DeviceHandle());
        std::lock_guard<std::mutex> lock(engine.mutex);
        ++engine.status.controllerDevicesProcessed;
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.status.state = 1;
    }
    KVTSDL_PRIVATE::SetReportRoot(report, ssd);
    WriteArchive(engine, ssd);
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.status = ReportStatus();
        engine.running = false;
    }
    if (done) done();
}

bool Start(bool ssd, ReportDone done) {
    Engine& engine = TheEngine();
    Common::vector<std::string> selection;
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        if (engine.running) return false;
        engine.running = true;
        engine.allowed = true;
        engine.lastSSDWear = ssd;
        engine.status = ReportStatus();
        engine.status.state = 0;
        selection = engine.selection;
    }
    if (engine.thread.joinable()) engine.thread.join();  // a finished run's thread
    if (!done) {
        Run(ssd, selection, ReportDone());
        return true;
    }
    engine.thread = std::thread(Run, ssd, selection, std::move(done));
    return true;
}

}  // namespace

Common::vector<std::string> ListControllers(const std::string& deviceClass) {
    Common::vector<std::string> ids;
    if (deviceClass != "SDLClassAllDevices" && deviceClass != "SDLClassZORReport" &&
        deviceClass != "SDLClassSSDReport")
        return ids;
    const DeviceHandle root = Root();
    if (!root) return ids;
    for (const char* type : {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA}) {
        Core::DeviceFinder finder(root);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        Core::DeviceList found;
        finder.FindAll(found, 2);
        for (const DeviceHandle& device : found)
            ids.PushBack(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    return ids;
}

void SelectControllers(const std::string& deviceClass) {
    const Common::vector<std::string> ids = ListControllers(deviceClass);
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    TheEngine().selection = ids;
}

bool SelectController(const std::string& id) {
    if (!FindController(Root(), id)) return false;
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    for (const std::string& selected : TheEngine().selection)
        if (selected == id) return true;
    TheEngine().selection.PushBack(id);
    return true;
}

bool StartDiagnosticReport(int, ReportDone done) {
    return Start(false, std::move(done));
}

bool StartSSDWearReport(int, ReportDone done) {
    return Start(true, std::move(done));
}

ReportStatus GetReportStatus() {
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    ReportStatus status = TheEngine().status;
    if (!TheEngine().allowed) status.state = 3;
    return status;
}

void ClearReportAllowed() {
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    TheEngine().allowed = false;
}

bool IsLastReportSSDWear() {
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    return TheEngine().lastSSDWear;
}

std::string GetReportOutput(int format) {
    return KVTSDL_PRIVATE::CReportGenerator::GetOutput(format);
}

void SaveReportArchive(Common::OutputStream& stream) {
    std::string archive;
    {
        std::lock_guard<std::mutex> lock(TheEngine().mutex);
        archive = TheEngine().archive;
    }
    if (!archive.empty()) stream.Write(archive.data(), archive.size());
}

void WriteRISEventLogs(Common::OutputStream& stream) {
    // The export reads the current report's text form back, so it shows what the report shows.
    KVTSDL_PRIVATE::ExportRISEventLogs(GetReportOutput(3), stream);
}

Common::vector<ErrorReportDevice> GetErrorReportDevices() {
    Common::vector<ErrorReportDevice> entries;
    std::string id;
    {
        std::lock_guard<std::mutex> lock(TheEngine().mutex);
        if (TheEngine().selection.Size() != 1) return entries;
        id = TheEngine().selection[0];
    }
    const DeviceHandle controller = FindController(Root(), id);
    if (!controller) return entries;
    ReenumerateController(controller);
    CollectErrorReportDevices(controller, entries);
    return entries;
}

bool CollectSerialLogs(Common::OutputStream&) {
    return false;
}

}  // namespace KVTSDL

namespace KVTSDL_PRIVATE {

void SetControllerStepHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(KVTSDL::TheEngine().mutex);
    KVTSDL::TheEngine().hook = std::move(hook);
}

void JoinReportThread() {
    if (KVTSDL::TheEngine().thread.joinable()) KVTSDL::TheEngine().thread.join();
}

}  // namespace KVTSDL_PRIVATE
