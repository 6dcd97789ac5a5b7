// The show operation on small built trees: the dispatch and its refusal, headings printed once,
// attribute lines, durations, the drive-group headings (arrays, drive kinds, shared spares) and
// the one-line physical-drive entries.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/ShowTrees.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::Associate;
using kvt_test::NewPlainNode;
using kvt_test::ShownController;
using kvt_test::ShownDataDrive;
using kvt_test::ShownDrive;

// Builds an array node under the controller for the tests that need headings. The label also picks
// the array number: "A" gives 0, "B" gives 1 and every other label 2, so "C" in the cache test is
// number 2. The unique id comes from the label as well, so two arrays in one tree need different
// labels.
Core::DevicePtr ShownArray(const Core::DevicePtr& controller, const std::string& label,
                           const Attributes& more = {}) {
    return NewPlainNode(kvt_test::JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                                  {"ATTR_NAME_UNIQUE_ID", "array " + label},
                                                  {"ATTR_NAME_ARRAY_NUMBER", label == "A"   ? "0"
                                                                             : label == "B" ? "1"
                                                                                            : "2"},
                                                  {"ATTR_NAME_ARRAY_LABEL", label}},
                                                 more),
                        controller);
}

// Every show made by Show() prints into the one buffer out_, and Output() empties it, so a test
// compares just what was printed since its last Output() call. GoogleTest builds a new fixture for
// each test, so the buffer starts empty.
class ShowOperation : public ::testing::Test {
protected:
    // The error code is global and outlives a test. Without the reset, the 1 left by a refusal in
    // one test would still be there in the next, and a check for 1 would prove nothing.
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }

    // Each call gives a new show with no heading printed yet, though all of them write to the same
    // buffer. Tests use this to compare a show that has already listed something with one that has
    // not.
    CShowOp Show(bool detail = false) {
        return CShowOp(CLIPrinter(&out_, true), {.detail = detail});
    }
    // The text is copied before the clear, since clearing first would lose it. Headings returned
    // as strings by the heading methods do not pass through here; only printed text does.
    std::string Output() {
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }

    // The printers are given this buffer's address, so it has to outlive them. As a fixture member
    // it does, because the shows are locals of the test bodies.
    Common::OutputStreamToBuffer out_;
};

// Only the value 1 takes the singular, so zero reads "0 hrs". Hours are not carried over into
// days: the largest 32-bit value, 4294967295, is 1193046 hours (4294965600 seconds) with 1695
// seconds left, which is 28 minutes and 15 seconds.
TEST(ShowDuration, HoursMinutesAndSecondsWithTheirOnes) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0 hrs 0 mins 0 secs"},    {3661, "1 hr 1 min 1 sec"},
        {7322, "2 hrs 2 mins 2 secs"}, {59, "0 hrs 0 mins 59 secs"},
        {3600, "1 hr 0 mins 0 secs"},  {4294967295u, "1193046 hrs 28 mins 15 secs"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(KVTSCL_PRIVATE::FormatDuration(seconds), text) << seconds;
}

TEST_F(ShowOperation, AnUnknownDeviceIsRefusedAndTheRunGoesOn) {
    const Core::DevicePtr controller = ShownController();
    // The slot is a child of the same controller as the drive, so the refusal comes from its type
    // and not from its place in the tree.
    const Core::DevicePtr slot = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NVME_SLOT"}, {"ATTR_NAME_UNIQUE_ID", "slot"}},
        controller);
    const Core::DevicePtr drive = ShownDrive(controller, "1", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
    KVTSCL_PRIVATE::TargetList targets;
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(slot, false));
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(drive, false));
    // One show runs over both targets. The refused slot prints no controller heading, so the
    // heading still appears in front of the drive that follows.
    CShowOp show = Show();
    Common::shared_ptr<Core::DeviceOperation> operation;
    show.RunOnTargets(targets);
    EXPECT_EQ(Output(),
              "\nError: Cannot show this device. Not supported by show command.\n\n"
              "ZK RA-840 in slot 3\n"
              "\n   Unassigned\n\n"
              "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n");
    // The drive listed after the refusal does not set the code back to 0: one refused target marks
    // the whole run.
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
    // Perform returns false and hands back no operation even for a drive that the run above has
    // just listed. Printing is done through RunOnTargets, so a caller must not read this false as
    // a refusal.
    EXPECT_FALSE(show.Perform(drive, operation));
    EXPECT_FALSE(operation);
}

