// Identity of the schema device classes below controllers, adapters and the server: types,
// constructor attributes, id texts, same-device rules, copies and the tree merge.

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "FakeAdapter.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/controller/Sensor.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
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
#include "STORAGEMOD/schema/tests/VisitorProbe.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using schematest::Probe;

using schematest::AddAdapter;
using schematest::FakeAdapter;

// Returns the base pointer type, so that one table can hold devices of different classes, and
// hands the new object to its owning pointer at once.
template <class T, class... Args>
Core::DevicePtr Make(Args&&... args) {
    return Core::DevicePtr(new T(std::forward<Args>(args)...));
}

// SetName is called through the concrete class before the object goes into a base device pointer.
Core::DevicePtr NamedServer(const std::string& name) {
    auto* server = new Schema::Server();
    server->SetName(name);
    return Core::DevicePtr(server);
}

// Works out the expected checksum directly with zlib, as unsigned decimal text. For an empty input
// the result is "0", since a CRC-32 started at 0 stays 0 over no bytes.
std::string Crc(const std::string& bytes) {
    return Common::UInt32ToString(static_cast<unsigned int>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
}

// One row of the class-against-visitor matrix. It holds factories rather than objects, so that
// every comparison starts with a fresh device and a fresh probe.
struct Kind {
    const char* type;
    std::function<Core::DevicePtr()> make;
    std::function<Common::shared_ptr<Core::DeviceOperation>()> probe;
};

// Ties a device class to its visitor at compile time. The probe is returned as a plain device
// operation, which lets the test apply the visitor of one class to a device of another.
template <class Device, class Visitor>
Kind KindOf(const char* type, std::function<Core::DevicePtr()> make) {
    return Kind{type, std::move(make), [] {
                    return Common::shared_ptr<Core::DeviceOperation>(new Probe<Visitor, Device>());
                }};
}

// Each entry is checked against all others, so a class added here is covered without further code.
// Several entries share the number 1 on purpose: only their type can then keep them apart.
std::vector<Kind> Kinds() {
    return {
        KindOf<Schema::StorageEnclosure, Schema::VisitorStorageEnclosure>(
            ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
            [] { return Make<Schema::StorageEnclosure>(1, "SN", "K"); }),
        KindOf<Schema::Port, Schema::VisitorPort>(ATTR_VALUE_TYPE_PORT,
                                                  [] { return Make<Schema::Port>("path", 1); }),
        KindOf<Schema::StorageVolume, Schema::VisitorStorageVolume>(
            ATTR_VALUE_TYPE_STORAGE_VOLUME,
            [] { return Make<Schema::StorageVolume>("path", "I", "M", "S", "A"); }),
        KindOf<Schema::DiskExtent, Schema::VisitorDiskExtent>(
            ATTR_VALUE_TYPE_DISK_EXTENT,
            [] { return Make<Schema::DiskExtent>(1, 0, 0, "", "", false); }),
        KindOf<Schema::TapeDrive, Schema::VisitorTapeDrive>(
            ATTR_VALUE_TYPE_TAPE_DRIVE, [] { return Make<Schema::TapeDrive>("path", 1); }),
        KindOf<Schema::Server, Schema::VisitorServer>(ATTR_VALUE_TYPE_SERVER,
                                                      [] { return Make<Schema::Server>(); }),
        KindOf<Schema::Sensor, Schema::VisitorSensor>(ATTR_VALUE_TYPE_SENSOR,
                                                      [] { return Make<Schema::Sensor>(1); }),
        KindOf<Schema::Phy, Schema::VisitorPhy>(ATTR_VALUE_TYPE_PHY,
                                                [] { return Make<Schema::Phy>(1); }),
        KindOf<Schema::Tasks, Schema::VisitorTasks>(ATTR_VALUE_TYPE_TASK,
                                                    [] { return Make<Schema::Tasks>("1"); }),
        KindOf<Schema::Slot, Schema::VisitorSlot>(ATTR_VALUE_TYPE_SLOT,
                                                  [] { return Make<Schema::Slot>("1"); }),
        KindOf<Schema::UBMBackplane, Schema::VisitorUBMBackplane>(
            ATTR_VALUE_TYPE_UBM_BACKPLANE, [] { return Make<Schema::UBMBackplane>("1"); }),
        KindOf<Schema::NVMeSlot, Schema::VisitorNVMeSlot>(
            ATTR_VALUE_TYPE_NVME_SLOT,
            [] { return Make<Schema::NVMeSlot>("1", "1", "1", "1", "1"); }),
    };
}

TEST(SchemaDeviceIdentity, EachClassPublishesItsTypeAcceptsOnlyItsVisitorAndClonesItsIdentity) {
    // The vector is built once and both loops walk it by reference, because the test recognises
    // the matching pair by the address of the entry. Looping over copies would make every pair
    // look foreign.
    const std::vector<Kind> kinds = Kinds();
    for (const Kind& device : kinds) {
        SCOPED_TRACE(device.type);
        Core::DevicePtr made = device.make();
        EXPECT_EQ(device.type, made->GetAttributeString(ATTR_NAME_TYPE));
        Core::DevicePtr copy = made->Clone();
        // The clone must be a separate object with equal id and attributes, not a second pointer
        // to the same device.
        EXPECT_NE(made.Get(), copy.Get());
        EXPECT_EQ(made->GetIdText(), copy->GetIdText());
        EXPECT_TRUE(copy->IsSameDevice(*made));
        EXPECT_EQ(made->GetAttributes(), copy->GetAttributes());
        for (const Kind& visitor : kinds) {
            // The visit itself reports whether the visitor fits: the probe answers REACHED for its
            // own class, and any other pairing comes back with the not-reachable status instead of
            // failing.
            const std::string status = visitor.probe()->visit(*made).GetStatus();
            EXPECT_EQ(&device == &visitor ? "REACHED" : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE,
                      status)
                << visitor.type;
            if (&device != &visitor) {
                // Port 1, PHY 1, sensor 1 and tape drive 1 would be confused here if the number
                // alone were compared.
                EXPECT_FALSE(made->IsSameDevice(*visitor.make())) << visitor.type;
            }
        }
    }
}

// A kept parent id serves only the children of that parent, inside its scope: a drive whose
// number changes afterwards gives its PHYs the new id.
TEST(SchemaDeviceIdentity, AKeptParentIdServesOnlyThatParentsChildrenWhileOpen) {
    auto root = Schema::ModRoot::Create();
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    Core::DevicePtr drives[] = {Make<Schema::PhysicalDrive>("path", 3, 0, 0),
                                Make<Schema::PhysicalDrive>("path", 4, 0, 0)};
    Core::DevicePtr phys[] = {Make<Schema::Phy>(0), Make<Schema::Phy>(1)};
    for (int i = 0; i < 2; ++i) {
        controller->ReceiveDevice(drives[i]);
        drives[i]->ReceiveDevice(phys[i]);
    }
    {
        // The scope object keeps the id of drive 3 while it lives, and the PHYs below that drive
        // build their ids on it.
        const Schema::ParentIdKept outer(*drives[0]);
        EXPECT_EQ("AC:1,PD:3.0,PY:0", phys[0]->GetIdText());
        {
            const Schema::ParentIdKept inner(*drives[1]);
            EXPECT_EQ("AC:1,PD:4.0,PY:1", phys[1]->GetIdText());
            EXPECT_EQ("AC:1,PD:3.0,PY:0", phys[0]->GetIdText()) << "not the inner scope's parent";
        }
        // The inner scope has ended, while the outer one is still open for the other drive. This
        // PHY must get its parent's id by the normal way again.
        EXPECT_EQ("AC:1,PD:4.0,PY:1", phys[1]->GetIdText());
    }
    drives[0]->SetAttribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::string("7")));
    // Both scopes are closed by now, so the new number 7 has to show; a kept id that outlived its
    // scope would still give PD:3.0.
    EXPECT_EQ("AC:1,PD:7.0,PY:0", phys[0]->GetIdText());
}

