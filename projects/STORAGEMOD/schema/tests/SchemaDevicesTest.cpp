#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/Array.h"
#include "STORAGEMOD/schema/src/ArrayController.h"
#include "STORAGEMOD/schema/src/DriveCage.h"
#include "STORAGEMOD/schema/src/Expander.h"
#include "STORAGEMOD/schema/src/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/LogicalDrive.h"
#include "STORAGEMOD/schema/src/MirrorGroup.h"
#include "STORAGEMOD/schema/src/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/ParityGroup.h"
#include "STORAGEMOD/schema/src/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/Port.h"
#include "STORAGEMOD/schema/src/RemoteVolume.h"
#include "STORAGEMOD/schema/src/SEP.h"
#include "STORAGEMOD/schema/src/Server.h"
#include "STORAGEMOD/schema/src/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/StorageVolume.h"
#include "STORAGEMOD/schema/src/TapeDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

// Visits one device class and answers a status naming it.
template <class Visitor, class Device>
class Probe : public Visitor, public Core::DeviceOperation {
public:
    Probe() : Core::DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_PROBE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Device&) override { return Core::OperationReturn("REACHED"); }
};

// A device of the class built from a key text (classes identified otherwise take it as their number).
template <class Device>
Device* MakeWithKey(const std::string& key) {
    return new Device(key);
}
template <>
Schema::ArrayController* MakeWithKey<Schema::ArrayController>(const std::string& key) {
    return new Schema::ArrayController("", 32, 128, key);
}
template <>
Schema::Array* MakeWithKey<Schema::Array>(const std::string& key) {
    return new Schema::Array(Common::StringToUInt16(key), LogicalDriveMap(), PhysicalDriveMap(), PhysicalDriveMap(),
                             PhysicalDriveMap(), PhysicalDriveMap(), PhysicalDriveMap(), {}, 0, 0);
}
template <>
Schema::LogicalDrive* MakeWithKey<Schema::LogicalDrive>(const std::string& key) {
    return new Schema::LogicalDrive(Common::StringToUInt16(key), "");
}

// One schema device class: how to make one, its type, its id code, and a visitor of it. keyed:
// identified by its key alone, with the id text code + ":" + key (arrays and logical drives have
// identities of their own, tested beside their classes).
struct Kind {
    std::function<Common::shared_ptr<Core::Device>(const std::string&)> make;
    std::function<Common::shared_ptr<Core::DeviceOperation>()> probe;
    std::string type;
    std::string code;
    bool keyed = true;

    template <class Device, class Visitor>
    static Kind Of(const char* type, const char* code, bool keyed = true) {
        return Kind{[](const std::string& key) { return Common::shared_ptr<Core::Device>(MakeWithKey<Device>(key)); },
                    [] { return Common::shared_ptr<Core::DeviceOperation>(new Probe<Visitor, Device>()); }, type, code,
                    keyed};
    }
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
    Kind::Of<Schema::ArrayController, Schema::VisitorArrayController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC"),
    Kind::Of<Schema::Array, Schema::VisitorArray>(ATTR_VALUE_TYPE_ARRAY, "A", false),
    Kind::Of<Schema::LogicalDrive, Schema::VisitorLogicalDrive>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD", false),
    Kind::Of<Schema::DriveCage, Schema::VisitorDriveCage>(ATTR_VALUE_TYPE_DRIVE_CAGE, "DC"),
    Kind::Of<Schema::Expander, Schema::VisitorExpander>(ATTR_VALUE_TYPE_EXPANDER, "E"),
    Kind::Of<Schema::MirrorGroup, Schema::VisitorMirrorGroup>(ATTR_VALUE_TYPE_MIRROR_GROUP, "MG"),
    Kind::Of<Schema::ParityGroup, Schema::VisitorParityGroup>(ATTR_VALUE_TYPE_PARITY_GROUP, "PG"),
    Kind::Of<Schema::PhysicalDrive, Schema::VisitorPhysicalDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "PD"),
    Kind::Of<Schema::TapeDrive, Schema::VisitorTapeDrive>(ATTR_VALUE_TYPE_TAPE_DRIVE, "TD"),
    Kind::Of<Schema::NonQuorvexPhysicalDrive, Schema::VisitorNonQuorvexPhysicalDrive>(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, "NQPD"),
    Kind::Of<Schema::Port, Schema::VisitorPort>(ATTR_VALUE_TYPE_PORT, "P"),
    Kind::Of<Schema::SEP, Schema::VisitorSEP>(ATTR_VALUE_TYPE_SEP, "SEP"),
    Kind::Of<Schema::StorageEnclosure, Schema::VisitorStorageEnclosure>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "SE"),
    Kind::Of<Schema::HostBusAdapter, Schema::VisitorHostBusAdapter>(ATTR_VALUE_TYPE_HBA, "HBA"),
    Kind::Of<Schema::StorageVolume, Schema::VisitorStorageVolume>(ATTR_VALUE_TYPE_STORAGE_VOLUME, "SV"),
    Kind::Of<Schema::RemoteVolume, Schema::VisitorRemoteVolume>(ATTR_VALUE_TYPE_REMOTE_VOLUME, "RV"),
    Kind::Of<Schema::Server, Schema::VisitorServer>(ATTR_VALUE_TYPE_SERVER, "SRV"),
    };
    return kinds;
}

