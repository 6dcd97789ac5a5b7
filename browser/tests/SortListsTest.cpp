// Sort lists and filters of the array, logical-drive and drive lists and the drive selectors, on
// fixture devices registered with the device manager (no start-up). The filters are compared as a
// compact text: one line per filter value, "value [group (set: list=indexes ...) ...] ...".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/DeviceOrders.h"
#include "OperationTestDevices.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SortListText.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using optest::AddMenuNode;
using optest::IdOf;
using Attrs = std::map<std::string, std::string>;

class SortLists : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = AddMenuNode(Core::DevicePtr(), "TOP", ATTR_VALUE_TYPE_MOD_ROOT);
        root_ = AddMenuNode(top_, "MR:0", ATTR_VALUE_TYPE_MOD_ROOT);
        controller_ = AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    }
    Core::DevicePtr Array(const std::string& key, const char* type, const char* number) {
        Attrs attributes = {{ATTR_NAME_ARRAY_NUMBER, number}};
        if (type) attributes[ATTR_NAME_ARRAY_TYPE] = type;
        return AddMenuNode(controller_, key, ATTR_VALUE_TYPE_ARRAY, attributes);
    }
    Core::DevicePtr Box(const std::string& key, const char* port, const char* box) {
        return AddMenuNode(controller_, key, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                           {{ATTR_NAME_PORT, port}, {ATTR_NAME_BOX, box}});
    }
    // A drive in parent at port, box and bay with an interface and a size in KiB.
    Core::DevicePtr Drive(const Core::DevicePtr& parent, const std::string& key,
                          const char* interfaceType, const char* port, const char* box,
                          const char* bay, const char* kib) {
        Attrs attributes = {{ATTR_NAME_INTERFACE, interfaceType},
                            {ATTR_NAME_PORT, port},
                            {ATTR_NAME_BOX, box},
                            {ATTR_NAME_BAY, bay}};
        if (kib) attributes[ATTR_NAME_TOTAL_KB] = kib;
        return AddMenuNode(parent, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, attributes);
    }

    Core::DevicePtr top_, root_, controller_;
};

// ---- arrays and logical drives ----

