// The small nodes of the tree over a simulated machine: a controller's sensors and surface-scan
// task, the server with its PCI and NVMe slots, the UBM backplanes behind a SEP, and the external
// array controllers a controller reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverExternalArrayController.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNVMeSlot.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSensors.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverServer.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSlot.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTasks.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverUBMBackplane.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using discoverytest::Children;
using discoverytest::PervanController;

// Looks at direct children only and keeps their order, which the tests rely on when they compare
// results by index.
std::vector<Core::DevicePtr> ChildrenOfType(Core::Device& device, const char* type) {
    std::vector<Core::DevicePtr> found;
    for (const Core::DevicePtr& child : Children(device))
        if (child->AttributeEquals(ATTR_NAME_TYPE, type)) found.push_back(child);
    return found;
}

// Runs one discovery operation (by name) and nothing else.
class OnlyDiscovery : public Core::Device::ReenumeratePredicate {
public:
    // Of the five decisions a reenumeration asks for here, four are refused outright and reading
    // children is granted to one operation name. Attributes that another operation would supply
    // therefore have to be set by hand in a test.
    explicit OnlyDiscovery(const char* name) : name_(name) {}
    bool ShouldAssociate(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadChildren(Core::DevicePtr, const std::string& name) override {
        return name == name_;
    }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }

private:
    std::string name_;
};

class SmallNodes : public storagetest::ControllerOnSimulator {
protected:
    // The fixtures derived below inherit this, and GoogleTest runs it once for each test suite.
    // RegisterOperations is thus called several times when all suites run in one process.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
    // The first argument goes inside the controller's own object, the second beside the
    // "controllers" list. Start("", "\"smbios\": {}") gives {"controllers": [...], "smbios": {}}.
    // Tests call this repeatedly and count on a fresh controller, a command log without earlier
    // entries and no leftover faults.
    void Start(const std::string& more = "", const std::string& top = "") {
        StartController(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]" +
                            (top.empty() ? "" : ", " + top) + "}",
                        nullptr);
    }
    // Changes the machine's controller "ctl".
    template <class F>
    void ChangeController(F change) {
        // Start configures exactly one controller, so index 0 is "ctl". A change has to be made
        // after Start and before the operation that should see it.
        machine_->Modify([&](sim::Hardware& hw) { change(*hw.controllers[0]); });
    }
};

// ---- sensors

TEST_F(SmallNodes, SensorsCarryTheirReadingsAndTheControllerTheLastOfEachLocation) {
    // The second, third and fifth sensors give no maximum and are expected to report their current
    // value as the maximum. Location 9 is one without a name of its own, and location 1 occurs
    // twice to show which reading the controller keeps.
    Start(R"("sensors": [{"location": 1, "value": 40, "max": 50}, {"location": 6, "value": 38,
                         "valid": false}, {"location": 9, "value": 20},
                         {"location": 1, "value": 45, "max": 47}, {"location": 7, "value": 31}])");
    // The pass below runs the sensor discovery alone, so no other operation would set this flag,
    // and without it the discovery adds no sensors.
    Controller().SetAttributeFromString(ATTR_NAME_BMIC_SENSOR_SUPPORTED,
                                        "ATTR_VALUE_BMIC_SENSOR_SUPPORTED_TRUE");
    OnlyDiscovery sensorsOnly(OPERATION_DISCOVER_SENSORS);
    controller_->Reenumerate(sensorsOnly);
    const std::vector<Core::DevicePtr> sensors =
        ChildrenOfType(Controller(), ATTR_VALUE_TYPE_SENSOR);
    ASSERT_EQ(5u, sensors.size());
    struct Expected {
        const char* location;
        const char* current;
        const char* max;
    } expected[] = {{ATTR_VALUE_SENSOR_LOCATION_ASIC, "40", "50"},
                    {ATTR_VALUE_SENSOR_LOCATION_CACHE, "38", "38"},
                    {ATTR_VALUE_SENSOR_LOCATION_UNKNOWN, "20", "20"},
                    {ATTR_VALUE_SENSOR_LOCATION_ASIC, "45", "47"},
                    {ATTR_VALUE_SENSOR_LOCATION_CAPACITOR, "31", "31"}};
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        SCOPED_TRACE(i);
        // The id is the position in the controller's report, not the location; that is what keeps
        // the two ASIC sensors apart as 0 and 3.
        EXPECT_EQ(std::to_string(i), sensors[i]->GetAttributeString(ATTR_NAME_SENSOR_ID));
        EXPECT_EQ(expected[i].location, sensors[i]->GetAttributeString(ATTR_NAME_SENSOR_LOCATION));
        EXPECT_EQ(expected[i].current,
                  sensors[i]->GetAttributeString(ATTR_NAME_SENSOR_CURRENT_VALUE));
        EXPECT_EQ(expected[i].max,
                  sensors[i]->GetAttributeString(ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON));
        // Only the last comma-separated part belongs to the sensor; the text before it is left out
        // of the comparison.
        const std::string id = sensors[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        EXPECT_EQ(",Sensor:" + std::to_string(i), id.substr(id.rfind(',')));
    }
    // The later ASIC sensor wins; the cache reading was not marked valid.
    EXPECT_EQ("45", Controller().GetAttributeString(ATTR_NAME_CONTROLLER_TEMPERATURE));
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_CACHE_MODULE_TEMPERATURE));
    EXPECT_EQ("31", Controller().GetAttributeString(ATTR_NAME_SUPERCAP_TEMPERATURE));

    // A second pass replaces each sensor by one of the same id.
    controller_->Reenumerate(sensorsOnly);
    // The pointers in the first list keep the replaced nodes alive, so their ids can still be
    // compared with those of the new ones.
    const std::vector<Core::DevicePtr> again = ChildrenOfType(Controller(), ATTR_VALUE_TYPE_SENSOR);
    ASSERT_EQ(5u, again.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(sensors[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                  again[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID));
}

TEST_F(SmallNodes, NoSensorsWithoutSupportAFailedReadOrMoreThan32) {
    // Three reasons for having no sensors, tried one at a time. In each, the configured machine
    // does have a sensor that would otherwise be found.
    struct Case {
        const char* name;
        bool supported;
        bool fail;
        std::uint32_t count;  // 0: as configured
    } cases[] = {{"unsupported", false, false, 0},
                 {"failed read", true, true, 0},
                 {"33 sensors", true, false, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(R"("sensors": [{"location": 1, "value": 40}])");
        if (c.supported)
            Controller().SetAttributeFromString(ATTR_NAME_BMIC_SENSOR_SUPPORTED,
                                                "ATTR_VALUE_BMIC_SENSOR_SUPPORTED_TRUE");
        if (c.fail) machine_->Inject(sim::Fault::Reject().OnBmic(0x78));
        if (c.count != 0)
            ChangeController([&](sim::Controller& ctl) {
                // One more than the 32 that are accepted. The whole report is dropped then, not
                // cut down to 32 as happens with backplanes further below.
                ctl.overrides.SetField("SENSOR_INFO", "dwNumberOfSensors", c.count);
            });
        Operations::DiscoverSensors operation;
        // Calling visit directly goes around the reenumeration, so the support flag has to be
        // checked by the operation itself. A rejected read counts as success: the controller
        // merely ends up without sensors.
        EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
        EXPECT_TRUE(ChildrenOfType(Controller(), ATTR_VALUE_TYPE_SENSOR).empty());
        EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_CONTROLLER_TEMPERATURE));
    }
}

