// The physical drive details page on fixture trees: the header, the main details section and the
// sections after it, with the controller of the selection as the master device.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/ViewKeys.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;
using DriveRows = std::vector<std::pair<std::string, std::string>>;
using DriveAttributes = std::vector<std::pair<std::string, std::string>>;

// Stands for "no such row" in results and in expected tables. It differs from an empty value on
// purpose: ControllerSideRows expects the STR_SED_TYPE row to exist with "", which must not read
// the same as a row that is missing.
constexpr char kNoDriveRow[] = "<none>";

// Returns the first section of that name, or null when the page has none. The pointer refers into
// page, so it must not be kept once the page is gone; a caller that passes a temporary page may
// use it within the same expression.
const KVTSAL::DetailsSection* FindDriveSection(const KVTSAL::DetailsPage& page,
                                               const std::string& name) {
    for (const KVTSAL::DetailsSection& section : page)
        if (section.first == name) return &section;
    return nullptr;
}

// Copies the rows out of the page, so callers can pass the result of a builder directly and keep
// the rows after that page is destroyed.
DriveRows PhysicalDriveRowsOf(const KVTSAL::DetailsPage& page, const std::string& name) {
    const KVTSAL::DetailsSection* section = FindDriveSection(page, name);
    // A missing section yields one placeholder row that carries its name. An existing section
    // without rows yields an empty list, so a comparison with DriveRows{} holds only when the
    // section is really on the page.
    if (!section) return {{kNoDriveRow, name}};
    DriveRows rows;
    for (const auto& row : section->second) rows.emplace_back(row.first, row.second);
    return rows;
}

// Takes the first row with the key; repeated keys need CountDriveRows or DriveRowsFrom. If rows is
// the placeholder of a missing section, the answer is kNoDriveRow too, so this alone does not tell
// a missing section from a missing row.
std::string DriveRowValue(const DriveRows& rows, const std::string& key) {
    for (const auto& row : rows)
        if (row.first == key) return row.second;
    return kNoDriveRow;
}

// Keeps page order and duplicates, so comparing the result with a list checks which sections exist
// and also their sequence.
std::vector<std::string> DriveSectionNames(const KVTSAL::DetailsPage& page) {
    std::vector<std::string> names;
    for (const KVTSAL::DetailsSection& section : page) names.push_back(section.first);
    return names;
}

// The rows from the first one keyed first, count of them.
DriveRows DriveRowsFrom(const DriveRows& rows, const std::string& first, std::size_t count) {
    // The end is clamped to the row count. With 5 rows, a match at index 3 and count 4, the end is
    // min(7, 5) = 5 and two rows come back, so a window that is too short fails the comparison
    // instead of reading past the end.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == first)
            return DriveRows(
                rows.begin() + static_cast<std::ptrdiff_t>(i),
                rows.begin() + static_cast<std::ptrdiff_t>(std::min(i + count, rows.size())));
    // When the key is absent the placeholder names it, so the failure output of a comparison shows
    // which row was looked for.
    return {{kNoDriveRow, first}};
}

std::size_t CountDriveRows(const DriveRows& rows, const std::string& key) {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& row : rows) n += row.first == key;
    return n;
}

