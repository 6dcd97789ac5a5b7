// The details dispatcher and the smaller pages: partitions, storage enclosures, UBM backplanes,
// tape drives.

#include <gtest/gtest.h>

#include <string>

#include "BrowserTestSupport.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;

// Returns a pointer into the page it is given, so that page must be a named variable that outlives
// the result. The first section of the name wins when it occurs twice, and nullptr means there is
// none. Callers assert on that before they dereference it.
const KVTSAL::DetailsSection* FindSection(const KVTSAL::DetailsPage& page,
                                          const std::string& name) {
    for (const KVTSAL::DetailsSection& section : page)
        if (section.first == name) return &section;
    return nullptr;
}

std::string Row(const KVTSAL::DetailsSection& section, const std::string& key) {
    for (const auto& row : section.second)
        if (row.first == key) return row.second;
    return "<none>";
}

// Extent numbers are compared as text, so "1", "10", "2" is the expected order. E10 is added last
// and still comes out second, which shows that neither insertion order nor numeric order decides.
TEST(PartitionDetails, ExtentsOrderedByNumberText) {
    const Core::DevicePtr drive = MakeNode(ATTR_VALUE_TYPE_DISK_EXTENT, "X");
    const Core::DevicePtr volume = MakeNode("ATTR_VALUE_TYPE_STORAGE_VOLUME", "V",
                                            {{ATTR_NAME_DRIVE_ACCESS_NAME, "/dev/sdb"}});
    // The size counts KiB: 2097152 / 1048576 = 2.0 GiB. This extent has no mount point attribute
    // at all, which the page shows as STR_NONE.
    AddNode(volume, ATTR_VALUE_TYPE_DISK_EXTENT, "E1",
            {{ATTR_NAME_DISK_EXTENT_NUMBER, "1"}, {ATTR_NAME_DISK_EXTENT_SIZE, "2097152"}});
    // Here the mount point exists but is empty. That picks the template without a mount point,
    // whose text has no fourth parameter, unlike the missing attribute of E1. The missing size
    // reads as 0 MiB.
    AddNode(volume, ATTR_VALUE_TYPE_DISK_EXTENT, "E2",
            {{ATTR_NAME_DISK_EXTENT_NUMBER, "2"},
             {ATTR_NAME_DISK_EXTENT_MOUNT_POINT, ""},
             {ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK,
              "ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_TRUE"}});
    // The "|" in the mount point has to come out as an entity, because a bare one would end the
    // parameter and split the display text in the wrong place.
    AddNode(volume, ATTR_VALUE_TYPE_DISK_EXTENT, "E10",
            {{ATTR_NAME_DISK_EXTENT_NUMBER, "10"}, {ATTR_NAME_DISK_EXTENT_MOUNT_POINT, "/mnt|x"}});
    EXPECT_TRUE(KVTSAL::BuildPartitionDetails(drive, 3).Empty());  // no volume yet
    Associate(drive, "ASSOCIATION_STORAGE_VOLUME_DEVICE", {volume});
    // The volume is linked by now, so the empty page comes from the negative level alone.
    EXPECT_TRUE(KVTSAL::BuildPartitionDetails(drive, -1).Empty());

    const KVTSAL::DetailsPage page = KVTSAL::BuildPartitionDetails(drive, 0);
    ASSERT_EQ(1u, page.Size());
    // The access name row comes first, then one row per extent under the same key. The list is
    // compared as a whole because order and repeated keys both matter.
    const KVTSAL::DetailsRows expected{
        {ATTR_NAME_DRIVE_ACCESS_NAME, "&#x2F;dev&#x2F;sdb"},
        {"STR_PARTITION_INFORMATION",
         "STR_PARTITION_INFO_TEMPLATE|1|STR_PARTITION_TYPE_BASIC|[STR_GIB|2.0]|STR_NONE"},
        {"STR_PARTITION_INFORMATION",
         "STR_PARTITION_INFO_TEMPLATE|10|STR_PARTITION_TYPE_BASIC|[STR_MIB|0]|&#x2F;mnt&#x7C;x"},
        {"STR_PARTITION_INFORMATION",
         "STR_PARTITION_INFO_TEMPLATE_NO_MOUNT_POINT|2|STR_PARTITION_TYPE_DYNAMIC|[STR_MIB|0]"},
    };
    EXPECT_EQ("STR_PARTITION_INFORMATION", page[0].first);
    EXPECT_EQ(expected, page[0].second);
}

