// Test support of the browser layer: a storage module of the test's own (SetStorageLibraryModules)
// whose discovery builds a fixture tree of real schema devices from a description (controllers of
// a simulated machine, their drives, arrays and logical drives), whose controllers run the
// library's real controller read (so reenumerations send commands the simulator logs), and whose
// on-request operations (blink, encryption logout, array deletion, capability mask) record each
// run; a capture of the application log; and the fixture that starts the browser layer in a
// fresh process over a simulated machine and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTCOMMON/tests/TwoControllersOnSimulator.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/busrescan/WriteBusRescanType.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"

namespace browsertest {

// What the fixture discovery finds. Logical drive discovery of an array fails (and finds nothing)
// while its failLogicalDriveDiscovery is set.
struct FixtureArray {
    std::uint16_t logicalDrives = 1;
    bool failLogicalDriveDiscovery = false;
};
struct FixtureController {
    std::string id;       // the simulated adapter and the identity key
    std::string address;  // its device address
    std::uint16_t drives = 2;
    std::vector<FixtureArray> arrays;
};
struct FixtureTree {
    std::vector<FixtureController> controllers;
    std::vector<std::string> hostBusAdapters;  // addresses
    // ATTR_NAME_CONTROLLER_NAME by controller id, as a discovery names a supported model (the
    // real controller read reads a known family's state only).
    std::map<std::string, std::string> controllerNames;
};

inline FixtureTree& Tree() {
    static FixtureTree tree;
    return tree;
}

inline const FixtureController* ControllerOf(Schema::ArrayController& device) {
    for (const FixtureController& c : Tree().controllers)
        if (device.GetIdText() == "AC:" + c.id) return &c;
    return nullptr;
}

// One run of a recording operation.
struct OperationRun {
    std::string operation;
    std::string device;  // unique id
    std::vector<std::pair<std::string, std::string>> arguments;
    std::vector<int> actions;  // the action kind of each argument
};

inline std::vector<OperationRun>& Runs() {
    static std::vector<OperationRun> runs;
    return runs;
}

// Guards Runs() while operations record: controllers are read side by side.
inline std::mutex& RunsMutex() {
    static std::mutex mutex;
    return mutex;
}

inline std::vector<OperationRun> RunsOf(const std::string& operation) {
    std::vector<OperationRun> found;
    for (const OperationRun& run : Runs())
        if (run.operation == operation) found.push_back(run);
    return found;
}

// A discovery operation of the fixture: kind discovery, every pass.
class FixtureDiscovery : public Core::DeviceOperation {
public:
    FixtureDiscovery() : Core::DeviceOperation(7) {}
    int GetKind() const override { return KIND_DISCOVERY; }
};

class DiscoverFixtureControllers : public FixtureDiscovery, public Schema::VisitorModRoot {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_ARRAY_CONTROLLERS; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::ModRoot& root) override {
        for (const FixtureController& c : Tree().controllers) {
            const Core::DevicePtr controller(new Schema::ArrayController(c.address, 32, 128, c.id));
            const auto name = Tree().controllerNames.find(c.id);
            if (name != Tree().controllerNames.end())
                controller->SetAttribute(ATTR_NAME_CONTROLLER_NAME,
                                         Core::AttributeValue(name->second));
            root.ReceiveDevice(controller);
        }
        return Core::OperationReturn();
    }
};

class DiscoverFixtureHostBusAdapters : public FixtureDiscovery, public Schema::VisitorModRoot {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_HOST_BUS_ADAPTERS; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::ModRoot& root) override {
        for (const std::string& address : Tree().hostBusAdapters)
            root.ReceiveDevice(Core::DevicePtr(new Schema::HostBusAdapter(address)));
        return Core::OperationReturn();
    }
};

class DiscoverFixtureDrives : public FixtureDiscovery, public Schema::VisitorArrayController {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_PHYSICAL_DRIVES; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override {
        if (const FixtureController* c = ControllerOf(controller))
            for (std::uint16_t i = 0; i < c->drives; ++i)
                controller.ReceiveDevice(Core::DevicePtr(
                    new Schema::PhysicalDrive(c->address, i, PhysicalDriveType::Unassigned, 0)));
        return Core::OperationReturn();
    }
};