// ---- surface-scan task

TEST_F(SmallNodes, TheTaskReadsTheScanStateAndSurvivesAFailedRead) {
    // A delay word of 0 means stopped and any other value tried here means running; FFFFh stands
    // for the top of the range. The last case makes the read fail instead of setting a word.
    struct Case {
        int word;            // -1: the read fails
        const char* status;  // empty: none
    } cases[] = {{0, ATTR_VALUE_TASK_STATUS_STOPPED},
                 {1, ATTR_VALUE_TASK_STATUS_RUNNING},
                 {0xFFFF, ATTR_VALUE_TASK_STATUS_RUNNING},
                 {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Start();
        if (c.word < 0)
            machine_->Inject(sim::Fault::Reject().OnBmic(0x70));
        else
            ChangeController([&](sim::Controller& ctl) {
                ctl.overrides.SetField("SURFACE_STATUS", "wSurfaceDelay", c.word);
            });
        Operations::DiscoverTasks operation;
        // Success is expected in the failing case as well. The task node is still created with
        // name and type, and only its status is left out.
        EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
        const std::vector<Core::DevicePtr> tasks =
            ChildrenOfType(Controller(), ATTR_VALUE_TYPE_TASK);
        ASSERT_EQ(1u, tasks.size());
        EXPECT_EQ("SurfaceScan", tasks[0]->GetAttributeString(ATTR_NAME_TASK_NAME));
        EXPECT_EQ(ATTR_VALUE_TASK_TYPE_SURFACE_SCAN,
                  tasks[0]->GetAttributeString(ATTR_NAME_TASK_TYPE));
        EXPECT_EQ(c.status, tasks[0]->GetAttributeString(ATTR_NAME_TASK_STATUS));
        // An absent attribute also reads as an empty string, so the line above cannot tell a
        // missing status from an empty one. The first character of the expected text decides which
        // is wanted.
        EXPECT_EQ(*c.status != 0, tasks[0]->HasAttribute(ATTR_NAME_TASK_STATUS));
    }
}

TEST_F(SmallNodes, ALongerSurfaceStatusIsFetchedAgainAtItsLengthOnce) {
    Start();
    // The stated total of 10000 bytes exceeds the 7168 of the first request, which is what
    // triggers a second request within the same visit.
    ChangeController([](sim::Controller& ctl) {
        ctl.overrides.SetField("SURFACE_STATUS", "dwTotalStructureLength", 10000);
    });
    Operations::DiscoverTasks operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    std::vector<sim::CommandRecord> sent = machine_->Log().BmicSince(0x70);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(7168u, sent[0].length);
    EXPECT_EQ(10000u, sent[1].length);
    // Commands logged before the mark are left out, so what follows counts the second visit alone.
    // It has to start with 10000 at once: the length learned in the first visit is remembered, and
    // the short request is saved.
    const std::uint64_t mark = machine_->Log().Mark();
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    sent = machine_->Log().BmicSince(0x70, mark);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(10000u, sent[0].length);

    // A controller stating no larger length is asked once at the trait's size.
    Start();
    // The operation object is the one used before, but the controller is new. A length of 10000
    // carried over from the old controller would show up here as the first request.
    ChangeController([](sim::Controller& ctl) {
        ctl.overrides.SetField("SURFACE_STATUS", "dwTotalStructureLength", 0);
    });
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    sent = machine_->Log().BmicSince(0x70);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(7168u, sent[0].length);
}

TEST_F(SmallNodes, OnlyAnArrayControllerGetsATask) {
    Start();
    // The controller stays reachable and would answer; only its type differs. The check must come
    // before the read, which is why the log has to be empty as well.
    Controller().SetAttributeFromString(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER);
    Operations::DiscoverTasks operation;
    EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
    EXPECT_TRUE(ChildrenOfType(Controller(), ATTR_VALUE_TYPE_TASK).empty());
    EXPECT_TRUE(machine_->Log().BmicSince(0x70).empty());
}

// ---- server and slots

constexpr char kSlots[] = R"("smbios": {"slots": [
    {"designation": "PCIe Slot 1", "type": 165, "usage": 4, "id": 258, "segment": 1, "bus": 59,
     "device": 1, "function": 0},
    {"designation": "PCIe Slot 2", "usage": 3, "id": 2, "bus": 94},
    {"designation": "PCIe Slot 1", "usage": 5, "id": 3},
    {"designation": "", "usage": 4, "id": 4}]})";

