// Device orders, drive relations and physical drive texts on plain fixture devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;

// Turns the multi-actuator flag on. Both the location order and the drive labels look at the LUN
// number when this flag is set.
constexpr char kMulti[] = "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";

// Every entry is dereferenced, so the list must hold no null pointers. The random lists below do
// hold some and are compared by pointer instead.
std::vector<std::string> DriveNames(const Core::DeviceList& list) {
    std::vector<std::string> names;
    for (const Core::DevicePtr& device : list) names.push_back(device->GetIdText());
    return names;
}

Core::DeviceList ListOf(std::initializer_list<Core::DevicePtr> devices) {
    Core::DeviceList list;
    for (const Core::DevicePtr& device : devices) list.PushBack(device);
    return list;
}

Core::DevicePtr Drive(const std::string& name, Attributes attributes) {
    return MakeNode(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, name, attributes);
}

// ---- orders ----

TEST(DeviceOrders, PortBoxBayOrderWithTiesMissingPortsAndLuns) {
    // Input and result are given as names, so a failure prints the two orders in readable form.
    struct Case {
        const char* what;
        std::vector<Core::DevicePtr> input;
        std::vector<std::string> expected;
    };
    // The order isn't a plain stable sort. A comparison that answers false moves the later device
    // forward, so equal drives end up reversed, and one that answers true leaves both where they
    // are. A missing port gives true in both directions, which makes that drive a barrier: "a"
    // would belong before "b" but can't get past "n". Ports ending in E go last, so 1E follows 2I,
    // and 9 comes before 10 because boxes and bays are compared as numbers.
    const Case cases[] = {
        {"equal port, box and bay end reversed",
         {Drive("x", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "3"}}),
          Drive("y", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "3"}})},
         {"y", "x"}},
        {"a drive without a port keeps its place and nothing passes it",
         {Drive("b", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "2"}}),
          Drive("n", {{ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "1"}}),
          Drive("a", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "1"}})},
         {"b", "n", "a"}},
        {"two LUNs of one drive go by LUN",
         {Drive("lun1", {{ATTR_NAME_PORT, "1I"},
                         {ATTR_NAME_BOX, "1"},
                         {ATTR_NAME_BAY, "3"},
                         {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, kMulti},
                         {ATTR_NAME_LUN_NUMBER, "1"}}),
          Drive("lun0", {{ATTR_NAME_PORT, "1I"},
                         {ATTR_NAME_BOX, "1"},
                         {ATTR_NAME_BAY, "3"},
                         {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, kMulti},
                         {ATTR_NAME_LUN_NUMBER, "0"}})},
         {"lun0", "lun1"}},
        {"E ports after the others, boxes and bays as numbers",
         {Drive("e", {{ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "1"}}),
          Drive("i2", {{ATTR_NAME_PORT, "2I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "1"}}),
          Drive("bay10", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "10"}}),
          Drive("bay9", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "9"}}),
          Drive("box10", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "10"}, {ATTR_NAME_BAY, "1"}})},
         {"bay9", "bay10", "box10", "i2", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core::DeviceList list;
        for (const Core::DevicePtr& device : c.input) list.PushBack(device);
        KVTSAL::SortDevicesByPortBoxBay(list.Begin(), list.End());
        EXPECT_EQ(c.expected, DriveNames(list));
    }
    // An empty range must be accepted; Begin and End are equal here.
    Core::DeviceList empty;
    KVTSAL::SortDevicesByPortBoxBay(empty.Begin(), empty.End());
    EXPECT_TRUE(empty.Empty());
}