class DiscoverFixtureArrays : public FixtureDiscovery, public Schema::VisitorArrayController {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_ARRAYS; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override {
        const FixtureController* c = ControllerOf(controller);
        for (std::uint16_t n = 0; c && n < c->arrays.size(); ++n) {
            PhysicalDriveMap data(128);
            data.SetBit(n);  // arrays are told apart by their data drives
            controller.ReceiveDevice(Core::DevicePtr(new Schema::Array(
                n, LogicalDriveMap(32), data, PhysicalDriveMap(128), PhysicalDriveMap(128),
                PhysicalDriveMap(128), PhysicalDriveMap(128), {}, 0, 0)));
        }
        return Core::OperationReturn();
    }
};

class DiscoverFixtureLogicalDrives : public FixtureDiscovery, public Schema::VisitorArray {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_LOGICAL_DRIVES; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::Array& array) override {
        const Core::DevicePtr parent = array.GetParent();
        auto* controller = dynamic_cast<Schema::ArrayController*>(parent.Get());
        const FixtureController* c = controller ? ControllerOf(*controller) : nullptr;
        const std::uint16_t number =
            Common::StringToUInt16(array.GetIdText().substr(array.GetIdText().rfind(':') + 1));
        if (!c || number >= c->arrays.size()) return Core::OperationReturn();
        const FixtureArray& a = c->arrays[number];
        if (a.failLogicalDriveDiscovery)
            return Core::OperationReturn("ATTR_VALUE_STATUS_COMMUNICATION_FAILED");
        for (std::uint16_t i = 0; i < a.logicalDrives; ++i)
            array.ReceiveDevice(Core::DevicePtr(new Schema::LogicalDrive(number * 8 + i, "")));
        return Core::OperationReturn();
    }
};

// An operation that records its runs under its name (kind on request unless given).
template <const char* Name, int Kind = Core::DeviceOperation::KIND_ON_REQUEST>
class Recording : public Core::DeviceOperation,
                  public Schema::VisitorModRoot,
                  public Schema::VisitorArrayController,
                  public Schema::VisitorArray,
                  public Schema::VisitorPhysicalDrive {
public:
    Recording() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return Name; }
    int GetKind() const override { return Kind; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override { return Record(device); }
    Core::OperationReturn visit(Schema::ArrayController& device) override { return Record(device); }
    Core::OperationReturn visit(Schema::Array& device) override { return Record(device); }
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override { return Record(device); }

private:
    Core::OperationReturn Record(Core::Device& device) {
        OperationRun run{Name, device.GetAttributeString(ATTR_NAME_UNIQUE_ID), {}, {}};
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
            run.arguments.emplace_back(it->second.first, it->second.second.ToString());
            run.actions.push_back(static_cast<int>(it->first));
        }
        std::lock_guard<std::mutex> lock(RunsMutex());
        Runs().push_back(run);
        return Core::OperationReturn();
    }
};

using FixtureBlink = Recording<OPERATION_WRITE_DEVICE_BLINK>;
using FixtureEncryptionLogout = Recording<OPERATION_WRITE_SET_ENCRYPTION_LOGOUT>;
using FixtureDeleteArray = Recording<OPERATION_WRITE_DELETE_ARRAY>;
using FixtureCapabilityMask = Recording<OPERATION_WRITE_SET_CAPABILITY_MASK>;
using FixtureDriveRead =
    Recording<OPERATION_READ_PHYSICAL_DRIVE_INFO, Core::DeviceOperation::KIND_READ>;