TEST_F(SmallNodes, TheServerHoldsOneSlotPerDesignation) {
    // Four slots are configured, two of them named "PCIe Slot 1" and one with an empty
    // designation. Usage 4 is the value that counts as in use; 3 and 5 do not.
    Start("", kSlots);
    Operations::DiscoverServer server;
    EXPECT_TRUE(server.pFilterImpl()->Apply(root_).IsAvailable());
    // The discoveries are run by hand from the top down: the server node made here is the one that
    // the slot discovery is given next.
    ASSERT_TRUE(server.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
    const std::vector<Core::DevicePtr> servers = ChildrenOfType(*root_, ATTR_VALUE_TYPE_SERVER);
    ASSERT_EQ(1u, servers.size());
    auto& node = static_cast<Schema::Server&>(*servers[0]);
    Operations::DiscoverSlot slots;
    ASSERT_TRUE(slots.visit(node).IsSuccess());
    const std::vector<Core::DevicePtr> found = ChildrenOfType(node, ATTR_VALUE_TYPE_SLOT);
    ASSERT_EQ(3u, found.size());
    // The repeated designation merged into the first slot.
    EXPECT_EQ("PCIe Slot 1", found[0]->GetAttributeString(ATTR_NAME_SLOT_DESIGNATION));
    // The later entry overwrites the earlier one in the shared node: id 258 becomes 3, and usage 4
    // (in use) becomes 5 (not in use). The node keeps its place in front of "PCIe Slot 2".
    EXPECT_EQ("3", found[0]->GetAttributeString(ATTR_NAME_SLOT_ID));
    EXPECT_EQ(ATTR_VALUE_SLOT_IN_USE_FALSE, found[0]->GetAttributeString(ATTR_NAME_SLOT_IN_USE));
    EXPECT_EQ(ATTR_VALUE_SLOT_IN_USE_FALSE, found[1]->GetAttributeString(ATTR_NAME_SLOT_IN_USE));
    EXPECT_EQ("94", found[1]->GetAttributeString(ATTR_NAME_SLOT_BUS));
    // No designation: no attribute and the bare tag as id.
    EXPECT_FALSE(found[2]->HasAttribute(ATTR_NAME_SLOT_DESIGNATION));
    EXPECT_EQ(ATTR_VALUE_SLOT_IN_USE_TRUE, found[2]->GetAttributeString(ATTR_NAME_SLOT_IN_USE));
    EXPECT_EQ("Slot:", found[2]->GetIdText());
}

TEST_F(SmallNodes, SlotFieldsReadAsNumbers) {
    // Three different designations keep the slots apart, so here the first one retains the values
    // that the repeated name overwrites in the test above. "B" and "C" state nothing but their
    // names and count as slots all the same.
    Start("", R"("smbios": {"slots": [{"designation": "A", "type": 165, "usage": 4, "id": 258,
        "segment": 1, "bus": 59, "device": 1, "function": 0},
        {"designation": "B"}, {"designation": "C"}]})");
    // The server is attached by hand, which lets the slot discovery run without the server
    // discovery before it.
    Core::DevicePtr server(new Schema::Server());
    root_->ReceiveDevice(server);
    Operations::DiscoverSlot slots;
    ASSERT_TRUE(slots.visit(static_cast<Schema::Server&>(*server)).IsSuccess());
    const std::vector<Core::DevicePtr> found = ChildrenOfType(*server, ATTR_VALUE_TYPE_SLOT);
    ASSERT_EQ(3u, found.size());
    // 258 is 0102h, so the id comes out right only when both bytes of the word are read; the low
    // byte alone would give 2.
    EXPECT_EQ("258", found[0]->GetAttributeString(ATTR_NAME_SLOT_ID));
    EXPECT_EQ("1", found[0]->GetAttributeString(ATTR_NAME_SLOT_SEGMENT_NUMBER));
    EXPECT_EQ("59", found[0]->GetAttributeString(ATTR_NAME_SLOT_BUS));
    // Device and function share one byte, the device in the upper five bits: device 1, function 0
    // is 1 * 8 + 0 = 8.
    EXPECT_EQ("8", found[0]->GetAttributeString(ATTR_NAME_SLOT_DEVICE_FUNCTION));
    EXPECT_EQ("165", found[0]->GetAttributeString(ATTR_NAME_SLOT_TYPE));
    EXPECT_EQ(ATTR_VALUE_SLOT_IN_USE_TRUE, found[0]->GetAttributeString(ATTR_NAME_SLOT_IN_USE));
}

