#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/tests/VisitorProbe.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using schematest::Probe;

// A device of the class built from a key text (arrays and logical drives take it as their number).
template <class Device>
Device* MakeWithKey(const std::string& key);
template <>
Schema::ArrayController* MakeWithKey<Schema::ArrayController>(const std::string& key) {
    return new Schema::ArrayController("", 32, 128, key);
}
template <>
Schema::Array* MakeWithKey<Schema::Array>(const std::string& key) {
    return new Schema::Array(Common::StringToUInt16(key), LogicalDriveMap(32),
                             PhysicalDriveMap(128), PhysicalDriveMap(128), PhysicalDriveMap(128),
                             PhysicalDriveMap(128), PhysicalDriveMap(128), {}, 0, 0);
}
template <>
Schema::LogicalDrive* MakeWithKey<Schema::LogicalDrive>(const std::string& key) {
    return new Schema::LogicalDrive(Common::StringToUInt16(key), "");
}

// One schema device class: how to make one, its type, its id code, and a visitor of it. keyed:
// identified by its key alone, with the id text code + ":" + key (arrays and logical drives have
// identities of their own, tested beside their classes).
struct DeviceKind {
    std::function<Common::shared_ptr<Core::Device>(const std::string&)> make;
    std::function<Common::shared_ptr<Core::DeviceOperation>()> probe;
    std::string type;
    std::string code;
    bool keyed = true;

    template <class Device, class Visitor>
    static DeviceKind Of(const char* type, const char* code, bool keyed = true) {
        return DeviceKind{
            [](const std::string& key) {
                return Common::shared_ptr<Core::Device>(MakeWithKey<Device>(key));
            },
            [] { return Common::shared_ptr<Core::DeviceOperation>(new Probe<Visitor, Device>()); },
            type, code, keyed};
    }
};

const std::vector<DeviceKind>& DeviceKinds() {
    static const std::vector<DeviceKind> kinds = {
        DeviceKind::Of<Schema::ArrayController, Schema::VisitorArrayController>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC"),
        DeviceKind::Of<Schema::Array, Schema::VisitorArray>(ATTR_VALUE_TYPE_ARRAY, "A", false),
        DeviceKind::Of<Schema::LogicalDrive, Schema::VisitorLogicalDrive>(
            ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD", false),
    };
    return kinds;
}

TEST(SchemaDevices, EachClassPublishesItsTypeAndKeepsItsIdentityThroughCopies) {
    for (const DeviceKind& kind : DeviceKinds()) {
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
    const auto& kinds = DeviceKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        for (std::size_t j = 0; j < kinds.size(); ++j)
            if (i != j) {
                EXPECT_FALSE(kinds[i].make("1")->IsSameDevice(*kinds[j].make("1")))
                    << kinds[i].type << " " << kinds[j].type;
            }
}

TEST(SchemaDevices, EachClassAcceptsOnlyItsOwnVisitor) {
    const auto& kinds = DeviceKinds();
    for (const DeviceKind& device : kinds)
        for (const DeviceKind& visitor : kinds) {
            SCOPED_TRACE(device.type + " visited by the visitor of " + visitor.type);
            const std::string status = visitor.probe()->visit(*device.make("1")).GetStatus();
            EXPECT_EQ(&device == &visitor ? "REACHED" : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE,
                      status);
        }
}

TEST(SchemaDevices, ReceivedDevicesTakeTheirParentsIdAndRediscoveryMergesByNumber) {
    auto root = Schema::ModRoot::Create();
    auto controller = DeviceKinds()[0].make("3");
    const DeviceKind& logical = DeviceKinds()[2];
    auto drive = logical.make("1");
    root->ReceiveDevice(controller);
    controller->ReceiveDevice(drive);
    // A controller's id is its own ("AC:" + key); the devices below build on it.
    EXPECT_EQ("AC:3", controller->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("AC:3,LD:1", drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // The same drive reported again merges into the existing child.
    EXPECT_FALSE(controller->ReceiveDevice(logical.make("1")));
    EXPECT_TRUE(controller->ReceiveDevice(logical.make("2")));
    // A deep copy keeps the ids, so a copy's devices can be found by them.
    auto copy = root->CloneTree();
    auto copiedController = *copy->ChildrenBegin();
    EXPECT_EQ(controller->GetAttributeString(ATTR_NAME_UNIQUE_ID), copiedController->GetUniqueId());
}

}  // namespace