// Hangs the drive under parent and then stores the attributes as text values. An attribute that is
// left out stays unset, which many cases rely on. The type has a default because most drives here
// are plain physical drives; the HBA case passes its own.
Core::DevicePtr AddDetailsDrive(const Core::DevicePtr& parent, const std::string& name,
                                const DriveAttributes& attributes,
                                const char* type = ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {
    const Core::DevicePtr drive = AddNode(parent, type, name);
    for (const auto& [key, value] : attributes)
        drive->SetAttribute(key, Core::AttributeValue(value));
    return drive;
}

// Builds the value of the multi-domain paths attribute: a list with one map per path, in the order
// given. A key left out of the entries is missing from the map, which is how a test describes a
// path without a port, box or bay.
Core::AttributeValue DrivePathList(
    const std::vector<std::vector<std::pair<std::string, std::string>>>& paths) {
    Core::AttributeList list;
    for (const auto& entries : paths) {
        Core::AttributeMap map;
        for (const auto& [key, value] : entries) map[key] = Core::AttributeValue(value);
        list.PushBack(Core::AttributeValue(map));
    }
    return Core::AttributeValue(list);
}

// The builders take controller facts from the device manager in Globals(), not from the parent of
// the drive they are given. Tests that call Master change that process-wide state, so their bodies
// run inside InFreshProcess.
class PhysicalDriveDetails : public browsertest::BrowserTest {
protected:
    // Returned by reference, so registering and selecting in Master act on the manager that the
    // builders consult and not on a copy.
    KVTSAL_PRIVATE::_SALDeviceManager& Manager() { return KVTSAL_PRIVATE::Globals().deviceManager; }
    // A controller registered and selected, so that it is the master device.
    Core::DevicePtr Master(const std::string& name, const DriveAttributes& attributes,
                           const char* type = ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        const Core::DevicePtr controller = MakeNode(type, name);
        for (const auto& [key, value] : attributes)
            controller->SetAttribute(key, Core::AttributeValue(value));
        // The name serves both as the node's name and as the key in the manager. Attributes are
        // set before this point, so the controller is complete when it becomes selectable.
        Manager().AddDevice(name, controller);
        // This is EXPECT rather than ASSERT because the fatal form returns without a value and
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(Manager().SelectDevice(name));
        return controller;
    }
};

// Level decides how much of the page is built: below 0 gives nothing, 0 to 2 give the header "L0"
// alone, and 3 gives the full page. The controller here is only a parent node and is never
// registered, so no section that depends on controller support is expected.
TEST_F(PhysicalDriveDetails, LevelsHeaderAndSectionOrder) {
    InFreshProcess([] {
        const Core::DevicePtr c = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        // The values are picked for the expectations below. 976762584 KB times 1024 is
        // 1000204886016 bytes, which is 931.51 GiB or 1000.20 GB in the summary. The serial number
        // has blanks around it and angle brackets inside, to show both trimming and escaping in
        // the header.
        const Core::DevicePtr d =
            AddDetailsDrive(c, "D",
                            {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
                             {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD},
                             {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
                             {ATTR_NAME_PORT, "1I"},
                             {ATTR_NAME_BOX, "1"},
                             {ATTR_NAME_BAY, "4"},
                             {ATTR_NAME_TOTAL_KB, "976762584"},
                             {ATTR_NAME_SERIAL_NUMBER, " SN<1>   "},
                             {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA},
                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        EXPECT_TRUE(KVTSAL::BuildPhysicalDriveDetails(d, -1).Empty());
        for (int level : {0, 1, 2})
            EXPECT_EQ(std::vector<std::string>{"L0"},
                      DriveSectionNames(KVTSAL::BuildPhysicalDriveDetails(d, level)))
                << level;
        const KVTSAL::DetailsPage page = KVTSAL::BuildPhysicalDriveDetails(d, 3);
        // The summary section closes the page, and the device path section is listed even though
        // no controller was registered.
        EXPECT_EQ((std::vector<std::string>{"L0", "STR_PHYSICAL_DRIVE_DETAILS", "STR_DEVICE_PATH",
                                            "STR_LESS_INFO"}),
                  DriveSectionNames(page));
        const DriveRows header = PhysicalDriveRowsOf(page, "L0");
        // The label function fills these strings. The header is compared with its results, so this
        // test checks that header and label agree and does not fix the wording of the label. The
        // last three outputs are needed for the call but are not compared.
        std::string location, bay, size, interfaceType, protocol, media, s1, s2, s3;
        const std::string label = KVTSAL::GetPhysicalDriveLabelParts(
            d, location, bay, size, interfaceType, protocol, media, s1, s2, s3);
        // The vectors are compared element by element, so the order of the header rows is part of
        // the expectation. " SN<1>   " becomes "SN&lt;1&gt;": trimmed and escaped. The main
        // section shows the serial number untrimmed, as StatusRoleAndIdentityRows checks.
        const DriveRows expected = {{"SIZE", size},
                                    {"SERIAL_NUMBER", "SN&lt;1&gt;"},
                                    {"LOCATION", location},
                                    {"LOCATION_BAY", bay},
                                    {"LABEL", label},
                                    {"ICON", "ICON_SAS_PHYSICAL_DRIVE"},
                                    {"ICON_OVERLAY_STATUS", "ICON_OVERLAY_STATUS_OK"},
                                    {"ICON_OVERLAY_SPECIAL", "ICON_OVERLAY_SPECIAL_NONE"},
                                    {"ICON_OVERLAY_TYPE", "ICON_OVERLAY_TYPE_NONE"},
                                    {"IS_NONQV", "NO"},
                                    {"IS_4KN", "NO"},
                                    {"IS_512E", "NO"},
                                    {"IS_SMR", "NO"},
                                    {"DEVICE_TYPE", "TypePhysicalDrive"},
                                    {"DEVICE_DRIVE_TYPE", ATTR_VALUE_DRIVE_TYPE_DATA},
                                    {"DEVICE_INTERFACE", interfaceType},
                                    {"DEVICE_PROTOCOL", protocol},
                                    {"DEVICE_MEDIA", media}};
        EXPECT_EQ(expected, header);
        // Without this check, a location that is empty in both the label and the header would
        // still compare equal.
        EXPECT_FALSE(location.empty());
        // The summary comes last with the drive's status and its size.
        EXPECT_EQ((DriveRows{{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                             {ATTR_NAME_MARKETING_BLOCKS, "931.51 GiB (1000.20 GB)"}}),
                  PhysicalDriveRowsOf(page, "STR_LESS_INFO"));
    });
}

// Header rows are available at level 0, and these cases depend on the drive's own attributes and
// type. The drives therefore have no parent, and the test registers no controller.
TEST(PhysicalDriveHeader, FlagsIconsAndOverlays) {
    struct Case {
        // Printed when a case fails. For the non-RAID case the text also selects the node type in
        // the loop below, so rewording that string changes what is tested.
        const char* what;
        DriveAttributes attributes;
        // Only the rows listed here are looked up; further header rows do not make a case fail.
        DriveRows expected;  // value kNoDriveRow: no such row
    };
    // The cases fix which attribute decides. A block size of 512 over a native 4096 is 512e, while
    // a block size of 4096 is 4Kn even over a native 512. The icon follows the protocol first: an
    // SSD without a protocol still gets the SAS icon, and NVMe gets the same icon with or without
    // a media type. A recording mode that is neither "none" nor host managed falls back to the
    // plain "SMR" type.
    const std::vector<Case> cases = {
        {"512e",
         {{ATTR_NAME_BLOCK_SIZE, "512"}, {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"}},
         {{"IS_512E", "YES"}, {"IS_4KN", "NO"}}},
        {"no block sizes", {}, {{"IS_512E", "NO"}, {"IS_4KN", "NO"}, {"SERIAL_NUMBER", ""}}},
        {"4Kn whatever the native size",
         {{ATTR_NAME_BLOCK_SIZE, "4096"}, {ATTR_NAME_NATIVE_BLOCK_SIZE, "512"}},
         {{"IS_512E", "NO"}, {"IS_4KN", "YES"}}},
        {"NVMe SSD",
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD}},
         {{"ICON", "ICON_NVME_PHYSICAL_DRIVE"}}},
        {"NVMe without media",
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME}},
         {{"ICON", "ICON_NVME_PHYSICAL_DRIVE"}}},
        {"SAS SSD",
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD}},
         {{"ICON", "ICON_SASSSD_PHYSICAL_DRIVE"}}},
        {"SATA SSD",
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA},
          {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD}},
         {{"ICON", "ICON_SATASSD_PHYSICAL_DRIVE"}}},
        {"SATA disk",
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA}},
         {{"ICON", "ICON_SATA_PHYSICAL_DRIVE"}}},
        {"no protocol",
         {{ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD}},
         {{"ICON", "ICON_SAS_PHYSICAL_DRIVE"}}},
        {"SMR none",
         {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE}},
         {{"IS_SMR", "NO"}, {"SMR_TYPE", kNoDriveRow}}},
        {"SMR host managed",
         {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
           ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM}},
         {{"IS_SMR", "YES"}, {"SMR_TYPE", "SMR-HM"}}},
        {"SMR of another kind",
         {{ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, "ATTR_VALUE_SMR_OTHER"}},
         {{"IS_SMR", "YES"}, {"SMR_TYPE", "SMR"}}},
        {"SED feature, boot connector, controller-owned",
         {{ATTR_NAME_DRIVE_FEATURE_SED, ATTR_VALUE_DRIVE_FEATURE_SED_TRUE},
          {ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE},
          {ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED,
           ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE}},
         {{"IS_SED", "YES"},
          {"ICON_OVERLAY_SPECIAL", "ICON_OVERLAY_SPECIAL_BOOT_PORT"},
          {"ICON_OVERLAY_STATE", "ICON_OVERLAY_STATE_ENCRYPTION"}}},
        {"no SED attribute, not encrypted",
         {},
         {{"IS_SED", kNoDriveRow}, {"ICON_OVERLAY_STATE", kNoDriveRow}}},
        {"queued for erase",
         {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE}},
         {{"ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_QUEUED"}}},
        {"erase completed",
         {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED}},
         {{"ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_COMPLETED"}}},
        {"erasing",
         {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING}},
         {{"ICON_OVERLAY_INACTIVE_TASK", kNoDriveRow}}},
        {"drive behind a non-RAID path", {}, {{"IS_NONQV", "YES"}}},
    };
    for (const Case& c : cases) {
        // The text is wrapped in std::string so that contents are compared; comparing two
        // character pointers with == would compare addresses.
        const char* type = std::string(c.what) == "drive behind a non-RAID path"
                               ? ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE
                               : ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
        // A new node for each case keeps attributes of an earlier case from leaking into the next
        // one.
        const Core::DevicePtr d = MakeNode(type, "D");
        for (const auto& [key, value] : c.attributes)
            d->SetAttribute(key, Core::AttributeValue(value));
        const DriveRows header = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(d, 0), "L0");
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(value, DriveRowValue(header, key)) << c.what;
    }
}