// NewControllerHeading returns the text with a line end when it differs from the last heading, and
// an empty string otherwise. The comparison has to cover the whole text: a prefix match would take
// "slot 1" for the "slot 10" printed just before.
TEST_F(ShowOperation, ControllerHeadingOncePerRunOfItsDevices) {
    CShowOp show = Show();
    EXPECT_EQ(show.NewControllerHeading("ZK RA-840 in slot 10"), "ZK RA-840 in slot 10\n");
    EXPECT_EQ(show.NewControllerHeading("ZK RA-840 in slot 10"), "");
    // A heading that only begins the last one names another controller.
    EXPECT_EQ(show.NewControllerHeading("ZK RA-840 in slot 1"), "ZK RA-840 in slot 1\n");
    // An empty heading stays empty, without even a line end, although it differs from the last
    // one.
    EXPECT_EQ(show.NewControllerHeading(""), "");
    // Slot 4 has not been headed yet, so the empty result below can only come from this flag.
    show.configView = true;
    EXPECT_EQ(show.NewControllerHeading("ZK RA-840 in slot 4"), "");
}

// An indent level is three spaces wide, so level 2 starts the line with six. The value " A1*-*B2 "
// is cut at "*-*" into two entries, and each gets its own label, indent and ending. The "|" in the
// ending would expose a blank left after an entry. The model is not set on the device, so its call
// prints nothing, not even the label.
TEST_F(ShowOperation, AttributeLinesPerEntryIndentedAndOnlyWhenPresent) {
    const Core::DevicePtr device = NewPlainNode(
        {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}, {"ATTR_NAME_SERIAL_NUMBER", " A1*-*B2 "}});
    CShowOp show = Show();
    show.PrintAttributeLine(device, "ATTR_NAME_STATUS", "Status: ", "\n", 2, 0);
    show.PrintAttributeLine(device, "ATTR_NAME_SERIAL_NUMBER", "Serial: ", "|\n", 1, 0);
    show.PrintAttributeLine(device, "ATTR_NAME_MODEL", "Model: ", "\n", 1, 0);
    EXPECT_EQ(Output(), "      Status: OK\n   Serial: A1|\n   Serial: B2|\n");
    // The status was printed a moment ago from the same device, so the empty output is due to the
    // disabled printer and not to a missing attribute.
    show.showPrinter.SetEnabled(false);
    show.PrintAttributeLine(device, "ATTR_NAME_STATUS", "Status: ", "\n", 0, 0);
    EXPECT_EQ(Output(), "");
}

