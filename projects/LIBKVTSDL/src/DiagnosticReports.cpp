#include "LIBKVTSDL/src/DiagnosticReports.h"

#include <ctime>
#include <mutex>
#include <thread>

#include "COMMON/src/ZipInMemoryFile.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "LIBKVTCOMMON/src/services/DisplayNames.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

struct ControllerResult {
    std::string name;
    std::uint64_t devices = 0;
    // The diagnostic data trees of the devices that offered the diagnostic read, in device order.
    Common::vector<Common::shared_ptr<Core::AttributeComposite>> trees;
};

struct Engine {
    std::mutex mutex;
    Common::vector<std::string> selection;
    bool running = false;
    bool allowed = true;
    bool lastSSDWear = false;
    ReportStatus status;
    std::string outputs[4];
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

Core::DeviceList Below(const DeviceHandle& device) {
    Core::DeviceList found;
    Core::DeviceFinder(device).FindAll(found, 2);
    return found;
}

std::string EscapeMarkup(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The four formats of one run's results.
void FormatOutputs(Engine& engine, bool ssd, const Common::vector<ControllerResult>& results) {
    const std::string title = ssd ? "SSD Wear Report" : "Diagnostic Report";
    std::string text = title + "\n" + GetReportText() + "\n";
    std::string xml = "<?xml version=\"1.0\"?>\n<Report type=\"" + title + "\">\n";
    KVTCOMMON::JSONArray controllers;
    for (const ControllerResult& result : results) {
        text +=
            "Controller: " + result.name + "\n   Devices: " + std::to_string(result.devices) + "\n";
        xml += "  <Controller name=\"" + EscapeMarkup(result.name) + "\" devices=\"" +
               std::to_string(result.devices) + "\"/>\n";
        KVTCOMMON::JSONObject controller;
        controller.Add(
            KVTCOMMON::MakeJSONMember("Name", KVTCOMMON::JSONConstant(result.name, true, false)));
        controller.Add(KVTCOMMON::MakeJSONMember(
            "Devices", KVTCOMMON::JSONConstant(static_cast<unsigned long long>(result.devices))));
        controllers.Add(controller);
    }
    xml += "</Report>\n";
    KVTCOMMON::JSONObject json;
    json.Add(KVTCOMMON::MakeJSONMember("Report", KVTCOMMON::JSONConstant(title, true, false)));
    json.Add(KVTCOMMON::MakeJSONMember("Controllers", controllers));
    const std::string html = "<html><head><title>" + title + "</title></head><body><pre>" +
                             EscapeMarkup(text) + "</pre></body></html>\n";

    Common::Compression::_ZipInMemoryFile zip;
    const auto handle = zip.OpenArchive();
    const std::string base = ssd ? "ZORSSDReport" : "ZORReport";
    bool ok = handle != nullptr;
    ok = ok && zip.AddFile(handle, (base + ".txt").c_str(), nullptr, text);
    ok = ok && zip.AddFile(handle, (base + ".xml").c_str(), nullptr, xml);
    ok = zip.CloseArchive(handle) && ok;

    std::lock_guard<std::mutex> lock(engine.mutex);
    engine.outputs[0] = html;
    engine.outputs[1] = json.ToString();
    engine.outputs[2] = xml;
    engine.outputs[3] = text;
    engine.archive = ok ? std::string(reinterpret_cast<const char*>(zip.GetData()), zip.GetSize())
                        : std::string();
}

void Run(bool ssd, Common::vector<std::string> selection, ReportDone done) {
    Engine& engine = TheEngine();
    const DeviceHandle root = Root();
    Common::vector<DeviceHandle> controllers;
    std::uint64_t total = 0;
    for (const std::string& id : selection) {
        const DeviceHandle controller = FindController(root, id);
        if (!controller) continue;
        controllers.PushBack(controller);
        total += Below(controller).Size();
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.status.controllerDevicesTotal = controllers.Size();
        engine.status.devicesTotal = total;
    }
    Common::vector<ControllerResult> results;
    for (const DeviceHandle& controller : controllers) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(engine.mutex);
            if (!engine.allowed) break;
            hook = engine.hook;
        }
        if (hook) hook();
        ControllerResult result;
        result.name = KVTCOMMON::GetControllerDisplayName(controller);
        const Core::DeviceList devices = Below(controller);
        for (const DeviceHandle& device : devices) {
            {
                std::lock_guard<std::mutex> lock(engine.mutex);
                engine.status.currentTopLevelDevice = result.name;
                engine.status.currentDevice = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
            }
            // The read runs outside the engine's lock: it takes the device's own mutexes.
            if (const auto read = device->NewOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO)) {
                const Core::OperationReturn answer = device->PerformOperation(read);
                for (auto it = answer.AttributesBegin(); it != answer.AttributesEnd(); ++it)
                    if (const auto* tree =
                            it->second.Get<Common::shared_ptr<Core::AttributeComposite>>())
                        result.trees.PushBack(*tree);
            }
            std::lock_guard<std::mutex> lock(engine.mutex);
            ++engine.status.devicesProcessed;
            ++result.devices;
        }
        results.PushBack(result);
        std::lock_guard<std::mutex> lock(engine.mutex);
        ++engine.status.controllerDevicesProcessed;
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.status.state = 1;
    }
    FormatOutputs(engine, ssd, results);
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
    if (format < 0 || format > 3) return std::string();
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    return TheEngine().outputs[format];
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
    KVTCOMMON::JSONObject logs;
    logs.Add(KVTCOMMON::MakeJSONMember("RISEventLogs", KVTCOMMON::JSONArray()));
    stream.WriteText(logs.ToString().c_str());
}

Common::vector<ErrorReportDevice> GetErrorReportDevices() {
    return Common::vector<ErrorReportDevice>();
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