// The storage module of the tests: declarations only, which the application's sets enable.
inline void FixtureStorageModule() {
    using Core::DeviceOperationRegistration;
    const std::string root = ATTR_VALUE_TYPE_MOD_ROOT;
    const std::string ac = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
    const std::string array = ATTR_VALUE_TYPE_ARRAY;
    const std::string drive = ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
    DeviceOperationRegistration::Declare<Schema::ModRoot, DiscoverFixtureHostBusAdapters>(root,
                                                                                          false);
    DeviceOperationRegistration::Declare<Schema::ModRoot, DiscoverFixtureControllers>(root, false);
    DeviceOperationRegistration::Declare<Schema::ModRoot, Operations::WriteBusRescanType>(root,
                                                                                          false);
    DeviceOperationRegistration::Declare<Schema::ModRoot, FixtureCapabilityMask>(root, false);
    DeviceOperationRegistration::Declare<Schema::ArrayController,
                                         Operations::ReadArrayControllerInfo>(ac, false);
    DeviceOperationRegistration::Declare<Schema::ArrayController, DiscoverFixtureArrays>(ac, false);
    DeviceOperationRegistration::Declare<Schema::ArrayController, DiscoverFixtureDrives>(ac, false);
    DeviceOperationRegistration::Declare<Schema::ArrayController, FixtureBlink>(ac, false);
    DeviceOperationRegistration::Declare<Schema::Array, DiscoverFixtureLogicalDrives>(array, false);
    DeviceOperationRegistration::Declare<Schema::PhysicalDrive, FixtureDriveRead>(drive, false);
    DeviceOperationRegistration::Declare<Schema::PhysicalDrive, FixtureBlink>(drive, false);
}

// The configuration module of the tests: the write operations the device manager performs.
inline void FixtureConfigurationModule() {
    using Core::DeviceOperationRegistration;
    DeviceOperationRegistration::Declare<Schema::ArrayController, FixtureEncryptionLogout>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
    DeviceOperationRegistration::Declare<Schema::Array, FixtureDeleteArray>(ATTR_VALUE_TYPE_ARRAY,
                                                                            false);
}

// Collects the application log's lines for its lifetime.
class AppLog {
public:
    AppLog() {
        KVTCOMMON::Logger::ClearOutputStreams();
        KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(sink_));
    }
    ~AppLog() { KVTCOMMON::Logger::ClearOutputStreams(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string all = sink_->GetString();
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find("\r\n", start);
            if (end == std::string::npos) end = all.size();
            lines.push_back(all.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    std::size_t Count(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }

private:
    Common::OutputStreamToBuffer* sink_ = new Common::OutputStreamToBuffer;  // owned by the logger
};

// Two simulated controllers behind the fixture discovery; locks in memory. Each test body runs in
// a fresh process (Start), where the browser layer starts from nothing.
class BrowserTest : public servicestest::TwoControllersOnSimulator {
protected:
    void SetUp() override {
        LoadMachine();
        locks_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{.namedLock = &namedLock_});
        Tree().controllers.clear();
        Tree().controllerNames.clear();
        for (const char* id : {"ctl1", "ctl2"})
            if (adapters_.count(id)) Tree().controllers.push_back({id, AdapterAddress(id), 2, {}});
    }
    // The simulated machine; its controllers ctl1 and ctl2 (those it has) are discovered.
    virtual void LoadMachine() { LoadTwoControllers(); }
    void TearDown() override {
        locks_.reset();
        TwoControllersOnSimulator::TearDown();
    }

    // Installs the fixture module and starts the layer as the web application does.
    void Start(const std::string& app = "kvt", bool offline = false, bool busRescan = true) {
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &FixtureStorageModule;
        modules.configuration = &FixtureConfigurationModule;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations(app, false, offline, busRescan);
    }

    KVTSAL_PRIVATE::_SALDeviceManager& Manager() { return KVTSAL_PRIVATE::Globals().deviceManager; }
    // Commands the simulated machine received so far.
    std::size_t Commands() { return machine_->Log().Records().size(); }
    void Advance(int seconds) { clock_.Advance(std::chrono::seconds(seconds)); }
    static std::string ControllerId(const std::string& id) { return "MR:0,AC:" + id; }

    Platform::MemoryNamedLock namedLock_;
    std::unique_ptr<Platform::ScopedServices> locks_;
};

}  // namespace browsertest

namespace browsertest {

// The unique ids of the devices of a type at or below the manager's device of id.
inline std::vector<std::string> IdsBelow(const std::string& id, const char* type) {
    std::vector<std::string> ids;
    const Core::DevicePtr start = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    if (!start) return ids;
    Core::DeviceFinder finder(start);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, 2);
    for (const Core::DevicePtr& device : found)
        ids.push_back(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

// The text of sim/tests/configs/status.json (its controllers are models the library supports, so
// discovery finds them as array controllers); empty when the file cannot be read.
inline std::string StatusMachineText() {
    std::ifstream file(KVT_ROOT_DIR "/sim/tests/configs/status.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace browsertest