// The drive type row is derived from the drive's attributes together with the arrays it is
// associated with, so this test builds associations as well as attributes. The second half looks
// at the status overlay.
TEST_F(PhysicalDriveDetails, SpareTypesAndStatusOverlay) {
    InFreshProcess([] {
        const Core::DevicePtr c = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
        // A is dedicated, B has no rebuild mode and R is roaming. The expected spare kinds below
        // follow from which of these arrays a drive is a spare of.
        const Core::DevicePtr a =
            AddNode(c, ATTR_VALUE_TYPE_ARRAY, "A",
                    {{ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED}});
        const Core::DevicePtr b = AddNode(c, ATTR_VALUE_TYPE_ARRAY, "B");
        const Core::DevicePtr roaming =
            AddNode(c, ATTR_VALUE_TYPE_ARRAY, "R",
                    {{ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING}});
        const DriveAttributes spare = {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE}};
        struct Case {
            const char* what;
            Core::DevicePtr drive;
            const char* driveType;
            const char* overlay;
        };
        // Each entry of spareOf is received separately, so {a, a} records array A twice; the
        // "listed twice" case needs that. An empty list adds no association at all, which is a
        // different state from an association without devices.
        const auto make = [&](const char* name, DriveAttributes attributes,
                              std::vector<Core::DevicePtr> spareOf) {
            const Core::DevicePtr d = AddDetailsDrive(c, name, attributes);
            if (!spareOf.empty()) {
                Common::shared_ptr<Core::DeviceAssociation> association(
                    new Core::DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
                for (const Core::DevicePtr& array : spareOf) association->ReceiveDevice(array);
                d->AddAssociation(association);
            }
            return d;
        };
        // A copy, so the plain spare attributes used by the other cases stay without the active
        // flag.
        DriveAttributes active = spare;
        active.push_back({ATTR_NAME_IS_ACTIVE_SPARE, ATTR_VALUE_IS_ACTIVE_SPARE_TRUE});
        // This drive is a spare of A and, through the next statement, a data drive of B. Its type
        // row stays "data", while the overlay shows the spare role.
        const Core::DevicePtr both =
            make("DS", {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}}, {a});
        Associate(both, ASSOCIATION_DATA_DRIVE, {b});
        // Precedence traced through the cases: the active flag is reported ahead of the other
        // kinds; {roaming, b} has two arrays but is reported as roaming, not shared; {a, b} is
        // shared; {a, a} has two entries but one distinct array, so it is a plain spare.
        const std::vector<Case> cases = {
            {"active spare", make("S1", active, {a}), ATTR_VALUE_DRIVE_TYPE_SPARE_ACTIVE,
             "ICON_OVERLAY_TYPE_ACTIVE_SPARE"},
            {"spare of two arrays", make("S2", spare, {a, b}), ATTR_VALUE_DRIVE_TYPE_SPARE_SHARED,
             "ICON_OVERLAY_TYPE_SPARE"},
            {"roaming before shared", make("S3", spare, {roaming, b}),
             ATTR_VALUE_DRIVE_TYPE_SPARE_ROAMING, "ICON_OVERLAY_TYPE_SPARE"},
            {"listed twice for one array", make("S4", spare, {a, a}), ATTR_VALUE_DRIVE_TYPE_SPARE,
             "ICON_OVERLAY_TYPE_SPARE"},
            {"data drive and spare: the spare overlay wins", both, ATTR_VALUE_DRIVE_TYPE_DATA,
             "ICON_OVERLAY_TYPE_SPARE"},
        };
        for (const Case& k : cases) {
            const DriveRows header =
                PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(k.drive, 0), "L0");
            // The rows hold std::string, so these comparisons with character pointers compare
            // text. The type row and the overlay are checked separately because they can disagree,
            // as they do for the drive that is both data and spare.
            EXPECT_EQ(k.driveType, DriveRowValue(header, "DEVICE_DRIVE_TYPE")) << k.what;
            EXPECT_EQ(k.overlay, DriveRowValue(header, "ICON_OVERLAY_TYPE")) << k.what;
        }

        // The worst severity among the drive's messages.
        const Core::DevicePtr failing =
            AddDetailsDrive(c, "F",
                            {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                             {ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
                              ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE}});
        // Carries no status attribute, only the 56-day warning, so the INFO overlay expected below
        // comes from the warning message.
        const Core::DevicePtr informing = AddDetailsDrive(
            c, "I",
            {{ATTR_NAME_EXINFO_HAS_56DAY_WARNING, ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE}});
        // A failed status and a SMART wearout trip together still give one overlay row, and its
        // value is the failure.
        EXPECT_EQ(
            "ICON_OVERLAY_STATUS_FAIL",
            DriveRowValue(PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(failing, 0), "L0"),
                          "ICON_OVERLAY_STATUS"));
        EXPECT_EQ("ICON_OVERLAY_STATUS_INFO",
                  DriveRowValue(
                      PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(informing, 0), "L0"),
                      "ICON_OVERLAY_STATUS"));
    });
}