// The location order as it read the attributes on every comparison, before the keys were read
// once per sort: the reference the random lists below are checked against.
bool ReadingPortBoxBay(const Core::DevicePtr& a, const Core::DevicePtr& b) {
    // True means that a may stay in front of b. Null pointers and missing attributes give true
    // whichever way round they are asked, so this is no strict weak ordering and must not be
    // handed to std::sort, whose behaviour would be undefined.
    if (!a || !b) return true;
    // A port that is present but empty passes this test and takes part in the comparison below.
    if (!a->HasAttribute(ATTR_NAME_PORT) || !b->HasAttribute(ATTR_NAME_PORT)) return true;
    const std::string pa = a->GetAttributeString(ATTR_NAME_PORT);
    const std::string pb = b->GetAttributeString(ATTR_NAME_PORT);
    if (pa != pb) {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // Two-character ports are ordered by their second character first. One ending in a digit
        // goes behind one ending in something else; two ending in digits compare as whole texts.
        if (pa.size() == 2 && pb.size() == 2) {
            if (digit(pa[1]) && digit(pb[1])) return pa < pb;
            if (digit(pa[1])) return false;
            if (digit(pb[1])) return true;
            // With the same ending the first character decides, so 1I comes before 2I. The casts
            // give the same result on platforms where plain char is unsigned; bytes above 127 then
            // sort before the ASCII characters.
            if (pa[1] == pb[1])
                return static_cast<signed char>(pa[0]) < static_cast<signed char>(pb[0]);
            // With different endings, E goes last: 2I against 1E gives true, 1E against 2I gives
            // false. If neither ends in E the answer is true both ways and the two keep their
            // places.
            return pa[1] != 'E';
        }
        // Other ports go by length first and by text within a length, which puts CN0 before CN10,
        // and 1I before both.
        if (pa.size() == pb.size()) return pa < pb;
        return pa.size() < pb.size();
    }
    // Reached with equal port texts. As with the port, a missing box leaves the two where they
    // are.
    if (!a->HasAttribute(ATTR_NAME_BOX) || !b->HasAttribute(ATTR_NAME_BOX)) return true;
    const std::string boxA = a->GetAttributeString(ATTR_NAME_BOX);
    const std::string boxB = b->GetAttributeString(ATTR_NAME_BOX);
    // The texts decide whether the boxes differ, and the numbers decide the order. "1" and "01"
    // differ as text but are both 1, so the answer is false both ways and the bays aren't looked
    // at.
    if (boxA != boxB) return Common::StringToInt(boxA) < Common::StringToInt(boxB);
    if (!a->HasAttribute(ATTR_NAME_BAY) || !b->HasAttribute(ATTR_NAME_BAY)) return true;
    // The value starts at 0 so that the result is defined even if the parser writes nothing for a
    // text it can't read.
    const auto number = [](const Core::DevicePtr& d, const char* name) {
        std::uint64_t value = 0;
        Common::ParseUInt64(value, d->GetAttributeString(name));
        return value;
    };
    // Bays are compared as numbers from the start, unlike boxes: "2" and "02" are the same bay and
    // go on to the LUN test.
    if (number(a, ATTR_NAME_BAY) != number(b, ATTR_NAME_BAY))
        return number(a, ATTR_NAME_BAY) < number(b, ATTR_NAME_BAY);
    // LUNs matter when both drives have the flag. If just one has it, the pair counts as equal.
    if (a->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE) &&
        b->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE))
        return number(a, ATTR_NAME_LUN_NUMBER) < number(b, ATTR_NAME_LUN_NUMBER);
    // A tie answers false, and that is what reverses equal drives in the sorted list. Returning
    // true here would keep their order and no longer match the table above.
    return false;
}

// Sorts the same random lists twice, once by the function under test and once by the comparison
// above, and expects the same devices in the same places.
TEST(DeviceOrders, RandomListsGetTheOrderOfTheReadingComparison) {
    // The fixed seed makes every run use the same lists. The standard defines the numbers of
    // mt19937 but not those of its distributions, so taking the remainder keeps the lists the same
    // across standard libraries too.
    std::mt19937 random(7);
    const auto pick = [&](const std::vector<const char*>& values) {
        return values[random() % values.size()];
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Core::DeviceList sorted, reference;
        // Gives 0 to 24 devices, so empty and single-entry lists occur as well.
        const int count = static_cast<int>(random() % 25);
        for (int d = 0; d < count; ++d) {
            // About one entry in thirty is null. It goes into both lists at the same position, so
            // they start out identical.
            if (random() % 30 == 0) {
                sorted.PushBack(Core::DevicePtr());
                reference.PushBack(Core::DevicePtr());
                continue;
            }
            const Core::DevicePtr drive = Drive("d" + std::to_string(d), {});
            // A null among the values means the attribute isn't set at all, which the order treats
            // differently from an empty text.
            const auto maybe = [&](const char* name, const std::vector<const char*>& values) {
                if (const char* value = pick(values)) drive->SetAttributeFromString(name, value);
            };
            // The values aim at the special cases: mixed port endings, lengths and an empty port,
            // boxes 1 and 01 that are equal as numbers only, a box that is no number, and bays 2
            // and 02.
            maybe(ATTR_NAME_PORT, {"1I", "2I", "1E", "2E", "CN0", "CN10", "", nullptr});
            maybe(ATTR_NAME_BOX, {"1", "2", "01", "10", "x", nullptr});
            maybe(ATTR_NAME_BAY, {"1", "2", "10", "02", nullptr});
            maybe(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, {kMulti, "no", nullptr});
            maybe(ATTR_NAME_LUN_NUMBER, {"0", "1", nullptr});
            sorted.PushBack(drive);
            reference.PushBack(drive);
        }
        KVTSAL::SortDevicesByPortBoxBay(sorted.Begin(), sorted.End());
        // The reference has to go through SortDevicesBy. Because the comparison is no strict
        // ordering, the result depends on which pairs the algorithm compares, and another
        // algorithm could end in a different order.
        SortDevicesBy(reference.Begin(), reference.End(), &ReadingPortBoxBay);
        // Comparing pointers tells drives with equal attributes apart, so the order of ties is
        // checked too, and null entries need no special case. The assertion stops at the first
        // round that differs, and the trace names it.
        ASSERT_TRUE(std::equal(
            sorted.begin(), sorted.end(), reference.begin(), reference.end(),
            [](const Core::DevicePtr& a, const Core::DevicePtr& b) { return a.Get() == b.Get(); }));
    }
}

