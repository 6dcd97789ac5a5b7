// The logical drive's details page and list entry on attribute fixture trees. Each test runs in a
// fresh process: the status pass registers the devices below with the process's device manager.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;
using viewtest::Attributes;
using viewtest::Node;

// Every value under that key in the section, in order.
std::vector<std::string> DriveRowsOf(const KVTSAL::DetailsPage& page, const std::string& section,
                                     const std::string& key) {
    // Unlike a lookup of one row, collecting all values exposes duplicated rows. A missing section
    // and a section without the key both give an empty list.
    std::vector<std::string> values;
    if (const KVTSAL::DetailsRows* rows = PageRows(page, section))
        for (const auto& row : *rows)
            if (row.first == key) values.push_back(row.second);
    return values;
}

// A controller C below a root, with an array A holding the drive L of these attributes.
struct DriveTree {
    // The nodes are created in the order the members are declared: root, controller, array, drive.
    // Each one is added below the previous, so the member order must not change.
    explicit DriveTree(Attributes driveAttributes, Attributes controllerAttributes = {})
        : root(MakeNode(ATTR_VALUE_TYPE_MOD_ROOT, "R")),
          controller(AddNode(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", controllerAttributes)),
          array(AddNode(controller, ATTR_VALUE_TYPE_ARRAY, "A", {{ATTR_NAME_ARRAY_LABEL, "A"}})),
          drive(AddNode(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L", driveAttributes)) {}
    // Level 3 is the one these tests use for the full sections. Lower levels leave the list entry
    // alone, and a negative one gives an empty page.
    KVTSAL::DetailsPage Page(std::int32_t level = 3) const {
        return KVTSAL::BuildLogicalDriveDetails(drive, level);
    }
    Core::DevicePtr
        root;  // a device reaches its parent's handle once that parent was itself received
    // The tests change attributes through these handles after construction. The page is built on
    // each Page() call, so such changes show in the next page.
    Core::DevicePtr controller;
    Core::DevicePtr array;
    Core::DevicePtr drive;
};

// Offers the statistics operation on the drive with a fixed result. Without it the page has no
// statistics section, as the cache drive test shows.
void OfferCacheStatistics(const Core::DevicePtr& drive, Attributes counters) {
    OfferFixedResult(drive, OPERATION_READ_SSD_CACHE_STATS, counters);
}

TEST(LogicalDriveEntry, LabelsNumbersAndRows) {
    InFreshProcess([] {
        // Drive number 0 is shown as 1. The size is 488386584 KB, which is 500107862016 bytes:
        // 465.76 in units of 1024 cubed and 500.11 in units of 1000 cubed.
        const DriveTree tree(
            {{ATTR_NAME_DRIVE_NUMBER, "0"},
             {ATTR_NAME_RAID, "ATTR_VALUE_RAID_5"},
             {ATTR_NAME_VOLUME_SIZE_KB, "488386584"},
             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING},
             {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON},
             {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE}});
        // A negative level asks for nothing, not even the list entry.
        EXPECT_TRUE(tree.Page(-1).Empty());
        const KVTSAL::DetailsPage page = tree.Page(2);
        ASSERT_EQ(1u, page.Size());
        // The rows are compared in order. Each overlay comes from its own attribute: the
        // recovering status gives the warning, the encryption attribute the state, and the queued
        // erase the inactive task.
        const KVTSAL::DetailsRows expected{
            {"LABEL", "STR_LDRIVE_NAME|1"},
            {"RAID_LEVEL", "ATTR_VALUE_RAID_5"},
            {"SIZE", "465.76 GiB (500.11 GB)"},
            {"ICON", "ICON_DATA_LOGICAL_DRIVE"},
            {"ICON_OVERLAY_STATUS", "ICON_OVERLAY_STATUS_WARN"},
            {"ICON_OVERLAY_STATE", "ICON_OVERLAY_STATE_ENCRYPTION"},
            {"ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_QUEUED"},
            {"DEVICE_TYPE", "TypeLogicalDrive"},
        };
        // The section is called L0 whatever the drive is: the drive with number 1 in the next test
        // and the nodes with id D below use the same name.
        EXPECT_EQ("L0", page[0].first);
        EXPECT_EQ(expected, page[0].second);

        const std::string cache = ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE;
        struct Case {
            const char* what;
            std::vector<std::pair<std::string, std::string>> attributes;
            const char* label;
            const char* raidLevel;
        };
        // Labels add one to the stored number. A missing number counts as 0 and gives 1, and 65535
        // wraps to 0 in 16 bits. A cache drive is labelled from its primary LUN instead, 4 giving
        // 5, and gets a question mark if that is absent. The backup type takes precedence over the
        // caching association.
        const Case cases[] = {
            {"no number", {{ATTR_NAME_RAID, "R"}}, "STR_LDRIVE_NAME|1", "R"},
            {"number 65535 wraps", {{ATTR_NAME_DRIVE_NUMBER, "65535"}}, "STR_LDRIVE_NAME|0", ""},
            {"cache drive without its primary LUN",
             {{ATTR_NAME_LOGICAL_DRIVE_TYPE, cache}, {ATTR_NAME_RAID, "R"}},
             "STR_ACTIVE_CACHE_LDRIVE_NAME|?",
             "<none>"},
            {"cache drive of LUN 4",
             {{ATTR_NAME_LOGICAL_DRIVE_TYPE, cache}, {ATTR_NAME_PRIMARY_LUN, "4"}},
             "STR_ACTIVE_CACHE_LDRIVE_NAME|5",
             "<none>"},
            {"cached drive",
             {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
              {ATTR_NAME_DRIVE_NUMBER, "2"}},
             "STR_CACHED_LDRIVE_NAME|3",
             ""},
            {"split-mirror backup before the primary LUN",
             {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP},
              {ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN}},
             "STR_BACKUP_LDRIVE_NAME|1",
             ""},
        };
        for (const Case& c : cases) {
            // These drives have no parent, so the label has to come from the drive's own
            // attributes.
            const Core::DevicePtr drive = MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "D");
            for (const auto& [name, value] : c.attributes)
                drive->SetAttribute(name, Core::AttributeValue(value));
            // Level 0 is enough, because only the list entry is looked at.
            const KVTSAL::DetailsPage entry = KVTSAL::BuildLogicalDriveDetails(drive, 0);
            EXPECT_EQ(c.label, PageRow(entry, "L0", "LABEL")) << c.what;
            EXPECT_EQ(c.raidLevel, PageRow(entry, "L0", "RAID_LEVEL")) << c.what;
        }
    });
}

TEST(LogicalDriveDetails, DataDriveSectionsAndRows) {
    InFreshProcess([] {
        // The volume identifier equals the controller's primary boot volume, which produces the
        // boot row. The 1048576 KB are 1073741824 bytes, hence 1.00 GiB and 1.07 GB.
        const DriveTree tree(
            {{ATTR_NAME_DRIVE_NUMBER, "1"},
             {ATTR_NAME_RAID, ATTR_VALUE_RAID_50},
             {ATTR_NAME_PARITY_GROUP_COUNT, "2"},
             {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
             {ATTR_NAME_VOLUME_SIZE_KB, "1048576"},
             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
             {ATTR_NAME_CYLINDERS, "65535"},
             {ATTR_NAME_HEADS, "255"},
             {ATTR_NAME_SECTORS, "32"},
             {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "600508B1"},
             {ATTR_NAME_LOGICAL_DRIVE_NAME, "logs<1>"},
             {ATTR_NAME_DRIVE_ACCESS_NAME, "/dev/sda"}},
            {{ATTR_NAME_BOOT_VOLUME_SUPPORTED, "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
             {ATTR_NAME_BOOT_VOLUME_PRIMARY, "600508B1"}});
        // The groups section depends on the RAID level rather than on these children: the loop at
        // the end leaves both nodes in place, yet RAID 5 shows no such section.
        AddNode(tree.drive, ATTR_VALUE_TYPE_PARITY_GROUP, "G1");
        AddNode(tree.drive, ATTR_VALUE_TYPE_PARITY_GROUP, "G2");
        const KVTSAL::DetailsPage page = tree.Page();
        // The section order is part of the expectation, and the section for the list entry comes
        // first.
        const std::vector<std::string> sections{"L0",
                                                "STR_LOGICAL_DRIVE_DETAILS",
                                                "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                                "STR_PARITY_GROUPS",
                                                "STR_DEVICE_PATH",
                                                "STR_LESS_INFO"};
        EXPECT_EQ(sections, PageSectionNames(page));
        // Text from the device is escaped for HTML: each slash of /dev/sda becomes &#x2F; and <1>
        // becomes &lt;1&gt;. The RAID text gains the parity group count 2. No stripe sizes are
        // set, so that row stays and shows zeros.
        const KVTSAL::DetailsRows details{
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
            {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
            {ATTR_NAME_VOLUME_SIZE_KB, "1.00 GiB (1.07 GB)"},
            {ATTR_NAME_RAID, "STR_RAID_WITH_NPG|ATTR_VALUE_RAID_50|2"},
            {"ATTR_NAME_DRIVE_GEOMETRY", "65535 / 255 / 32"},
            {ATTR_NAME_STRIPE_SIZE_KB, "<0strip> / <1stripe>|[STR_MIB|0]|[STR_MIB|0]"},
            {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "600508B1"},
            {ATTR_NAME_DRIVE_ACCESS_NAME, "&#x2F;dev&#x2F;sda"},
            {ATTR_NAME_LOGICAL_DRIVE_NAME, "logs&lt;1&gt;"},
            {"ATTR_NAME_LOGICAL_DRIVE_BOOT", "ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY"},
        };
        // PageRows() returns a pointer, null when the section is absent. The section names
        // compared above cover the sections dereferenced from here on.
        EXPECT_EQ(details, *PageRows(page, "STR_LOGICAL_DRIVE_DETAILS"));
        // The accelerator attribute is absent: the section stays, empty.
        EXPECT_TRUE(PageRows(page, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR")->Empty());
        // No master device: the array's entry alone.
        const KVTSAL::DetailsRows path{{"STR_ARRAY_NAME_SHORT|A|1|A", ""}};
        EXPECT_EQ(path, *PageRows(page, "STR_DEVICE_PATH"));
        // The short summary repeats the RAID level without its group count, and the access name
        // under a plain label.
        const KVTSAL::DetailsRows summary{
            {ATTR_NAME_RAID, ATTR_VALUE_RAID_50},
            {"Disk Name", "&#x2F;dev&#x2F;sda"},
        };
        EXPECT_EQ(summary, *PageRows(page, "STR_LESS_INFO"));

        // A null section means that neither kind of group section may appear.
        struct MirrorCase {
            const char* raid;
            const char* section;
        };
        const MirrorCase groups[] = {{ATTR_VALUE_RAID_1TRIPLE, "STR_MIRROR_GROUPS"},
                                     {ATTR_VALUE_RAID_60, "STR_PARITY_GROUPS"},
                                     {ATTR_VALUE_RAID_5, nullptr}};
        for (const MirrorCase& c : groups) {
            // The same tree is reused with only its RAID level changed, so a difference between
            // the pages can come from nothing else.
            tree.drive->SetAttribute(ATTR_NAME_RAID, Core::AttributeValue(c.raid));
            const KVTSAL::DetailsPage grouped = tree.Page();
            // The first check asks whether there is any group section at all, the second whether
            // it is the right one. RAID 5 passes only if both are missing.
            EXPECT_EQ(c.section != nullptr, PageRows(grouped, "STR_MIRROR_GROUPS") != nullptr ||
                                                PageRows(grouped, "STR_PARITY_GROUPS") != nullptr)
                << c.raid;
            if (c.section) {
                EXPECT_NE(nullptr, PageRows(grouped, c.section)) << c.raid;
            }
        }
    });
}

TEST(LogicalDriveDetails, StatusAndParityRows) {
    InFreshProcess([] {
        struct Case {
            const char* what;
            std::vector<std::pair<std::string, std::string>> attributes;
            std::vector<std::string> status;
            const char* parity;
        };
        const std::string expanding = ATTR_VALUE_STATUS_EXPANDING;
        // 45.678 appears as 45.67%, so the value is cut and not rounded. When both rebuild
        // percentages are present the fault tolerance one wins, written with two decimals (10
        // becomes 10.00%), while the plain one is shown as stored (20%). An expanding drive
        // without a percentage and a rapid parity initialisation get no status row.
        const Case cases[] = {
            {"expanding without a percentage", {{ATTR_NAME_STATUS, expanding}}, {}, "<none>"},
            {"expanding",
             {{ATTR_NAME_STATUS, expanding}, {ATTR_NAME_EXPAND_PERCENT_COMPLETE, "45.678"}},
             {"GUI_VALUE_STATUS_WITH_PERCENT|ATTR_VALUE_STATUS_EXPANDING|45.67%"},
             "<none>"},
            {"recovering fault tolerance",
             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING},
              {ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE, "10"},
              {ATTR_NAME_REBUILD_PERCENT_COMPLETE, "20"}},
             {"GUI_VALUE_STATUS_WITH_PERCENT|GUI_VALUE_STATUS_RECOVERING_FAULT_TOLERANCE|10.00%"},
             "<none>"},
            {"recovering",
             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RECOVERING},
              {ATTR_NAME_REBUILD_PERCENT_COMPLETE, "20"}},
             {"GUI_VALUE_STATUS_WITH_PERCENT|ATTR_VALUE_STATUS_REBUILDING|20%"},
             "<none>"},
            {"improperly connected",
             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED}},
             {"ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED|A&#x7C;&lt;1&gt;"},
             "<none>"},
            {"parity initialisation running, its percentage",
             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
              {ATTR_NAME_PARITY_INITIALIZATION_STATUS,
               ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS},
              {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, "7"}},
             {ATTR_VALUE_STATUS_OK},
             "STR_PARITY_INITIALIZATION_IN_PROGRESS_PCT|7"},
            {"rapid parity initialisation: no parity row",
             {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS},
              {ATTR_NAME_PARITY_INITIALIZATION_STATUS, "ATTR_VALUE_X"}},
             {},
             "<none>"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case starts from a new tree, so attributes of one case cannot leak into the
            // next.
            const DriveTree tree({});
            // The label contains the separator used in the message text. It has to come out as
            // &#x7C;, otherwise it would read as the start of another argument. Only the
            // improperly connected case shows it.
            tree.array->SetAttribute(ATTR_NAME_ARRAY_LABEL, Core::AttributeValue("A|<1>"));
            for (const auto& [name, value] : c.attributes)
                tree.drive->SetAttribute(name, Core::AttributeValue(value));
            const KVTSAL::DetailsPage page = tree.Page();
            // The whole list is compared, so a second status row would fail as well as a wrong
            // one.
            EXPECT_EQ(c.status, DriveRowsOf(page, "STR_LOGICAL_DRIVE_DETAILS", ATTR_NAME_STATUS));
            EXPECT_EQ(c.parity, PageRow(page, "STR_LOGICAL_DRIVE_DETAILS",
                                        ATTR_NAME_PARITY_INITIALIZATION_STATUS));
        }
    });
}