// A drive's id starts with its owning adapter's: each change of what the upward search looks at
// (the parent's type, an adapter further up, the drive's place) shows in the next id.
TEST(SchemaDeviceIdentity, ADrivesIdFollowsItsOwningAdapter) {
    auto root = Schema::ModRoot::Create();
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "9");
    Core::DevicePtr hba(new FakeAdapter(ATTR_VALUE_TYPE_HBA, "HBA", "2"));
    controller->ReceiveDevice(hba);
    Core::DevicePtr drive = Make<Schema::PhysicalDrive>("path", 3, 0, 0);
    hba->ReceiveDevice(drive);
    // The search goes by type before distance: it first looks all the way up for an array
    // controller and turns to a host bus adapter only if there is none. The nearer adapter
    // therefore loses to the controller above it.
    EXPECT_EQ("AC:9,PD:3.0", drive->GetIdText()) << "an array controller above an adapter wins";

    // Only the type text changes; the fake adapter still answers with its own id HBA:2. With two
    // array controllers above the drive, the nearer one is taken.
    hba->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    EXPECT_EQ("HBA:2,PD:3.0", drive->GetIdText()) << "the parent became the first type searched";
    hba->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string("ATTR_VALUE_TYPE_TEST")));
    EXPECT_EQ("AC:9,PD:3.0", drive->GetIdText()) << "a parent of no adapter type is passed by";
    // No array controller is left in the tree, so the second search, for an adapter, finds this
    // device two levels up. Its id text is still AC:9 because the type is not part of it.
    controller->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA));
    EXPECT_EQ("AC:9,PD:3.0", drive->GetIdText()) << "an adapter of the second type";
    controller->SetAttribute(ATTR_NAME_TYPE,
                             Core::AttributeValue(std::string("ATTR_VALUE_TYPE_TEST")));
    EXPECT_EQ("PD:3.0", drive->GetIdText()) << "no adapter above";
}