// PhysicalDriveGroupHeading returns a heading only when the drive's group differs from the one
// before it. Its result therefore depends on the order of calls, and drives of one group must come
// one after another to share a heading.
TEST_F(ShowOperation, DrivesUnderTheirArrayAndKindHeadings) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr a = ShownArray(controller, "A");
    // Array B has a failed status and array A none, which covers both forms of the heading: "Array
    // B (Failed)" and the bare "Array A".
    const Core::DevicePtr b =
        ShownArray(controller, "B", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
    const std::vector<Core::DevicePtr> drives = {
        ShownDataDrive(controller, a, "1"),
        ShownDataDrive(controller, a, "2"),
        ShownDataDrive(controller, a, "3"),
        ShownDataDrive(controller, b, "4"),
        ShownDrive(controller, "5", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"),
        ShownDrive(controller, "6", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED")};
    CShowOp show = Show();
    std::vector<std::string> headings;
    for (const Core::DevicePtr& drive : drives)
        headings.push_back(show.PhysicalDriveGroupHeading(drive));
    // Drive 1 opens array A, and 2 and 3 stay in it; 4 opens array B; 5 opens the unassigned group
    // and 6 stays in it. That makes three headings for six drives.
    EXPECT_EQ(headings,
              (std::vector<std::string>{"\n   Array A\n\n", "", "", "\n   Array B (Failed)\n\n",
                                        "\n   Unassigned\n\n", ""}));
    // The show tree prints its arrays itself: only the kinds get headings there.
    CShowOp tree = Show();
    tree.configView = true;
    // This is the first drive given to the new show, so the empty string cannot mean that the
    // heading was already printed.
    EXPECT_EQ(tree.PhysicalDriveGroupHeading(drives[0]), "");
    EXPECT_EQ(tree.PhysicalDriveGroupHeading(drives[4]), "\n   Unassigned\n\n");
}

// Unassigned drives under one parent climb from it once; a drive under another parent, or under
// the same one after the tree changed, climbs again as a fresh show would.
TEST_F(ShowOperation, UnassignedDrivesClimbAgainUnderAnotherParentOrAChangedTree) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr a = ShownArray(controller, "A");
    // Makes an enclosure node to stand between a drive and whatever lies above it, so that finding
    // the group takes more than one step up the tree.
    const auto cage = [](const char* id, const Core::DevicePtr& parent) {
        return NewPlainNode(
            {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}, {"ATTR_NAME_UNIQUE_ID", id}},
            parent);
    };
    // A cage below a node of its own first (nothing above it).
    const Core::DevicePtr top = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "top"}});
    const Core::DevicePtr plain = cage("cage 1", top);
    const Core::DevicePtr belowArray = cage("cage 2", a);
    const char* const unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    const Core::DevicePtr first = ShownDrive(plain, "1", unassigned);
    const Core::DevicePtr second = ShownDrive(plain, "2", unassigned);
    // This drive is unassigned like the other two, but the climb from its cage meets array A, so
    // it is headed by the array and not by its kind.
    const Core::DevicePtr third = ShownDrive(belowArray, "3", unassigned);
    CShowOp show = Show();
    // Asks a new show and the long-lived one for the same heading and requires the same answer.
    // The new show has no memory of earlier climbs, so a stale memory in the other one shows up as
    // a difference.
    const auto heading = [&](const Core::DevicePtr& drive) {
        CShowOp fresh = Show();
        // The last group has to be handed over. Without it the new show would print a heading for
        // the second drive, where the running show rightly returns an empty string.
        fresh.lastDriveGroup = show.lastDriveGroup;
        const std::string expected = fresh.PhysicalDriveGroupHeading(drive);
        const std::string given = show.PhysicalDriveGroupHeading(drive);
        EXPECT_EQ(given, expected);
        return given;
    };
    EXPECT_EQ(heading(first), "\n   Unassigned\n\n");
    EXPECT_EQ(heading(second), "");
    EXPECT_EQ(heading(third), "\n   Array A\n\n");
    // Going back to the first drive also makes "Unassigned" the last group again. Otherwise the
    // last group would still be array A, and the check after the tree change would get an empty
    // string instead of the array's heading.
    EXPECT_EQ(heading(first), "\n   Unassigned\n\n");
    // The first cage's node joins the tree, below the array.
    a->ReceiveDevice(top);
    // The drive's parent is the same node as before; only a link two steps further up has changed.
    // Remembering a climb by the direct parent alone would therefore still answer "Unassigned".
    ASSERT_TRUE(second->GetParent() == plain && plain->GetParent() == top && top->GetParent() == a);
    EXPECT_EQ(heading(second), "\n   Array A\n\n");
}