TEST_F(SmallNodes, WithoutATableThereIsNoServerAndNoSlot) {
    Start("", R"("smbios": {"present": false})");
    Operations::DiscoverServer server;
    // A machine without an SMBIOS table is not an error: the visit succeeds and adds nothing.
    EXPECT_TRUE(server.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
    EXPECT_TRUE(ChildrenOfType(*root_, ATTR_VALUE_TYPE_SERVER).empty());
    // No discovery would make a server here, so one is attached by hand to show that the slot
    // discovery copes with a missing table on its own.
    Core::DevicePtr node(new Schema::Server());
    root_->ReceiveDevice(node);
    Operations::DiscoverSlot slots;
    EXPECT_TRUE(slots.visit(static_cast<Schema::Server&>(*node)).IsSuccess());
    EXPECT_TRUE(Children(*node).empty());
}

// ---- NVMe slots

class NVMeSlots : public SmallNodes {
protected:
    // The two devices differ in segment, bus and driver service: the first sits at 0001:5E:00.0
    // with no service named, the second at 0000:61:00.0 with one. That gives each test a device on
    // a non-zero segment and one on segment 0.
    void StartWithNVMe() {
        Start(R"("slot": 3)", R"("nvme": [
            {"id": "nv1", "slot": 12, "model": "ZK N1", "serial": "ZKN01", "gb": 10,
             "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0001:5E:00.0"}},
            {"id": "nv2", "slot": 13, "model": "ZK N2", "serial": "ZKN02", "gb": 10,
             "driver": {"service": "talvex_vp"},
             "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0000:61:00.0"}}])");
        // Set by hand because no operation that reads the controller runs here. A matched NVMe
        // slot is expected to take over this value as its controller slot.
        Controller().SetAttributeFromString(ATTR_NAME_SLOT, "3");
        server_ = Core::DevicePtr(new Schema::Server());
        root_->ReceiveDevice(server_);
    }
    // Adds a drive with the location attributes that the slot discovery compares. The numbers are
    // passed as decimal text, so bus 5Eh is "94". A null segment leaves that attribute out
    // altogether, which is not the same as segment "0". Device, function and box are fixed, so
    // drives differ in segment, bus, port and bay.
    Core::DevicePtr AddDrive(Core::Device& below, std::uint32_t index, const char* segment,
                             const char* bus, const char* port, const char* bay) {
        Core::DevicePtr drive(new Schema::PhysicalDrive(AdapterAddress("ctl"), index, 1, 0));
        below.ReceiveDevice(drive);
        if (segment) drive->SetAttributeFromString(ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT, segment);
        drive->SetAttributeFromString(ATTR_NAME_NVME_DRIVE_PCIE_BUS, bus);
        drive->SetAttributeFromString(ATTR_NAME_NVME_DRIVE_PCIE_DEVICE, "0");
        drive->SetAttributeFromString(ATTR_NAME_NVME_DRIVE_PCIE_FUNCTION, "0");
        drive->SetAttributeFromString(ATTR_NAME_PORT, port);
        drive->SetAttributeFromString(ATTR_NAME_BOX, "1");
        drive->SetAttributeFromString(ATTR_NAME_BAY, bay);
        return drive;
    }
    // Every call uses a new operation object. When a second call returns the same nodes, they were
    // found in the tree and not remembered by the operation.
    std::vector<Core::DevicePtr> Slots() {
        Operations::DiscoverNVMeSlot operation;
        EXPECT_TRUE(operation.visit(static_cast<Schema::Server&>(*server_)).IsSuccess());
        return ChildrenOfType(*server_, ATTR_VALUE_TYPE_NVME_SLOT);
    }
    Core::DevicePtr server_;
};

