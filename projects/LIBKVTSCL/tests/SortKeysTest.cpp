// The order the command line lists devices in, on small trees of plain devices: logical drives by
// their data offsets, a shared spare under each of its arrays, port targets as given.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;
using kvt_test::Associate;
using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::NewPlainNode;

struct SpareTree {
    // The tree's top, as the model root stands above the controllers.
    Ptr root;
    Ptr controller;
    Ptr arrayA;
    Ptr arrayB;
    Ptr spare;
    Ptr logicalHigh;  // logicaldrive 1, behind logicaldrive 2 on the disks
    Ptr logicalLow;
};

// A controller with arrays A and B sharing one spare drive; array A holds two logical drives whose
// numbers run against their data offsets.
SpareTree BuildTree() {
    SpareTree t;
    t.root = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "root"}});
    t.controller = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                 {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
                                 {"ATTR_NAME_UNIQUE_ID", "ctl"}},
                                t.root);
    const auto array = [&](const char* label, const char* number) {
        return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                             {"ATTR_NAME_ARRAY_LABEL", label},
                             {"ATTR_NAME_ARRAY_NUMBER", number},
                             {"ATTR_NAME_UNIQUE_ID", std::string("array ") + label}},
                            t.controller);
    };
    t.arrayA = array("A", "0");
    t.arrayB = array("B", "1");
    const auto logical = [&](const char* number, const char* offset) {
        return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                             {"ATTR_NAME_DRIVE_NUMBER", number},
                             {"ATTR_NAME_DATA_OFFSET", offset},
                             {"ATTR_NAME_UNIQUE_ID", std::string("ld") + number}},
                            t.arrayA);
    };
    t.logicalHigh = logical("0", "900000");
    t.logicalLow = logical("1", "2048");
    t.spare = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                            {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"},
                            {"ATTR_NAME_PORT", "1I"},
                            {"ATTR_NAME_BOX", "1"},
                            {"ATTR_NAME_BAY", "4"},
                            {"ATTR_NAME_UNIQUE_ID", "spare"}},
                           t.controller);
    Associate(t.spare, "ASSOCIATION_SPARE_DRIVE", {t.arrayA, t.arrayB});
    return t;
}

bool Under(const std::string& key, const char* arrayTitle) {
    return key.find(arrayTitle) != std::string::npos;
}

TEST(SortKeys, LogicalDrivesOfOneArrayFollowTheirDataOffsets) {
    const SpareTree t = BuildTree();
    const StorageUTILS context{CLIPrinter()};
    KVTSCL_PRIVATE::DeviceVector devices;
    devices.PushBack(t.logicalHigh);
    devices.PushBack(t.logicalLow);
    context.SortDevices(devices, false);
    ASSERT_EQ(devices.Size(), 2u);
    EXPECT_EQ(devices[0].Get(), t.logicalLow.Get());
    EXPECT_EQ(devices[1].Get(), t.logicalHigh.Get());
}

TEST(SortKeys, ASharedSpareIsPlacedUnderEachArrayInTurn) {
    const SpareTree t = BuildTree();
    KVTSCL_PRIVATE::ClearSparePlacements();
    const std::string first = KVTSCL_PRIVATE::GetDeviceSortKey(t.spare, false);
    const std::string second = KVTSCL_PRIVATE::GetDeviceSortKey(t.spare, false);
    EXPECT_TRUE(Under(first, "array 0000A")) << first;
    EXPECT_TRUE(Under(second, "array 0000B")) << second;
    // Spares follow the data drives of their array.
    EXPECT_NE(first.find(" z"), std::string::npos) << first;
    KVTSCL_PRIVATE::ClearSparePlacements();
    EXPECT_EQ(KVTSCL_PRIVATE::GetDeviceSortKey(t.spare, false), first);

    // Listed once per array, one sort puts it under each: A's logical drives, the spare, then B.
    const StorageUTILS context{CLIPrinter()};
    KVTSCL_PRIVATE::DeviceVector devices;
    for (const Ptr& d : {t.spare, t.arrayB, t.spare, t.logicalLow, t.arrayA}) devices.PushBack(d);
    context.SortDevices(devices, false);
    std::vector<std::string> order;
    for (const Ptr& d : devices) order.push_back(d->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
    EXPECT_EQ(order, (std::vector<std::string>{"array A", "ld1", "spare", "array B", "spare"}));
}

TEST(SortKeys, TargetListsKeepFlagsAndPortsKeepTheirOrder) {
    const SpareTree t = BuildTree();
    const StorageUTILS context{CLIPrinter()};
    KVTSCL_PRIVATE::TargetList targets;
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalHigh, true));
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalLow, false));
    context.SortTargetList(targets, false);
    ASSERT_EQ(targets.Size(), 2u);
    EXPECT_EQ(targets[0].first.Get(), t.logicalLow.Get());
    EXPECT_FALSE(targets[0].second);
    EXPECT_TRUE(targets[1].second);

    KVTSCL_PRIVATE::TargetList ports;
    for (const char* name : {"2I", "1I"})
        ports.PushBack(
            KVTSCL_PRIVATE::TargetEntry(NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"},
                                                      {"ATTR_NAME_PORT_NAME", name},
                                                      {"ATTR_NAME_UNIQUE_ID", name}},
                                                     t.controller),
                                        false));
    context.SortTargetList(ports, false);
    EXPECT_EQ(ports[0].first->GetAttributeString("ATTR_NAME_UNIQUE_ID"), "2I");
    EXPECT_EQ(ports[1].first->GetAttributeString("ATTR_NAME_UNIQUE_ID"), "1I");

    KVTSCL_PRIVATE::TargetList none;
    context.SortTargetList(none, false);
    EXPECT_TRUE(none.Empty());
}

TEST(SortKeys, ControllerKeyEndsWithItsSerialNumber) {
    const SpareTree t = BuildTree();
    const std::string bare = KVTSCL_PRIVATE::GetDeviceSortKey(t.controller, false);
    t.controller->SetAttributeFromString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "PXYZ");
    EXPECT_EQ(KVTSCL_PRIVATE::GetDeviceSortKey(t.controller, false), bare + "PXYZ");
    EXPECT_EQ(bare.back(), ' ');
}

}  // namespace