TEST_F(ShowOperation, ASharedSpareUnderEachArrayOrTheNamedOneOnly) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr a = ShownArray(controller, "A");
    const Core::DevicePtr b = ShownArray(controller, "B");
    const Core::DevicePtr spare = ShownDrive(controller, "7", "ATTR_VALUE_DRIVE_TYPE_SPARE");
    Associate(spare, "ASSOCIATION_SPARE_DRIVE", {a, b});

    // Sorting the targets places the spare under both arrays; the run still heads it under each,
    // then lists it once more without a heading.
    KVTSCL_PRIVATE::TargetList targets;
    // Three entries for a spare of two arrays, one more than there are arrays. The first goes
    // under A, the second under B, and the third has no array left, which is why the entry appears
    // twice in a row at the end.
    for (int n = 0; n < 3; ++n) targets.PushBack(KVTSCL_PRIVATE::TargetEntry(spare, false));
    StorageUTILS(CLIPrinter(&out_, true)).SortTargetList(targets, false);
    CShowOp show = Show();
    // Set to the heading this controller would get, so the run takes it as already printed and the
    // output starts with the array.
    show.lastControllerHeading = "ZK RA-840 in slot 3";
    show.RunOnTargets(targets);
    const std::string entry =
        "      physicaldrive 1I:1:7 (port 1I:box 1:bay 7, SAS HDD, 300 GB, OK, shared spare)\n";
    EXPECT_EQ(Output(), "\n   Array A\n\n" + entry + "\n   Array B\n\n" + entry + entry);

    // The placements made by the sort are not kept in the show, so a new CShowOp does not drop
    // them. They are cleared here so that the next checks do not start from them.
    KVTSCL_PRIVATE::ClearSparePlacements();
    CShowOp named = Show();
    // With a named array the spare is headed under B although A is also associated with it. The
    // second call returns an empty string: the show does not move on to the other array.
    named.targetArrayLabel = "B";
    EXPECT_EQ(named.PhysicalDriveGroupHeading(spare), "\n   Array B\n\n");
    EXPECT_EQ(named.PhysicalDriveGroupHeading(spare), "");

    // A locked self-encrypting spare is not followed to its arrays.
    const Core::DevicePtr locked = ShownDrive(
        controller, "8", "ATTR_VALUE_DRIVE_TYPE_SPARE",
        {{"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"},
         {"ATTR_NAME_DRIVE_SED_SECURITY_STATUS", "ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED"}});
    // The association with array A is in place, so the empty heading below results from the drive
    // being locked and not from a missing link.
    Associate(locked, "ASSOCIATION_SPARE_DRIVE", {a});
    EXPECT_EQ(Show().PhysicalDriveGroupHeading(locked), "");
}

// A data drive's heading is found by following its association to an array. When that leads
// nowhere the result has to be an empty string, and when it leads in a circle the search has to
// stop.
TEST_F(ShowOperation, BrokenAssociationsEndTheWalk) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr empty = ShownDrive(controller, "1", "ATTR_VALUE_DRIVE_TYPE_DATA");
    // The association exists under its name but holds no device, so code that takes its first
    // entry must check for one.
    Associate(empty, "ASSOCIATION_DATA_DRIVE", {});
    EXPECT_EQ(Show().PhysicalDriveGroupHeading(empty), "");

    // Two drives naming each other as their array.
    const Core::DevicePtr first = ShownDrive(controller, "2", "ATTR_VALUE_DRIVE_TYPE_DATA");
    const Core::DevicePtr second = ShownDrive(controller, "3", "ATTR_VALUE_DRIVE_TYPE_DATA");
    // The walk goes from the first drive to the second and back to the first without meeting an
    // array. If it did not notice this, the test would not return.
    Associate(first, "ASSOCIATION_DATA_DRIVE", {second});
    Associate(second, "ASSOCIATION_DATA_DRIVE", {first});
    EXPECT_EQ(Show().PhysicalDriveGroupHeading(first), "");
    // The two drives refer to each other, so the test undoes the ring before it lets go of them.
    first->ClearAssociations();
    second->ClearAssociations();
}