// A drive keeps its id between asks: each change of what the id is made of (the number, the
// owning adapter, the adapter's own id) shows in the next ask as it would in a first one.
TEST(SchemaDeviceIdentity, AKeptDriveIdFollowsItsNumberItsAdapterAndTheAdaptersId) {
    auto root = Schema::ModRoot::Create();
    auto first = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    auto second = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "2");
    Core::DevicePtr hba = Make<Schema::HostBusAdapter>("hba");
    // The adapter's id is built from this attribute, which gives HBA:50, and lets the test change
    // that id later without moving anything.
    hba->SetAttribute(ATTR_NAME_WWN_PORT, Core::AttributeValue(std::string("50")));
    root->ReceiveDevice(hba);
    Core::DevicePtr drive = Make<Schema::PhysicalDrive>("path", 3, 0, 0);
    first->ReceiveDevice(drive);
    EXPECT_EQ("AC:1,PD:3.0", drive->GetUniqueId());
    EXPECT_EQ("AC:1,PD:3.0", drive->GetUniqueId()) << "asked again";
    // The drive has already been asked twice, so an id is kept at this point. It must not be
    // returned once the number it was made from has changed.
    drive->SetAttribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::string("7")));
    EXPECT_EQ("AC:1,PD:7.0", drive->GetUniqueId()) << "another number";
    // The drive leaves the first controller before the second one takes it, so it has one parent
    // at a time.
    first->RemoveDevice(drive);
    second->ReceiveDevice(drive);
    EXPECT_EQ("AC:2,PD:7.0", drive->GetUniqueId()) << "moved to another controller";
    second->RemoveDevice(drive);
    hba->ReceiveDevice(drive);
    EXPECT_EQ("HBA:50,PD:7.0", drive->GetUniqueId()) << "moved below an adapter";
    // Nothing on the drive or its place changes here. The kept id can be found stale only by
    // looking at the adapter's present id, not at the drive's own attributes.
    hba->SetAttribute(ATTR_NAME_WWN_PORT, Core::AttributeValue(std::string("51")));
    EXPECT_EQ("HBA:51,PD:7.0", drive->GetUniqueId()) << "the adapter's id changed";
}