TEST(LogicalDriveDetails, CacheDriveWritePolicyAndStatistics) {
    InFreshProcess([] {
        // This drive's policy is set in the second part, yet the expected details have no row for
        // it.
        const std::string policy = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH";
        struct Case {
            const char* what;
            const char* policy;  // nullptr: absent
            const char* requested;
            bool row;
        };
        // The two values carry different prefixes, so only what follows them is compared:
        // WRITETHROUGH against WRITEBACK gives a row, equal endings give none. An absent policy
        // differs from any requested one. Values shorter than their prefixes must be handled too,
        // and an absent request never gives a row.
        const Case cases[] = {
            {"same policy", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH",
             "ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITETHROUGH", false},
            {"another policy requested", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH",
             "ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITEBACK", true},
            {"no policy", nullptr, "ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITEBACK", true},
            {"both shorter than their prefixes", "WB", "WB", false},
            {"nothing requested", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH", nullptr, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const DriveTree tree(
                {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE}});
            // A null entry leaves the attribute unset, which is a different case from setting it
            // to an empty text.
            if (c.policy)
                tree.drive->SetAttribute(ATTR_NAME_CACHE_WRITE_POLICY,
                                         Core::AttributeValue(c.policy));
            if (c.requested)
                tree.drive->SetAttribute(ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED,
                                         Core::AttributeValue(c.requested));
            // The requested value is shown with its prefix. Every case that expects a row has a
            // requested value, so no null pointer reaches the comparison.
            EXPECT_EQ(c.row ? c.requested : "<none>",
                      PageRow(tree.Page(), "STR_LUMBREL_DETAILS",
                              ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED));
        }

        const DriveTree tree({{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE},
                              {ATTR_NAME_LU_CACHE_STATE, "ATTR_VALUE_LU_CACHE_STATE_DEGRADED"},
                              {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER},
                              {ATTR_NAME_CACHE_WRITE_POLICY, policy},
                              {ATTR_NAME_RAID, "ATTR_VALUE_RAID_1"},
                              {ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB, "64"},
                              {ATTR_NAME_DRIVE_NUMBER, "3"},
                              {ATTR_NAME_VOLUME_SIZE_KB, "1024"}});
        // This page is built before any statistics are offered, and it has no statistics section.
        // RAID 1 brings the mirror groups although the drive has no group children.
        EXPECT_EQ((std::vector<std::string>{"L0", "STR_LUMBREL_DETAILS", "STR_MIRROR_GROUPS",
                                            "STR_DEVICE_PATH", "STR_LESS_INFO"}),
                  PageSectionNames(tree.Page()));
        // Only the read hit rate is supplied, so the write hit rate has to be filled in by the
        // page.
        OfferCacheStatistics(tree.drive, {{ATTR_NAME_READ_CACHE_HIT_RATE, "87.5"}});
        const KVTSAL::DetailsPage page = tree.Page();
        // The cache drive's number is shown plus one as well, 3 becoming 4. The 1024 KB are
        // 1048576 bytes, shown in whole units as 1 MiB and 1 MB.
        const KVTSAL::DetailsRows details{
            {ATTR_NAME_LU_CACHE_STATE, "ATTR_VALUE_LU_CACHE_STATE_DEGRADED"},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER},
            {ATTR_NAME_RAID, "ATTR_VALUE_RAID_1"},
            {ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB, "STR_KIB|64"},
            {ATTR_NAME_DRIVE_NUMBER, "4"},
            {ATTR_NAME_VOLUME_SIZE_KB, "1 MiB (1 MB)"},
        };
        EXPECT_EQ(details, *PageRows(page, "STR_LUMBREL_DETAILS"));
        // The rate 87.5 is rounded to 88 and gets a percent sign, whereas the missing rate becomes
        // a bare 0.
        const KVTSAL::DetailsRows statistics{{ATTR_NAME_READ_CACHE_HIT_RATE, "88%"},
                                             {ATTR_NAME_WRITE_CACHE_HIT_RATE, "0"}};
        // The test stops here if the section is missing, because the next line dereferences the
        // pointer.
        ASSERT_NE(nullptr, PageRows(page, "STR_LUMBREL_STATS"));
        EXPECT_EQ(statistics, *PageRows(page, "STR_LUMBREL_STATS"));
    });
}

