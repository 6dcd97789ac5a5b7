// The order the command line lists devices in, on small trees of plain devices: logical drives by
// their data offsets, a shared spare under each of its arrays, port targets as given.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

using kvt_test::Associate;
using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::NewPlainNode;

struct SpareTree {
    // The tree's top, as the model root stands above the controllers.
    Core::DevicePtr root;
    Core::DevicePtr controller;
    Core::DevicePtr arrayA;
    Core::DevicePtr arrayB;
    Core::DevicePtr spare;
    Core::DevicePtr logicalHigh;  // logicaldrive 1, behind logicaldrive 2 on the disks
    Core::DevicePtr logicalLow;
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
    for (const Core::DevicePtr& d : {t.spare, t.arrayB, t.spare, t.logicalLow, t.arrayA})
        devices.PushBack(d);
    context.SortDevices(devices, false);
    std::vector<std::string> order;
    for (const Core::DevicePtr& d : devices)
        order.push_back(d->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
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

    // A device listed twice takes its first pair's flag in both places.
    KVTSCL_PRIVATE::TargetList twice;
    twice.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalLow, true));
    twice.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalHigh, false));
    twice.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalLow, false));
    twice.PushBack(KVTSCL_PRIVATE::TargetEntry(t.logicalHigh, true));
    context.SortTargetList(twice, false);
    ASSERT_EQ(twice.Size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(twice[i].first.Get(), (i < 2 ? t.logicalLow : t.logicalHigh).Get()) << i;
        EXPECT_EQ(twice[i].second, i < 2) << i;
    }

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

std::vector<std::string> IdsOf(const KVTSCL_PRIVATE::TargetList& targets) {
    std::vector<std::string> ids;
    for (const auto& entry : targets)
        ids.push_back(entry.first->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
    return ids;
}

KVTSCL_PRIVATE::TargetList TargetsOf(const std::vector<Core::DevicePtr>& devices) {
    KVTSCL_PRIVATE::TargetList targets;
    for (const Core::DevicePtr& device : devices)
        targets.PushBack(KVTSCL_PRIVATE::TargetEntry(device, false));
    return targets;
}

Core::DevicePtr SortedController(const Core::DevicePtr& root, const char* slot) {
    return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                         {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
                         {"ATTR_NAME_SLOT", slot},
                         {"ATTR_NAME_UNIQUE_ID", std::string("ctl") + slot}},
                        root);
}

Core::DevicePtr SortedArray(const Core::DevicePtr& controller, const std::string& id,
                            const char* label, const char* number) {
    return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                         {"ATTR_NAME_ARRAY_LABEL", label},
                         {"ATTR_NAME_ARRAY_NUMBER", number},
                         {"ATTR_NAME_UNIQUE_ID", id}},
                        controller);
}

Core::DevicePtr SortedDrive(const Core::DevicePtr& parent, const std::string& id, const char* type,
                            const char* port, const char* box, const char* bay) {
    return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                         {"ATTR_NAME_DRIVE_TYPE", type},
                         {"ATTR_NAME_PORT", port},
                         {"ATTR_NAME_BOX", box},
                         {"ATTR_NAME_BAY", bay},
                         {"ATTR_NAME_UNIQUE_ID", id}},
                        parent);
}