TEST_F(ShowOperation, CacheArraysAndArrayMessages) {
    const Core::DevicePtr controller = ShownController(
        {{"ATTR_NAME_ALL_RAID_RPI_SUPPORTED", "ATTR_VALUE_ALL_RAID_RPI_SUPPORTED_TRUE"}});
    // An array of the cache type is headed by a text of its own, with "array" in lower case, in
    // place of the usual "Array C".
    const Core::DevicePtr cache =
        ShownArray(controller, "C", {{"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"}});
    EXPECT_EQ(Show().PhysicalDriveGroupHeading(ShownDataDrive(controller, cache, "1")),
              "\n   Tessivo 4.0 array C\n\n");
    const Core::DevicePtr gaps =
        ShownArray(controller, "A",
                   {{"ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_VALUE_ARRAY_HAS_GAPS_TRUE"},
                    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE"}});
    const std::string heading =
        Show().PhysicalDriveGroupHeading(ShownDataDrive(controller, gaps, "2"));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the heading begins with the array line and that the free-space message follows directly.
    EXPECT_EQ(heading.rfind("\n   Array A\n\nThis array contains unclaimed free space.", 0), 0u)
        << heading;
    EXPECT_NE(heading.find("undergoing rapid offline"), std::string::npos) << heading;
    // Walks the text from one line end to the next and measures each line without its line end.
    // The messages have to be wrapped at 79 characters or fewer.
    for (std::size_t start = 0, end; (end = heading.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 79u) << heading;
}

TEST_F(ShowOperation, OneLineEntries) {
    // The secondary boot volume is named by a drive's long id. "W7" is given to drive 4 alone, so
    // that entry is the one to carry the boot volume note.
    const Core::DevicePtr controller = ShownController(
        {{"ATTR_NAME_BOOT_VOLUME_SUPPORTED", "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
         {"ATTR_NAME_BOOT_VOLUME_SECONDARY", "W7"}});
    const Core::DevicePtr a = ShownArray(controller, "A");
    const Core::DevicePtr b = ShownArray(controller, "B");
    const std::string unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    struct Case {
        const char* what;
        Core::DevicePtr drive;
        const char* entry;
    };
    const Core::DevicePtr spare = ShownDrive(controller, "4", "ATTR_VALUE_DRIVE_TYPE_SPARE",
                                             {{"ATTR_NAME_DRIVE_UNIQUE_ID_LONG", "W7"}});
    Associate(spare, "ASSOCIATION_SPARE_DRIVE", {a});
    const Core::DevicePtr shared = ShownDrive(controller, "5", "ATTR_VALUE_DRIVE_TYPE_SPARE");
    // Being associated with two arrays is what turns "spare" into "shared spare"; drive 4, with
    // one array, stays a plain spare.
    Associate(shared, "ASSOCIATION_SPARE_DRIVE", {a, b});
    // Some forms are easy to break. LUN number 0 is shown counted from one, as "lun 1". A missing
    // protocol drops the comma along with the name, while the "other" protocol keeps the comma.
    // Without a port the address shrinks to box and bay. The SCSI drive has no block size, and its
    // 143374744 blocks count as 512 bytes each: 73407868928 bytes, shown as 73 GB.
    const Case cases[] = {
        {"plain", ShownDrive(controller, "1", unassigned),
         "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n"},
        {"spare and secondary boot volume", spare,
         "      physicaldrive 1I:1:4 (port 1I:box 1:bay 4, SAS HDD, 300 GB, OK, spare, "
         "secondary bootvolume)\n"},
        {"shared spare", shared,
         "      physicaldrive 1I:1:5 (port 1I:box 1:bay 5, SAS HDD, 300 GB, OK, shared spare)\n"},
        {"first LUN of a multi-actuator drive",
         ShownDrive(
             controller, "1", unassigned,
             {{"ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE", "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE"},
              {"ATTR_NAME_LUN_NUMBER", "0"}}),
         "      physicaldrive 1I:1:1:1 (port 1I:box 1:bay 1:lun 1, SAS HDD, 300 GB, OK)\n"},
        {"no protocol", ShownDrive(controller, "1", unassigned, {{"ATTR_NAME_PROTOCOL", ""}}),
         "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1 HDD, 300 GB, OK)\n"},
        {"other protocol",
         ShownDrive(controller, "1", unassigned,
                    {{"ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_OTHER"}}),
         "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, HDD, 300 GB, OK)\n"},
        {"4Kn SED without a size",
         ShownDrive(controller, "2", unassigned,
                    {{"ATTR_NAME_BLOCK_SIZE", "4096"},
                     {"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"},
                     {"ATTR_NAME_TOTAL_BLOCKS", ""}}),
         "      physicaldrive 1I:1:2 (port 1I:box 1:bay 2, SAS 4Kn SED HDD, 0 GB, OK)\n"},
        {"shingled",
         ShownDrive(controller, "3", unassigned,
                    {{"ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
                      "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM"}}),
         "      physicaldrive 1I:1:3 (port 1I:box 1:bay 3, SAS SMR-HM HDD, 300 GB, OK)\n"},
        {"box and bay only", ShownDrive(controller, "3", unassigned, {{"ATTR_NAME_PORT", ""}}),
         "      physicaldrive 1:3 (box 1:bay 3, SAS HDD, 300 GB, OK)\n"},
        {"SCSI bus and target",
         NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                       {"ATTR_NAME_SCSI_BUS", "0"},
                       {"ATTR_NAME_SCSI_ID", "3"},
                       {"ATTR_NAME_TOTAL_BLOCKS", "143374744"},
                       {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                      controller),
         "      physicaldrive 0:3   (port 0:id 3 , 73 GB, OK)\n"},
    };
    for (const Case& c : cases) {
        // An empty text stands for an attribute the drive lacks.
        for (const char* name : {"ATTR_NAME_PROTOCOL", "ATTR_NAME_TOTAL_BLOCKS", "ATTR_NAME_PORT"})
            if (c.drive->HasAttribute(name) && c.drive->GetAttributeString(name).empty())
                c.drive->RemoveAttribute(name);
        // A new show for each case, so that no entry depends on the drive listed before it;
        // several cases reuse the same bay.
        CShowOp show = Show();
        show.lastControllerHeading = "ZK RA-840 in slot 3";
        // The second argument asks for the group heading and the third for the controller's. The
        // controller heading was preset above, so the entry is the only text expected.
        show.ShowPhysicalDrive(c.drive, false, true);
        EXPECT_EQ(Output(), c.entry) << c.what;
    }
}

// One show lists its drives with the texts made for the drives before: a drive whose values
// change between two of its lines is listed as a fresh show lists it.
TEST_F(ShowOperation, OneShowListsAChangedDriveAsAFreshShow) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr drive = ShownDrive(controller, "1", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
    const auto entry = [&](CShowOp& show) {
        show.ShowPhysicalDrive(drive, false, false);
        return Output();
    };
    CShowOp kept = Show();
    const std::string first = entry(kept);
    EXPECT_EQ(first, "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n");
    // The changes add up, each made on top of those before it, and each touches one value that the
    // entry is built from. At the end the size is 1171875000 blocks of 1024 bytes, or 1.2 trillion
    // bytes.
    const std::pair<const char*, const char*> changes[] = {
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_PORT", "2I"},
        {"ATTR_NAME_BAY", "7"},
        {"ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_SATA"},
        {"ATTR_NAME_MEDIA_TYPE", "ATTR_VALUE_MEDIA_TYPE_SSD"},
        {"ATTR_NAME_TOTAL_BLOCKS", "1171875000"},
        {"ATTR_NAME_BLOCK_SIZE", "1024"},
    };
    std::string before = first;
    for (const auto& [name, value] : changes) {
        drive->SetAttributeFromString(name, value);
        CShowOp fresh = Show();
        const std::string expected = entry(fresh);
        // Makes sure the change is visible in the entry at all. If it were not, the next check
        // would pass even with an outdated text.
        EXPECT_NE(expected, before) << name;
        EXPECT_EQ(entry(kept), expected) << name;
        before = expected;
    }
}

// A copy of a show (a listing copies its template) lists the drives its source listed as a fresh
// show does, also once the source is gone.
TEST_F(ShowOperation, ACopiedShowListsAsAFreshShow) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr drive = ShownDrive(controller, "1", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
    // Held by pointer so that the test can destroy the source while its copy lives on.
    auto source = std::make_unique<CShowOp>(Show());
    source->ShowPhysicalDrive(drive, false, false);
    const std::string first = Output();
    // The copy is taken after the source has listed the drive, so it starts with whatever the
    // source kept from that listing. Anything in it that still pointed into the source would be
    // left dangling by the reset.
    CShowOp copy(*source);
    source.reset();
    copy.ShowPhysicalDrive(drive, false, false);
    EXPECT_EQ(Output(), first);
}

// Each command lists drives an earlier one listed, mostly holding the entries a reread handed back
// to them through other contents: a drive's entry and sort key are those of a drive holding the
// same attributes, whatever it held when it was listed before.
TEST_F(ShowOperation, ALaterListingShowsADriveAsItsTwinIsShown) {
    const Core::DevicePtr controller = ShownController();
    const std::string unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    const Core::DevicePtr drive = ShownDrive(controller, "1", unassigned);
    // Its entry, then its sort key.
    const auto listed = [&](const Core::DevicePtr& of) {
        // The show is new on every call, so nothing carried over from an earlier listing can have
        // come from the show object itself.
        CShowOp show = Show();
        show.ShowPhysicalDrive(of, false, false);
        return Output() + KVTSCL_PRIVATE::GetDeviceSortKey(of, false);
    };
    const auto twinListed = [&] {
        // The twin is made with another bay and then takes over all of the drive's attributes. It
        // is a new device that has not been listed, so its text and key are worked out from its
        // present values.
        const Core::DevicePtr twin = ShownDrive(controller, "9", unassigned);
        twin->ReplaceAttributes(*drive);
        return listed(twin);
    };
    const std::string first = listed(drive);
    EXPECT_EQ(first.substr(0, first.find('\n') + 1),
              "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n");
    // The same entries back after a content without one of them.
    const Core::AttributeSource held = *drive;
    drive->RemoveAttribute("ATTR_NAME_STATUS");
    drive->ReplaceAttributes(held);
    EXPECT_EQ(listed(drive), first);

    // The status goes to failed first and back to OK last, after the other values have changed.
    // The last step thus brings back an earlier status in a drive that otherwise differs, and a
    // text kept for that status alone would be wrong.
    const std::pair<const char*, const char*> changes[] = {
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_BAY", "7"},
        {"ATTR_NAME_TOTAL_BLOCKS", "1171875000"},
        {"ATTR_NAME_BLOCK_SIZE", "4096"},
        {"ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE", "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE"},
        {"ATTR_NAME_LUN_NUMBER", "1"},
        {"ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
         "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
    };
    std::string before = listed(drive);
    for (const auto& [name, value] : changes) {
        drive->SetAttributeFromString(name, value);
        const std::string now = listed(drive);
        EXPECT_NE(now, before) << name;
        EXPECT_EQ(now, twinListed()) << name;
        before = now;
    }
    // Covers an attribute that disappears rather than changes: the entry has to fall back to the
    // form without a port, as it does for the twin.
    drive->RemoveAttribute("ATTR_NAME_PORT");
    EXPECT_EQ(listed(drive), twinListed());
    EXPECT_NE(listed(drive), before);
}

TEST_F(ShowOperation, ControllerHeadingFollowsTheDrivesBetweenControllers) {
    const Core::DevicePtr first = ShownController();
    const Core::DevicePtr second = ShownController({{"ATTR_NAME_UNIQUE_ID", "ctl5"},
                                                    {"ATTR_NAME_CONTROLLER_NAME", "ctl5"},
                                                    {"ATTR_NAME_SLOT", "5"}});
    // The enclosure sits between the drives and the first controller, so the controller is not
    // their parent and has to be found further up.
    const Core::DevicePtr enclosure = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}, {"ATTR_NAME_UNIQUE_ID", "box"}},
        first);
    const std::string unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    // One show lists all four drives. The fourth shares its enclosure with the first two, yet
    // needs the slot 3 heading again because slot 5 was headed in between; knowing the enclosure's
    // controller is not enough to leave the heading out.
    CShowOp show = Show();
    // Two drives in one enclosure, a drive of another controller between them.
    for (const Core::DevicePtr& drive :
         {ShownDrive(enclosure, "1", unassigned), ShownDrive(enclosure, "2", unassigned),
          ShownDrive(second, "3", unassigned), ShownDrive(enclosure, "4", unassigned)})
        show.ShowPhysicalDrive(drive, false, true);
    EXPECT_EQ(Output(),
              "ZK RA-840 in slot 3\n"
              "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n"
              "      physicaldrive 1I:1:2 (port 1I:box 1:bay 2, SAS HDD, 300 GB, OK)\n"
              "ZK RA-840 in slot 5\n"
              "      physicaldrive 1I:1:3 (port 1I:box 1:bay 3, SAS HDD, 300 GB, OK)\n"
              "ZK RA-840 in slot 3\n"
              "      physicaldrive 1I:1:4 (port 1I:box 1:bay 4, SAS HDD, 300 GB, OK)\n");
}

// A drive is a boot volume by its own controller's settings, also when the drive before it in the
// show was one of another controller with the same id.
TEST_F(ShowOperation, BootVolumeByTheDrivesOwnController) {
    const Attributes boots{
        {"ATTR_NAME_BOOT_VOLUME_SUPPORTED", "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
        {"ATTR_NAME_BOOT_VOLUME_PRIMARY", "W1"}};
    const Core::DevicePtr first = ShownController(boots);
    // Boot volumes supported on both, the primary one's id set on the first only.
    const Core::DevicePtr second = ShownController({{"ATTR_NAME_UNIQUE_ID", "ctl5"},
                                                    {"ATTR_NAME_CONTROLLER_NAME", "ctl5"},
                                                    {"ATTR_NAME_SLOT", "5"},
                                                    boots.front()});
    const Core::DevicePtr enclosure = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}, {"ATTR_NAME_UNIQUE_ID", "box"}},
        first);
    // All three drives carry the same long id, so the controller's settings alone decide which of
    // them is a primary boot volume.
    const Attributes id{{"ATTR_NAME_DRIVE_UNIQUE_ID_LONG", "W1"}};
    const std::string unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
    CShowOp show = Show();
    // The order matters: the second controller's drive sits between two of the first, so settings
    // remembered from the previous drive would give a wrong note on the second or the third line.
    for (const Core::DevicePtr& drive :
         {ShownDrive(enclosure, "1", unassigned, id), ShownDrive(second, "2", unassigned, id),
          ShownDrive(enclosure, "3", unassigned, id)})
        show.ShowPhysicalDrive(drive, false, false);
    EXPECT_EQ(Output(),
              "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK, primary "
              "bootvolume)\n"
              "      physicaldrive 1I:1:2 (port 1I:box 1:bay 2, SAS HDD, 300 GB, OK)\n"
              "      physicaldrive 1I:1:3 (port 1I:box 1:bay 3, SAS HDD, 300 GB, OK, primary "
              "bootvolume)\n");
}