// Follows the main section from its first row down. An erase state takes the place of the drive's
// status, the role row depends on the selected controller, and texts read from the drive are
// escaped before they are placed in a message.
TEST_F(PhysicalDriveDetails, StatusRoleAndIdentityRows) {
    InFreshProcess([this] {
        // An empty controller is enough here: it is not in HBA mode, so the role row appears. The
        // end of the test selects one that is.
        const Core::DevicePtr c = Master("C", {});
        const Core::DevicePtr a =
            AddNode(c, ATTR_VALUE_TYPE_ARRAY, "A", {{ATTR_NAME_ARRAY_LABEL, "A"}});
        // The array needs this logical drive for the number in its name:
        // "STR_ARRAY_NAME_SHORT|A|1" below. In DevicePathRows the arrays have no logical drive and
        // the same field is 0.
        AddNode(a, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L");
        const Core::DevicePtr erasing =
            AddDetailsDrive(c, "E",
                            {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING},
                             {ATTR_NAME_ERASE_PERCENT_COMPLETE, "37"},
                             {ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE},
                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        const DriveRows erasingRows = PhysicalDriveRowsOf(
            KVTSAL::BuildPhysicalDriveDetails(erasing, 3), "STR_PHYSICAL_DRIVE_DETAILS");
        // Fatal on purpose: begin() + 2 on a shorter list would be undefined behaviour in the
        // comparison that follows.
        ASSERT_GE(erasingRows.size(), 2u);
        // A message with arguments is the key followed by its arguments, separated by '|'. The
        // percentage "37" is passed as "37%", and the OK status of the drive does not appear in
        // this section's status row.
        EXPECT_EQ((DriveRows{{ATTR_NAME_STATUS,
                              "GUI_VALUE_STATUS_WITH_PERCENT|ATTR_VALUE_ERASE_STATUS_ERASING|37%"},
                             {ATTR_NAME_ERASE_PATTERN, "STR_ERASE_PATTERN_BLOCK_ERASE"}}),
                  DriveRows(erasingRows.begin(), erasingRows.begin() + 2));

        // The drive has both failed and finished an erase. The status row reports the completed
        // erase; the erase pattern and the failure reason get no row, although both attributes are
        // set.
        const Core::DevicePtr completed =
            AddDetailsDrive(c, "K",
                            {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED},
                             {ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_OVERWRITE},
                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED},
                             {ATTR_NAME_LAST_FAILURE_REASON, "ATTR_VALUE_OTHER_REASON"}});
        const KVTSAL::DetailsPage completedPage = KVTSAL::BuildPhysicalDriveDetails(completed, 3);
        const DriveRows completedRows =
            PhysicalDriveRowsOf(completedPage, "STR_PHYSICAL_DRIVE_DETAILS");
        EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_COMPLETED,
                  DriveRowValue(completedRows, ATTR_NAME_STATUS));
        EXPECT_EQ(kNoDriveRow, DriveRowValue(completedRows, ATTR_NAME_ERASE_PATTERN));
        EXPECT_EQ(kNoDriveRow, DriveRowValue(completedRows, ATTR_NAME_LAST_FAILURE_REASON));
        // The two sections treat the same drive differently: FAILED here, the erase state in the
        // main section. A change that shares the status code between them has to keep that
        // difference.
        EXPECT_EQ(
            ATTR_VALUE_STATUS_FAILED,
            DriveRowValue(PhysicalDriveRowsOf(completedPage, "STR_LESS_INFO"), ATTR_NAME_STATUS))
            << "the summary keeps the drive's own status";

        // Role, unsupported reasons, identity texts (escaped), firmware with a recommendation.
        const Core::DevicePtr data = AddDetailsDrive(
            c, "D",
            {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA},
             {ATTR_NAME_BLOCK_SIZE, "512"},
             {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
             {ATTR_NAME_DRIVE_MODEL, "M<odel>"},
             {ATTR_NAME_SERIAL_NUMBER, "S|N "},
             {ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE},
             {ATTR_NAME_FIRMWARE_REVISION, "1.0<"},
             {ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, "2.0|"},
             {ATTR_NAME_ROTATIONAL_SPEED, "7200<"}});
        // The role row comes from the drive type, and the array row after it comes from this
        // association.
        Associate(data, ASSOCIATION_DATA_DRIVE, {a});
        // A list attribute is shown as one row per element. The first row carries the attribute
        // name and the following ones an empty key, so R1, R2 and R3 give the keys {name, "", ""}.
        Core::AttributeList reasons;
        for (const char* reason : {"R1", "R2", "R3"})
            reasons.PushBack(Core::AttributeValue(reason));
        data->SetAttribute(ATTR_NAME_DRIVE_UNSUPPORTED_REASON, Core::AttributeValue(reasons));
        const DriveRows rows = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(data, 3),
                                                   "STR_PHYSICAL_DRIVE_DETAILS");
        // Five rows taken from the role row onward, which also checks that the array and the
        // reasons follow it directly. The continuation rows have an empty key, so a lookup by key
        // could not tell R2 from R3.
        EXPECT_EQ((DriveRows{{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA},
                             {"STR_ASSOCIATED_ARRAY", "STR_ARRAY_NAME_SHORT|A|1"},
                             {ATTR_NAME_DRIVE_UNSUPPORTED_REASON, "R1"},
                             {"", "R2"},
                             {"", "R3"}}),
                  DriveRowsFrom(rows, ATTR_NAME_DRIVE_TYPE, 5));
        // The same 512 over 4096 pair that sets IS_512E in the header turns the logical size into
        // "512e" here.
        EXPECT_EQ("STR_VALUE_LOGICAL_PHYSICAL_BLOCK_SIZE|512e|4096",
                  DriveRowValue(rows, "STR_LOGICAL_PHYSICAL_BLOCK_SIZE"));
        EXPECT_EQ("M&lt;odel&gt;", DriveRowValue(rows, ATTR_NAME_DRIVE_MODEL));
        // '|' separates a message key from its arguments, so one inside drive text is written as
        // "&#x7C;" to keep it from being read as a separator. The trailing blank stays, unlike in
        // the header.
        EXPECT_EQ("S&#x7C;N ", DriveRowValue(rows, ATTR_NAME_SERIAL_NUMBER)) << "not trimmed here";
        EXPECT_EQ("STR_DRIVE_FIRMARE_VERSION_WITH_RECOMMENDATION|1.0&lt;|2.0&#x7C;",
                  DriveRowValue(rows, ATTR_NAME_FIRMWARE_REVISION));
        EXPECT_EQ("STR_VALUE_ROTATIONAL_SPEED|7200&lt;",
                  DriveRowValue(rows, ATTR_NAME_ROTATIONAL_SPEED));
        // The drive has no size attribute, and the row is still shown with a size of zero.
        EXPECT_EQ("0 MiB (0 MB)", DriveRowValue(rows, ATTR_NAME_VOLUME_SIZE_KB));

        // No drive type attribute and no association: the role row is present and reads
        // "unassigned".
        const Core::DevicePtr unassigned = AddDetailsDrive(c, "U", {});
        EXPECT_EQ(
            ATTR_VALUE_DRIVE_TYPE_UNASSIGNED,
            DriveRowValue(PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(unassigned, 3),
                                              "STR_PHYSICAL_DRIVE_DETAILS"),
                          ATTR_NAME_DRIVE_TYPE));
        // The drive still hangs under controller C; only the selection changes. That its role row
        // disappears shows that the mode is read from the master device and not from the drive's
        // parent.
        Master("H", {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
        EXPECT_EQ(kNoDriveRow, DriveRowValue(PhysicalDriveRowsOf(
                                                 KVTSAL::BuildPhysicalDriveDetails(unassigned, 3),
                                                 "STR_PHYSICAL_DRIVE_DETAILS"),
                                             ATTR_NAME_DRIVE_TYPE))
            << "HBA mode";
    });
}

