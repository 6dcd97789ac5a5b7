// The array's details page and list entry on attribute fixture trees. Each test runs in a fresh
// process: the status pass registers the devices below with the process's device manager.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;
using viewtest::Attributes;

std::string DriveKey(const Core::DevicePtr& drive) {
    return KVTSAL::GetPhysicalDriveLabel(drive) + "|" + Id(drive);
}

// A controller below a root that lives as long as the process, as discovery places one (a device
// reaches its parent's handle only once that parent was itself received).
Core::DevicePtr MakeArrayController(Attributes attributes = {}) {
    static const Core::DevicePtr root = MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R");
    return AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", attributes);
}

TEST(ArrayEntry, RowsLevelsAndIcons) {
    InFreshProcess([] {
        const Core::DevicePtr controller = MakeArrayController();
        const Core::DevicePtr array = AddNode(
            controller, ATTR_VALUE_TYPE_ARRAY, "A",
            {{ATTR_NAME_ARRAY_LABEL, "A<1>"},
             {ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SATA"},
             {ATTR_NAME_FREE_KB, "2048"},
             {ATTR_NAME_PERCENT_FREE, "1"},
             {ATTR_NAME_MANAGED_SED_ARRAY_SECURED, "ATTR_VALUE_MANAGED_SED_ARRAY_SECURED_TRUE"}});
        AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L1");
        AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L2");
        EXPECT_TRUE(KVTSAL::BuildArrayDetails(array, -1).Empty());
        const KVTSAL::DetailsPage page = KVTSAL::BuildArrayDetails(array, 2);
        ASSERT_EQ(1u, page.Size());
        const KVTSAL::DetailsRows expected{
            {"LABEL", "STR_ARRAY_NAME|A&lt;1&gt;|2"},
            {"SHORT_LABEL", "STR_ARRAY_NAME_SHORT|A&lt;1&gt;|2"},
            {"LD_COUNT", "2"},
            {"ICON", "ICON_SATA_ARRAY"},
            {"ICON_OVERLAY_STATUS", "ICON_OVERLAY_STATUS_OK"},
            {"DEVICE_TYPE", "TypeLogicalArray"},
            {"DEVICE_INTERFACE", "ATTR_VALUE_INTERFACE_SATA"},
            {"FREE_SPACE", "STR_MIB_PERCENT|2|1"},
            {"SED_ENCRYPTED", "STR_SED_ENCRYPTED"},
        };
        EXPECT_EQ("L0", page[0].first);
        EXPECT_EQ(expected, page[0].second);

        const std::pair<const char*, const char*> icons[] = {
            {"SATA", "ICON_SATA_ARRAY"},     {"ATTR_VALUE_INTERFACE_SATA_SSD", "ICON_SATA_ARRAY"},
            {"SAS", "ICON_SAS_ARRAY"},       {"SATA+SAS", "ICON_SAS_ARRAY"},
            {"NVME_SATA", "ICON_SAS_ARRAY"}, {"sata", "ICON_SAS_ARRAY"},
            {"", "ICON_SAS_ARRAY"},
        };
        for (const auto& [interfaceText, icon] : icons) {
            array->SetAttribute(ATTR_NAME_INTERFACE, Core::AttributeValue(interfaceText));
            EXPECT_EQ(icon, PageRow(KVTSAL::BuildArrayDetails(array, 0), "L0", "ICON"))
                << interfaceText;
        }
        array->RemoveAttribute(ATTR_NAME_INTERFACE);
        EXPECT_EQ("ICON_SAS_ARRAY", PageRow(KVTSAL::BuildArrayDetails(array, 0), "L0", "ICON"));
    });
}

TEST(ArrayDetails, StatusNamesTheDrivesOfTheMostSevereMessages) {
    InFreshProcess([] {
        struct Case {
            const char* what;
            const char* arrayStatus;
            const char* logicalStatus;
            const char* physicalStatus;
            const char* status;
            const char* overlay;
        };
        const Case cases[] = {
            {"warning on a logical drive, failure on a physical drive", ATTR_VALUE_STATUS_OK,
             ATTR_VALUE_STATUS_RECOVERING, ATTR_VALUE_STATUS_FAILED,
             "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", "ICON_OVERLAY_STATUS_FAIL"},
            {"warnings on both", ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_RECOVERING,
             ATTR_VALUE_STATUS_PREDICTIVE_FAILURE,
             "ATTR_VALUE_STATUS_HAS_WARNING_PHYSICAL_AND_LOGICAL_DRIVE",
             "ICON_OVERLAY_STATUS_WARN"},
            {"a failed logical drive", ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_FAILED, "",
             "ATTR_VALUE_STATUS_HAS_FAILED_LOGICAL_DRIVE", "ICON_OVERLAY_STATUS_FAIL"},
            {"information only", ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_EXPANDING, "",
             ATTR_VALUE_STATUS_OK, "ICON_OVERLAY_STATUS_INFO"},
            {"an array status other than OK stays", ATTR_VALUE_STATUS_FAILED,
             ATTR_VALUE_STATUS_RECOVERING, ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_FAILED,
             "ICON_OVERLAY_STATUS_FAIL"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Core::DevicePtr controller = MakeArrayController();
            const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                                                  {{ATTR_NAME_STATUS, c.arrayStatus}});
            AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                    {{ATTR_NAME_STATUS, c.logicalStatus}});
            if (*c.physicalStatus)
                AddNode(array, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P",
                        {{ATTR_NAME_STATUS, c.physicalStatus}});
            const KVTSAL::DetailsPage page = KVTSAL::BuildArrayDetails(array, 3);
            EXPECT_EQ(c.status, PageRow(page, "STR_ARRAY_DETAILS", ATTR_NAME_STATUS));
            EXPECT_EQ(c.overlay, PageRow(page, "L0", "ICON_OVERLAY_STATUS"));
        }
    });
}

