// The schema device classes over a simulated machine, built from addresses the way discovery
// finds them: the commands their discoveries send reach the controller through each class's
// forwarding BMIC transport, tape drives and storage volumes answer SCSI on their own addresses,
// disk extents come from the disk's partition layout and NVMe slots from the adapters' PCI data.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "FakeAdapter.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/Sensor.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/enclosure/UBMBackplane.h"
#include "STORAGEMOD/schema/src/link/Phy.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "STORAGEMOD/schema/src/server/NVMeSlot.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "STORAGEMOD/schema/src/server/Slot.h"
#include "STORAGEMOD/schema/src/volume/DiskExtent.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;

// The tests repeat values from this configuration, so a change here must be carried into them: the
// id ctl1, tape index 40 at 2E:1:1, NVMe slot 7 at 0001:5E:00.0, and the sizes, names and mount
// point of the three partitions. The single logical drive also matters, because the volume test
// expects the controller to show exactly one disk.
const char* kMachine = R"({
  "controllers": [{
    "id": "ctl1", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0SV0001", "firmware": "2.10",
    "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0", "subdevice": "0x0A41", "address": "0000:03:00.0"},
    "enclosures": [{"port": "1I", "box": 1, "bays": 8}],
    "drives": [
      {"at": "1I:1:1", "gb": 300, "serial": "ZKSV00001"}, {"at": "1I:1:2", "gb": 300, "serial": "ZKSV00002"},
      {"at": "1I:1:3", "kind": "nvme-ssd", "gb": 400, "serial": "ZKSV00003"}],
    "devices": [{"kind": "tape", "index": 40, "at": "2E:1:1", "serial": "TP0040"}],
    "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "name": "boot",
      "partitions": {"style": "gpt", "entries": [
        {"mib": 100, "type": "efi", "name": "EFI system"},
        {"mib": 2048, "name": "data", "mount": ["D:\\"]},
        {"mib": 512, "type": "ldm"}]}}]
  }],
  "nvme": [{"id": "nv1", "slot": 7, "model": "ZK NVME 800", "serial": "ZKNV0001", "firmware": "N100",
            "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0001:5E:00.0"}, "gb": 800}]
})";

class SchemaDevicesOnSimulator : public simtest::SimCommandTest {
protected:
    // The configuration has to be loaded before discovery runs, since discovery reads the
    // simulated machine. The NVMe adapter must not land in the raid list: exactly one entry is
    // required before Front() is taken, and a fatal failure here makes gtest skip the test body.
    void SetUp() override {
        LoadConfig(kMachine);
        Common::list<std::string> raid, csmi, nvme, other;
        Disc::DriverTablePredicate table;
        Disc::DiscoverStorageAdapters(raid, csmi, nvme, other, &table);
        ASSERT_EQ(1u, raid.Size());
        controllerAddress_ = raid.Front();
        // The "AC" and "1" given here reappear as the prefix AC:1 in the unique ids that the tape
        // and volume tests expect.
        controller_ = schematest::AddAdapter(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1",
                                             controllerAddress_);
    }
    // The volume cache is reached through a free function rather than a fixture member, so
    // destroying the fixture would not empty it. It is cleared here so that volumes found on this
    // machine do not carry over into the next test.
    void TearDown() override {
        Disc::ClearVolumeCache();
        SimCommandTest::TearDown();
    }
    // Executes a BMIC command through a device's own BMIC transport.
    static bool SendThrough(Core::Device& device, BmicCommand& command) {
        // A cross-cast from the device to its transport interface. False therefore means either
        // that the class has no BMIC interface or that the command failed; callers that need to
        // tell them apart test the cast themselves.
        auto* transport = dynamic_cast<BMICDevice*>(&device);
        return transport != nullptr && command.Execute(*transport);
    }
    // Tests take this count as a mark before an action and compare it afterwards to tell whether
    // anything reached the simulator.
    std::size_t CommandsSent() const { return machine_->Log().Records().size(); }

    // Created with the fixture object, so it already exists when SetUp hangs the controller under
    // it. The other two members stay empty until then.
    Core::DevicePtr root_ = Schema::ModRoot::Create();
    Core::DevicePtr controller_;
    std::string controllerAddress_;
};