TEST(LogicalDriveDetails, BootRowByVolumeIdentifier) {
    InFreshProcess([] {
        // The cases below keep a pointer into this string, so it has to be declared before them
        // and stay unchanged.
        const std::string zeros(32, '0');
        struct Case {
            const char* what;
            const char* volume;  // nullptr: absent
            std::string primary;
            std::string secondary;
            bool supported;
            const char* row;
        };
        // A match with both boot volumes gives one combined row, not two. An all-zero identifier
        // gives no row even though it equals both boot volumes, and neither does an absent one.
        // Without controller support a matching identifier is not enough.
        const Case cases[] = {
            {"primary", "V1", "V1", "V2", true, "ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY"},
            {"secondary", "V2", "V1", "V2", true, "ATTR_VALUE_LOGICAL_DRIVE_BOOT_SECONDARY"},
            {"both", "V1", "V1", "V1", true, "ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY_AND_SECONDARY"},
            {"neither", "V3", "V1", "V2", true, "<none>"},
            {"not supported", "V1", "V1", "V2", false, "<none>"},
            {"zero identifier", zeros.c_str(), zeros, zeros, true, "<none>"},
            {"no identifier", nullptr, zeros, zeros, true, "<none>"},
        };
        for (const Case& c : cases) {
            const DriveTree tree({}, {{ATTR_NAME_BOOT_VOLUME_PRIMARY, c.primary},
                                      {ATTR_NAME_BOOT_VOLUME_SECONDARY, c.secondary}});
            if (c.volume)
                tree.drive->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                                         Core::AttributeValue(c.volume));
            // The attribute is added only for the supported cases; otherwise it is absent rather
            // than false.
            if (c.supported)
                tree.controller->SetAttribute(
                    ATTR_NAME_BOOT_VOLUME_SUPPORTED,
                    Core::AttributeValue("ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"));
            // The boot row depends on both levels of the tree: the identifier comes from the
            // drive, and the boot volumes and the support attribute come from the controller above
            // its array.
            EXPECT_EQ(c.row, PageRow(tree.Page(), "STR_LOGICAL_DRIVE_DETAILS",
                                     "ATTR_NAME_LOGICAL_DRIVE_BOOT"))
                << c.what;
        }
        // A drive without an array or controller above it still gets its page.
        const Core::DevicePtr alone =
            MakeNode(ATTR_VALUE_TYPE_LOGICAL_DRIVE, "X",
                     {{ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "V1"},
                      {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED}});
        const KVTSAL::DetailsPage page = KVTSAL::BuildLogicalDriveDetails(alone, 3);
        // With no array there is no label to insert, so the message ends right after its
        // separator.
        EXPECT_EQ("ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED|",
                  PageRow(page, "STR_LOGICAL_DRIVE_DETAILS", ATTR_NAME_STATUS));
        // The path section itself is still there, only without rows.
        EXPECT_TRUE(PageRows(page, "STR_DEVICE_PATH")->Empty());
    });
}

