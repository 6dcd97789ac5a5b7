// Controller logs: the serial console output and basecode log of each selected controller as a
// zip of their own, and the event service's log files the report archive carries.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "COMMANDMOD/core/src/events/ControllerEventDrain.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/Clock.h"
#include "platform/src/Files.h"
#include "platform/src/Services.h"

namespace KVTSDL_PRIVATE {

namespace LogReadKeys = Operations::ControllerDiagnosticKeys;

namespace {

std::atomic<std::uint32_t> g_drainSeconds{30};
std::atomic<std::uint64_t> g_drainBytes{16ull * 1024 * 1024};
std::atomic<bool> g_drainActive{false};

// What one controller's drain has collected; the cap keeps a never-idle controller bounded.
struct SerialCollection {
    std::string text;
    std::uint64_t cap = 0;
    std::atomic<bool> full{false};
};

void WriteSerialChunk(void* userData, const char* text, std::size_t length) {
    auto* collection = static_cast<SerialCollection*>(userData);
    const std::uint64_t room =
        collection->cap > collection->text.size() ? collection->cap - collection->text.size() : 0;
    collection->text.append(text, static_cast<std::size_t>(std::min<std::uint64_t>(room, length)));
    if (collection->text.size() >= collection->cap) collection->full = true;
}

// The controller's queued console output, until it is idle or a limit is reached; the drain is
// then cancelled (D1h) and joined.
std::string DrainSerialOutput(const Core::DevicePtr& controller) {
    SerialCollection collection;
    collection.cap = g_drainBytes.load();
    ControllerEventDrain drain;
    drain.device = controller;
    drain.callback = &WriteSerialChunk;
    drain.userData = &collection;
    drain.stopWhenIdle = true;
    std::atomic<bool> finished{false};
    std::thread body([&drain, &finished] {
        ControllerEventDrain::Run(&drain);
        finished = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(g_drainSeconds.load());
    while (!finished) {
        if (collection.full || std::chrono::steady_clock::now() - start >= limit) {
            ControllerEventDrain::Stop(&drain);
            drain.keepGoing = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Common::Synchronization::JoinThread(body);
    return collection.text;
}

bool IsFolderOrMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode);
}

}  // namespace

void SetDrainLimits(std::uint32_t seconds, std::uint64_t bytes) {
    g_drainSeconds = seconds;
    g_drainBytes = bytes;
}

BasecodeLog ReadBasecodeLog(const Core::DevicePtr& controller) {
    BasecodeLog log;
    if (!controller || !controller->HasOperation(kReadDebugLogOperation)) return log;
    const auto operation = controller->NewOperation(kReadDebugLogOperation);
    if (!operation) return log;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, LogReadKeys::ATTR_NAME_LOG_TYPE,
                            Core::AttributeValue(LogReadKeys::ATTR_VALUE_LOG_TYPE_PAL_SHIM_LOG));
    // Collecting logs never erases one.
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                            LogReadKeys::ATTR_NAME_CLEAR_LOG,
                            Core::AttributeValue(LogReadKeys::ATTR_VALUE_CLEAR_LOG_FALSE));
    const Core::OperationReturn result = controller->PerformOperation(operation);
    if (!result.IsSuccess() || !result.HasAttribute(LogReadKeys::ATTR_NAME_DEBUG_LOG_SIZE))
        return log;
    log.stamp = std::chrono::system_clock::to_time_t(Platform::Services::GetClock().Now());
    log.name = "basecode_log_" + ControllerFileSuffix(controller) + ".bin";
    if (Common::ParseUInt64Value(
            result.GetAttributeString(LogReadKeys::ATTR_NAME_DEBUG_LOG_SIZE)) != 0)
        log.data = result.GetAttributeString(LogReadKeys::ATTR_NAME_DEBUG_LOG_TEXT);
    return log;
}

bool FindControllerLogFolder(const Core::DevicePtr& root, const std::string& id,
                             std::string& folder, std::string& currentName, std::string& oldName) {
    folder.clear();
    if (!root || id.empty()) return false;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    const Core::DevicePtr device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!device || !device->HasAttribute(ATTR_NAME_SLOT)) return false;
    const std::string programFolder = Platform::Services::GetFiles().ProgramFolder();
    const std::string slot = SafeFileNamePart(device->GetAttributeString(ATTR_NAME_SLOT));
    currentName = "Slot" + slot + ".txt";
    oldName = "Slot" + slot + ".old";
    folder = programFolder + kCurrentServiceFolder;
    if (IsFolderOrMissing(folder + currentName)) folder = programFolder + kLegacyServiceFolder;
    return true;
}

bool ReadControllerLogFile(const std::string& folder, const std::string& name,
                           std::string& content) {
    content.clear();
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kLargeLogFile) {
        file.seekg(static_cast<std::streamoff>(size - kLogTailBytes));
        std::string tail(kLogTailBytes, '\0');
        file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        tail.resize(static_cast<std::size_t>(file.gcount()));
        content = "========== WARNING ==========\r\nController log file \"" + path +
                  "\" is too large for an ZOR report.\r\n"
                  "Only the last 128K Bytes (approx) will be included in this report.\r\n"
                  "If needed, the file can be copied from the file system manually.\r\n"
                  "=============================\r\n\r\n\r\n" +
                  tail;
        return true;
    }
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool CollectControllerLogs(const std::vector<Core::DevicePtr>& controllers,
                           Common::OutputStream& stream) {
    Common::Compression::_ZipInMemoryFile zip;
    const auto handle = zip.OpenArchive();
    if (handle == nullptr || controllers.empty()) return false;
    bool whole = true;
    for (const Core::DevicePtr& controller : controllers) {
        if (!controller) continue;
        std::string serial;
        // A second collection at the same time leaves the console to the first.
        bool expected = false;
        if (g_drainActive.compare_exchange_strong(expected, true)) {
            serial = DrainSerialOutput(controller);
            g_drainActive = false;
        }
        const std::time_t now =
            std::chrono::system_clock::to_time_t(Platform::Services::GetClock().Now());
        const std::string suffix = ControllerFileSuffix(controller);
        whole =
            zip.AddFile(handle, ("serial_log_" + suffix + ".txt").c_str(), &now, serial) && whole;
        const BasecodeLog basecode = ReadBasecodeLog(controller);
        if (!basecode.name.empty())
            whole =
                zip.AddFile(handle, basecode.name.c_str(), &basecode.stamp, basecode.data) && whole;
    }
    if (!zip.CloseArchive(handle) || !whole) return false;
    zip.WriteTo(stream);
    return true;
}

}  // namespace KVTSDL_PRIVATE