TEST(SchemaDevices, EachClassPublishesItsTypeAndKeepsItsIdentityThroughCopies) {
    for (const Kind& kind : Kinds()) {
        if (!kind.keyed) continue;
        SCOPED_TRACE(kind.type);
        auto device = kind.make("7");
        EXPECT_EQ(kind.type, device->GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_EQ(kind.code + ":7", device->GetIdText());
        EXPECT_TRUE(device->IsSameDevice(*kind.make("7")));
        EXPECT_FALSE(device->IsSameDevice(*kind.make("8")));
        auto copy = device->Clone();
        EXPECT_NE(device.Get(), copy.Get());
        EXPECT_TRUE(copy->IsSameDevice(*device));
        EXPECT_EQ(kind.type, copy->GetAttributeString(ATTR_NAME_TYPE));
    }
}

TEST(SchemaDevices, TheSameKeyInAnotherClassIsAnotherDevice) {
    const auto& kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        for (std::size_t j = 0; j < kinds.size(); ++j)
            if (i != j) {
                EXPECT_FALSE(kinds[i].make("1")->IsSameDevice(*kinds[j].make("1"))) << kinds[i].type << " " << kinds[j].type;
            }
}

TEST(SchemaDevices, EachClassAcceptsOnlyItsOwnVisitor) {
    const auto& kinds = Kinds();
    for (const Kind& device : kinds)
        for (const Kind& visitor : kinds) {
            SCOPED_TRACE(device.type + " visited by the visitor of " + visitor.type);
            const std::string status = visitor.probe()->visit(*device.make("1")).GetStatus();
            EXPECT_EQ(&device == &visitor ? "REACHED" : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, status);
        }
}

TEST(SchemaDevices, ReceivedDevicesTakeTheirParentsIdAndRediscoveryMergesByKey) {
    auto root = Schema::ModRoot::Create();
    auto controller = Kinds()[0].make("3");
    auto drive = Kinds()[7].make("1I:1:1");
    root->ReceiveDevice(controller);
    controller->ReceiveDevice(drive);
    // A controller's id is its own ("AC:" + key); the devices below build on it.
    EXPECT_EQ("AC:3", controller->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("AC:3,PD:1I:1:1", drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // The same drive reported again merges into the existing child.
    EXPECT_FALSE(controller->ReceiveDevice(Kinds()[7].make("1I:1:1")));
    EXPECT_TRUE(controller->ReceiveDevice(Kinds()[7].make("1I:1:2")));
    // A deep copy keeps the ids, so a copy's devices can be found by them.
    auto copy = root->CloneTree();
    auto copiedController = *copy->ChildrenBegin();
    EXPECT_EQ(controller->GetAttributeString(ATTR_NAME_UNIQUE_ID), copiedController->GetUniqueId());
}

}  // namespace