TEST(ArrayDetails, FreeUsedAndTotalSpace) {
    InFreshProcess([] {
        struct Case {
            const char* freeKiB;
            const char* percent;
            const char* text;
            bool detailsRow;
        };
        const Case cases[] = {
            {"104857600", " 50 ", "STR_GIB_PERCENT|100.0|50", true},
            {"1073741824", "3", "STR_GIB_PERCENT|1024.0|3", true},
            {"1073741825", "3", "STR_TIB_PERCENT|1.0|3", true},
            {"16065", "0", "STR_MIB_PERCENT|15|0", true},
            {"16064", "0", "STR_MIB_PERCENT|15|0", false},
            {"x", "", "STR_MIB_PERCENT|0|", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.freeKiB);
            const Core::DevicePtr array =
                MakeNode(ATTR_VALUE_TYPE_ARRAY, "A",
                         {{ATTR_NAME_FREE_KB, c.freeKiB}, {ATTR_NAME_PERCENT_FREE, c.percent}});
            const KVTSAL::DetailsPage page = KVTSAL::BuildArrayDetails(array, 3);
            EXPECT_EQ(c.text, PageRow(page, "L0", "FREE_SPACE"));
            EXPECT_EQ(c.detailsRow ? c.text : "<none>",
                      PageRow(page, "STR_ARRAY_DETAILS", ATTR_NAME_FREE_KB));
            EXPECT_EQ(c.text, PageRow(page, "STR_LESS_INFO", ATTR_NAME_FREE_KB));
            // No data drives: no used space, a total of nothing.
            EXPECT_EQ("<none>", PageRow(page, "STR_ARRAY_DETAILS", "GUI_ARRAY_USED_SPACE"));
            EXPECT_EQ("STR_MIB|0",
                      PageRow(page, "STR_ARRAY_DETAILS", "GUI_ARRAY_TOTAL_USABLE_SPACE"));
            EXPECT_EQ("STR_LPD_COUNT|0|0", PageRow(page, "STR_LESS_INFO", "GUI_NUMBER_DRIVES"));
        }

        const Core::DevicePtr controller = MakeArrayController();
        const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                                              {{ATTR_NAME_FREE_KB, "1048576"},
                                               {ATTR_NAME_TOTAL_KB_PER_PHYSICAL_DRIVE, "1048576"},
                                               {ATTR_NAME_PERCENT_USED, "66"}});
        const Core::DevicePtr d1 = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D1");
        const Core::DevicePtr d2 = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D2");
        const Core::DevicePtr d3 = AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D3");
        Associate(array, ASSOCIATION_DATA_DRIVE, {d1, d2, d3});
        const KVTSAL::DetailsPage page = KVTSAL::BuildArrayDetails(array, 3);
        EXPECT_EQ("STR_GIB_PERCENT|2.0|66",
                  PageRow(page, "STR_ARRAY_DETAILS", "GUI_ARRAY_USED_SPACE"));
        EXPECT_EQ("STR_GIB|3.0",
                  PageRow(page, "STR_ARRAY_DETAILS", "GUI_ARRAY_TOTAL_USABLE_SPACE"));
        EXPECT_EQ("STR_LPD_COUNT|0|3", PageRow(page, "STR_LESS_INFO", "GUI_NUMBER_DRIVES"));
        EXPECT_EQ(nullptr, PageRows(page, "STR_LOGICAL_DRIVES"));
    });
}