class LogicalDriveUnderMaster : public browsertest::BrowserTest {
protected:
    // C (the master device, in the manager's tree) with array A and drive L.
    Core::DevicePtr Build(Attributes drive, Attributes controller) {
        // The default controllers are removed before Start(), so the controller added below is not
        // mixed with those of the support tree.
        browsertest::Tree().controllers.clear();
        Start();
        controller_ =
            AddNode(Manager().GetRootDevice(), ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C", controller);
        // The node is also registered under its id, since SelectDevice() is given an id and not
        // the node.
        Manager().AddDevice(Id(controller_), controller_);
        // Selecting reenumerates the controller, which drops children no discovery finds again.
        EXPECT_TRUE(Manager().SelectDevice(Id(controller_)));
        // The pages in these tests depend on C being the master device. In
        // DataDriveSectionsAndRows there is none, and the path lists the array alone.
        EXPECT_EQ(controller_, Manager().GetMasterDevice());
        // The array and the drive are added only now. A test that selects C again would lose them
        // and would have to add them anew.
        array_ = AddNode(controller_, ATTR_VALUE_TYPE_ARRAY, "A");
        return AddNode(array_, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L", drive);
    }
    // Kept for tests that add more nodes below the controller after Build() has returned.
    Core::DevicePtr controller_;
    Core::DevicePtr array_;
};

TEST_F(LogicalDriveUnderMaster, SurfaceScanManagedSedAndDevicePath) {
    InFreshProcess([this] {
        // The duration and secured rows each need a matching attribute on the controller:
        // completion time support for the scan, and managed SED enabled for the secured state.
        const Core::DevicePtr drive = Build(
            {{ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED,
              "ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_TRUE"},
             {ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS, "3725"},
             {ATTR_NAME_MANAGED_SED_VOLUME_SECURED, "ATTR_VALUE_MANAGED_SED_VOLUME_SECURED_TRUE"}},
            {{ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED,
              "ATTR_VALUE_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED_TRUE"},
             {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
              "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"},
             {ATTR_NAME_SLOT, "0"},
             {ATTR_NAME_CONTROLLER_NAME, "RA"},
             {ATTR_NAME_MARKETING_NAME, "Smart RA"}});
        const KVTSAL::DetailsPage page = KVTSAL::BuildLogicalDriveDetails(drive, 3);
        // 3725 seconds are split into 1 hour, 2 minutes and 5 seconds, passed in that order.
        EXPECT_EQ("STR_SURFACE_SCAN_DURATION|1|2|5",
                  PageRow(page, "STR_LOGICAL_DRIVE_DETAILS",
                          ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS));
        EXPECT_EQ("ATTR_VALUE_MANAGED_SED_VOLUME_SECURED_TRUE",
                  PageRow(page, "STR_LOGICAL_DRIVE_DETAILS", ATTR_NAME_MANAGED_SED_VOLUME_SECURED));
        // The drive has no logical drive encryption attribute here, so the encryption overlay
        // comes from the secured managed SED state.
        EXPECT_EQ("ICON_OVERLAY_STATE_ENCRYPTION", PageRow(page, "L0", "ICON_OVERLAY_STATE"));
        // With a master device the path starts at the controller. Slot 0 selects the embedded
        // wording, and the marketing name is used rather than the controller name. The array has
        // no label, so the first argument of its entry is empty.
        const KVTSAL::DetailsRows path{{"STR_CONTROLLER_NAME_EMBEDDED_SLOT|Smart RA|C", ""},
                                       {"STR_ARRAY_NAME_SHORT||1|A", ""}};
        EXPECT_EQ(path, *PageRows(page, "STR_DEVICE_PATH"));

        // Not completed: the completion rows but no duration.
        drive->SetAttribute(
            ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED,
            Core::AttributeValue("ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_FALSE"));
        // The pass time is still set on the drive; the completed state alone decides whether it is
        // shown.
        EXPECT_EQ("<none>",
                  PageRow(KVTSAL::BuildLogicalDriveDetails(drive, 3), "STR_LOGICAL_DRIVE_DETAILS",
                          ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS));
    });
}

TEST_F(LogicalDriveUnderMaster, ControllerCacheAndSsdCacheAccelerators) {
    InFreshProcess([this] {
        // The drive's own accelerator attribute says enabled, while the controller reports its
        // cache as temporarily disabled. The two disagree so that the test can tell which one is
        // shown.
        const Core::DevicePtr drive =
            Build({{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
                   {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                    ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE},
                   {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}},
                  {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED}});
        // The page is rebuilt on each call, so later attribute changes are seen. The rows are
        // returned by value because that page is a temporary and a pointer into it would not
        // survive the call.
        const auto accelerator = [&] {
            return *PageRows(KVTSAL::BuildLogicalDriveDetails(drive, 3),
                             "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR");
        };
        // The controller's cache status takes the place of the drive's enabled value.
        const KVTSAL::DetailsRows disabled{
            {"STR_LOGICAL_DRIVE_ACCELERATOR_SHORT",
             "STR_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE_SHORT"},
            {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED}};
        EXPECT_EQ(disabled, accelerator());
        // The preferred path names the controller whose cache counts: one with a working cache.
        const Core::DevicePtr other =
            AddNode(Manager().GetRootDevice(), ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C2");
        // The association takes precedence over the parent: the drive still sits below C, whose
        // cache remains disabled, yet the row changes to enabled.
        Associate(drive, ASSOCIATION_PREFERRED_PATH, {other});
        const KVTSAL::DetailsRows enabled{
            {"STR_LOGICAL_DRIVE_ACCELERATOR_SHORT",
             "STR_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE_SHORT"},
            {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}};
        EXPECT_EQ(enabled, accelerator());

        // The SSD cache: the cache drive found by its number below the controller.
        drive->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                            Core::AttributeValue(ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE));
        drive->SetAttribute(ATTR_NAME_CACHING_ASSOCIATION,
                            Core::AttributeValue(ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN));
        // The cache LUN is written as 07 and the cache drive's number as 7, so they only match
        // when compared as numbers, not as text.
        drive->SetAttribute(ATTR_NAME_CACHE_LUN, Core::AttributeValue("07"));
        // The cache drive lies in a different array from the drive it accelerates. The search
        // therefore has to cover the whole controller and not just the drive's own array.
        const Core::DevicePtr cacheArray = AddNode(controller_, ATTR_VALUE_TYPE_ARRAY, "CA");
        const Core::DevicePtr cacheDrive =
            AddNode(cacheArray, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "CL",
                    {{ATTR_NAME_DRIVE_NUMBER, "7"},
                     {ATTR_NAME_RAID, "ATTR_VALUE_RAID_0"},
                     {ATTR_NAME_VOLUME_SIZE_KB, "2048"},
                     {ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB, "256"}});
        // The statistics are offered on the cache drive, not on the drive whose page is built, so
        // the page has to ask the drive it found.
        OfferCacheStatistics(cacheDrive, {{ATTR_NAME_WRITE_CACHE_HITS, "12"}});
        // RAID level, line size and capacity are those of the cache drive, 2048 KB giving 2 MiB.
        // Both hit rates are listed as 0 although none was offered, next to the one counter that
        // was.
        const KVTSAL::DetailsRows cached{{"STR_LOGICAL_DRIVE_ACCELERATOR_SHORT",
                                          "STR_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE_SHORT"},
                                         {"STR_LUMBREL_RAID", "ATTR_VALUE_RAID_0"},
                                         {ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB, "STR_KIB|256"},
                                         {ATTR_NAME_CACHE_LUN_SIZE, "2 MiB (2 MB)"},
                                         {ATTR_NAME_READ_CACHE_HIT_RATE, "0"},
                                         {ATTR_NAME_WRITE_CACHE_HITS, "12"},
                                         {ATTR_NAME_WRITE_CACHE_HIT_RATE, "0"}};
        EXPECT_EQ(cached, accelerator());
        // The caching association changes the label to the cached form. The drive has no number,
        // which counts as 0 and is shown as 1.
        EXPECT_EQ("STR_CACHED_LDRIVE_NAME|1",
                  PageRow(KVTSAL::BuildLogicalDriveDetails(drive, 0), "L0", "LABEL"));
    });
}

}  // namespace