TEST_F(NVMeSlots, EachDeviceBecomesASlotMatchedWithTheDriveAtItsLocation) {
    StartWithNVMe();
    // The numbers match (94 is 5Eh); a drive without a segment never does.
    AddDrive(Controller(), 7, "1", "94", "1I", "3");
    // Bus 97 is 61h, so bus, device and function all agree with the second device, which is on
    // segment 0. The missing segment must still prevent the match instead of being read as 0.
    AddDrive(Controller(), 8, nullptr, "97", "1I", "4");
    const std::vector<Core::DevicePtr> slots = Slots();
    ASSERT_EQ(2u, slots.size());
    // The id is made of the slot number and the PCI address in lower-case hexadecimal, with a
    // colon before the function too.
    EXPECT_EQ("NVMeDrive:12:0001:5e:00:00", slots[0]->GetIdText());
    EXPECT_EQ("7", slots[0]->GetAttributeString(ATTR_NAME_BMIC_INDEX));
    // Port, box and bay of the matched drive joined by colons: "1I", the fixed box "1" and "3".
    EXPECT_EQ("1I:1:3", slots[0]->GetAttributeString(ATTR_NAME_PORT_BOX_BAY));
    EXPECT_EQ("3", slots[0]->GetAttributeString(ATTR_NAME_CONTROLLER_SLOT));
    EXPECT_EQ(ATTR_VALUE_NVME_DRIVER_NATIVE, slots[0]->GetAttributeString(ATTR_NAME_NVME_DRIVER));
    // 65535 is the index published when no drive matches. The attributes taken from a drive or its
    // controller are then absent, while the driver is known from the device itself.
    EXPECT_EQ("65535", slots[1]->GetAttributeString(ATTR_NAME_BMIC_INDEX));
    EXPECT_FALSE(slots[1]->HasAttribute(ATTR_NAME_PORT_BOX_BAY));
    EXPECT_FALSE(slots[1]->HasAttribute(ATTR_NAME_CONTROLLER_SLOT));
    EXPECT_EQ(ATTR_VALUE_NVME_DRIVER_TALVEX, slots[1]->GetAttributeString(ATTR_NAME_NVME_DRIVER));

    // Found again: the same slot objects, updated.
    const std::vector<Core::DevicePtr> again = Slots();
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(slots[0].Get(), again[0].Get());
}

TEST_F(NVMeSlots, TheLastMatchingDriveWins) {
    StartWithNVMe();
    AddDrive(Controller(), 7, "1", "94", "1I", "3");
    // Same PCI location as drive 7 but another index, port and bay. Both published values must
    // come from the drive added last, not a mixture of the two.
    AddDrive(Controller(), 9, "1", "94", "2I", "5");
    const std::vector<Core::DevicePtr> slots = Slots();
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ("9", slots[0]->GetAttributeString(ATTR_NAME_BMIC_INDEX));
    EXPECT_EQ("2I:1:5", slots[0]->GetAttributeString(ATTR_NAME_PORT_BOX_BAY));
}