TEST_F(SortLists, ArrayTypeFilters) {
    const Core::DevicePtr a9 = Array("AR:9", ATTR_VALUE_ARRAY_TYPE_DATA, "9");
    const Core::DevicePtr a10 = Array("AR:10", ATTR_VALUE_ARRAY_TYPE_DATA, "10");
    const Core::DevicePtr cache = Array("AR:C", ATTR_VALUE_ARRAY_TYPE_CACHE, "2");
    const Core::DevicePtr untyped = Array("AR:U", nullptr, "3");
    struct Case {
        const char* what;
        KVTSAL::DeviceIdList ids;
        std::string expected;
    };
    const Case cases[] = {
        {"no arrays", {}, "EMPTY_FILTER"},
        {"one array", optest::IdListOf({a9}),
         "ATTR_NAME_ARRAY_TYPE\nATTR_VALUE_ARRAY_TYPE_DATA [None (none: None=0)]"},
        {"two arrays of one type by number as text", optest::IdListOf({a9, a10}),
         "ATTR_NAME_ARRAY_TYPE\nATTR_VALUE_ARRAY_TYPE_DATA [None (none: Label=1,0)]"},
        {"two types: all first, then by type text", optest::IdListOf({a9, cache, a10}),
         "ATTR_NAME_ARRAY_TYPE\n"
         "STR_ALL [Array Type (ATTR_VALUE_ARRAY_TYPE_CACHE: None=1) (ATTR_VALUE_ARRAY_TYPE_DATA: "
         "Label=2,0)]\n"
         "ATTR_VALUE_ARRAY_TYPE_CACHE [None (none: None=1)]\n"
         "ATTR_VALUE_ARRAY_TYPE_DATA [None (none: Label=2,0)]"},
        {"no type is the empty type", optest::IdListOf({untyped, a9}),
         "ATTR_NAME_ARRAY_TYPE\n"
         "STR_ALL [Array Type (: None=0) (ATTR_VALUE_ARRAY_TYPE_DATA: None=1)]\n"
         " [None (none: None=0)]\n"
         "ATTR_VALUE_ARRAY_TYPE_DATA [None (none: None=1)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTSAL::DeviceFilter filter;
        filter.NAME = KVTSAL::kEmptyFilter;
        KVTSAL::BuildArrayTypeFilter(c.ids, filter);
        EXPECT_EQ(c.expected, sortlisttext::FilterText(filter));
    }
}

TEST_F(SortLists, LogicalDriveFiltersGroupByArrayInDataOffsetOrder) {
    const Core::DevicePtr a = Array("AR:A", ATTR_VALUE_ARRAY_TYPE_DATA, "0");
    const Core::DevicePtr b = Array("AR:B", ATTR_VALUE_ARRAY_TYPE_DATA, "1");
    const auto drive = [](const Core::DevicePtr& array, const std::string& key, const char* type,
                          const char* offset) {
        Attrs attributes = {{ATTR_NAME_LOGICAL_DRIVE_TYPE, type}};
        if (offset) attributes[ATTR_NAME_DATA_OFFSET] = offset;
        return AddMenuNode(array, key, ATTR_VALUE_TYPE_LOGICAL_DRIVE, attributes);
    };
    const char* const data = "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA";
    const Core::DevicePtr a100 = drive(a, "LD:1", data, "100");
    const Core::DevicePtr b5 = drive(b, "LD:2", data, "5");
    const Core::DevicePtr a20 = drive(a, "LD:3", data, "20");
    const Core::DevicePtr aNone = drive(a, "LD:4", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE", nullptr);

    KVTSAL::DeviceFilter one;
    KVTSAL::BuildLogicalDriveTypeFilter(optest::IdListOf({a100, b5, a20}), one);
    EXPECT_EQ("Drive Type\n" + std::string(data) + " [None (none: None=0,1,2)] [Array (" + IdOf(a) +
                  ": Location=2,0) (" + IdOf(b) + ": Location=1)]",
              sortlisttext::FilterText(one))
        << "offsets as numbers (20 before 100); the None list keeps list order";

    KVTSAL::DeviceFilter two;
    KVTSAL::BuildLogicalDriveTypeFilter(optest::IdListOf({aNone, a100, a20}), two);
    EXPECT_EQ(
        "Drive Type\n"
        "STR_ALL [None (none: None=0,1,2)] [Array (" +
            IdOf(a) +
            ": Location=0,2,1)]\n"
            "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE [None (none: None=0)] [Array (" +
            IdOf(a) + ": Location=0)]\n" + data + " [None (none: None=1,2)] [Array (" + IdOf(a) +
            ": Location=2,1)]",
        sortlisttext::FilterText(two))
        << "a drive without an offset is never moved by a comparison";

    KVTSAL::DeviceFilter none;
    none.NAME = KVTSAL::kEmptyFilter;
    KVTSAL::BuildLogicalDriveTypeFilter({}, none);
    EXPECT_EQ("EMPTY_FILTER", sortlisttext::FilterText(none));
}

TEST(SortListOrders, TrailingNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"AR:9", "AR:10", true},  {"AR:10", "AR:9", false}, {"12", "AR:13", true},
        {"AR:x", "AR:1", true},   {"AR: -3", "AR:0", true}, {"AR:+7z", "AR:7", false},
        {"a:b:2", "a:1:3", true}, {"AR:", "AR:0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, KVTSAL::CompareTrailingNumber(c.a, c.b)) << c.a << " < " << c.b;

    // Keys by number; a key of an equal number goes before the keys already there.
    KVTSAL::IndexMap map;
    for (const char* key : {"X:10", "X:9", "Y:10", "X:1"})
        KVTSAL::TrailingNumberMapEntry(map, key).PushBack(map.Size());
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{"X:1", "X:9", "Y:10", "X:10"}), keys);
    KVTSAL::TrailingNumberMapEntry(map, "X:9").PushBack(7);
    EXPECT_EQ(4u, map.Size()) << "an existing key is found, not added";
}