// Drives of two boxes on two ports and one without a box, listed against their addresses:
// data drives of two arrays, a spare shared by both, unassigned drives. No spare placement
// depends on the drives before it, so one sort settles the order, and a filtered part of it too.
TEST(SortKeys, OneSortSettlesDrivesOfSeveralBoxesAndArrays) {
    const Core::DevicePtr root = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "root"}});
    const Core::DevicePtr controller = SortedController(root, "1");
    const Core::DevicePtr arrayA = SortedArray(controller, "A", "A", "0");
    const Core::DevicePtr arrayB = SortedArray(controller, "B", "B", "1");
    const auto enclosure = [&](const char* port) {
        return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                             {"ATTR_NAME_PORT", port},
                             {"ATTR_NAME_BOX", "1"},
                             {"ATTR_NAME_UNIQUE_ID", std::string("box ") + port}},
                            controller);
    };
    const Core::DevicePtr first = enclosure("1I");
    const Core::DevicePtr second = enclosure("2I");
    const char* data = "ATTR_VALUE_DRIVE_TYPE_DATA";
    const char* unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    const Core::DevicePtr d1 = SortedDrive(second, "d1", data, "2I", "1", "2");
    const Core::DevicePtr d2 = SortedDrive(first, "d2", data, "1I", "1", "3");
    const Core::DevicePtr d3 = SortedDrive(controller, "d3", data, "1I", "2", "1");
    const Core::DevicePtr spare =
        SortedDrive(first, "s", "ATTR_VALUE_DRIVE_TYPE_SPARE", "1I", "1", "4");
    const Core::DevicePtr u1 = SortedDrive(second, "u1", unassigned, "2I", "1", "1");
    const Core::DevicePtr u2 = SortedDrive(first, "u2", unassigned, "1I", "1", "9");
    Associate(d1, "ASSOCIATION_DATA_DRIVE", {arrayA});
    Associate(d2, "ASSOCIATION_DATA_DRIVE", {arrayA});
    Associate(d3, "ASSOCIATION_DATA_DRIVE", {arrayB});
    Associate(spare, "ASSOCIATION_SPARE_DRIVE", {arrayA, arrayB});
    const std::vector<Core::DevicePtr> listed{u1, d3, spare, d1, u2, d2};

    const StorageUTILS context{CLIPrinter()};
    const struct {
        bool physicalView;
        std::vector<std::string> order;
    } views[] = {
        // By array (its data drives by address, then its spares), then the unassigned drives.
        {false, {"d2", "d1", "s", "d3", "u2", "u1"}},
        // Assigned drives by box (a drive in none by itself), spares last in theirs, then the
        // unassigned ones by box.
        {true, {"d2", "s", "d1", "d3", "u2", "u1"}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.physicalView ? "physical" : "logical");
        KVTSCL_PRIVATE::TargetList targets = TargetsOf(listed);
        EXPECT_TRUE(context.SortTargetList(targets, view.physicalView));
        EXPECT_EQ(IdsOf(targets), view.order);
        KVTSCL_PRIVATE::TargetList again = targets;
        EXPECT_TRUE(context.SortTargetList(again, view.physicalView));
        EXPECT_EQ(IdsOf(again), view.order);
        // A filter keeps the order of what it keeps.
        KVTSCL_PRIVATE::TargetList part;
        for (const auto& entry : targets)
            if (entry.first.Get() != d1.Get() && entry.first.Get() != u2.Get())
                part.PushBack(entry);
        const std::vector<std::string> kept = IdsOf(part);
        context.SortTargetList(part, view.physicalView);
        EXPECT_EQ(IdsOf(part), kept);
    }
}

// Two controllers, each with arrays A and B sharing a spare, the spares at the same address: the
// placement "0:<title>" the first spare met takes is passed over by the other, which goes under B.
// Which spare that is follows the order met, so sorting the sorted list moves controller 1's
// spare from under B to under A: the sort must not report that order as settled.
TEST(SortKeys, SparesOfTwoControllersAtOneAddressAreSortedAgain) {
    const Core::DevicePtr root = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "root"}});
    std::vector<Core::DevicePtr> arrays;
    std::vector<Core::DevicePtr> spares;
    for (const char* slot : {"1", "2"}) {
        const Core::DevicePtr controller = SortedController(root, slot);
        const Core::DevicePtr a = SortedArray(controller, std::string("A") + slot, "A", "0");
        const Core::DevicePtr b = SortedArray(controller, std::string("B") + slot, "B", "1");
        const Core::DevicePtr spare = SortedDrive(controller, std::string("s") + slot,
                                                  "ATTR_VALUE_DRIVE_TYPE_SPARE", "1I", "1", "4");
        Associate(spare, "ASSOCIATION_SPARE_DRIVE", {a, b});
        arrays.insert(arrays.end(), {a, b});
        spares.push_back(spare);
    }
    const StorageUTILS context{CLIPrinter()};
    KVTSCL_PRIVATE::TargetList targets = TargetsOf({spares[1], spares[0], arrays[0], arrays[1]});
    EXPECT_FALSE(context.SortTargetList(targets, false));
    EXPECT_EQ(IdsOf(targets), (std::vector<std::string>{"A1", "B1", "s1", "s2"}));
    context.SortTargetList(targets, false);
    EXPECT_EQ(IdsOf(targets), (std::vector<std::string>{"A1", "s1", "B1", "s2"}));
}

TEST(SortKeys, ControllerKeyEndsWithItsSerialNumber) {
    const SpareTree t = BuildTree();
    const std::string bare = KVTSCL_PRIVATE::GetDeviceSortKey(t.controller, false);
    t.controller->SetAttributeFromString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "PXYZ");
    EXPECT_EQ(KVTSCL_PRIVATE::GetDeviceSortKey(t.controller, false), bare + "PXYZ");
    EXPECT_EQ(bare.back(), ' ');
}

}  // namespace