// Each path becomes a message whose key says which of port, box and bay it has. The test then
// repeats the call with the same paths on a drive of the non-RAID type.
TEST(PhysicalDriveMainSection, PathsAndRedundantPaths) {
    const Core::DevicePtr d =
        MakeNode(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D",
                 {{ATTR_NAME_PHY_COUNT, "2"}, {ATTR_NAME_CURRENT_TEMPERATURE, "30"}});
    // Four paths give three rows. The first is inactive and becomes the redundant path, the second
    // is active and has no bay, the third has a port and a bay but no box and gives no row, and
    // the fourth has no port and is shown by box, bay and status.
    d->SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS,
                    DrivePathList({{{ATTR_NAME_PORT, "1I"},
                                    {ATTR_NAME_BOX, "1"},
                                    {ATTR_NAME_BAY, "4"},
                                    {ATTR_NAME_IS_PATH_ACTIVE, ATTR_VALUE_IS_PATH_ACTIVE_FALSE}},
                                   {{ATTR_NAME_PORT, "2I"},
                                    {ATTR_NAME_BOX, "2"},
                                    {ATTR_NAME_IS_PATH_ACTIVE, ATTR_VALUE_IS_PATH_ACTIVE_TRUE}},
                                   {{ATTR_NAME_PORT, "3I"}, {ATTR_NAME_BAY, "5"}},
                                   {{ATTR_NAME_BOX, "3"},
                                    {ATTR_NAME_BAY, "6"},
                                    {ATTR_NAME_MULTI_DOMAIN_STATUS,
                                     ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE}}}));
    const DriveRows rows =
        PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(d, 3), "STR_PHYSICAL_DRIVE_DETAILS");
    // The window ends with the PHY count, which proves that no further path row, such as one for
    // "3I", stands between the paths and that count.
    EXPECT_EQ((DriveRows{{"GUI_NAME_REDUNDANT_PATH", "STR_PORT_BOX_BAY|1I|1|4"},
                         {"GUI_NAME_ACTIVE_PATH", "STR_PORT_BOX_NOBAY|2I|2"},
                         {"", std::string("STR_BOX_BAY_STATUS|3|6|") +
                                  ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
                         {ATTR_NAME_PHY_COUNT, "2"}}),
              DriveRowsFrom(rows, "GUI_NAME_REDUNDANT_PATH", 4));

    // A drive behind a non-RAID path has no path or PHY rows, but its temperature.
    const Core::DevicePtr direct =
        MakeNode(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, "N",
                 {{ATTR_NAME_PHY_COUNT, "2"}, {ATTR_NAME_CURRENT_TEMPERATURE, "30"}});
    // Uses the same paths value as the first drive, so the node type is the difference that makes
    // the path and PHY rows disappear.
    direct->SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS,
                         d->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS));
    const DriveRows directRows = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(direct, 3),
                                                     "STR_PHYSICAL_DRIVE_DETAILS");
    EXPECT_EQ(0u, CountDriveRows(directRows, "GUI_NAME_REDUNDANT_PATH"));
    EXPECT_EQ(kNoDriveRow, DriveRowValue(directRows, ATTR_NAME_PHY_COUNT));
    EXPECT_EQ("STR_DEGREE_CELSIUS|30", DriveRowValue(directRows, ATTR_NAME_CURRENT_TEMPERATURE));
}