// Two enclosures share the internal location but differ in marketing name. The one called "Storage
// Enclosure" gets the drive cage label, icon and section title, while the one with a name of its
// own shows that name and the external icon.
TEST(StorageEnclosureDetails, NamesSectionsBaysAndPaths) {
    const Core::DevicePtr enclosure = MakeNode(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                                               {{ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL},
                                                {ATTR_NAME_MARKETING_NAME, "Storage Enclosure"}});
    AddNode(enclosure, ATTR_VALUE_TYPE_DRIVE_CAGE, "C1", {{ATTR_NAME_DRIVE_BAYS, "12"}});
    AddNode(enclosure, ATTR_VALUE_TYPE_DRIVE_CAGE, "C2", {{ATTR_NAME_DRIVE_BAYS, "4"}});
    AddNode(enclosure, ATTR_VALUE_TYPE_SEP, "S", {{ATTR_NAME_SEP_VERSION, "1.2"}});
    Core::AttributeList paths;
    // Builds the attribute map of one path. A null port or status leaves the attribute out of the
    // map altogether, which is a different case from an empty text such as the box of the second
    // path.
    const auto path = [](const char* port, const char* box, bool active, const char* status) {
        Core::AttributeMap map;
        if (port) map[ATTR_NAME_PORT] = Core::AttributeValue(port);
        map[ATTR_NAME_BOX] = Core::AttributeValue(box);
        map[ATTR_NAME_IS_PATH_ACTIVE] = Core::AttributeValue(
            active ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE : "ATTR_VALUE_IS_PATH_ACTIVE_FALSE");
        if (status) map[ATTR_NAME_MULTI_DOMAIN_STATUS] = Core::AttributeValue(status);
        return Core::AttributeValue(map);
    };
    // The order matters for the labels: the active path gets its own key, the first redundant path
    // shown carries the redundant key, and the next one an empty key. The skipped path without a
    // box must not use up the redundant label.
    paths.PushBack(path("1E", "2", true, nullptr));
    paths.PushBack(path(nullptr, "", false, nullptr));  // no box: no row
    // Without a port the row falls back to the box and the status, giving
    // "STR_STORAGE_ENCLOSURE_BOX_STATUS|2|DEGRADED".
    paths.PushBack(path(nullptr, "2", false, "DEGRADED"));
    paths.PushBack(path("2E", "2", false, nullptr));
    enclosure->SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));

    // Level 2 still gives the entry section alone; the details sections start at level 3. LOCATION
    // is empty because the enclosure itself has neither port nor box.
    const KVTSAL::DetailsPage entry = KVTSAL::BuildStorageEnclosureDetails(enclosure, 2);
    ASSERT_EQ(1u, entry.Size());
    const KVTSAL::DetailsRows expectedEntry{{"LABEL", "STR_INTERNAL_DRIVE_CAGE"},
                                            {"LOCATION", ""},
                                            {"ICON", "ICON_STORAGE_ENCLOSURE_BACKPLANE"},
                                            {"DEVICE_TYPE", "TypeStorageEnclosure"}};
    EXPECT_EQ(expectedEntry, entry[0].second);

    const KVTSAL::DetailsPage page = KVTSAL::BuildStorageEnclosureDetails(enclosure, 3);
    ASSERT_EQ(4u, page.Size());
    EXPECT_EQ("STR_INTERNAL_DRIVE_CAGE_DETAILS", page[1].first);
    // The bays of both cages are added up: 12 + 4 = 16.
    EXPECT_EQ("16", Row(page[1], ATTR_NAME_DRIVE_BAYS));
    EXPECT_EQ("STR_SUBCOMPONENT_FIRMWARE_REVISION_LEVELS", page[2].first);
    EXPECT_EQ("1.2", Row(page[2], ATTR_NAME_SEP_VERSION));
    const KVTSAL::DetailsRows expectedLocation{
        {ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL},
        {"GUI_NAME_ACTIVE_PATH", "STR_PORT_BOX_NOBAY|1E|2"},
        {"GUI_NAME_REDUNDANT_PATH", "STR_STORAGE_ENCLOSURE_BOX_STATUS|2|DEGRADED"},
        {"", "STR_PORT_BOX_NOBAY|2E|2"}};
    EXPECT_EQ(ATTR_NAME_LOCATION, page[3].first);
    EXPECT_EQ(expectedLocation, page[3].second);

    const Core::DevicePtr named = MakeNode(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "N",
                                           {{ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL},
                                            {ATTR_NAME_MARKETING_NAME, "D3700 <x>"},
                                            {ATTR_NAME_SERIAL_NUMBER, "SN"}});
    const KVTSAL::DetailsPage namedPage = KVTSAL::BuildStorageEnclosureDetails(named, 3);
    EXPECT_EQ("D3700 &lt;x&gt;", Row(namedPage[0], "LABEL"));
    EXPECT_EQ("ICON_STORAGE_ENCLOSURE_EXTERNAL", Row(namedPage[0], "ICON"));
    EXPECT_EQ("STR_HARDWARE_INFORMATION", namedPage[1].first);
    // This enclosure has no cages below it, so the bay row is left out and not shown as 0.
    EXPECT_EQ("<none>", Row(namedPage[1], ATTR_NAME_DRIVE_BAYS));
}

