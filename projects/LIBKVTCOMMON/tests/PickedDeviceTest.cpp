// The pick of a device (its id, object and volumes) against the device as a reenumeration left it:
// the same object under the same id is another device once its volumes are others.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;
using Kind = KVTCOMMON::OperationAvailability::Kind;

struct PickNode {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_PICK_NODE";
};

Core::DevicePtr Volume(const std::string& key, const char* identifier) {
    Core::DevicePtr drive = Make<PickNode>(ATTR_VALUE_TYPE_LOGICAL_DRIVE, key);
    drive->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, Core::AttributeValue(identifier));
    return drive;
}

// A logical drive whose number a new volume took (the reenumeration kept the object and read the
// new volume's identifier into it), and an array that holds another volume now.
TEST(PickedDevice, AVolumeTakenOverIsAnotherDevice) {
    const Core::DevicePtr drive = Volume("ctl,LD:1", "600C1A005E0001030000000000000001");
    const Core::DevicePtr array = Make<PickNode>(ATTR_VALUE_TYPE_ARRAY, "ctl,A:0");
    array->ReceiveDevice(Volume("ctl,LD:0", "600C1A005E0001030000000000000000"));
    const Core::DevicePtr second = Volume("ctl,LD:1", "600C1A005E0001030000000000000001");
    array->ReceiveDevice(second);
    const KVTCOMMON::PickedDevice drivePick = KVTCOMMON::PickOf(drive);
    const KVTCOMMON::PickedDevice arrayPick = KVTCOMMON::PickOf(array);
    EXPECT_EQ(Kind::Offered, KVTCOMMON::CheckPickedDevice(drive, drivePick));
    EXPECT_EQ(Kind::Offered, KVTCOMMON::CheckPickedDevice(array, arrayPick));

    drive->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                        Core::AttributeValue("600C1A005E0001040000000000000001"));
    second->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                         Core::AttributeValue("600C1A005E0001040000000000000001"));
    EXPECT_EQ(Kind::DeviceChanged, KVTCOMMON::CheckPickedDevice(drive, drivePick));
    EXPECT_EQ(Kind::DeviceChanged, KVTCOMMON::CheckPickedDevice(array, arrayPick));
    // What changed is told apart from another object under the id.
    EXPECT_EQ(KVTCOMMON::PickChange::Volumes, KVTCOMMON::PickedDeviceChange(drive, drivePick));
    EXPECT_EQ(KVTCOMMON::PickChange::Other,
              KVTCOMMON::PickedDeviceChange(drive, {drivePick.id, drivePick.instance + 1}));
    // A pick that holds no volumes does not compare them.
    EXPECT_EQ(Kind::Offered,
              KVTCOMMON::CheckPickedDevice(drive, {drivePick.id, drivePick.instance}));
    // A device that holds no volume picks none.
    EXPECT_EQ("",
              KVTCOMMON::PickOf(Make<PickNode>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ctl")).volumes);
}

}  // namespace