// ---- drive filters ----

TEST_F(SortLists, DriveInterfaceFilters) {
    const Core::DevicePtr box = Box("SE:1", "1E", "1");
    const Core::DevicePtr sas3 =
        Drive(box, "PD:1", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "3", "500");
    const Core::DevicePtr sas1 =
        Drive(box, "PD:2", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "1", "500");
    const Core::DevicePtr sata =
        Drive(controller_, "PD:3", ATTR_VALUE_INTERFACE_SATA, "1I", "0", "2", "100");
    const std::string e = IdOf(box);
    const std::string c = IdOf(controller_);
    struct Case {
        const char* what;
        KVTSAL::DeviceIdList ids;
        std::string expected;
    };
    const Case cases[] = {
        {"no drives", {}, "ATTR_NAME_INTERFACE"},
        {"one drive", optest::IdListOf({sata}),
         "ATTR_NAME_INTERFACE\nATTR_VALUE_INTERFACE_SATA [STR_NONE (none: STR_NONE=0)] "
         "[STR_ENCLOSURE (" +
             c + ": STR_NONE=0)]"},
        {"one interface: equal sizes by port, box and bay", optest::IdListOf({sas3, sas1}),
         "ATTR_NAME_INTERFACE\nATTR_VALUE_INTERFACE_SAS [STR_NONE (none: STR_SIZE=1,0 "
         "STR_LOCATION=1,0)] [STR_ENCLOSURE (" +
             e + ": Bay=1,0)]"},
        {"two interfaces", optest::IdListOf({sas3, sata, sas1}),
         "ATTR_NAME_INTERFACE\n"
         "STR_ALL [STR_NONE (none: STR_SIZE=1,2,0 STR_LOCATION=1,2,0)] [ATTR_NAME_INTERFACE "
         "(ATTR_VALUE_INTERFACE_SAS: STR_SIZE=2,0 STR_LOCATION=2,0) (ATTR_VALUE_INTERFACE_SATA: "
         "STR_SIZE=1 STR_LOCATION=1)] [STR_ENCLOSURE (" +
             c + ": STR_NONE=1) (" + e +
             ": Bay=2,0)]\n"
             "ATTR_VALUE_INTERFACE_SAS [STR_NONE (none: STR_SIZE=2,0 STR_LOCATION=2,0)] "
             "[STR_ENCLOSURE (" +
             e +
             ": Bay=2,0)]\n"
             "ATTR_VALUE_INTERFACE_SATA [STR_NONE (none: STR_NONE=1)] [STR_ENCLOSURE (" +
             c + ": STR_NONE=1)]"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        KVTSAL::DeviceFilter filter;
        KVTSAL::BuildDriveInterfaceFilter(row.ids, filter);
        EXPECT_EQ(row.expected, sortlisttext::FilterText(filter));
    }
}

TEST_F(SortLists, DriveOrdersWithoutSizesAndLunsOfOneDrive) {
    const Core::DevicePtr box = Box("SE:1", "1E", "1");
    const char multi[] = "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";
    const auto lun = [&](const std::string& key, const char* number) {
        return AddMenuNode(box, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                           {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
                            {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
                            {ATTR_NAME_PORT, "1E"},
                            {ATTR_NAME_BOX, "1"},
                            {ATTR_NAME_BAY, "4"},
                            {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, multi},
                            {ATTR_NAME_LUN_NUMBER, number},
                            {ATTR_NAME_TOTAL_KB, "100"}});
    };
    const Core::DevicePtr lun1 = lun("PD:L1", "1");
    const Core::DevicePtr lun0 = lun("PD:L0", "0");
    const Core::DevicePtr unsized =
        Drive(box, "PD:N", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "2", nullptr);

    KVTSAL::DeviceFilter luns;
    KVTSAL::BuildDriveTypeFilter(optest::IdListOf({lun1, lun0}), luns);
    EXPECT_EQ(
        "ATTR_NAME_DRIVE_TYPE\nATTR_VALUE_DRIVE_TYPE_UNASSIGNED [STR_NONE (none: "
        "STR_SIZE=1,0 STR_LOCATION=1,0)] [STR_ENCLOSURE (" +
            IdOf(box) + ": Bay=1,0)]",
        sortlisttext::FilterText(luns))
        << "two LUNs of one bay by LUN number";

    // Without a size a drive compares by id text: the unsized drive's id sorts between them.
    const KVTSAL::DeviceIdList ids = optest::IdListOf({lun1, unsized, lun0});
    EXPECT_EQ(IdOf(unsized) < IdOf(lun1), KVTSAL::CompareDriveSize(ids, 1, 0));
    EXPECT_EQ(IdOf(lun1) < IdOf(unsized), KVTSAL::CompareDriveSize(ids, 0, 1));
}

// The create-array selector numbers drives by their place in the control's values: a drive the
// capability offers twice, one the values do not hold and an attribute that is no drive id take
// no index of their own.
TEST_F(SortLists, CreateArrayFilterIndexesFollowTheValueList) {
    const Core::DevicePtr box = Box("SE:1", "1E", "1");
    const Core::DevicePtr d0 = Drive(box, "PD:0", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "1", "300");
    const Core::DevicePtr d1 = Drive(box, "PD:1", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "2", "100");
    const Core::DevicePtr d2 =
        Drive(controller_, "PD:2", ATTR_VALUE_INTERFACE_SATA, "1I", "0", "1", "200");
    const Core::DevicePtr other =
        Drive(box, "PD:9", ATTR_VALUE_INTERFACE_SAS, "1E", "1", "9", "50");

    using optest::CapabilityHandle;
    const auto group = [](const char* key, std::vector<std::vector<std::string>> offers) {
        CapabilityHandle node(new Core::Capability);
        if (key) node->SetAttribute(ATTR_NAME_ARRAY_DRIVE, Core::AttributeValue(key));
        CapabilityHandle parameter(new Core::Capability);
        for (const auto& attributes : offers) {
            CapabilityHandle offer(new Core::Capability);
            for (std::size_t i = 0; i < attributes.size(); ++i)
                offer->SetAttribute(i == 0 ? ATTR_NAME_UNIQUE_ID : ATTR_NAME_CURRENT_VALUE,
                                    Core::AttributeValue(attributes[i]));
            parameter->ReceiveCapability(offer);
        }
        node->ReceiveCapability(parameter);
        return node;
    };
    CapabilityHandle first(new Core::Capability);
    first->ReceiveCapability(group("G2", {{IdOf(d2)}, {IdOf(other)}}));
    first->ReceiveCapability(group("G1", {{IdOf(d1), "TRUE"}, {IdOf(d0)}, {IdOf(d1)}}));
    first->ReceiveCapability(group("G3", {}));

    // The values hold d0, d1, d2 in an order of their own.
    const KVTSAL::DeviceIdList values = optest::IdListOf({d1, d2, d0});
    KVTSAL::DeviceFilter filter;
    KVTSAL::BuildCreateArrayDriveFilter(values, first, filter);
    const std::string e = IdOf(box);
    const std::string c = IdOf(controller_);
    EXPECT_EQ(
        "ATTR_NAME_INTERFACE\n"
        "STR_ALL [STR_NONE (none: STR_SIZE=0,1,2 STR_LOCATION=1,2,0)] [ATTR_NAME_INTERFACE "
        "(G1: STR_SIZE=0,2 STR_LOCATION=2,0) (G2: STR_SIZE=1 STR_LOCATION=1) (G3: "
        "STR_SIZE= STR_LOCATION=)] [STR_ENCLOSURE (" +
            c + ": STR_NONE=1) (" + e +
            ": Bay=2,0)]\n"
            "G1 [STR_NONE (none: STR_SIZE=0,2 STR_LOCATION=2,0)] [STR_ENCLOSURE (" +
            e +
            ": Bay=2,0)]\n"
            "G2 [STR_NONE (none: STR_NONE=1)] [STR_ENCLOSURE (" +
            c + ": STR_NONE=1)]",
        sortlisttext::FilterText(filter));
    for (const auto& value : filter.FILTER_VALUES)
        for (const KVTSAL::Group& g : value.second)
            for (const auto& set : g.GROUP_VALUES)
                for (const KVTSAL::SortList& list : set.second)
                    for (std::uint64_t index : list.SORTLIST) EXPECT_LT(index, values.Size());

    KVTSAL::DeviceFilter empty;
    KVTSAL::BuildCreateArrayDriveFilter(values, optest::CapabilityHandle(), empty);
    EXPECT_EQ("ATTR_NAME_INTERFACE", sortlisttext::FilterText(empty));
}

// The drive selectors' predicates read each drive once per sort: every pair of a mixed list (equal
// and missing sizes and bays, the two LUNs of one bay, ports and boxes compared as the location
// order does, an id naming no device, an index past the end) answers as the orders that look the
// drives up at each comparison.
TEST_F(SortLists, DriveOrderPredicatesAnswerAsTheLookupsAtEachComparison) {
    const Core::DevicePtr box = Box("SE:1", "1E", "1");
    const char multi[] = "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";
    const auto lun = [&](const std::string& key, const char* number) {
        return AddMenuNode(box, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                           {{ATTR_NAME_PORT, "1E"},
                            {ATTR_NAME_BOX, "1"},
                            {ATTR_NAME_BAY, "4"},
                            {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, multi},
                            {ATTR_NAME_LUN_NUMBER, number},
                            {ATTR_NAME_TOTAL_KB, "100"}});
    };
    const auto sas = ATTR_VALUE_INTERFACE_SAS;
    const KVTSAL::DeviceIdList ids = {
        IdOf(lun("PD:L1", "1")),
        IdOf(Drive(box, "PD:A", sas, "1E", "1", "2", "100")),
        IdOf(Drive(box, "PD:B", sas, "1E", "10", "2", "100")),
        IdOf(Drive(box, "PD:C", sas, "2I", "2", "7", "300")),
        IdOf(Drive(box, "PD:D", sas, "10E", "1", "1", nullptr)),
        "PD:GONE",
        IdOf(lun("PD:L0", "0")),
        IdOf(AddMenuNode(box, "PD:E", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                         {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_TOTAL_KB, "300"}})),
        IdOf(Drive(box, "PD:F", sas, "1E", "1", "2", "0100")),
    };
    const auto device = [&](std::uint64_t i) {
        return i < ids.Size() ? KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[i])
                              : Core::DevicePtr();
    };
    const KVTSAL::DriveSizeIndexPredicate size(ids);
    const KVTSAL::DriveBayIndexPredicate bay(ids);
    const KVTSAL::LocationIndexPredicate location(ids);
    for (std::uint64_t i = 0; i <= ids.Size(); ++i)
        for (std::uint64_t j = 0; j <= ids.Size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + " before " + std::to_string(j));
            EXPECT_EQ(KVTSAL::CompareDriveSize(ids, i, j), size(i, j));
            EXPECT_EQ(KVTSAL::CompareDriveBay(ids, i, j), bay(i, j));
            EXPECT_EQ(KVTSAL::ComparePortBoxBay(device(i), device(j)), location(i, j));
        }
}

TEST_F(SortLists, DispatcherKeepsTheEmptyFilterWithoutABuilderOrDevices) {
    for (const char* type : {KVTSAL::kTypePhysicalDrive, KVTSAL::kTypeStorageEnclosure, "TypeX",
                             KVTSAL::kTypeLogicalArray, KVTSAL::kTypeLogicalDrive})
        EXPECT_EQ("EMPTY_FILTER", sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(type)))
            << type;
    EXPECT_EQ("ATTR_NAME_INTERFACE",
              sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeUnassignedDrive)));
    EXPECT_EQ("Array Type",
              sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeAssignedDrive)));
    EXPECT_EQ("STR_SHOW",
              sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypeConfiguredDrive)));
    EXPECT_EQ("STR_SHOW",
              sortlisttext::FilterText(KVTSAL::GetDeviceSortLists(KVTSAL::kTypePhysicalDevices)));
}

}  // namespace