TEST(BackplaneAndTapeDetails, EntriesAndLevels) {
    const Core::DevicePtr root = MakeNode("ATTR_VALUE_TYPE_MOD_ROOT", "R");
    // The vendor "V" is set on the controller and nowhere else, yet it turns up in the backplane's
    // SEP heading below, so the builder reads it from the parent.
    const Core::DevicePtr controller =
        AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", {{ATTR_NAME_VENDOR_ID, "V"}});
    const Core::DevicePtr backplane = AddNode(controller, ATTR_VALUE_TYPE_UBM_BACKPLANE, "B");
    const KVTSAL::DetailsPage entry = KVTSAL::BuildUBMBackplaneDetails(backplane, 2);
    ASSERT_EQ(1u, entry.Size());
    // The backplane has no attributes of its own here. Each value it lacks is filled with a single
    // space, so the parameter keeps its place in the display text.
    const KVTSAL::DetailsRows expected{{"LABEL", "STR_UBM_BACKPLANE"},
                                       {"LABEL_INSTANCE", "STR_UBM_BACKPLANE_LABEL| "},
                                       {"LOCATION", "STR_INSTANCE| "},
                                       {"ICON", "ICON_STORAGE_ENCLOSURE_BACKPLANE"}};
    EXPECT_EQ(expected, entry[0].second);
    const KVTSAL::DetailsPage page = KVTSAL::BuildUBMBackplaneDetails(backplane, 3);
    ASSERT_EQ(3u, page.Size());
    EXPECT_EQ(ATTR_VALUE_TYPE_SEP, page[2].first);
    EXPECT_EQ("STR_SEP|V| | ", page[2].second[0].first);
    EXPECT_TRUE(KVTSAL::BuildUBMBackplaneDetails(backplane, -1).Empty());

    // Port, box and bay are all present, which gives the label with the full position. The next
    // drive has a port alone and falls back to the plain label, and its port does not show up
    // among the details rows either.
    const Core::DevicePtr boxed =
        MakeNode(ATTR_VALUE_TYPE_TAPE_DRIVE, "T",
                 {{ATTR_NAME_PORT, "2I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "3"}});
    EXPECT_EQ("STR_TAPE_DRIVE_PORT_BOX_BAY|2I|1|3",
              Row(KVTSAL::BuildTapeDriveDetails(boxed, 0)[0], "LABEL"));
    const Core::DevicePtr loose = MakeNode(ATTR_VALUE_TYPE_TAPE_DRIVE, "T2",
                                           {{ATTR_NAME_PORT, "2I"}, {ATTR_NAME_PRODUCT_ID, "LTO"}});
    const KVTSAL::DetailsPage tape = KVTSAL::BuildTapeDriveDetails(loose, 3);
    ASSERT_EQ(2u, tape.Size());
    EXPECT_EQ("STR_TAPE_DRIVE", Row(tape[0], "LABEL"));
    const KVTSAL::DetailsRows rows{{ATTR_NAME_PRODUCT_ID, "LTO"}};
    EXPECT_EQ(rows, tape[1].second);
}

class DeviceDetails : public browsertest::BrowserTest {};

TEST_F(DeviceDetails, DispatchLevelsSelectionsAndActivityRows) {
    InFreshProcess([this] {
        browsertest::AppLog log;
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr tape = AddNode(controller, ATTR_VALUE_TYPE_TAPE_DRIVE, "T");
        const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A");
        const Core::DevicePtr drive = AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                                              {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING},
                                               {ATTR_NAME_EXPAND_PERCENT_COMPLETE, "45.678"}});
        const Core::DevicePtr physical = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P");
        // GetDeviceDetails takes an id and not a node, so the devices have to be known to the
        // device manager before their pages can be asked for.
        for (const Core::DevicePtr& device : {controller, tape, array, drive, physical})
            Manager().AddDevice(Id(device), device);

        const KVTSAL::DetailsPage level0 = KVTSAL::GetDeviceDetails(Id(tape), 0, false);
        ASSERT_EQ(1u, level0.Size());
        EXPECT_EQ("L0", level0[0].first);
        // The activity overlay is the last row of the entry, also for an idle device, where it
        // says NONE.
        const auto& last = level0[0].second[level0[0].second.Size() - 1];
        EXPECT_EQ("ICON_OVERLAY_ACTIVITY", last.first);
        EXPECT_EQ("ICON_OVERLAY_ACTIVITY_NONE", last.second);
        EXPECT_EQ("SAL: Details Requested", log.Lines().back());

        // The count is taken just before the call, so that refreshes logged earlier do not matter.
        // The call at level 13 adds one refresh line although its refresh argument is false.
        const std::size_t refreshes = log.Count("SAL: Refresh Device: " + Id(tape));
        const KVTSAL::DetailsPage level13 = KVTSAL::GetDeviceDetails(Id(tape), 13, false);
        EXPECT_EQ(refreshes + 1, log.Count("SAL: Refresh Device: " + Id(tape)));
        ASSERT_EQ(3u, level13.Size());
        EXPECT_EQ("STR_TAPE_DRIVE", level13[1].first);
        // The status section follows the two sections that the tape builder gives at level 3. It
        // keeps its 16 rows even when there is nothing to report and the total is 0.
        const KVTSAL::DetailsSection& status = level13[2];
        EXPECT_EQ("STATUS", status.first);
        EXPECT_EQ("STATUS_COUNT_TOTAL", status.second[0].first);
        EXPECT_EQ("0", status.second[0].second);
        EXPECT_EQ(16u, status.second.Size());

        EXPECT_TRUE(KVTSAL::GetDeviceDetails("MR:0,NO:SUCH", 3, true).Empty());
        // A logical drive's entry ends with the activity rows of its own expansion.
        const KVTSAL::DetailsPage expanding = KVTSAL::GetDeviceDetails(Id(drive), 0, false);
        ASSERT_EQ(1u, expanding.Size());
        const KVTSAL::DetailsRows& rows = expanding[0].second;
        // The indexes below subtract from an unsigned size, so a list of fewer than two rows would
        // wrap around. The assertion leaves the lambda first.
        ASSERT_LE(2u, rows.Size());
        EXPECT_EQ("COMPLETION_PERCENTAGE", rows[rows.Size() - 2].first);
        // The percentage is cut after two decimals and not rounded: 45.678 gives 45.67, where
        // rounding would give 45.68.
        EXPECT_EQ("45.67", rows[rows.Size() - 2].second);
        EXPECT_EQ("ICON_OVERLAY_ACTIVITY_EXPANDING", rows[rows.Size() - 1].second);

        // An empty id asks for the page of the current selection. Two selected devices give a
        // short page with their count, one gives that device's own page, and none gives an empty
        // page.
        KVTSAL_PRIVATE::Globals().SelectedDeviceIds = {Id(physical), Id(array)};
        const KVTSAL::DetailsPage several = KVTSAL::GetDeviceDetails("", 0, false);
        ASSERT_EQ(1u, several.Size());
        EXPECT_EQ("STR_LESS_INFO", several[0].first);
        const KVTSAL::DetailsRows selected{{"STR_SELECTED", "2"}};
        EXPECT_EQ(selected, several[0].second);

        KVTSAL_PRIVATE::Globals().SelectedDeviceIds = {Id(tape)};
        EXPECT_EQ(1u, KVTSAL::GetDeviceDetails("", 0, false).Size());
        KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Clear();
        EXPECT_TRUE(KVTSAL::GetDeviceDetails("", 0, false).Empty());
    });
}

TEST_F(DeviceDetails, StatusSectionCountsTasksBelowFromLevelTwo) {
    InFreshProcess([this] {
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E");
        const Core::DevicePtr erasing =
            AddNode(enclosure, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                    {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING}});
        // The enclosure alone is registered. The erasing drive is reached by walking down from it,
        // which happens from level 2 on; at level 1 the same enclosure counts 0 tasks.
        Manager().AddDevice(Id(enclosure), enclosure);
        const KVTSAL::DetailsPage level1 = KVTSAL::GetDeviceDetails(Id(enclosure), 1, false);
        const KVTSAL::DetailsSection* own = FindSection(level1, "STATUS");
        ASSERT_NE(nullptr, own);
        EXPECT_EQ("0", Row(*own, "STATUS_COUNT_TASKS"));
        const KVTSAL::DetailsPage level2 = KVTSAL::GetDeviceDetails(Id(enclosure), 2, false);
        const KVTSAL::DetailsSection* below = FindSection(level2, "STATUS");
        ASSERT_NE(nullptr, below);
        EXPECT_EQ("1", Row(*below, "STATUS_COUNT_TOTAL"));
        EXPECT_EQ("1", Row(*below, "STATUS_CODES_TASKS"));
        // The message names the drive through LABEL and its id, so the reader of the text can put
        // in the drive's label, and the enclosure's page still tells which device is busy.
        EXPECT_EQ("STR_MSG_DEVICE_ERASING|LABEL|" + Id(erasing),
                  Row(*below, "STATUS_MESSAGES_TASKS"));
    });
}