TEST_F(SchemaDevicesOnSimulator, TheCommandsOfEachClassReachTheControllerThroughItsParents) {
    Core::DevicePtr enclosure(new Schema::StorageEnclosure(1, "", "ENC1"));
    Core::DevicePtr port(new Schema::Port(controllerAddress_, 0));
    Core::DevicePtr sensor(new Schema::Sensor(0));
    Core::DevicePtr task(new Schema::Tasks("SurfaceScan"));
    // The address and the index both carry 40, the index of the configured tape, which the special
    // inquiry and the identify below ask for again.
    Core::DevicePtr tape(new Schema::TapeDrive(PhysicalAddress("ctl1", 40, "TAPE_DRIVE"), 40));
    Core::DevicePtr phy(new Schema::Phy(0));
    Core::DevicePtr backplane(new Schema::UBMBackplane("0:0"));
    // Forwarding follows these parent links. Five devices sit directly under the controller, while
    // the phy under the tape and the backplane under the enclosure have to pass through two
    // parents.
    for (const Core::DevicePtr& child : {enclosure, port, sensor, task, tape})
        ASSERT_TRUE(controller_->ReceiveDevice(child));
    ASSERT_TRUE(tape->ReceiveDevice(phy));
    ASSERT_TRUE(enclosure->ReceiveDevice(backplane));

    struct Case {
        const char* name;
        Core::DevicePtr device;
        std::function<bool(Core::Device&)> send;  // a command the class's discovery sends
        // Compared with the opcode in the simulator's log, which shows what arrived rather than
        // what the command object claims.
        std::uint8_t opcode;
    };
    const Case cases[] = {
        {"enclosure: bus parameters of box 0", enclosure,
         [](Core::Device& d) {
             SenseControllerCommand<SenseBusParametersTrait> c(0);
             return SendThrough(d, c);
         },
         0x65},
        {"port: subsystem information", port,
         [](Core::Device& d) {
             SenseControllerCommand<SenseSubsystemInformationTrait> c;
             return SendThrough(d, c);
         },
         0x66},
        {"sensor: sensor information", sensor,
         [](Core::Device& d) {
             SenseControllerCommand<SenseSensorInfoTrait> c;
             return SendThrough(d, c);
         },
         0x78},
        {"task: surface status", task,
         [](Core::Device& d) {
             SenseControllerCommand<SenseSurfaceStatusTrait> c;
             return SendThrough(d, c);
         },
         0x70},
        {"tape drive: its special inquiry", tape,
         [](Core::Device& d) {
             // Checking a reply byte as well as the result proves that data came back for index
             // 40, not merely that the command completed.
             SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> c(40);
             return SendThrough(d, c) && c.GetBytes()[14] == 0x01;
         },
         0x92},
        {"phy of the tape: identify of the tape's index, through two parents", phy,
         [](Core::Device& d) {
             // The tape sits at 2E:1:1, whose last part is the bay, so byte 115 of the reply must
             // be 1.
             SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> c(40, 0);
             return SendThrough(d, c) && c.GetBytes()[115] == 1;  // bPhysicalBay
         },
         0x15},
        {"backplane: backplane information", backplane,
         [](Core::Device& d) {
             SenseControllerCommand<BackplaneInfoTrait> c(0);
             return SendThrough(d, c);
         },
         0x5C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* transport = dynamic_cast<BMICDevice*>(c.device.Get());
        ASSERT_NE(nullptr, transport);
        // These limits are the controller's, read through the child. A device with no controller
        // above it reports 0 physical drives, as the next test shows.
        EXPECT_EQ(32, transport->GetMaxLogicalDrives());
        EXPECT_EQ(128, transport->GetMaxPhysicalDrives());
        // Taken after the limits are read, so that any command sent for them is not mistaken for
        // the one under test.
        const std::size_t mark = CommandsSent();
        EXPECT_TRUE(c.send(*c.device));
        const auto records = machine_->Log().Records();
        // At least one new record is required. Without this check, back() could return the
        // previous case's record, or be called on an empty log.
        ASSERT_LT(mark, records.size());
        EXPECT_EQ("ctl1", records.back().adapter);
        // Even the tape's and the phy's commands are logged against the controller, because BMIC
        // goes to it whichever device sends. Compare the SCSI test, where the log names the tape.
        EXPECT_EQ("controller", records.back().device);
        // A record without a BMIC opcode reads as 0, which no case expects, so it fails the
        // comparison.
        EXPECT_EQ(c.opcode, records.back().bmicOpcode.value_or(0));
    }
    // A transfer size learnt through a child is the controller's.
    dynamic_cast<BMICDevice*>(phy.Get())->SetTransferSize(0x66, 4096);
    // The size was set on the phy, two levels down, yet the controller and the port, which lies on
    // another branch, both return 4096. The value is thus held once, at the controller, and not
    // per device.
    EXPECT_EQ(4096u, dynamic_cast<BMICDevice*>(controller_.Get())->GetTransferSize(0x66));
    EXPECT_EQ(4096u, dynamic_cast<BMICDevice*>(port.Get())->GetTransferSize(0x66));
}

TEST_F(SchemaDevicesOnSimulator, WithoutAParentTransportNothingIsSent) {
    Core::DevicePtr server(new Schema::Server());
    root_->ReceiveDevice(server);
    Core::DevicePtr slot(new Schema::Slot("PCIe Slot 3"));
    server->ReceiveDevice(slot);
    // Two ways of lacking a transport are covered: the slot has parents, but only a server and the
    // root, while the other three were never attached to anything.
    const Core::DevicePtr devices[] = {slot,
                                       Core::DevicePtr(new Schema::Port(controllerAddress_, 0)),
                                       Core::DevicePtr(new Schema::Sensor(1)),
                                       Core::DevicePtr(new Schema::StorageEnclosure(1, "", "E"))};
    const std::size_t mark = CommandsSent();
    for (const Core::DevicePtr& device : devices) {
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_FALSE(SendThrough(*device, identify));
        EXPECT_EQ(0, dynamic_cast<BMICDevice*>(device.Get())->GetMaxPhysicalDrives());
    }
    // The failures alone could also come from a command the controller rejected; the unchanged
    // count shows that none was sent.
    EXPECT_EQ(mark, CommandsSent());
}

TEST_F(SchemaDevicesOnSimulator, ATapeDriveAnswersScsiOnItsOwnAddress) {
    Core::DevicePtr tape(new Schema::TapeDrive(PhysicalAddress("ctl1", 40, "TAPE_DRIVE"), 40));
    controller_->ReceiveDevice(tape);
    // The id joins the parent's AC:1 and the tape's own index, so it is read after the tape has
    // been attached.
    EXPECT_EQ("AC:1,TD:40", tape->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    std::uint8_t inquiry[96] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    ASSERT_TRUE(identify.Execute(*dynamic_cast<SCSIDevice*>(tape.Get())));
    // The buffer starts zeroed, so the 1 must come from the reply. In standard INQUIRY data it is
    // the device type of a sequential-access device.
    EXPECT_EQ(0x01, inquiry[0]);
    EXPECT_EQ("tape 40", machine_->Log().Records().back().device);
}

TEST_F(SchemaDevicesOnSimulator, VolumesAndExtentsFromTheDisksTheSystemShows) {
    Common::list<std::string> disks;
    // Only the logical drive counts as a child here; the physical drives and the tape do not. The
    // check also protects the Front() call below.
    ASSERT_EQ(1u, Disc::DiscoverAdapterChildren(controllerAddress_, disks));
    DeviceAddress::Fields f;
    DeviceAddress::Split(disks.Front(), f);
    // Each call builds a separate object from the same fields. The second one, made further down,
    // is refused because it describes a volume already present, not because it is the same
    // pointer.
    auto makeVolume = [&] {
        return Core::DevicePtr(new Schema::StorageVolume(
            disks.Front(), f[DeviceAddress::kUniqueId], f[DeviceAddress::kProductId],
            f[DeviceAddress::kSerialNumber], f[DeviceAddress::kOsDeviceName]));
    };
    Core::DevicePtr volume = makeVolume();
    ASSERT_TRUE(controller_->ReceiveDevice(volume));
    auto* v = dynamic_cast<Schema::StorageVolume*>(volume.Get());
    // An empty name would add nothing to the id compared next, and that comparison would then
    // prove less.
    EXPECT_FALSE(f[DeviceAddress::kOsDeviceName].empty());
    EXPECT_EQ("AC:1,SV:" + v->GetVolumeUniqueIdentifier() + f[DeviceAddress::kOsDeviceName],
              volume->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // SCSI commands go to the disk itself.
    std::uint8_t inquiry[96] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    ASSERT_TRUE(identify.Execute(*v));
    // The product field starts at byte 16 and has no terminating null, so the length of the text,
    // 14, is given explicitly.
    EXPECT_EQ("LOGICAL VOLUME", std::string(reinterpret_cast<char*>(inquiry + 16), 14));
    // Found again: the same volume.
    EXPECT_FALSE(controller_->ReceiveDevice(makeVolume()));

    Common::list<Disc::VolumeExtentRecord> records;
    ASSERT_EQ(3u, Disc::ReadDriveLayout(v->GetDevicePath(), records));
    for (const Disc::VolumeExtentRecord& r : records) {
        Core::DevicePtr extent(new Schema::DiskExtent(r.number, r.offset,
                                                      static_cast<std::uint64_t>(r.length),
                                                      r.volumes, r.name, r.dynamic));
        ASSERT_TRUE(volume->ReceiveDevice(extent));
    }
    std::vector<std::string> seen;
    for (auto it = volume->ChildrenBegin(); it != volume->ChildrenEnd(); ++it) {
        const Core::DevicePtr& e = *it;
        // The brackets keep an empty name or mount point visible, as in the third extent.
        seen.push_back(
            e->GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER) + " " +
            e->GetAttributeString(ATTR_NAME_DISK_EXTENT_OFFSET) + " " +
            e->GetAttributeString(ATTR_NAME_DISK_EXTENT_SIZE) + " [" +
            e->GetAttributeString(ATTR_NAME_DISK_EXTENT_NAME) + "] [" +
            e->GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT) + "] " +
            (e->IsAttributeTrue(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK) ? "dynamic" : "basic"));
        EXPECT_EQ(
            volume->GetUniqueId() + ",DE:" + e->GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER),
            e->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    // Each offset is the previous offset plus the previous size, starting at 1 MiB: 1048576 +
    // 104857600 (100 MiB) = 105906176, and adding 2147483648 (2048 MiB) gives 2253389824. Only the
    // partition of type ldm is dynamic. Comparing whole vectors also checks the count and the
    // order.
    EXPECT_EQ((std::vector<std::string>{"1 1048576 104857600 [EFI system] [] basic",
                                        "2 105906176 2147483648 [data] [D:\\] basic",
                                        "3 2253389824 536870912 [] [] dynamic"}),
              seen);
}

TEST_F(SchemaDevicesOnSimulator, NVMeSlotsFromTheAdaptersPciData) {
    for (const sim::AdapterInfo& a : machine_->Adapters()) {
        if (a.kind != sim::AdapterKind::Nvme) continue;
        char segment[64], bus[64], device[64], function[64];
        // The numbers become lower-case, zero-padded hex, so 0001:5E:00.0 yields 0001, 5e, 00 and
        // 00. The function gets two digits although the configured address writes one.
        std::snprintf(segment, sizeof segment, "%04x", a.pci.segment);
        std::snprintf(bus, sizeof bus, "%02x", a.pci.bus);
        std::snprintf(device, sizeof device, "%02x", a.pci.deviceNumber);
        std::snprintf(function, sizeof function, "%02x", a.pci.function);
        Core::DevicePtr server(new Schema::Server());
        root_->ReceiveDevice(server);
        Core::DevicePtr slot(
            new Schema::NVMeSlot(std::to_string(a.slot), segment, bus, device, function));
        ASSERT_TRUE(server->ReceiveDevice(slot));
        // Unlike the tape's id, this one carries no parent prefix; it is made of the slot number
        // and the PCI location alone.
        EXPECT_EQ("NVMeDrive:7:0001:5e:00:00", slot->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        // The same five values written out as literals give the same id, so the server refuses the
        // second slot.
        EXPECT_FALSE(server->ReceiveDevice(
            Core::DevicePtr(new Schema::NVMeSlot("7", "0001", "5e", "00", "00"))));
        return;
    }
    // Reached only when the loop met no NVMe adapter; without it the test would pass having
    // checked nothing.
    FAIL() << "no NVMe adapter";
}

}  // namespace