// Slots are compared as texts, so 10 comes before 2. The controller without a slot is a barrier
// like the drive without a port: s0 has the smallest slot but stays behind it, and the three in
// front are sorted among themselves.
TEST(DeviceOrders, SlotsAsTextsAndAControllerWithoutSlotKeepsItsPlace) {
    const auto controller = [](const std::string& name, const char* slot) {
        return slot ? MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, name, {{ATTR_NAME_SLOT, slot}})
                    : MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, name);
    };
    Core::DeviceList list =
        ListOf({controller("s10", "10"), controller("s2", "2"), controller("s1", "1"),
                controller("none", nullptr), controller("s0", "0")});
    KVTSAL::SortDevicesBySlot(list.Begin(), list.End());
    EXPECT_EQ((std::vector<std::string>{"s1", "s10", "s2", "none", "s0"}), DriveNames(list));
}

// Both orders compare texts from the first character on: a text sorts before a longer one that
// begins with it, NS:a before NS:ab, and serial number 10 comes before 9 because 1 is less than 9.
TEST(DeviceOrders, UniqueIdsAndSerialNumbersByTheirBytes) {
    Core::DeviceList slots = ListOf({MakeNode(ATTR_VALUE_TYPE_NVME_SLOT, "NS:b"),
                                     MakeNode(ATTR_VALUE_TYPE_NVME_SLOT, "NS:ab"),
                                     MakeNode(ATTR_VALUE_TYPE_NVME_SLOT, "NS:a")});
    KVTSAL::SortDevicesByUniqueId(slots.Begin(), slots.End());
    EXPECT_EQ((std::vector<std::string>{"NS:a", "NS:ab", "NS:b"}), DriveNames(slots));

    Core::DeviceList drives = ListOf({Drive("s9", {{ATTR_NAME_SERIAL_NUMBER, "9"}}),
                                      Drive("s10", {{ATTR_NAME_SERIAL_NUMBER, "10"}})});
    KVTSAL::SortDevicesBySerialNumber(drives.Begin(), drives.End());
    EXPECT_EQ((std::vector<std::string>{"s10", "s9"}), DriveNames(drives));
}

// ---- relations ----

TEST(DriveRelations, HolderIsTheEnclosureOfACage) {
    // The cage is a level of its own in the tree, but a drive's holder is the enclosure around it,
    // so PD1 must report SE and not CG. PD2 hangs directly on the controller and reports that.
    const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
    const Core::DevicePtr controller = AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC");
    const Core::DevicePtr enclosure = AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "SE");
    const Core::DevicePtr cage = AddNode(enclosure, ATTR_VALUE_TYPE_DRIVE_CAGE, "CG");
    const Core::DevicePtr caged = AddNode(cage, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "PD1");
    const Core::DevicePtr direct = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "PD2");
    EXPECT_EQ(Id(enclosure), KVTSAL::GetDriveParentId(caged));
    EXPECT_EQ(Id(controller), KVTSAL::GetDriveParentId(direct));
    EXPECT_EQ(Id(root), KVTSAL::GetDriveParentId(root)) << "no parent: itself";
    EXPECT_EQ("", KVTSAL::GetDriveParentId(Core::DevicePtr()));
}