// Three kinds of id are covered. Ports, sensors, PHYs, tasks and backplanes need a parent and give
// "xxx" without one. Tape drives, volumes and enclosures put the parent's id in front if there is
// one. Slots, NVMe slots and servers leave the parent out, and a disk extent does so too when no
// volume is above it.
TEST(SchemaDeviceIdentity, IdTextsBelowAParentAndDetached) {
    struct Case {
        const char* name;
        std::function<Core::DevicePtr()> make;
        std::string belowParent;  // below a parent whose unique id is AC:1
        std::string detached;
    };
    const Case cases[] = {
        {"port", [] { return Make<Schema::Port>("path", 6); }, "AC:1,Port:6", "xxx"},
        {"port 0", [] { return Make<Schema::Port>("path", 0); }, "AC:1,Port:0", "xxx"},
        {"sensor 0", [] { return Make<Schema::Sensor>(0); }, "AC:1,Sensor:0", "xxx"},
        {"sensor 65535", [] { return Make<Schema::Sensor>(65535); }, "AC:1,Sensor:65535", "xxx"},
        {"phy 0", [] { return Make<Schema::Phy>(0); }, "AC:1,PY:0", "xxx"},
        {"phy 65535", [] { return Make<Schema::Phy>(65535); }, "AC:1,PY:65535", "xxx"},
        {"task", [] { return Make<Schema::Tasks>("SurfaceScan"); }, "AC:1,Task:SurfaceScan", "xxx"},
        {"backplane", [] { return Make<Schema::UBMBackplane>("3:1"); }, "AC:1,UBMBackplane:3:1",
         "xxx"},
        {"tape drive", [] { return Make<Schema::TapeDrive>("path", 300); }, "AC:1,TD:300",
         "TD:300"},
        {"storage volume: identifier and access name joined",
         [] {
             return Make<Schema::StorageVolume>("path", "600C1A", "M", "S",
                                                "\\\\.\\PhysicalDrive2");
         },
         "AC:1,SV:600C1A\\\\.\\PhysicalDrive2", "SV:600C1A\\\\.\\PhysicalDrive2"},
        {"slot: no parent id", [] { return Make<Schema::Slot>("PCIe Slot 1"); }, "Slot:PCIe Slot 1",
         "Slot:PCIe Slot 1"},
        {"slot without designation", [] { return Make<Schema::Slot>(""); }, "Slot:", "Slot:"},
        {"NVMe slot: no parent id",
         [] { return Make<Schema::NVMeSlot>("3", "0000", "5e", "00", "00"); },
         "NVMeDrive:3:0000:5e:00:00", "NVMeDrive:3:0000:5e:00:00"},
        {"NVMe slot without slot text",
         [] { return Make<Schema::NVMeSlot>("", "0000", "5e", "00", "00"); },
         "NVMeDrive::0000:5e:00:00", "NVMeDrive::0000:5e:00:00"},
        {"named server", [] { return NamedServer("QX380 Gen2"); }, "SERVER:QX380 Gen2",
         "SERVER:QX380 Gen2"},
        {"unnamed server", [] { return Make<Schema::Server>(); }, "SERVER:", "SERVER:"},
        {"extent without a volume above",
         [] { return Make<Schema::DiskExtent>(2, 0, 0, "", "", false); }, "DE:2", "DE:2"},
        {"enclosure below a controller",
         [] { return Make<Schema::StorageEnclosure>(1, "", "ABC12320"); }, "AC:1,SE:ABC12320",
         "SE:ABC12320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::DevicePtr detached = c.make();
        EXPECT_EQ(c.detached, detached->GetIdText());
        auto root = Schema::ModRoot::Create();
        auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
        // A second object is made for the attached case, so its id does not depend on having been
        // asked for while detached.
        Core::DevicePtr child = c.make();
        EXPECT_TRUE(controller->ReceiveDevice(child));
        EXPECT_EQ(c.belowParent, child->GetIdText());
        // The published attribute and the computed id must agree once the device has a parent.
        EXPECT_EQ(c.belowParent, child->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
}

// Shows which fields decide equality for each class. Paths, models and extra attributes may differ
// while the device stays the same, and that lets a later discovery recognise a device whose other
// data has changed.
TEST(SchemaDeviceIdentity, SameDeviceRules) {
    struct Case {
        const char* name;
        Core::DevicePtr a, b;
        bool same;
    };
    Core::DevicePtr portWithAttributes = Make<Schema::Port>("one path", 2);
    portWithAttributes->SetAttribute("ATTR_NAME_PORT_NAME", Core::AttributeValue("1I"));
    // Everything but the number differs from the extent it is compared with: offset, size, mount
    // point, name and the dynamic disk flag.
    Core::DevicePtr extentElsewhere =
        Make<Schema::DiskExtent>(2, 1048576, 4096, "D:\\", "data", true);
    // Not a DiskExtent object at all, just a device with that type text and number. It must still
    // match, so the comparison cannot depend on a cast to the class.
    Core::DevicePtr fakeExtent(new FakeAdapter(ATTR_VALUE_TYPE_DISK_EXTENT, "X", "1"));
    fakeExtent->SetAttribute(ATTR_NAME_DISK_EXTENT_NUMBER, Core::AttributeValue("2"));
    // The two detached tasks count as the same although their names differ: tasks are compared by
    // id, and both ids are "xxx" without a parent. Such devices should be compared after they have
    // been placed in the tree.
    const Case cases[] = {
        {"ports: index only", portWithAttributes, Make<Schema::Port>("other path", 2), true},
        {"ports: another index", Make<Schema::Port>("p", 2), Make<Schema::Port>("p", 3), false},
        {"phys: number only", Make<Schema::Phy>(3), Make<Schema::Phy>(3), true},
        {"phys: another number", Make<Schema::Phy>(3), Make<Schema::Phy>(4), false},
        {"port and phy of one number", Make<Schema::Port>("p", 3), Make<Schema::Phy>(3), false},
        {"tape drives: number, not path", Make<Schema::TapeDrive>("path A", 300),
         Make<Schema::TapeDrive>("path B", 300), true},
        {"tape drives: another number", Make<Schema::TapeDrive>("p", 300),
         Make<Schema::TapeDrive>("p", 301), false},
        {"volumes: access names trimmed",
         Make<Schema::StorageVolume>("p1", "I", "", "", "\\\\.\\PhysicalDrive1"),
         Make<Schema::StorageVolume>("p2", "I", "m", "s", "  \\\\.\\PhysicalDrive1 "), true},
        {"volumes: another access name", Make<Schema::StorageVolume>("p", "I", "", "", "A"),
         Make<Schema::StorageVolume>("p", "I", "", "", "B"), false},
        {"volumes: another identifier", Make<Schema::StorageVolume>("p", "I", "", "", "A"),
         Make<Schema::StorageVolume>("p", "J", "", "", "A"), false},
        {"slots: designation", Make<Schema::Slot>("PCIe 1"), Make<Schema::Slot>("PCIe 1"), true},
        {"slots: designation case matters", Make<Schema::Slot>("PCIe 1"),
         Make<Schema::Slot>("pcie 1"), false},
        {"NVMe slots: same five texts", Make<Schema::NVMeSlot>("3", "0000", "5e", "00", "00"),
         Make<Schema::NVMeSlot>("3", "0000", "5e", "00", "00"), true},
        {"NVMe slots: another function", Make<Schema::NVMeSlot>("3", "0000", "5e", "00", "00"),
         Make<Schema::NVMeSlot>("3", "0000", "5e", "00", "01"), false},
        {"servers without names", Make<Schema::Server>(), Make<Schema::Server>(), true},
        {"servers with other names", NamedServer("A"), NamedServer("B"), false},
        {"detached tasks (both xxx)", Make<Schema::Tasks>("SurfaceScan"),
         Make<Schema::Tasks>("Other"), true},
        {"task and slot of one text", Make<Schema::Tasks>("x"), Make<Schema::Slot>("x"), false},
        {"extents: number only", Make<Schema::DiskExtent>(2, 0, 0, "", "", false), extentElsewhere,
         true},
        {"extents: another number", Make<Schema::DiskExtent>(2, 0, 0, "", "", false),
         Make<Schema::DiskExtent>(3, 0, 0, "", "", false), false},
        {"extents: any device of the type with the number",
         Make<Schema::DiskExtent>(2, 0, 0, "", "", false), fakeExtent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality is asked in one direction, from a to b. For the fake extent this matters, since
        // its own comparison belongs to another class.
        EXPECT_EQ(c.same, c.a->IsSameDevice(*c.b));
    }
}

// ReceiveDevice returns false when the new object is merged into an existing child and true when
// it is adopted. Sensors, tasks and backplanes are compared by unique id, and a newcomer has the
// id "xxx" until it has a parent, so it does not match the child already there.
TEST(SchemaDeviceIdentity, RediscoveryMergesByNumberOrKeyButAdoptsObjectsComparedByUniqueId) {
    auto root = Schema::ModRoot::Create();
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    struct Case {
        const char* name;
        std::function<Core::DevicePtr()> make;
        bool merges;
    };
    const Case cases[] = {
        {"port", [] { return Make<Schema::Port>("p", 4); }, true},
        {"phy", [] { return Make<Schema::Phy>(4); }, true},
        {"slot", [] { return Make<Schema::Slot>("PCIe 4"); }, true},
        {"NVMe slot", [] { return Make<Schema::NVMeSlot>("4", "0000", "5e", "00", "00"); }, true},
        {"tape drive", [] { return Make<Schema::TapeDrive>("p", 4); }, true},
        {"sensor", [] { return Make<Schema::Sensor>(4); }, false},
        {"task", [] { return Make<Schema::Tasks>("SurfaceScan"); }, false},
        {"backplane", [] { return Make<Schema::UBMBackplane>("3:0"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::DevicePtr first = c.make();
        ASSERT_TRUE(controller->ReceiveDevice(first));
        Core::DevicePtr again = c.make();
        // The extra attribute marks the second object, so the test can see afterwards which of the
        // two devices carries the new data.
        again->SetAttribute("ATTR_NAME_TEST_READING", Core::AttributeValue("new"));
        EXPECT_EQ(!c.merges, controller->ReceiveDevice(again));
        if (c.merges) {
            // In a merge the first object lives on and takes over the attributes, while the second
            // stays without a parent. Pointers held to the first one therefore remain the ones to
            // use.
            EXPECT_EQ("new", first->GetAttributeString("ATTR_NAME_TEST_READING"));
            EXPECT_FALSE(again->HasParent());
        } else {
            // A fresh child with the same unique id; the reenumeration drops the stale one.
            EXPECT_TRUE(again->HasParent());
            EXPECT_EQ(first->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                      again->GetAttributeString(ATTR_NAME_UNIQUE_ID));
            EXPECT_FALSE(first->HasAttribute("ATTR_NAME_TEST_READING"));
        }
    }
    // Sensors with one number below two controllers are different devices.
    auto other = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "2");
    // The comparison has to wait until both sensors are attached: detached, both would give "xxx"
    // and count as the same device.
    Core::DevicePtr a = Make<Schema::Sensor>(0), b = Make<Schema::Sensor>(0);
    controller->ReceiveDevice(a);
    other->ReceiveDevice(b);
    EXPECT_FALSE(a->IsSameDevice(*b));
}

TEST(DiskExtent, PublishesItsFieldsAsTextAndTakesItsIdFromTheVolumeAbove) {
    // An extent with nothing but zeros and empty texts still publishes all its fields. Presence is
    // checked apart from the value for the two texts, since an empty value alone does not show
    // that the attribute was set.
    Schema::DiskExtent empty(0, 512, 0, "", "", false);
    EXPECT_EQ("0", empty.GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER));
    EXPECT_EQ("512", empty.GetAttributeString(ATTR_NAME_DISK_EXTENT_OFFSET));
    EXPECT_EQ("0", empty.GetAttributeString(ATTR_NAME_DISK_EXTENT_SIZE));
    EXPECT_TRUE(empty.HasAttribute(ATTR_NAME_DISK_EXTENT_NAME));
    EXPECT_TRUE(empty.HasAttribute(ATTR_NAME_DISK_EXTENT_MOUNT_POINT));
    EXPECT_EQ(ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_FALSE,
              empty.GetAttributeString(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK));
    // The largest 32-bit number and the largest 64-bit offset must come out in full as unsigned
    // decimal text; a signed conversion would turn both into negative numbers.
    Schema::DiskExtent big(4294967295u, 18446744073709551615ull, 1099511627776ull, "E:\\,F:\\",
                           "basic data", true);
    EXPECT_EQ("4294967295", big.GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER));
    EXPECT_EQ("18446744073709551615", big.GetAttributeString(ATTR_NAME_DISK_EXTENT_OFFSET));
    EXPECT_EQ("1099511627776", big.GetAttributeString(ATTR_NAME_DISK_EXTENT_SIZE));
    EXPECT_EQ("basic data", big.GetAttributeString(ATTR_NAME_DISK_EXTENT_NAME));
    EXPECT_EQ("E:\\,F:\\", big.GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT));
    EXPECT_EQ(ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_TRUE,
              big.GetAttributeString(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK));

    auto root = Schema::ModRoot::Create();
    auto controller = AddAdapter(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1");
    Core::DevicePtr volume = Make<Schema::StorageVolume>("path", "V", "", "", "A");
    controller->ReceiveDevice(volume);
    Core::DevicePtr extent = Make<Schema::DiskExtent>(2, 1048576, 4096, "D:\\", "data", false);
    EXPECT_TRUE(volume->ReceiveDevice(extent));
    // The extent takes the complete id of its volume as a prefix. The volume's part is its
    // identifier V joined with its access name A, which gives AC:1,SV:VA,DE:2.
    EXPECT_EQ(volume->GetUniqueId() + ",DE:2", extent->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("AC:1,SV:VA,DE:2", extent->GetIdText());
    // Found again with new offset and mount point: merged, attributes updated.
    EXPECT_FALSE(
        volume->ReceiveDevice(Make<Schema::DiskExtent>(2, 2097152, 4096, "G:\\", "data", false)));
    EXPECT_EQ("2097152", extent->GetAttributeString(ATTR_NAME_DISK_EXTENT_OFFSET));
    EXPECT_EQ("G:\\", extent->GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT));
}

// The identifier is chosen in three steps: the one given, else the trimmed serial number behind
// VSN_, else the CRC of the device path behind CHK_. Trimming touches the ends only, so "  SN 42 "
// with a tab becomes VSN_SN 42.
TEST(StorageVolume, IdentifierFallbacksAndPublishedTexts) {
    struct Case {
        const char* name;
        std::string identifier, serial, path;
        std::string stored;
    };
    const Case cases[] = {
        {"identifier given", "600C1A00", "SN1", "path", "600C1A00"},
        {"no identifier: trimmed serial", "", "  SN 42 \t", "path", "VSN_SN 42"},
        {"neither: CRC of the device path", "", "", "a\r\nlong\r\naddress",
         "CHK_" + Crc("a\r\nlong\r\naddress")},
        {"neither, empty path", "", "", "", "CHK_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Schema::StorageVolume volume(c.path, c.identifier, "MODEL", c.serial,
                                     "\\\\.\\PhysicalDrive0");
        EXPECT_EQ(c.stored, volume.GetVolumeUniqueIdentifier());
        // The attribute publishes the identifier as it was given, even when empty. The fallback is
        // seen through GetVolumeUniqueIdentifier alone, so code that reads the attribute must be
        // ready for an empty text.
        EXPECT_EQ(c.identifier, volume.GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER));
        EXPECT_TRUE(volume.HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER));
        EXPECT_EQ("MODEL", volume.GetAttributeString(ATTR_NAME_VOLUME_MODEL));
        // The serial number is published with its blanks; it is trimmed for the fallback
        // identifier only.
        EXPECT_EQ(c.serial, volume.GetAttributeString(ATTR_NAME_VOLUME_SERIAL_NUMBER));
        EXPECT_EQ("\\\\.\\PhysicalDrive0", volume.GetAttributeString(ATTR_NAME_DRIVE_ACCESS_NAME));
        EXPECT_EQ(c.path, volume.GetDevicePath());
        // The same path, serial number and access name must lead to the same identity again,
        // whichever fallback was used. The model is left empty to show that it has no part in
        // this.
        Schema::StorageVolume twin(c.path, c.identifier, "", c.serial, "\\\\.\\PhysicalDrive0");
        EXPECT_TRUE(volume.IsSameDevice(twin));
    }
    // The clone's owning pointer is kept in a variable because the cast below yields a plain
    // pointer, which is valid only while that owner lives.
    Core::DevicePtr cloned = Make<Schema::StorageVolume>("p", "", "", "", "A")->Clone();
    auto* copy = dynamic_cast<Schema::StorageVolume*>(cloned.Get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("p", copy->GetDevicePath());
    EXPECT_EQ("CHK_" + Crc("p"), copy->GetVolumeUniqueIdentifier());
}

TEST(TapeDrive, PublishesItsNumberAndKeepsItsPath) {
    // The number 300 does not fit into 8 bits, so a narrowing anywhere between constructor,
    // attribute and clone would show.
    Schema::TapeDrive tape("tape path", 300);
    EXPECT_EQ("300", tape.GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    EXPECT_EQ(300, tape.GetDeviceNumber());
    Core::DevicePtr copy = tape.Clone();
    auto* copied = dynamic_cast<Schema::TapeDrive*>(copy.Get());
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ("tape path", copied->GetDevicePath());
    EXPECT_EQ(300, copied->GetDeviceNumber());
}

TEST(Phy, PublishesItsNumberAsANumber) {
    Schema::Phy phy(7);
    const Core::AttributeValue number = phy.GetAttribute(ATTR_NAME_PHY_NUMBER);
    // Get returns null when the value is stored under another type. The PHY number is held as a
    // 16-bit number, unlike the extent's fields, which are published as text, and the assertion
    // protects the dereference that follows.
    ASSERT_NE(nullptr, number.Get<std::uint16_t>());
    EXPECT_EQ(7, *number.Get<std::uint16_t>());
    EXPECT_EQ("7", number.ToString());
}

TEST(NVMeSlot, KeepsItsTextsAndPublishesThemEvenWhenEmpty) {
    Schema::NVMeSlot slot("", "0001", "5e", "00", "07");
    // The five texts are joined with colons, and an empty one keeps its place: the key starts with
    // a colon when the slot text is missing, so it cannot be confused with a key whose parts have
    // shifted.
    EXPECT_EQ(":0001:5e:00:07", slot.GetKey());
    const std::pair<const char*, std::string> published[] = {{ATTR_NAME_NVME_SLOT, ""},
                                                             {ATTR_NAME_NVME_SEGMENT, "0001"},
                                                             {ATTR_NAME_NVME_BUS, "5e"},
                                                             {ATTR_NAME_NVME_DEVICE, "00"},
                                                             {ATTR_NAME_NVME_FUNCTION, "07"}};
    for (const auto& [name, value] : published) {
        // The slot text is empty, so its value alone would not prove that it was published;
        // presence is checked separately.
        EXPECT_TRUE(slot.HasAttribute(name)) << name;
        EXPECT_EQ(value, slot.GetAttributeString(name)) << name;
    }
}

TEST(Server, SettingTheNameChangesTheIdButNoAttribute) {
    Schema::Server server;
    // A copy taken before the name is set, to compare with afterwards. The name lives outside the
    // attributes, so code that carries over attributes alone would lose it, and with it the
    // server's id.
    const Core::AttributeMap before = server.GetAttributes();
    server.SetName("QX380 Gen2");
    EXPECT_EQ("SERVER:QX380 Gen2", server.GetIdText());
    EXPECT_EQ(before, server.GetAttributes());
    // Clone has to carry the name over on its own, since equal attributes would not bring it
    // along.
    Core::DevicePtr copy = server.Clone();
    EXPECT_EQ("SERVER:QX380 Gen2", copy->GetIdText());
}

}  // namespace