TEST(ArrayDetails, DataSpareAndFailedDrives) {
    InFreshProcess([] {
        const Core::DevicePtr controller =
            MakeArrayController({{ATTR_NAME_SLOT, "3"},
                                 {ATTR_NAME_CONTROLLER_NAME, "RA"},
                                 {ATTR_NAME_MARKETING_NAME, "Smart RA"}});
        const Core::DevicePtr array = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A");
        const auto drive = [&](const char* name, const char* bay, Attributes more = {}) {
            const Core::DevicePtr d =
                AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, name, more);
            d->SetAttribute(ATTR_NAME_PORT, Core::AttributeValue("1I"));
            d->SetAttribute(ATTR_NAME_BOX, Core::AttributeValue("1"));
            d->SetAttribute(ATTR_NAME_BAY, Core::AttributeValue(bay));
            return d;
        };
        const Core::DevicePtr good = drive("D1", "1");
        const Core::DevicePtr failed = drive("D2", "2",
                                             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                                              {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}});
        const Core::DevicePtr spare = drive("S1", "3");
        const Core::DevicePtr failedSpare =
            drive("S2", "4", {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
        Associate(array, ASSOCIATION_DATA_DRIVE, {good, failed});
        Associate(array, ASSOCIATION_SPARE_DRIVE, {spare, failedSpare});
        Associate(failed, ASSOCIATION_ACTIVE_SPARE, {spare});
        const Core::DevicePtr logical =
            AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                    {{ATTR_NAME_DRIVE_NUMBER, "0"}, {ATTR_NAME_VOLUME_SIZE_KB, "1048576"}});

        const KVTSAL::DetailsPage page = KVTSAL::BuildArrayDetails(array, 3);
        const std::vector<std::string> sections{"L0",
                                                "STR_ARRAY_DETAILS",
                                                "STR_LOGICAL_DRIVES",
                                                "STR_PHYSICAL_DRIVES",
                                                "STR_SPARE_DRIVES",
                                                "STR_FAILED_DRIVES",
                                                "STR_DEVICE_PATH",
                                                "STR_LESS_INFO"};
        EXPECT_EQ(sections, PageSectionNames(page));
        const KVTSAL::DetailsRows logicalRows{{"STR_LDRIVE_NAME|1|L", "1.00 GiB (1.07 GB)"}};
        EXPECT_EQ(logicalRows, *PageRows(page, "STR_LOGICAL_DRIVES"));
        const KVTSAL::DetailsRows dataRows{{DriveKey(good), ""}};
        EXPECT_EQ(dataRows, *PageRows(page, "STR_PHYSICAL_DRIVES"));
        const KVTSAL::DetailsRows spareRows{{DriveKey(spare), ""}};
        EXPECT_EQ(spareRows, *PageRows(page, "STR_SPARE_DRIVES"));
        const KVTSAL::DetailsRows failedRows{{DriveKey(failed), DriveKey(spare)},
                                             {DriveKey(failedSpare), ""}};
        EXPECT_EQ(failedRows, *PageRows(page, "STR_FAILED_DRIVES"));
        const KVTSAL::DetailsRows path{{"STR_CONTROLLER_NAME_SLOT|Smart RA|3|C", ""}};
        EXPECT_EQ(path, *PageRows(page, "STR_DEVICE_PATH"));

        // The only data drive failed: an empty data section, then the failed one.
        const Core::DevicePtr lone = AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "B");
        Associate(lone, ASSOCIATION_DATA_DRIVE, {failed});
        const KVTSAL::DetailsPage lonePage = KVTSAL::BuildArrayDetails(lone, 3);
        EXPECT_EQ(
            (std::vector<std::string>{"L0", "STR_ARRAY_DETAILS", "STR_PHYSICAL_DRIVES",
                                      "STR_FAILED_DRIVES", "STR_DEVICE_PATH", "STR_LESS_INFO"}),
            PageSectionNames(lonePage));
        EXPECT_TRUE(PageRows(lonePage, "STR_PHYSICAL_DRIVES")->Empty());

        // An array without a controller: no device path, no controller rows.
        const Core::DevicePtr orphan = MakeNode(ATTR_VALUE_TYPE_ARRAY, "O");
        EXPECT_EQ(nullptr, PageRows(KVTSAL::BuildArrayDetails(orphan, 3), "STR_DEVICE_PATH"));
    });
}