// One message is chosen from several flags, and the choice also decides which value rows follow
// it.
TEST(PhysicalDriveMainSection, SsdWearMessages) {
    const DriveAttributes supported = {
        {ATTR_NAME_EXINFO_SUPPORTED, ATTR_VALUE_EXINFO_SUPPORTED_TRUE}};
    // Puts the supported flag in front of the attributes of a case. The "not supported" case is
    // written without it because it sets that attribute itself.
    const auto with = [&](DriveAttributes more) {
        DriveAttributes all = supported;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* what;
        DriveAttributes attributes;
        DriveRows rows;  // every SSD row, in order
    };
    // Unsupported and log-full drives show the message alone; the utilization of 12 is withheld.
    // The 56-day and 2 percent warnings together have a message of their own, and a SMART trip
    // replaces the 56-day message. Utilization is cut to two decimals, not rounded: 98.456 gives
    // "98.45%", where rounding would give "98.46%". Without the attribute it reads "0.00%".
    const std::vector<Case> cases = {
        {"not supported",
         {{ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"}},
         {{"STR_SSD_STATUS_MESSAGE", ATTR_VALUE_STATUS_NOT_SUPPORTED}}},
        {"log full",
         with({{ATTR_NAME_EXINFO_LOG_FULL, ATTR_VALUE_EXINFO_LOG_FULL_TRUE},
               {ATTR_NAME_EXINFO_SSD_UTILIZATION, "12"}}),
         {{"STR_SSD_STATUS_MESSAGE", "STR_ORVEX_WEAR_GAUGE_LOG_FULL_WARNING"}}},
        {"56 days and 2 percent",
         with({{ATTR_NAME_EXINFO_HAS_56DAY_WARNING, ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE},
               {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
                ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT},
               {ATTR_NAME_EXINFO_POWER_ON_HOURS, "1000"},
               {ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, "41"},
               {ATTR_NAME_EXINFO_SSD_UTILIZATION, "98.456"}}),
         {{"STR_SSD_STATUS_MESSAGE", "STR_MSG_SSD_56_DAY_2PERCENT_LIFE_REMAINING"},
          {ATTR_NAME_EXINFO_POWER_ON_HOURS, "1000"},
          {ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, "STR_UNITS_DAYS|41"},
          {ATTR_NAME_EXINFO_SSD_UTILIZATION, "98.45%"}}},
        {"5 percent alone; no utilization reads as zero",
         with({{ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING,
                ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT}}),
         {{"STR_SSD_STATUS_MESSAGE", "STR_MSG_SSD_5PERCENT_LIFE_REMAINING"},
          {ATTR_NAME_EXINFO_SSD_UTILIZATION, "0.00%"}}},
        {"SMART trip whatever else",
         with({{ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
                ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE},
               {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE}}),
         {{"STR_SSD_STATUS_MESSAGE", "STR_MSG_SSD_SMART_TRIP"},
          {ATTR_NAME_EXINFO_SSD_UTILIZATION, "0.00%"}}},
        {"56 days alone",
         with({{ATTR_NAME_EXINFO_HAS_56DAY_WARNING, ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE}}),
         {{"STR_SSD_STATUS_MESSAGE", "STR_MSG_SSD_56DAY_WARNING"},
          {ATTR_NAME_EXINFO_SSD_UTILIZATION, "0.00%"}}},
    };
    for (const Case& c : cases) {
        const Core::DevicePtr d = MakeNode(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, "D");
        for (const auto& [key, value] : c.attributes)
            d->SetAttribute(key, Core::AttributeValue(value));
        const DriveRows rows = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(d, 3),
                                                   "STR_PHYSICAL_DRIVE_DETAILS");
        // The window is as long as the expected list, so this checks the start and order of the
        // SSD rows but would not notice one too many.
        EXPECT_EQ(c.rows, DriveRowsFrom(rows, "STR_SSD_STATUS_MESSAGE", c.rows.size())) << c.what;
        // Counts the four SSD keys over the whole section to catch surplus rows. In the log-full
        // case one row is expected; a utilization row that slipped in would make the sum 2.
        std::size_t after = 0;
        for (const char* key :
             {"STR_SSD_STATUS_MESSAGE", ATTR_NAME_EXINFO_POWER_ON_HOURS,
              ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, ATTR_NAME_EXINFO_SSD_UTILIZATION})
            after += CountDriveRows(rows, key);
        EXPECT_EQ(c.rows.size(), after) << c.what;
    }
}

// Several rows need support on the controller as well as an attribute on the drive. The same drive
// is shown with a supporting master and with a bare one.
TEST_F(PhysicalDriveDetails, ControllerSideRows) {
    InFreshProcess([this] {
        // Both boot volumes hold the same identifier as the drive below, which is what makes it
        // primary and secondary at once.
        const DriveAttributes controllerSupport = {
            {ATTR_NAME_ENCRYPTION_SUPPORTED, ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE},
            {ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE},
            {ATTR_NAME_BOOT_VOLUME_PRIMARY, "5000C500"},
            {ATTR_NAME_BOOT_VOLUME_SECONDARY, "5000C500"},
            {ATTR_NAME_BOOT_CONNECTOR_SUPPORTED, "ATTR_VALUE_BOOT_CONNECTOR_SUPPORTED_TRUE"},
            {ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED,
             "ATTR_VALUE_CONTROLLER_MANAGED_SED_SUPPORTED_TRUE"}};
        // The position of the entries matters: the last part of this test changes the second one,
        // index 1, to hide the drive from the operating system.
        const DriveAttributes drive = {
            {ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE},
            {ATTR_NAME_DRIVE_EXPOSED_TO_OS, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE},
            {ATTR_NAME_BOOT_TARGET, ATTR_VALUE_BOOT_TARGET_TRUE},
            {ATTR_NAME_DRIVE_UNIQUE_ID_LONG, "5000C500"},
            {ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE},
            {ATTR_NAME_DRIVE_FEATURE_SED, ATTR_VALUE_DRIVE_FEATURE_SED_TRUE},
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
             ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE},
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED,
             ATTR_VALUE_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED_TRUE}};
        const Core::DevicePtr supporting = Master("C", controllerSupport);
        const Core::DevicePtr d = AddDetailsDrive(supporting, "D", drive);
        const DriveRows rows = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(d, 3),
                                                   "STR_PHYSICAL_DRIVE_DETAILS");
        EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE,
                  DriveRowValue(rows, ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE));
        // "5000C500" on the drive matches the controller's primary and its secondary boot volume,
        // so one combined value is expected and not two rows.
        EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY_AND_SECONDARY,
                  DriveRowValue(rows, ATTR_NAME_LOGICAL_DRIVE_BOOT));
        EXPECT_EQ(ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE,
                  DriveRowValue(rows, ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR));
        // Two ownership flags are set, so the two-element list message is used, with the foreign
        // owner before the other one.
        EXPECT_EQ(std::string("STR_SED_OWNERSHIP_LIST2|") +
                      ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE + "|" +
                      ATTR_VALUE_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED_TRUE,
                  DriveRowValue(rows, "STR_SED_OWNERSHIP"));
        // The row exists and its value is empty. A missing row would give kNoDriveRow, which is
        // what the run with the bare controller expects.
        EXPECT_EQ("", DriveRowValue(rows, "STR_SED_TYPE"));

        // Without support (and without a master device) none of these rows; the drive's own
        // SED rows stay.
        Master("P", {});
        // d is still a child of the supporting controller. Selecting "P" is enough to remove the
        // rows, so the support flags come from the master device.
        const DriveRows plain = PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(d, 3),
                                                    "STR_PHYSICAL_DRIVE_DETAILS");
        for (const char* key :
             {ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, ATTR_NAME_LOGICAL_DRIVE_BOOT,
              ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, "STR_SED_OWNERSHIP", "STR_SED_TYPE"})
            EXPECT_EQ(kNoDriveRow, DriveRowValue(plain, key)) << key;
        EXPECT_EQ(ATTR_VALUE_DRIVE_FEATURE_SED_TRUE,
                  DriveRowValue(plain, ATTR_NAME_DRIVE_FEATURE_SED));

        // Not exposed to the operating system: no boot row.
        Master("C", controllerSupport);
        DriveAttributes hidden = drive;
        // Index 1 is the exposed-to-OS attribute in the list above. Inserting an entry before it
        // would change a different attribute here.
        hidden[1].second = "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE";
        // The selected "C" is a second node with the same support attributes, while this drive
        // hangs under the first one. The boot volumes still match its identifier, so the exposure
        // value is what removes the boot row.
        const Core::DevicePtr h = AddDetailsDrive(supporting, "H", hidden);
        EXPECT_EQ(kNoDriveRow,
                  DriveRowValue(PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(h, 3),
                                                    "STR_PHYSICAL_DRIVE_DETAILS"),
                                ATTR_NAME_LOGICAL_DRIVE_BOOT));
    });
}

// The section appears when the selected controller has both the matching OEM id and the support
// flag. Its contents then depend on the drive's carrier status.
TEST_F(PhysicalDriveDetails, AuthenticationSection) {
    InFreshProcess([this] {
        // The loop at the end picks these two entries by index: 0 is the OEM id and 1 is the
        // support flag.
        const DriveAttributes ownMake = {
            {ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR},
            {ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT,
             ATTR_VALUE_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT_TRUE}};
        const Core::DevicePtr c = Master("C", ownMake);
        const Core::DevicePtr ok = AddDetailsDrive(
            c, "OK",
            {{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK},
             {ATTR_NAME_CARRIER_APPLICATION_VERSION, "1<2"},
             {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "3"}});
        const Core::DevicePtr failed =
            AddDetailsDrive(c, "NO",
                            {{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                              ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION},
                             {ATTR_NAME_CARRIER_APPLICATION_VERSION, "1"}});
        const Core::DevicePtr unknown = AddDetailsDrive(c, "UN", {});
        EXPECT_EQ((DriveRows{{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                              ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK},
                             {ATTR_NAME_CARRIER_APPLICATION_VERSION, "1&lt;2"},
                             {ATTR_NAME_CARRIER_BOOTLOADER_VERSION, "3"}}),
                  PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(ok, 3),
                                      "STR_PHYSICAL_DRIVE_AUTHENTICATION"));
        // This drive has an application version, but with a status other than OK the status is the
        // single row of the section.
        EXPECT_EQ((DriveRows{{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                              ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION}}),
                  PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(failed, 3),
                                      "STR_PHYSICAL_DRIVE_AUTHENTICATION"));
        // A drive without a carrier status is reported as failed; the row is neither dropped nor
        // left empty.
        EXPECT_EQ((DriveRows{{ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                              ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL}}),
                  PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(unknown, 3),
                                      "STR_PHYSICAL_DRIVE_AUTHENTICATION"));
        // The section sits between the main details and the device path.
        const std::vector<std::string> withSection = {"L0", "STR_PHYSICAL_DRIVE_DETAILS",
                                                      "STR_PHYSICAL_DRIVE_AUTHENTICATION",
                                                      "STR_DEVICE_PATH", "STR_LESS_INFO"};
        EXPECT_EQ(withSection, DriveSectionNames(KVTSAL::BuildPhysicalDriveDetails(ok, 3)));

        // Each turn meets one of the two conditions: first the support flag with another OEM id,
        // then the right OEM id without the flag. Either one alone must leave the section out.
        for (const DriveAttributes& other :
             {DriveAttributes{ownMake[1],
                              {ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_MALVEC}},
              DriveAttributes{ownMake[0]}}) {
            Master("O", other);
            // The page is a temporary that dies at the end of this statement, so the pointer is
            // compared with null and not kept.
            EXPECT_EQ(nullptr, FindDriveSection(KVTSAL::BuildPhysicalDriveDetails(ok, 3),
                                                "STR_PHYSICAL_DRIVE_AUTHENTICATION"));
        }
    });
}