TEST_F(DeviceDetails, EnclosureBehindTheMasterDevicesBootPort) {
    InFreshProcess([this] {
        const Core::DevicePtr controller = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        AddNode(controller, ATTR_VALUE_TYPE_PORT, "P1", {{ATTR_NAME_PORT_NAME, "1I"}});
        // The boot connector is on port 1E, so the enclosure on 1E gets the boot form of the
        // location and the one on 1I does not.
        AddNode(controller, ATTR_VALUE_TYPE_PORT, "P2",
                {{ATTR_NAME_PORT_NAME, "1E"},
                 {ATTR_NAME_PORT_IS_BOOT_CONNECTOR, "ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE"}});
        const Core::DevicePtr enclosure =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E",
                    {{ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, "2"}});
        // No box is set, so the location names the port alone. The "|" in the port name checks
        // that it is escaped before it becomes a parameter.
        const Core::DevicePtr other =
            AddNode(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "F", {{ATTR_NAME_PORT, "1I|"}});
        Manager().AddDevice(Id(controller), controller);
        // Selecting the controller makes it the master device, and the next line confirms that
        // before the locations are read.
        ASSERT_TRUE(Manager().SelectDevice(Id(controller)));
        ASSERT_EQ(controller, Manager().GetMasterDevice());
        EXPECT_EQ("STR_STORAGE_ENCLOSURE_PORT_BOX_BOOT|1E|2",
                  Row(KVTSAL::BuildStorageEnclosureDetails(enclosure, 0)[0], "LOCATION"));
        EXPECT_EQ("STR_STORAGE_ENCLOSURE_PORT|1I&#x7C;",
                  Row(KVTSAL::BuildStorageEnclosureDetails(other, 0)[0], "LOCATION"));
    });
}

}  // namespace