// Enabled, the server, slot, NVMe-slot and task discoveries join a reenumeration from the root.
TEST_F(NVMeSlots, EnabledTheSmallNodesJoinAFullReenumeration) {
    // Loads the machine directly instead of going through Start, because the controller node has
    // to come from the reenumeration of a new root and not from the fixture.
    LoadConfig(R"({"controllers": [)" + PervanController("ctl", 2, R"("slot": 2)") + R"(],
        "nvme": [{"id": "nv1", "slot": 12, "model": "ZK N1", "serial": "ZKN01", "gb": 10,
                  "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0001:5E:00.0"}}],
        "smbios": {"slots": [{"designation": "PCIe Slot 2", "usage": 4, "id": 2, "bus": 2}]}})");
    using Core::DeviceOperationRegistration;
    // Registration leaves these four discoveries off the lists that a reenumeration works through.
    // Enabling one appends it to the list of its device type, and those lists are shared by the
    // whole process.
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_MOD_ROOT,
                                                 OPERATION_DISCOVER_SERVER);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_SERVER, OPERATION_DISCOVER_SLOTS);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_SERVER,
                                                 OPERATION_DISCOVER_NVME_SLOTS);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                 OPERATION_DISCOVER_TASKS);
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    // Run twice on the same tree, so the counts of one further down also show that the second pass
    // does not add a second server, slot or task.
    root->Reenumerate(everything);
    root->Reenumerate(everything);
    // Leave the lists as registration made them for the other tests.
    DeviceOperationRegistry<Schema::ModRoot>::PrototypeList().PopBack();
    // One PopBack for each EnableOperation: two on the server's list, one each on the root's and
    // the controller's. Each takes off the last entry, so nothing else may be appended in between.
    // They come before the first ASSERT because a failing one leaves the test at once, and the
    // longer lists would then reach the tests that follow.
    DeviceOperationRegistry<Schema::Server>::PrototypeList().PopBack();
    DeviceOperationRegistry<Schema::Server>::PrototypeList().PopBack();
    DeviceOperationRegistry<Schema::ArrayController>::PrototypeList().PopBack();

    const std::vector<Core::DevicePtr> servers = ChildrenOfType(*root, ATTR_VALUE_TYPE_SERVER);
    ASSERT_EQ(1u, servers.size());
    const std::vector<Core::DevicePtr> slots = ChildrenOfType(*servers[0], ATTR_VALUE_TYPE_SLOT);
    ASSERT_EQ(1u, slots.size());
    EXPECT_EQ("PCIe Slot 2", slots[0]->GetAttributeString(ATTR_NAME_SLOT_DESIGNATION));
    const std::vector<Core::DevicePtr> nvme =
        ChildrenOfType(*servers[0], ATTR_VALUE_TYPE_NVME_SLOT);
    ASSERT_EQ(1u, nvme.size());
    EXPECT_EQ("NVMeDrive:12:0001:5e:00:00", nvme[0]->GetIdText());
    const std::vector<Core::DevicePtr> controllers =
        ChildrenOfType(*root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    // The controller was discovered by the same pass, and its task hangs below it, so the pass
    // also went on into nodes that it had just created.
    ASSERT_EQ(1u, controllers.size());
    EXPECT_EQ(1u, ChildrenOfType(*controllers[0], ATTR_VALUE_TYPE_TASK).size());
}

// ---- UBM backplanes

class Backplanes : public SmallNodes {
protected:
    // The machine gets a cage with four bays, but the SEP node is made by hand. It needs two
    // attributes before a visit: the device number, which is used to address the read and to name
    // the backplanes, and the flag without which the discovery does not apply.
    void StartWithBackplane() {
        Start(R"("enclosures": [{"port": "1I", "box": 1, "bays": 4, "model": "ZK UBM CAGE"}],
                 "drives": [{"at": "1I:1:1", "kind": "nvme-ssd", "gb": 100}])");
        sep_ = Core::DevicePtr(new Schema::SEP(AdapterAddress("ctl"), false, std::string()));
        controller_->ReceiveDevice(sep_);
        sep_->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, "3");
        sep_->SetAttributeFromString(ATTR_NAME_SEP_HAS_UBM_BACKPLANE,
                                     "ATTR_VALUE_SEP_HAS_UBM_BACKPLANE_TRUE");
    }
    Schema::SEP& Sep() { return static_cast<Schema::SEP&>(*sep_); }
    Core::DevicePtr sep_;
};

TEST_F(Backplanes, EachEntryBecomesABackplaneNamedBySepAndIndex) {
    StartWithBackplane();
    // The last argument is the index of the descriptor. Entry 0 gets the codes 7 and 5, which map
    // to no known name, and entry 1 gets 2 and 4, which do. The count has to be raised to 2 as
    // well, or entry 1 would not be taken for a backplane.
    ChangeController([](sim::Controller& ctl) {
        auto& o = ctl.overrides;
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.bProgrammingCaps", 7, 0);
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.bFlashStatus", 5, 0);
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.wPCIVendorID", 0x1234, 0);
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.dwDeviceCode", 1, 0);
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.bProgrammingCaps", 2, 1);
        o.SetField("BACKPLANE_INFO", "bUBMDescriptors.bFlashStatus", 4, 1);
        o.SetField("BACKPLANE_INFO", "bNumberOfBackplanes", 2);
    });
    Operations::DiscoverUBMBackplane operation;
    ASSERT_TRUE(operation.visit(Sep()).IsSuccess());
    // One command brings all the entries; its parameter is the SEP's device number, 3.
    const std::vector<sim::CommandRecord> sent = machine_->Log().BmicSince(0x5C);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(3u, sent[0].bmicParameter);
    const std::vector<Core::DevicePtr> found = ChildrenOfType(Sep(), ATTR_VALUE_TYPE_UBM_BACKPLANE);
    ASSERT_EQ(2u, found.size());
    // The id joins the SEP's device number and the entry's index, so backplanes behind different
    // SEPs do not collide.
    EXPECT_NE(std::string::npos, found[0]->GetIdText().find(",UBMBackplane:3:0"));
    EXPECT_NE(std::string::npos, found[1]->GetIdText().find(",UBMBackplane:3:1"));
    const Core::DevicePtr& first = found[0];
    EXPECT_EQ(ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_UNKNOWN,
              first->GetAttributeString(ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS));
    EXPECT_EQ(ATTR_VALUE_FLASH_STATUS_UNKNOWN, first->GetAttributeString(ATTR_NAME_FLASH_STATUS));
    // Numbers are published in decimal: 1234h is 4660.
    EXPECT_EQ("4660", first->GetAttributeString(ATTR_NAME_PCI_VENDOR_ID));
    EXPECT_EQ("1", first->GetAttributeString(ATTR_NAME_DEVICE_CODE));
    // Box and bay count are not overridden above; they come from the enclosure in the
    // configuration.
    EXPECT_EQ("1", first->GetAttributeString(ATTR_NAME_BOX_NUMBER));
    EXPECT_EQ("4", first->GetAttributeString(ATTR_NAME_BAY_COUNT));
    EXPECT_EQ("1", first->GetAttributeString(ATTR_NAME_VERSION_MAJOR));
    // The identity strings keep their whole width, padding included.
    const std::string product = first->GetAttributeString(ATTR_NAME_PRODUCT_ID);
    // "ZK UBM CAGE" has 11 characters and the field 40, so the comparison that follows takes just
    // the first 11. Trimming the value would make this size check fail.
    EXPECT_EQ(40u, product.size());
    EXPECT_EQ("ZK UBM CAGE", product.substr(0, 11));
    EXPECT_EQ(32u, first->GetAttributeString(ATTR_NAME_BOARD_PART_NUMBER).size());
    EXPECT_EQ(32u, first->GetAttributeString(ATTR_NAME_PRODUCT_PART_NUMBER).size());
    EXPECT_EQ(ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_OFFLINE_SUPPORTED,
              found[1]->GetAttributeString(ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS));
    EXPECT_EQ(ATTR_VALUE_FLASH_STATUS_IN_PROGRESS,
              found[1]->GetAttributeString(ATTR_NAME_FLASH_STATUS));
}