// The section lists the controller and then the arrays the drive belongs to. The whole text is in
// the row key and the value is empty, which is why the expected pairs end in "".
TEST_F(PhysicalDriveDetails, DevicePathRows) {
    InFreshProcess([this] {
        // Both a controller name and a marketing name are set, to show that the row uses the
        // marketing name: "Kv 8i" and not "N".
        const Core::DevicePtr c = Master("C", {{ATTR_NAME_SLOT, "3"},
                                               {ATTR_NAME_CONTROLLER_NAME, "N"},
                                               {ATTR_NAME_MARKETING_NAME, "Kv 8i"}});
        const Core::DevicePtr a =
            AddNode(c, ATTR_VALUE_TYPE_ARRAY, "A", {{ATTR_NAME_ARRAY_LABEL, "A"}});
        const Core::DevicePtr b =
            AddNode(c, ATTR_VALUE_TYPE_ARRAY, "B", {{ATTR_NAME_ARRAY_LABEL, "B"}});
        const Core::DevicePtr data = AddDetailsDrive(c, "D", {});
        Associate(data, ASSOCIATION_DATA_DRIVE, {a});
        const Core::DevicePtr spare = AddDetailsDrive(c, "S", {});
        Associate(spare, ASSOCIATION_SPARE_DRIVE, {a, b});
        // A spare of B and a data drive of A. Its path is expected to show A alone, so data arrays
        // take precedence over spare arrays and the two lists are not merged.
        const Core::DevicePtr both = AddDetailsDrive(c, "X", {});
        Associate(both, ASSOCIATION_SPARE_DRIVE, {b});
        Associate(both, ASSOCIATION_DATA_DRIVE, {a});
        // The data association exists but holds no device. If its presence alone decided, the path
        // would show no array; the expected row is B, from the spare association.
        const Core::DevicePtr emptyData = AddDetailsDrive(c, "E", {});
        Associate(emptyData, ASSOCIATION_DATA_DRIVE, {});
        Associate(emptyData, ASSOCIATION_SPARE_DRIVE, {b});
        const std::pair<std::string, std::string> controllerRow{
            "STR_CONTROLLER_NAME_SLOT|Kv 8i|3|C", ""};
        // The fields are the label, the number of logical drives (0 here) and the identifier of
        // the node. The role row in the main section uses the same message without the identifier.
        const std::pair<std::string, std::string> aRow{"STR_ARRAY_NAME_SHORT|A|0|A", ""};
        const std::pair<std::string, std::string> bRow{"STR_ARRAY_NAME_SHORT|B|0|B", ""};
        const auto path = [](const Core::DevicePtr& drive) {
            return PhysicalDriveRowsOf(KVTSAL::BuildPhysicalDriveDetails(drive, 3),
                                       "STR_DEVICE_PATH");
        };
        EXPECT_EQ((DriveRows{controllerRow, aRow}), path(data));
        EXPECT_EQ((DriveRows{controllerRow, aRow, bRow}), path(spare));
        EXPECT_EQ((DriveRows{controllerRow, aRow}), path(both));
        EXPECT_EQ((DriveRows{controllerRow, bRow}), path(emptyData))
            << "an empty association is absent";

        const Core::DevicePtr hba = Master("H", {}, ATTR_VALUE_TYPE_HBA);
        const Core::DevicePtr direct =
            AddDetailsDrive(hba, "N", {}, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE);
        const KVTSAL::DetailsPage page = KVTSAL::BuildPhysicalDriveDetails(direct, 3);
        // Comparing with an empty list also proves that the section is on the page, because a
        // missing one would come back as the placeholder row.
        EXPECT_EQ(DriveRows{}, PhysicalDriveRowsOf(page, "STR_DEVICE_PATH"))
            << "no controller row on an HBA";
    });
}