TEST(ArrayDetails, ControllerDependentRows) {
    InFreshProcess([] {
        const Core::DevicePtr controller = MakeArrayController(
            {{ATTR_NAME_IO_BYPASS_SUPPORTED, ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE},
             {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
              "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"},
             {ATTR_NAME_BOOT_CONNECTOR_SUPPORTED, "ATTR_VALUE_BOOT_CONNECTOR_SUPPORTED_TRUE"}});
        static_cast<Node&>(*controller)
            .Offer(Common::shared_ptr<Core::DeviceOperation>(
                new browsertest::Recording<OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR>));
        const Core::DevicePtr array =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                    {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
                     {ATTR_NAME_ACCELERATION_MODE, "ATTR_VALUE_ACCELERATION_MODE_IO_BYPASS"},
                     {ATTR_NAME_MANAGED_SED_ARRAY_SECURED, "ATTR_VALUE_X"},
                     {ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR, "ATTR_VALUE_Y"},
                     {ATTR_NAME_SPARE_REBUILD_MODE, "ATTR_VALUE_Z"}});
        const auto rows = [&] {
            return *PageRows(KVTSAL::BuildArrayDetails(array, 3), "STR_ARRAY_DETAILS");
        };
        // Without data logical drives the array's drives are independent of the accelerator.
        const KVTSAL::DetailsRows independent{
            {ATTR_NAME_STATUS, ""},
            {"GUI_ARRAY_TOTAL_USABLE_SPACE", "STR_MIB|0"},
            {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
            {ATTR_NAME_MANAGED_SED_ARRAY_SECURED, "ATTR_VALUE_X"},
            {ATTR_NAME_ACCELERATION_MODE, "STR_ACCELERATION_MODE_INDEPENDENT"},
            {ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR, "ATTR_VALUE_Y"},
        };
        EXPECT_EQ(independent, rows());
        AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA}});
        Associate(array, ASSOCIATION_SPARE_DRIVE,
                  {AddNode(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "S")});
        const KVTSAL::DetailsRows accelerated{
            {ATTR_NAME_STATUS, ""},
            {"GUI_ARRAY_TOTAL_USABLE_SPACE", "STR_MIB|0"},
            {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
            {ATTR_NAME_SPARE_REBUILD_MODE, "ATTR_VALUE_Z"},
            {ATTR_NAME_MANAGED_SED_ARRAY_SECURED, "ATTR_VALUE_X"},
            {ATTR_NAME_ACCELERATION_MODE, "ATTR_VALUE_ACCELERATION_MODE_IO_BYPASS"},
            {ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR, "ATTR_VALUE_Y"},
        };
        EXPECT_EQ(accelerated, rows());
        controller->SetAttribute(ATTR_NAME_ADAPTER_TYPE,
                                 Core::AttributeValue(ATTR_VALUE_ADAPTER_TYPE_DRAVEL));
        EXPECT_EQ("<none>", PageRow(KVTSAL::BuildArrayDetails(array, 3), "STR_ARRAY_DETAILS",
                                    ATTR_NAME_ACCELERATION_MODE));
    });
}

class ArrayDetailsInTree : public browsertest::BrowserTest {};

TEST_F(ArrayDetailsInTree, SplitMirrorPartnerByTheFirstDrivesSignature) {
    InFreshProcess([this] {
        browsertest::Tree().controllers.clear();
        Start();
        const Core::DevicePtr controller =
            AddNode(Manager().GetRootDevice(), ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        const Core::DevicePtr primary =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A",
                    {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY}});
        const Core::DevicePtr backup =
            AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "B",
                    {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP},
                     {ATTR_NAME_ARRAY_LABEL, "B|<x>"}});
        const Core::DevicePtr first =
            AddNode(primary, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L1", {{ATTR_NAME_SIGNATURE, "111"}});
        AddNode(backup, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L2",
                {{ATTR_NAME_SIGNATURE, "222"}, {ATTR_NAME_SIGNATURE_OTHER, "111"}});
        const auto typeRow = [](const Core::DevicePtr& array) {
            return PageRow(KVTSAL::BuildArrayDetails(array, 3), "STR_ARRAY_DETAILS",
                           ATTR_NAME_ARRAY_TYPE);
        };
        EXPECT_EQ("STR_BACKUP_ARRAY_WITH_PRIMARY|", typeRow(backup));
        EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
                  typeRow(primary));  // no signature
        first->SetAttribute(ATTR_NAME_SIGNATURE_OTHER, Core::AttributeValue("222"));
        EXPECT_EQ("STR_PRIMARY_ARRAY_WITH_BACKUP|B&#x7C;&lt;x&gt;", typeRow(primary));
        first->SetAttribute(ATTR_NAME_SIGNATURE_OTHER, Core::AttributeValue("333"));
        EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY, typeRow(primary));
    });
}

}  // namespace