TEST_F(Backplanes, FortyEntriesGiveThirtyTwoBackplanes) {
    StartWithBackplane();
    ChangeController([](sim::Controller& ctl) {
        // Forty is more than the 32 entries that are taken. The surplus is cut off and the visit
        // still succeeds, leaving index 31 as the last one.
        ctl.overrides.SetField("BACKPLANE_INFO", "bNumberOfBackplanes", 40);
    });
    Operations::DiscoverUBMBackplane operation;
    ASSERT_TRUE(operation.visit(Sep()).IsSuccess());
    const std::vector<Core::DevicePtr> found = ChildrenOfType(Sep(), ATTR_VALUE_TYPE_UBM_BACKPLANE);
    ASSERT_EQ(32u, found.size());
    EXPECT_NE(std::string::npos, found[31]->GetIdText().find(",UBMBackplane:3:31"));
}

TEST_F(Backplanes, AFailedReadIsReportedAndASepWithoutBackplaneIsNotApplicable) {
    StartWithBackplane();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x5C));
    Operations::DiscoverUBMBackplane operation;
    // Unlike the sensor and task discoveries, this one passes a rejected read on as a failure. The
    // filter still reports it as available afterwards, since it goes by the flag on the SEP and
    // not by the outcome of the read.
    EXPECT_FALSE(operation.visit(Sep()).IsSuccess());
    EXPECT_TRUE(ChildrenOfType(Sep(), ATTR_VALUE_TYPE_UBM_BACKPLANE).empty());
    EXPECT_TRUE(operation.pFilterImpl()->Apply(sep_).IsAvailable());

    // Without the flag, the visit has to succeed without sending the command. The mark keeps the
    // first visit's traffic out of that count, and the injected fault would otherwise turn a read
    // into a failure.
    sep_->RemoveAttribute(ATTR_NAME_SEP_HAS_UBM_BACKPLANE);
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_TRUE(operation.visit(Sep()).IsSuccess());
    EXPECT_TRUE(machine_->Log().BmicSince(0x5C, mark).empty());
    // The filter gives a reason that can be shown to a user, so both its code and its exact
    // wording are pinned here.
    const Core::FilterReturn answer = operation.pFilterImpl()->Apply(sep_);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_EQ("No UBM backplanes found or supported",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
}

// ---- external array controllers

constexpr char kExternalControllers[] = R"("devices": [
    {"kind": "controller", "number": 100, "boxIndex": 7, "vendor": "ZKT", "model": "ZK MSA 2060",
     "firmware": "G2.1", "port": "1E", "sasAddress": "500C1A0040001000",
     "naa": ["500C1A0040001000", "500C1A0040001100", "500C1A0040001200"], "tbm": "10.1.2.3"},
    {"kind": "controller", "number": 101, "boxIndex": 9, "port": "??",
     "naa": ["500C1A0040002000"]}])";

class ExternalControllers : public SmallNodes {
protected:
    // Visits the fixture's controller with a new operation and returns its external controllers.
    // The expected outcome is a parameter because a failed visit can still leave children behind,
    // and the caller wants to see them.
    std::vector<Core::DevicePtr> Discover(bool success = true) {
        Operations::DiscoverExternalArrayController operation;
        EXPECT_EQ(success, operation.visit(Controller()).IsSuccess());
        return ChildrenOfType(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER);
    }
};