// Three steps are tried in turn: the port whose connection number matches the connector of the
// active path, then the first associated port, then STR_UNKNOWN.
TEST(DriveRelations, PortByActivePathElseFirstAssociatedPortElseUnknown) {
    const Core::DevicePtr p0 =
        MakeNode(ATTR_VALUE_TYPE_PORT, "P0", {{ATTR_NAME_PORT_CONNECTION_NUMBER, "4"}});
    const Core::DevicePtr p1 =
        MakeNode(ATTR_VALUE_TYPE_PORT, "P1", {{ATTR_NAME_PORT_CONNECTION_NUMBER, "5"}});
    // Active path 1 selects the connector of phy 1, which is 5, and P1 has connection number 5. P0
    // comes first in the association and would be the answer if the path were ignored.
    const Core::DevicePtr multi = Drive("MD", {{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "1"},
                                               {ATTR_NAME_DRIVE_CONNECTOR_PHY0, "4"},
                                               {ATTR_NAME_DRIVE_CONNECTOR_PHY1, "5"}});
    Associate(multi, ASSOCIATION_PORT_DEVICE, {p0, p1});
    EXPECT_EQ("P1", KVTSAL::GetDrivePortId(multi)) << "the active path's port, not the first";

    // Path 2 has no connector on this drive. The connector of phy 1 would match P1, but it isn't
    // the active one, so the first associated port is taken.
    const Core::DevicePtr noMatch = Drive("NM", {{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "2"},
                                                 {ATTR_NAME_DRIVE_CONNECTOR_PHY1, "5"}});
    Associate(noMatch, ASSOCIATION_PORT_DEVICE, {p0, p1});
    EXPECT_EQ("P0", KVTSAL::GetDrivePortId(noMatch));

    const Core::DevicePtr badPath =
        Drive("BP", {{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "9"}, {ATTR_NAME_PORT, "1I"}});
    Associate(badPath, ASSOCIATION_PORT_DEVICE, {p1});
    EXPECT_EQ("P1", KVTSAL::GetDrivePortId(badPath)) << "no master device: no port-name match";

    // The port name on the drive isn't enough without an associated port, and a null drive gets
    // the same answer.
    EXPECT_EQ("STR_UNKNOWN", KVTSAL::GetDrivePortId(Drive("LONE", {{ATTR_NAME_PORT, "1I"}})));
    EXPECT_EQ("STR_UNKNOWN", KVTSAL::GetDrivePortId(Core::DevicePtr()));
}

// ---- texts ----

TEST(DriveTexts, DecimalCapacities) {
    // Figures are cut and not rounded: 15360950534144 bytes is 15.36 TB and shows as 15.3. A zero
    // decimal is dropped, so 1.09 TB becomes 1 TB. The byte count 73407865856 is an exception that
    // shows 72 GB, and one byte more gives the ordinary 73 GB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 GB"},
        {73407865856ull, "72 GB"},
        {73407865857ull, "73 GB"},
        {1099511627776ull, "1 TB"},
        {1920383410176ull, "1.9 TB"},
        {15360950534144ull, "15.3 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(text, KVTSAL::FormatDecimalCapacity(bytes));
}

// The location and the bay label are built independently, so a drive without a usable location can
// still have a bay label.
TEST(DriveTexts, LocationAndBayLabels) {
    struct Case {
        const char* what;
        Core::DevicePtr drive;
        const char* location;
        const char* bay;
    };
    // Box 0 and an unknown box switch to the texts without a box, but a missing box attribute
    // means no location at all, and so does an unknown port. Multi-actuator drives get an
    // additional argument, the LUN number plus one: 0 shows as 1. For 2147483647 the sum is
    // 2147483648, which no longer fits a 32-bit int, so the addition needs a wider type.
    const Case cases[] = {
        {"port, box, bay",
         Drive("a", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "3"}}),
         "STR_PORT_BOX_BAY|1I|1|3", "STR_BAY_NUMBER|3"},
        {"box 0", Drive("b", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "0"}, {ATTR_NAME_BAY, "3"}}),
         "STR_PORT_NOBOX_BAY|1I|3", "STR_BAY_NUMBER|3"},
        {"unknown box, no bay",
         Drive("c", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, ATTR_VALUE_BOX_UNKNOWN}}),
         "STR_PORT_NOBOX_NOBAY|1I", ""},
        {"unknown port",
         Drive("d", {{ATTR_NAME_PORT, ATTR_VALUE_PORT_UNKNOWN},
                     {ATTR_NAME_BOX, "1"},
                     {ATTR_NAME_BAY, "3"}}),
         "", "STR_BAY_NUMBER|3"},
        {"no box", Drive("e", {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BAY, "3"}}), "",
         "STR_BAY_NUMBER|3"},
        {"multi-actuator LUN 0 shows 1",
         Drive("f", {{ATTR_NAME_PORT, "1I"},
                     {ATTR_NAME_BOX, "1"},
                     {ATTR_NAME_BAY, "3"},
                     {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, kMulti},
                     {ATTR_NAME_LUN_NUMBER, "0"}}),
         "STR_PORT_BOX_BAY_LUN|1I|1|3|1", "STR_BAY_LUN_NUMBER|3|1"},
        {"largest LUN does not overflow",
         Drive("g", {{ATTR_NAME_PORT, "2E"},
                     {ATTR_NAME_BOX, "0"},
                     {ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, kMulti},
                     {ATTR_NAME_LUN_NUMBER, "2147483647"}}),
         "STR_PORT_NOBOX_NOBAY_LUN|2E|2147483648", ""},
        {"device texts are escaped",
         Drive("h", {{ATTR_NAME_PORT, "1|I"}, {ATTR_NAME_BOX, "[1]"}, {ATTR_NAME_BAY, "3"}}),
         "STR_PORT_BOX_BAY|1&#x7C;I|&#x5B;1&#x5D;|3", "STR_BAY_NUMBER|3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.location, KVTSAL::GetPhysicalDriveLocationLabel(c.drive));
        EXPECT_EQ(c.bay, KVTSAL::GetPhysicalDriveBayLabel(c.drive));
    }
}