TEST_F(ShowOperation, DriveFrameHeadingsAndWarnings) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr a = ShownArray(controller, "A");
    const Core::DevicePtr drive = ShownDataDrive(controller, a, "1");
    // This flag puts a warning after the drive's entry. The entry itself stays the same.
    drive->SetAttributeFromString("ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR",
                                  "ATTR_VALUE_SANITIZE_LOCK_FREEZE_ERROR_TRUE");
    CShowOp show = Show();
    show.ShowPhysicalDrive(drive, true, true);
    // Asking for both headings gives the controller, then the array, then the entry and its
    // warning. The blank after "applied" is part of the printed text and must stay in the
    // expectation.
    EXPECT_EQ(Output(),
              "ZK RA-840 in slot 3\n\n   Array A\n\n"
              "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n"
              "Warning:  An error occurred when applying the sanitize freeze lock policy to\n"
              "this device. The disk may need to be power-cycled for the policy to be applied \n"
              "correctly.\n");

    // The SSD mode prints no controller heading; the show tree opens a run of drives with an
    // empty line.
    CShowOp tree(CLIPrinter(&out_, true),
                 {.configView = true, .ssdInfo = true, .configListing = true});
    // Without the warning, the output of the second show consists of the entries and the empty
    // line alone.
    drive->RemoveAttribute("ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR");
    tree.ShowPhysicalDrive(drive, true, true);
    tree.ShowPhysicalDrive(drive, true, true);
    // This flag is what keeps the second call from printing another empty line. The one for arrays
    // stays unset, since no array was opened here.
    EXPECT_TRUE(tree.pdBlankLineDone);
    EXPECT_FALSE(tree.arrayBlankLineDone);
    const std::string entry =
        "      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n";
    EXPECT_EQ(Output(), "\n" + entry + entry);
}

}  // namespace