TEST_F(ExternalControllers, IdentityComesFromIdentifyAndTheDeviceIdentificationPage) {
    Start(kExternalControllers);
    const std::vector<Core::DevicePtr> found = Discover();
    ASSERT_EQ(2u, found.size());
    const Core::DevicePtr& a = found[0];
    EXPECT_EQ("100", a->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    // The texts keep their fixed widths, filled up with spaces: 8 for the vendor, 16 for the
    // product and 8 for the firmware. "ZKT" is therefore followed by five spaces.
    EXPECT_EQ("ZKT     ", a->GetAttributeString(ATTR_NAME_VENDOR_ID));
    EXPECT_EQ("ZK MSA 2060     ", a->GetAttributeString(ATTR_NAME_PRODUCT_ID));
    EXPECT_EQ("G2.1    ", a->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ("1E", a->GetAttributeString(ATTR_NAME_CONTROLLER_PORT));
    EXPECT_EQ("1E", a->GetAttributeString(ATTR_NAME_ACTIVE_PORT));
    EXPECT_EQ("500C1A0040001000", a->GetAttributeString(ATTR_NAME_WWID));
    // Of three NAA names the third is the enclosure's.
    EXPECT_EQ("500C1A0040001200", a->GetAttributeString(ATTR_NAME_ENCLOSURE_ADDRESS));
    EXPECT_EQ("10.1.2.3", a->GetAttributeString(ATTR_NAME_TBM_ADDRESS));
    EXPECT_EQ("7", a->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
    // The 1007 holds both the device number 100 and the box index 7.
    EXPECT_NE(std::string::npos, a->GetIdText().find(",EAC:1007"));
    const Core::DevicePtr& b = found[1];
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_PORT_UNKNOWN, b->GetAttributeString(ATTR_NAME_CONTROLLER_PORT));
    // One NAA name publishes no enclosure address; no vendor designator, no address either.
    EXPECT_FALSE(b->HasAttribute(ATTR_NAME_ENCLOSURE_ADDRESS));
    EXPECT_FALSE(b->HasAttribute(ATTR_NAME_TBM_ADDRESS));
    EXPECT_EQ("9", b->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));

    // Found again in place.
    const std::vector<Core::DevicePtr> again = Discover();
    ASSERT_EQ(2u, again.size());
    // The same object as before, so pointers to a node stay valid over a second pass and its
    // attributes are updated in place.
    EXPECT_EQ(a.Get(), again[0].Get());
}

TEST_F(ExternalControllers, BlankPortsShortDesignatorsAndFarPathsPublishNothing) {
    Start(kExternalControllers);
    machine_->Modify([](sim::Hardware& hw) {
        // Only the first device is changed, and each change takes away its own piece: the blank
        // port the controller port, the 19-byte designator the TBM address, and path 8 the active
        // port. The device itself has to remain, so two are still expected.
        sim::ReportedDevice& r = hw.controllers[0]->devices[0];
        r.port = "  ";
        r.vendorDesignator.resize(19);
        r.activePath = 8;
    });
    const std::vector<Core::DevicePtr> found = Discover();
    ASSERT_EQ(2u, found.size());
    EXPECT_FALSE(found[0]->HasAttribute(ATTR_NAME_CONTROLLER_PORT));
    EXPECT_FALSE(found[0]->HasAttribute(ATTR_NAME_TBM_ADDRESS));
    EXPECT_FALSE(found[0]->HasAttribute(ATTR_NAME_ACTIVE_PORT));
}

TEST_F(ExternalControllers, AFailedIdentifyEndsThePassAndAFailedPageOnlyLosesTheAddresses) {
    Start(kExternalControllers);
    // The first identify goes through and the second is rejected. The visit reports the failure,
    // but controller 100, attached before it, stays in the tree.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15).After(1));
    const std::vector<Core::DevicePtr> found = Discover(false);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("100", found[0]->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));

    Start(kExternalControllers);
    // Command 12h is the SCSI INQUIRY, which carries the device identification page. Losing it
    // costs just the two addresses taken from that page; the port comes from identify and is still
    // there, and the visit succeeds.
    machine_->Inject(sim::Fault::Reject().OnScsi(0x12));
    const std::vector<Core::DevicePtr> without = Discover();
    ASSERT_EQ(2u, without.size());
    EXPECT_FALSE(without[0]->HasAttribute(ATTR_NAME_ENCLOSURE_ADDRESS));
    EXPECT_FALSE(without[0]->HasAttribute(ATTR_NAME_TBM_ADDRESS));
    EXPECT_EQ("1E", without[0]->GetAttributeString(ATTR_NAME_CONTROLLER_PORT));

    // No external controller: nothing sent beyond the report.
    Start();
    // The configuration has no "devices" now, so there is nothing to identify and no 15h command
    // may appear in the log.
    EXPECT_TRUE(Discover().empty());
    EXPECT_TRUE(machine_->Log().BmicSince(0x15).empty());
}

}  // namespace