// A log page section needs the controller to support log pages and the drive to support that page.
// The drive keeps its attributes while the controller is exchanged at the end.
TEST_F(PhysicalDriveDetails, HealthLogSections) {
    InFreshProcess([this] {
        // Set on the controller, not on the drive. Without it no log section is built, whatever
        // the drive reports.
        const DriveAttributes logPages = {
            {ATTR_NAME_NVME_LOGPAGES_SUPPORTED, "ATTR_VALUE_NVME_LOGPAGES_SUPPORTED_TRUE"}};
        const Core::DevicePtr c = Master("C", logPages);
        const Core::DevicePtr both = AddDetailsDrive(
            c, "B",
            {{ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT, ATTR_VALUE_DRIVE_HEALTH_LOG_SUPPORT_TRUE},
             {ATTR_NAME_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT,
              ATTR_VALUE_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT_TRUE},
             {ATTR_NAME_LOG1_COMPOSITE_TEMP, "310"},
             {ATTR_NAME_LOG1_TEMP_SENSOR_1, "305"},
             {ATTR_NAME_LOG1_PERCENTAGE_USED, "3"},
             {ATTR_NAME_LOG2_PLP_START_COUNT, "9"},
             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        const KVTSAL::DetailsPage page = KVTSAL::BuildPhysicalDriveDetails(both, 3);
        // The log sections come after the device path and before the summary, so the summary stays
        // last.
        EXPECT_EQ((std::vector<std::string>{"L0", "STR_PHYSICAL_DRIVE_DETAILS", "STR_DEVICE_PATH",
                                            "STR_NVME_LOG_PAGE_1", "STR_NVME_LOG_PAGE_2",
                                            "STR_LESS_INFO"}),
                  DriveSectionNames(page));
        const DriveRows log = PhysicalDriveRowsOf(page, "STR_NVME_LOG_PAGE_1");
        // Rows with a unit are shown even when the drive has no value, with an empty argument:
        // sensor 2 is unset and gives "STR_DEGREE_KELVIN|". Temperatures keep the kelvin figure
        // they are read with, so 310 stays 310.
        EXPECT_EQ((DriveRows{{ATTR_NAME_LOG1_COMPOSITE_TEMP, "STR_DEGREE_KELVIN|310"},
                             {ATTR_NAME_LOG1_PERCENTAGE_USED, "3"},
                             {ATTR_NAME_LOG1_WARNING_COMPOSITE_TEMP_TIME, "STR_TIME_MINUTES|"},
                             {ATTR_NAME_LOG1_CRITICAL_COMPOSITE_TEMP_TIME, "STR_TIME_MINUTES|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_1, "STR_DEGREE_KELVIN|305"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_2, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_3, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_4, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_5, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_6, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_7, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP_SENSOR_8, "STR_DEGREE_KELVIN|"},
                             {ATTR_NAME_LOG1_TEMP1_TOTAL_TIME, "STR_TIME_SECONDS|"},
                             {ATTR_NAME_LOG1_TEMP2_TOTAL_TIME, "STR_TIME_SECONDS|"}}),
                  log);
        // One attribute of the second page is set and one row comes out, so values that are not
        // set add no empty rows here.
        EXPECT_EQ((DriveRows{{ATTR_NAME_LOG2_PLP_START_COUNT, "9"}}),
                  PhysicalDriveRowsOf(page, "STR_NVME_LOG_PAGE_2"));
        const DriveRows summary = PhysicalDriveRowsOf(page, "STR_LESS_INFO");
        EXPECT_EQ("STR_LESS_INFO", DriveSectionNames(page).back());
        // Status and size, with nothing from the log pages added to the summary.
        EXPECT_EQ(2u, summary.size());

        // Reports the extended log alone, so the second page must appear without the first: the
        // two support flags are independent.
        const Core::DevicePtr extended =
            AddDetailsDrive(c, "X",
                            {{ATTR_NAME_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT,
                              ATTR_VALUE_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT_TRUE}});
        const KVTSAL::DetailsPage extendedPage = KVTSAL::BuildPhysicalDriveDetails(extended, 3);
        EXPECT_EQ((std::vector<std::string>{"L0", "STR_PHYSICAL_DRIVE_DETAILS", "STR_DEVICE_PATH",
                                            "STR_NVME_LOG_PAGE_2", "STR_LESS_INFO"}),
                  DriveSectionNames(extendedPage));
        EXPECT_EQ((DriveRows{{ATTR_NAME_MARKETING_BLOCKS, "0 MiB (0 MB)"}}),
                  PhysicalDriveRowsOf(extendedPage, "STR_LESS_INFO"))
            << "no status attribute: the size alone";

        // A controller without the log page attribute becomes the master. The drive that showed
        // both pages above now shows neither.
        Master("N", {});
        EXPECT_EQ((std::vector<std::string>{"L0", "STR_PHYSICAL_DRIVE_DETAILS", "STR_DEVICE_PATH",
                                            "STR_LESS_INFO"}),
                  DriveSectionNames(KVTSAL::BuildPhysicalDriveDetails(both, 3)))
            << "the controller does not pass the log pages";
    });
}

// ---- the drive pages of a simulated machine ----

class DrivePagesOnMachine : public simtest::SimCommandTest {};

// Turns a page into text for the golden comparison: sections indented by two blanks, rows by four,
// in page order. The spacing is part of the stored text, so changing it here changes the whole
// golden listing.
std::string FlattenDrivePage(const KVTSAL::DetailsPage& page) {
    std::string text;
    for (const KVTSAL::DetailsSection& section : page) {
        text += "  [" + section.first + "]\n";
        for (const auto& [key, value] : section.second) text += "    " + key + " = " + value + "\n";
    }
    return text;
}

// The status machine discovered and read by the storage library (ctl1: SAS
// disks in two enclosures, SSDs with wear data, an NVMe drive behind the controller, a failed
// drive; the drives of the adapters), each drive's full page with its adapter as the master, and
// the controller cache page of each controller.
TEST_F(DrivePagesOnMachine, EveryDrivePage) {
    InFreshProcess([this] {
        const std::string config = browsertest::StatusMachineText();
        // Fatal, because without a configuration there would be no machine to discover and the
        // later checks would only report the consequences.
        ASSERT_FALSE(config.empty());
        LoadConfig(config);
        // The sequence matters: the configuration is loaded and the operations are registered
        // before the tree is enumerated, and the searches below work on the tree that the
        // enumeration fills.
        STORAGEMOD::RegisterOperations();
        const Core::DevicePtr root = Schema::ModRoot::Create();
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;

        std::string listing;
        std::size_t drives = 0;
        // Controllers are listed before HBAs, and for each adapter the physical drives come before
        // those on a non-RAID path. The listing is compared as one text, so this order is part of
        // the expected result.
        for (const char* adapterType : {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA}) {
            for (const Core::DevicePtr& adapter : Schema::FindDevicesOfType(root, adapterType)) {
                // Each adapter is registered under its own identifier and selected before its
                // pages are built, because the builders read controller facts from the selection.
                // Building the pages first would use the previous adapter's settings.
                manager.AddDevice(Id(adapter), adapter);
                ASSERT_TRUE(manager.SelectDevice(Id(adapter)));
                // Read back from the manager and used from here on, so the listing shows the
                // device that is really selected and the drives found beneath it.
                const Core::DevicePtr master = manager.GetMasterDevice();
                listing += "master " + Id(master) + "\n";
                // The cache page is built for array controllers alone; HBAs contribute just their
                // drives.
                if (std::string(adapterType) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
                    listing += " controller cache\n" +
                               FlattenDrivePage(KVTSAL::BuildControllerCacheDetails(master, 3));
                for (const char* driveType :
                     {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE})
                    for (const Core::DevicePtr& drive :
                         Schema::FindDevicesOfType(master, driveType)) {
                        // Counted separately from the text, so that the check after the loops can
                        // tell a listing with too few drives.
                        ++drives;
                        listing += " drive " + Id(drive) + "\n" +
                                   FlattenDrivePage(KVTSAL::BuildPhysicalDriveDetails(drive, 3));
                    }
            }
        }
        // A drive outside every adapter (none expected) would show up here.
        for (const char* driveType :
             {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE})
            for (const Core::DevicePtr& drive : Schema::FindDevicesOfType(root, driveType))
                if (!Schema::FindOwningAdapter(drive)) listing += "outside " + Id(drive) + "\n";
        // A lower bound that does not depend on the golden file: a discovery that finds hardly any
        // drives fails here even if the stored text were to match it. It is not fatal, so the
        // golden comparison still runs and shows what was found.
        EXPECT_GE(drives, 8u);
        kvt::test::ExpectGolden("physical_drive_pages_machine.txt", listing);
    });
}

}  // namespace