TEST(DriveTexts, LabelFormsAndSuffixes) {
    struct Case {
        const char* what;
        Core::DevicePtr drive;
        const char* label;
    };
    // A known location wins over the serial number, which is used when there is none; without
    // either the plain form remains. Sizes go from units of 1024 bytes to decimal: 1875374424 *
    // 1024 = 1920383410176 bytes, shown as 1.9 TB. A size that is no number counts as 0. The
    // sector suffix is 4Kn for a block size of 4096, whatever the native size, and 512e for a
    // native 4096 without a block size. An SMR value that isn't listed still gives the general SMR
    // suffix.
    const Case cases[] = {
        {"with location",
         Drive("a", {{ATTR_NAME_PORT, "1I"},
                     {ATTR_NAME_BOX, "1"},
                     {ATTR_NAME_BAY, "3"},
                     {ATTR_NAME_TOTAL_KB, "1073741824"},
                     {ATTR_NAME_PROTOCOL, "P"},
                     {ATTR_NAME_MEDIA_TYPE, "M"},
                     {ATTR_NAME_SERIAL_NUMBER, "SN"}}),
         "STR_PDRIVE_LABEL_WITH_LOCATION|1 TB|P||||M|[STR_PORT_BOX_BAY|1I|1|3]"},
        {"no box: serial number form",
         Drive("b", {{ATTR_NAME_PORT, "1I"},
                     {ATTR_NAME_BAY, "3"},
                     {ATTR_NAME_TOTAL_KB, "1875374424"},
                     {ATTR_NAME_SERIAL_NUMBER, "SN|1"}}),
         "STR_PDRIVE_LABEL_WITH_SN|1.9 TB||||||SN&#x7C;1"},
        {"nothing known", Drive("c", {}), "STR_PDRIVE_LABEL|0 GB|||||"},
        {"not a number", Drive("d", {{ATTR_NAME_TOTAL_KB, "lots"}}), "STR_PDRIVE_LABEL|0 GB|||||"},
        {"4Kn whatever the native size, SED",
         Drive("e", {{ATTR_NAME_BLOCK_SIZE, "4096"},
                     {ATTR_NAME_NATIVE_BLOCK_SIZE, "512"},
                     {ATTR_NAME_DRIVE_FEATURE_SED, "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}}),
         "STR_PDRIVE_LABEL|0 GB|| 4Kn|| SED|"},
        {"512e", Drive("f", {{ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"}}),
         "STR_PDRIVE_LABEL|0 GB|| 512e|||"},
        {"520 has no sector suffix",
         Drive("g", {{ATTR_NAME_BLOCK_SIZE, "520"}, {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"}}),
         "STR_PDRIVE_LABEL|0 GB|||||"},
        {"SMR host-managed",
         Drive("h", {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                      ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM}}),
         "STR_PDRIVE_LABEL|0 GB||| SMR-HM||"},
        {"SMR value not listed",
         Drive("i", {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, "ATTR_VALUE_SOMETHING_ELSE"}}),
         "STR_PDRIVE_LABEL|0 GB||| SMR||"},
        {"SMR none",
         Drive("j", {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                      ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE}}),
         "STR_PDRIVE_LABEL|0 GB|||||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.label, KVTSAL::GetPhysicalDriveLabel(c.drive));
    }

    // The initializer belongs to sed alone; the other strings start empty. The text in it shows
    // whether the function appends or overwrites.
    std::string location, bay, size, interfaceType, protocol, media, sector, smr, sed = "pre";
    const Core::DevicePtr drive =
        Drive("k", {{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD},
                    {ATTR_NAME_BAY, "7"},
                    {ATTR_NAME_DRIVE_FEATURE_SED, "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}});
    // Suffixes are appended with their own leading blank, so a caller that reuses the strings for
    // another drive has to clear them first.
    KVTSAL::GetPhysicalDriveLabelParts(drive, location, bay, size, interfaceType, protocol, media,
                                       sector, smr, sed);
    EXPECT_EQ(ATTR_VALUE_INTERFACE_SAS_SSD, interfaceType);
    EXPECT_EQ("STR_BAY_NUMBER|7", bay);
    EXPECT_EQ("pre SED", sed) << "suffixes are appended";
}

// The erase pattern selects both the text and the time attribute, and the time is split into two
// arguments at the end of the label.
TEST(DriveTexts, SanitizeLabels) {
    const Core::DevicePtr located =
        Drive("a", {{ATTR_NAME_PORT, "1I"},
                    {ATTR_NAME_BOX, "1"},
                    {ATTR_NAME_BAY, "3"},
                    {ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME, "2500"},
                    {ATTR_NAME_SANITIZE_ESTIMATED_TIME, "125"}});
    // These are the ordinary label's arguments, capacity to location. The sanitize texts keep them
    // unchanged and add the two time figures behind them.
    const std::string parts = "|0 GB||||||[STR_PORT_BOX_BAY|1I|1|3]";
    // Crypto scramble divides its time by 1000: 2500 gives 2 and a remainder of 500.
    EXPECT_EQ(
        "STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_CRYPTO_SCRAMBLE_WITH_LOCATION" + parts + "|2|500",
        KVTSAL::GetPhysicalDriveSanitizeLabel(located, ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE));
    // Block erase and overwrite share the other time attribute and divide by 60: 125 gives 2 and a
    // remainder of 5.
    EXPECT_EQ("STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_BLOCK_WITH_LOCATION" + parts + "|2|5",
              KVTSAL::GetPhysicalDriveSanitizeLabel(located, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE));
    EXPECT_EQ("STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_OVERWRITE_WITH_LOCATION" + parts + "|2|5",
              KVTSAL::GetPhysicalDriveSanitizeLabel(located, ATTR_VALUE_ERASE_PATTERN_OVERWRITE));
    // A pattern without a sanitize text falls back to the ordinary label, although both times are
    // set on the drive.
    EXPECT_EQ(KVTSAL::GetPhysicalDriveLabel(located),
              KVTSAL::GetPhysicalDriveSanitizeLabel(located, "ATTR_VALUE_ERASE_PATTERN_ZERO"));

    // A negative time is formatted like the others: -61 / 60 is -1, and the remainder takes the
    // sign of the dividend, so it is -1 as well. The drive has a serial number to show which label
    // forms use it.
    const Core::DevicePtr unlocated =
        Drive("b", {{ATTR_NAME_SERIAL_NUMBER, "SN"},
                    {ATTR_NAME_SANITIZE_ESTIMATED_TIME, "-61"},
                    {ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME, "0"}});
    EXPECT_EQ(
        "STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_BLOCK|0 GB||||||-1|-1",
        KVTSAL::GetPhysicalDriveSanitizeLabel(unlocated, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE))
        << "no serial-number form; division truncates towards zero";
    EXPECT_EQ(
        "STR_PDRIVE_LABEL_WITH_SN|0 GB||||||SN",
        KVTSAL::GetPhysicalDriveSanitizeLabel(unlocated, ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE))
        << "a time of 0 gives the plain label";
}

TEST(DriveTexts, ActiveSpareTotalSizeAndPhyRates) {
    const Core::DevicePtr spare = Drive("SP", {{ATTR_NAME_SERIAL_NUMBER, "S"}});
    const Core::DevicePtr data = Drive("D", {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}});
    // The association alone isn't enough: the text, the spare's label followed by its ID, appears
    // for a drive of type data and stays empty for the one below, which has no drive type.
    Associate(data, ASSOCIATION_ACTIVE_SPARE, {spare});
    EXPECT_EQ("STR_PDRIVE_LABEL_WITH_SN|0 GB||||||S|SP", KVTSAL::GetMappedActiveSpareText(data));
    const Core::DevicePtr notData = Drive("U", {});
    Associate(notData, ASSOCIATION_ACTIVE_SPARE, {spare});
    EXPECT_EQ("", KVTSAL::GetMappedActiveSpareText(notData));

    EXPECT_EQ("0 MiB (0 MB)", KVTSAL::GetPhysicalDriveTotalSizeText(Drive("Z", {})));
    // 1073741824 * 1024 = 1099511627776 bytes, exactly 1 TiB. A drive without a size counts as 0
    // bytes.
    EXPECT_EQ("1.00 TiB (1.10 TB)", KVTSAL::GetPhysicalDriveTotalSizeText(
                                        Drive("T", {{ATTR_NAME_TOTAL_KB, "1073741824"}})));

    const Core::DevicePtr drive = Drive("PD", {});
    AddNode(drive, ATTR_VALUE_TYPE_PHY, "PHY0",
            {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}, {ATTR_NAME_NEGOTIATED_LINK_RATE, "12G"}});
    // This child isn't a phy. It must get neither a row nor a number, so PHY1 behind it becomes
    // index 2 and not 3.
    AddNode(drive, "ATTR_VALUE_TYPE_OTHER", "X", {{ATTR_NAME_NEGOTIATED_LINK_RATE, "1G"}});
    AddNode(
        drive, ATTR_VALUE_TYPE_PHY, "PHY1",
        {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"}, {ATTR_NAME_NEGOTIATED_LINK_RATE, "6G"}});
    KVTSAL::DetailsSection section = KVTSAL::MakeSection("S");
    KVTSAL::AddPhyRateRows(drive, section, ATTR_NAME_NEGOTIATED_LINK_RATE);
    // The second call appends a block of its own to the same section. No phy has a maximum rate
    // here, so the phy that is OK shows an empty text.
    KVTSAL::AddPhyRateRows(drive, section, ATTR_NAME_MAXIMUM_LINK_RATE);
    // Each block starts with a heading row without a value: a fixed name for the negotiated rate
    // and the attribute's own name for the maximum. The phy whose status isn't OK shows the
    // not-attached value in place of its rate, so the 6G doesn't appear.
    const KVTSAL::DetailsRows expected{
        {"GUI_NAME_TRANSFER_SPEED", ""},
        {"STR_TRANSFER_RATE_PHY_INDEX|1", "12G"},
        {"STR_TRANSFER_RATE_PHY_INDEX|2", ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED},
        {ATTR_NAME_MAXIMUM_LINK_RATE, ""},
        {"STR_TRANSFER_RATE_PHY_INDEX|1", ""},
        {"STR_TRANSFER_RATE_PHY_INDEX|2", ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED},
    };
    EXPECT_EQ(expected, section.second);

    KVTSAL::DetailsSection none = KVTSAL::MakeSection("S");
    // Without phys the heading is left out as well, so the section stays empty.
    KVTSAL::AddPhyRateRows(Drive("NP", {}), none, ATTR_NAME_NEGOTIATED_LINK_RATE);
    EXPECT_TRUE(none.second.Empty());
}

TEST(DriveTexts, GroupAssignmentRowsNumberEveryGroupAndListItsDrives) {
    const Core::DevicePtr logicalDrive = MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LD");
    // G1 gets no data drives and therefore no row, but it still uses up number 1.
    AddNode(logicalDrive, ATTR_VALUE_TYPE_MIRROR_GROUP, "G1");
    const Core::DevicePtr second = AddNode(logicalDrive, ATTR_VALUE_TYPE_MIRROR_GROUP, "G2");
    const Core::DevicePtr parity = AddNode(logicalDrive, ATTR_VALUE_TYPE_PARITY_GROUP, "P1");
    const Core::DevicePtr a = Drive("A", {{ATTR_NAME_SERIAL_NUMBER, "SA"}});
    const Core::DevicePtr b = Drive("B", {{ATTR_NAME_SERIAL_NUMBER, "SB"}});
    // The enclosure between the two drives is there to be skipped: associated devices that aren't
    // physical drives get no row.
    Associate(second, ASSOCIATION_DATA_DRIVE,
              {a, MakeNode(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "SE"), b});
    Associate(parity, ASSOCIATION_DATA_DRIVE, {b});

    KVTSAL::DetailsSection mirrors = KVTSAL::MakeSection("STR_MIRROR_GROUPS");
    KVTSAL::AddGroupAssignmentRows(ATTR_VALUE_TYPE_MIRROR_GROUP, logicalDrive, mirrors);
    // The group's label stands on the row of its first drive; the rows after it have an empty
    // name.
    const KVTSAL::DetailsRows expected{
        {"STR_MIRROR_GROUP_ASSIGNMENT_LABEL|2", "STR_PDRIVE_LABEL_WITH_SN|0 GB||||||SA"},
        {"", "STR_PDRIVE_LABEL_WITH_SN|0 GB||||||SB"},
    };
    EXPECT_EQ(expected, mirrors.second) << "a group without data drives still takes a number";

    KVTSAL::DetailsSection parities = KVTSAL::MakeSection("STR_PARITY_GROUPS");
    KVTSAL::AddGroupAssignmentRows(ATTR_VALUE_TYPE_PARITY_GROUP, logicalDrive, parities);
    // Groups are numbered within their own type, so the parity group is 1 although two mirror
    // groups come before it in the tree.
    EXPECT_EQ((KVTSAL::DetailsRows{{"STR_PARITY_GROUP_ASSIGNMENT_LABEL|1",
                                    "STR_PDRIVE_LABEL_WITH_SN|0 GB||||||SB"}}),
              parities.second);
}

TEST(EnclosureLabels, BaseNameAndLocationParts) {
    struct Case {
        const char* what;
        Attributes attributes;
        const char* label;
    };
    // The marketing name is the base unless it is the default text, in which case the product ID
    // takes its place. An empty marketing name still counts as a name, so the label is ":1E" with
    // nothing before the port. An internal enclosure needs a serial number that isn't empty to be
    // called a drive cage. The box is added behind a port, so it is dropped when there is no port.
    const Case cases[] = {
        {"nothing known", {}, "Storage Enclosure"},
        {"marketing name wins over the product id",
         {{ATTR_NAME_MARKETING_NAME, "Box 12"}, {ATTR_NAME_PRODUCT_ID, "P"}},
         "Box 12"},
        {"the default marketing name lets the product id through",
         {{ATTR_NAME_MARKETING_NAME, "Storage Enclosure"}, {ATTR_NAME_PRODUCT_ID, "P"}},
         "P"},
        {"an empty marketing name",
         {{ATTR_NAME_MARKETING_NAME, ""}, {ATTR_NAME_PORT, "1E"}},
         ":1E"},
        {"internal with a serial number",
         {{ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL}, {ATTR_NAME_SERIAL_NUMBER, "S"}},
         "Internal Drive Cage"},
        {"internal with an empty serial number",
         {{ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL}, {ATTR_NAME_SERIAL_NUMBER, ""}},
         "Storage Enclosure"},
        {"port and box",
         {{ATTR_NAME_PRODUCT_ID, "P"}, {ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, "2"}},
         "P:1E:2"},
        {"a box without a port adds nothing",
         {{ATTR_NAME_PRODUCT_ID, "P"}, {ATTR_NAME_BOX, "2"}},
         "P"},
    };
    // The counter gives the cases the IDs SE:0 to SE:7 by position. The comparisons after the loop
    // use some of these IDs, so new cases belong at the end of the table.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::DevicePtr enclosure =
            MakeNode(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "SE:" + std::to_string(n++), c.attributes);
        // The label function takes an ID and not a device, so the enclosure has to be in the
        // global device manager first. Nothing here removes it again, and the comparisons below
        // rely on that.
        KVTSAL_PRIVATE::Globals().deviceManager.AddDevice(Id(enclosure), enclosure);
        EXPECT_EQ(c.label, KVTSAL::GetEnclosureLabel(Id(enclosure)));
    }
    // SE:0 and SE:5 both have the label "Storage Enclosure". Equal labels give true, so the
    // function means "not greater" and doesn't meet the strict ordering that std::sort requires.
    EXPECT_TRUE(KVTSAL::CompareEnclosureLabels("SE:0", "SE:5")) << "equal labels: not greater";
    // The labels are "P" for SE:7 and "P:1E:2" for SE:6; the shorter text is the beginning of the
    // longer one and sorts before it. The IDs themselves would give the opposite order.
    EXPECT_TRUE(KVTSAL::CompareEnclosureLabels("SE:7", "SE:6"));
    EXPECT_FALSE(KVTSAL::CompareEnclosureLabels("SE:6", "SE:7"));
}

}  // namespace
