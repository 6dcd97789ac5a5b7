// The enclosure-side printers of the show operation on small built trees: tape drives in both
// addressings, a storage enclosure's drive bays, paths and drive groups, the backplane view of a
// box's UBM enclosures, a SEP's one-line entry, and the single controller shows that read only
// published attributes (out-of-band interface, scan duration, SPDM).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/show/EnclosureListing.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::JoinAttributes;
using kvt_test::NewPlainNode;

// Entries in more come after the defaults. The tests count on a repeated name taking the later
// value, as when EnclosureDrive's OK status is replaced by a failed one. Each call builds a new
// node with the same unique id "ctl", so one test can hold several separate controllers under the
// kept root.
Core::DevicePtr EnclosureTestController(const Attributes& more = {}) {
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                        {"ATTR_NAME_UNIQUE_ID", "ctl"},
                                        {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
                                        {"ATTR_NAME_MARKETING_NAME", "ZK RA-840"},
                                        {"ATTR_NAME_SLOT", "3"}},
                                       more),
                        kvt_test::KeptRoot());
}

// No port, box or name is set here, so a caller gives just the attributes its expected text
// depends on. A bare enclosure is therefore a valid input too, as the "empty" one shows.
Core::DevicePtr EnclosureUnder(const Core::DevicePtr& parent, const std::string& id,
                               const Attributes& more) {
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                                        {"ATTR_NAME_UNIQUE_ID", id},
                                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                                       more),
                        parent);
}

// A SAS hard drive at port:box:bay, 300 GB.
Core::DevicePtr EnclosureDrive(const Core::DevicePtr& parent, const std::string& port,
                               const std::string& bay, const Attributes& more = {}) {
    // The 585937500 blocks come to 300,000,000,000 bytes at 512 bytes a block. The box is fixed at
    // 1 and left out of the unique id, so two drives built with the same port and bay share an id
    // such as "pd 1I:2". The replacement test depends on that.
    return NewPlainNode(
        JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                        {"ATTR_NAME_UNIQUE_ID", "pd " + port + ":" + bay},
                        {"ATTR_NAME_PORT", port},
                        {"ATTR_NAME_BOX", "1"},
                        {"ATTR_NAME_BAY", bay},
                        {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
                        {"ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_SAS"},
                        {"ATTR_NAME_MEDIA_TYPE", "ATTR_VALUE_MEDIA_TYPE_HDD"},
                        {"ATTR_NAME_TOTAL_BLOCKS", "585937500"},
                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                       more),
        parent);
}

// One path is a map of string attributes wrapped as a value. The caller collects such values in a
// list and stores the list as a single attribute of the enclosure.
Core::AttributeValue EnclosurePath(const Attributes& fields) {
    Core::AttributeMap map;
    for (const auto& [name, value] : fields) map.Insert(name, Core::AttributeValue(value));
    return Core::AttributeValue(map);
}

// The show operations of a test write into the one buffer out_, and Take empties it between runs
// so that each comparison sees the text of the latest run only.
class EnclosureShow : public ::testing::Test {
protected:
    // The error code is a global that outlives a test. Without the reset, the check for 0 in the
    // out-of-band test would depend on which tests ran before it in the same process.
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }

    // The printer receives the address of out_, so the returned operation must not outlive the
    // fixture. A new operation has no remembered controller heading, which is why a test either
    // expects the heading or fills lastControllerHeading first.
    CShowOp Op(bool detail, bool configListing = false) {
        return CShowOp(CLIPrinter(&out_, true), {.detail = detail, .configListing = configListing});
    }
    // The text is copied before the buffer is cleared. Leaving out the clear would make the next
    // exact comparison fail on the earlier run's output.
    std::string Take() {
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }
    // The heading is computed rather than spelled out, so the tests fix where it appears and how
    // often, not its wording.
    static std::string Heading(const Core::DevicePtr& device) {
        return KVTSCL_PRIVATE::GetControllerDisplayName(device) + "\n";
    }

    // Held by the fixture and not by a test body, so that it outlives the operations that point to
    // it.
    Common::OutputStreamToBuffer out_;
};

// The form of the entry follows from which location attributes are present: port, box and bay give
// 1I:1:5, box and bay alone give 1:5, and SCSI bus and id give 0:5 with the labels "port" and
// "id".
TEST_F(EnclosureShow, TapeDriveEntriesByAddressing) {
    const Core::DevicePtr controller = EnclosureTestController();
    const Attributes status = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"},
                               {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}};
    // Each row adds its location to the common status attributes and gives the exact line expected
    // below the heading.
    const struct {
        const char* name;
        Attributes location;
        const char* entry;
    } cases[] = {
        {"box and bay on a port",
         {{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "5"}},
         "   Tape Drive 1I:1:5 (port 1I:box 1:bay 5, OK)\n"},
        {"box and bay without a port",
         {{"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "5"}},
         "   Tape Drive 1:5 (box 1:bay 5, OK)\n"},
        // The id is padded to three characters before the parenthesis.
        {"SCSI bus and id",
         {{"ATTR_NAME_SCSI_BUS", "0"}, {"ATTR_NAME_SCSI_ID", "5"}},
         "   Tape Drive 0:5   (port 0:id 5, OK)\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The tapes of earlier rows stay under the controller, so by the last row it has three.
        // The exact comparison also shows that running on one tape does not list its siblings.
        const Core::DevicePtr tape = NewPlainNode(JoinAttributes(status, row.location), controller);
        CShowOp show = Op(false);
        show.Run(tape);
        EXPECT_EQ(Take(), Heading(controller) + row.entry);
        // In a configuration listing an empty line comes first; the heading is printed once.
        CShowOp listing = Op(false, true);
        // Filling in the heading beforehand makes the operation treat it as already printed, so
        // only the empty line and the entry are left to compare.
        listing.lastControllerHeading = KVTSCL_PRIVATE::GetControllerDisplayName(controller);
        listing.Run(tape);
        EXPECT_EQ(Take(), std::string("\n") + row.entry);
    }
}

// The drive has both a SCSI address and a port. The SCSI address decides the title, and neither
// the port nor the path count of 1 produces a line in the detail.
TEST_F(EnclosureShow, TapeDriveDetailBySCSIAddress) {
    const Core::DevicePtr controller = EnclosureTestController();
    const Core::DevicePtr tape = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"},
                                               {"ATTR_NAME_SCSI_BUS", "0"},
                                               {"ATTR_NAME_SCSI_ID", "5"},
                                               {"ATTR_NAME_PORT", "1I"},
                                               {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                                               {"ATTR_NAME_SERIAL_NUMBER", "TP0001"},
                                               {"ATTR_NAME_REVISION_LEVEL", "B10"},
                                               {"ATTR_NAME_ZEKTRA_PRODUCT_ID", "ZT-9"},
                                               {"ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS", "1"}},
                                              controller);
    CShowOp show = Op(true);
    show.Run(tape);
    EXPECT_EQ(Take(), Heading(controller) +
                          "   Tape Drive 0:5\n"
                          "      SCSI Bus: 0\n"
                          "      SCSI ID: 5\n"
                          "      Status: OK\n"
                          "      Serial Number: TP0001\n"
                          "      Firmware Revision: B10\n"
                          "      Product ID: ZT-9\n");
}

// An enclosure with two cages, two paths, a failed drive ahead of a working one in tree order, an
// unsupported drive the OS sees and one it does not, a failed drive on the controller itself and
// a tape drive.
TEST_F(EnclosureShow, DetailListsBaysPathsAndDriveGroupsInOrder) {
    const Core::DevicePtr controller = EnclosureTestController();
    // The serial number has spaces on both sides because the printer is expected to trim it: "
    // SH25X  " must come out as "SH25X".
    const Core::DevicePtr enclosure =
        EnclosureUnder(controller, "enc",
                       {{"ATTR_NAME_MARKETING_NAME", "ZK SHELF-25"},
                        {"ATTR_NAME_PORT", "1I"},
                        {"ATTR_NAME_BOX", "1"},
                        {"ATTR_NAME_BOX_INDEX", "0"},
                        {"ATTR_NAME_SERIAL_NUMBER", "  SH25X  "},
                        {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_OK"}});
    // The bay count is the sum over the cages, so 12 and 13 must print as 25. The returned
    // pointers are dropped, since the nodes are reached through the enclosure.
    for (const char* bays : {"12", "13"})
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"},
                      {"ATTR_NAME_UNIQUE_ID", std::string("cage ") + bays},
                      {"ATTR_NAME_DRIVE_BAYS", bays}},
                     enclosure);
    Core::AttributeList paths;
    // Without a bay the path prints as port and box only, "1I:1". The active flag puts it on the
    // "Active Path" line.
    paths.PushBack(
        EnclosurePath({{"ATTR_NAME_PORT", "1I"},
                       {"ATTR_NAME_BOX", "1"},
                       {"ATTR_NAME_IS_PATH_ACTIVE", "ATTR_VALUE_IS_PATH_ACTIVE_TRUE"},
                       {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK"}}));
    // This path has no active flag at all, which is enough to make it a standby path. Its bay adds
    // a third part, "1I:1:5".
    paths.PushBack(EnclosurePath(
        {{"ATTR_NAME_PORT", "1I"},
         {"ATTR_NAME_BOX", "1"},
         {"ATTR_NAME_BAY", "5"},
         {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"}}));
    // The helpers take string pairs only, so the list has to be set on the finished node, and
    // before Run reads it.
    enclosure->SetAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(paths));
    // The failed drive is created first on purpose. If the printer merely followed tree order, it
    // would come before bay 2 and the order check below would fail.
    EnclosureDrive(enclosure, "1I", "1", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
    EnclosureDrive(enclosure, "1I", "2");
    // It is a child of this enclosure, yet its port 2I differs from the enclosure's 1I, and that
    // must keep it out of the list.
    EnclosureDrive(enclosure, "2I", "3");  // another port's drive
    // Being visible to the OS puts an unsupported drive under "Unsupported for RAID
    // Configuration". The drive in bay 6 differs only in that flag and its bay, and belongs under
    // "Unsupported Drives".
    EnclosureDrive(enclosure, "1I", "4",
                   {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
                    {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"}});
    EnclosureDrive(enclosure, "1I", "6",
                   {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
                    {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE"}});
    // Port and box match the enclosure, but the parent is the controller, so address alone must
    // not bring this failed drive into the enclosure's list.
    EnclosureDrive(controller, "1I", "7", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"},
                  {"ATTR_NAME_UNIQUE_ID", "tape"},
                  {"ATTR_NAME_PORT", "1I"},
                  {"ATTR_NAME_BOX", "1"},
                  {"ATTR_NAME_BAY", "8"},
                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                 enclosure);

    CShowOp show = Op(true);
    show.Run(enclosure);
    const std::string text = Take();
    const std::string drives = "\n   Physical Drives\n";
    // The test has to stop here if the section is missing, because the later substr call would be
    // given npos and throw std::out_of_range.
    ASSERT_NE(text.find(drives), std::string::npos) << text;
    // Everything ahead of the drive section is compared exactly, so an extra, missing or reordered
    // detail line fails here.
    EXPECT_EQ(text.substr(0, text.find(drives)),
              "\n" + Heading(controller) + "\n" +
                  KVTSCL_PRIVATE::GetEnclosureTitle(enclosure, true) +
                  "\n"
                  "      Fan Status: OK\n"
                  "      Serial Number: SH25X\n"
                  "      Drive Bays: 25\n"
                  "      Port: 1I\n"
                  "      Box: 1\n"
                  "      Box Index: 0\n"
                  "      Active Path: 1I:1, OK\n"
                  "      Standby Path: 1I:1:5, Path Failure\n");
    // From here on only order and presence are checked, which leaves the full wording of the drive
    // entries open.
    const std::string listed = text.substr(text.find(drives));
    // Working drive first, then the failed one; neither the other port's drive nor the failed
    // drive on the controller; the unsupported drives only in their own groups.
    const std::size_t working = listed.find("1I:1:2 ");
    const std::size_t failed = listed.find("1I:1:1 ");
    const std::size_t exposed = listed.find("\n   Unsupported for RAID Configuration\n");
    const std::size_t hidden = listed.find("\n   Unsupported Drives\n");
    // The section title and its first entry are searched as one string, so the tape has to follow
    // its title directly, after one empty line.
    const std::size_t tapes = listed.find("\n   Tape Drives\n\n   Tape Drive 1I:1:8 ");
    // A failed search yields npos, the largest size_t, so these comparisons also prove presence:
    // each position on the left must be below another one. Only tapes never stands on the left,
    // hence its own check against npos after the chain.
    EXPECT_LT(working, failed) << listed;
    EXPECT_LT(failed, exposed) << listed;
    EXPECT_LT(exposed, listed.find("1I:1:4 ")) << listed;
    EXPECT_LT(listed.find("1I:1:4 "), hidden) << listed;
    EXPECT_LT(hidden, listed.find("1I:1:6 ")) << listed;
    EXPECT_LT(listed.find("1I:1:6 "), tapes) << listed;
    EXPECT_NE(tapes, std::string::npos) << listed;
    EXPECT_EQ(listed.find("2I:1:3"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("1I:1:7"), std::string::npos) << listed;
    // The heading was printed in the part cut off above, so the controller's marketing name must
    // not turn up again among the drives.
    EXPECT_EQ(listed.find("ZK RA-840"), std::string::npos) << "heading repeated: " << listed;
    EXPECT_TRUE(listed.ends_with(")\n\n")) << listed;

    // Without drives, cages or detail.
    const Core::DevicePtr empty = EnclosureUnder(controller, "empty", {{"ATTR_NAME_PORT", "2E"}});
    CShowOp again = Op(true);
    // The heading is marked as printed here as well. The checks on this run look only for the
    // missing bay line and the "None attached" text.
    again.lastControllerHeading = KVTSCL_PRIVATE::GetControllerDisplayName(controller);
    again.Run(empty);
    const std::string none = Take();
    // With no cages the bay line is left out altogether rather than printed with a count of 0.
    EXPECT_EQ(none.find("Drive Bays"), std::string::npos) << none;
    EXPECT_NE(none.find("\n   Physical Drives\n      None attached\n\n"), std::string::npos)
        << none;
    // This new operation has no remembered heading, so the heading is back in the expected text.
    // Without detail the output ends after the title, without even the "None attached" line.
    CShowOp brief = Op(false);
    brief.Run(empty);
    EXPECT_EQ(Take(), "\n" + Heading(controller) + "\n" +
                          KVTSCL_PRIVATE::GetEnclosureTitle(empty, true) + "\n");
}

// Two UBM enclosures of box 1 on 1I and 2I with the same image version, cages of 4 and 4 and of
// 8 bays, and an enclosure of another box that is no member.
TEST_F(EnclosureShow, BackplaneViewJoinsTheBoxsUbmEnclosures) {
    const Core::DevicePtr controller = EnclosureTestController();
    // These attributes make an enclosure a member of the box's backplane. The third enclosure
    // below uses them too but overrides the box with 2, so only the box number and its port set it
    // apart.
    const Attributes ubm = {
        {"ATTR_NAME_BOX", "1"},
        {"ATTR_NAME_BACKPLANE_PIC_PRESENT", "ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"},
        {"ATTR_NAME_BACKPLANE_PIC_TYPE", "ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM"},
        {"ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION", "1.10"}};
    const Core::DevicePtr first = EnclosureUnder(
        controller, "ubm 1I",
        JoinAttributes(ubm, {{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_LOCATION", "Internal"}}));
    const Core::DevicePtr second =
        EnclosureUnder(controller, "ubm 2I", JoinAttributes(ubm, {{"ATTR_NAME_PORT", "2I"}}));
    EnclosureUnder(controller, "other box",
                   JoinAttributes(ubm, {{"ATTR_NAME_PORT", "3I"}, {"ATTR_NAME_BOX", "2"}}));
    // The counter keeps the cage ids unique, since two of the cages have the same parent and the
    // same bay count.
    int cage = 0;
    for (const auto& [member, bays] :
         {std::pair{first, "4"}, std::pair{first, "4"}, std::pair{second, "8"}})
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"},
                      {"ATTR_NAME_UNIQUE_ID", "cage " + std::to_string(++cage)},
                      {"ATTR_NAME_DRIVE_BAYS", bays}},
                     member);
    // A failed drive still counts as one of the box's physical drives. Bay 2 holds the kind of
    // drive that the plain enclosure view lists in a group of its own, and here it must not
    // appear.
    EnclosureDrive(first, "1I", "1", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
    EnclosureDrive(first, "1I", "2",
                   {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
                    {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"}});

    CShowOp show = Op(true);
    // The view is chosen by this flag and must be set before Run. The operation is given one
    // member only and has to find the other through the tree.
    show.backplaneView = true;
    show.Run(first);
    const std::string text = Take();
    // The head combines both members: bays 4 + 4 + 8 = 16, and ports 1I and 2I joined by a comma.
    // The image version they share is printed once, and port 3I of box 2 is absent.
    const std::string head = "\n" + Heading(controller) + "\n" +
                             KVTSCL_PRIVATE::GetEnclosureBoxTitle(first) +
                             "      Drive Bays: 16\n"
                             "      Ports: 1I,2I\n"
                             "      PIC Image Versions: 1.10\n"
                             "      Box: 1\n"
                             "      Location: Internal\n"
                             "\n   Physical Drives\n";
    // An assertion is needed because cutting off the head would throw if the text were shorter
    // than it.
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const std::string drives = text.substr(head.size());
    // The failed drive is listed, the exposed unsupported one is not; the second member has none.
    EXPECT_NE(drives.find("1I:1:1 "), std::string::npos) << drives;
    EXPECT_EQ(drives.find("1I:1:2 "), std::string::npos) << drives;
    // One "Physical Drives" title covers both members. The first member's list ends with its drive
    // entry, and the second member, having no drives, adds "None attached" directly after it.
    EXPECT_TRUE(drives.ends_with(")\n      None attached\n\n")) << drives;

    // Without detail the title line ends the output.
    CShowOp brief = Op(false);
    // This run starts from the second member, so the view does not depend on entering through the
    // first.
    brief.backplaneView = true;
    brief.Run(second);
    EXPECT_EQ(Take(),
              "\n" + Heading(controller) + "\n" + KVTSCL_PRIVATE::GetEnclosureBoxTitle(second));
}

// Both ports are set and differ, so the expected "Port: 2I" shows that the active path's port
// takes precedence over the plain 1I.
TEST_F(EnclosureShow, SepEntryWithAndWithoutItsLocation) {
    const Core::DevicePtr controller = EnclosureTestController();
    const Core::DevicePtr sep = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"},
                                              {"ATTR_NAME_UNIQUE_ID", "sep"},
                                              {"ATTR_NAME_DEVICE_NUMBER", "250"},
                                              {"ATTR_NAME_WWID", "5000ABCD00000001"},
                                              {"ATTR_NAME_PORT", "1I"},
                                              {"ATTR_NAME_ACTIVE_PATH_PORT", "2I"},
                                              {"ATTR_NAME_BOX", "1"}},
                                             controller);
    CShowOp show = Op(false);
    show.Run(sep);
    EXPECT_EQ(Take(), Heading(controller) + "\n   " + KVTSCL_PRIVATE::GetDeviceTitle(sep, 0) +
                          "  (WWID: 5000ABCD00000001, Port: 2I, Box: 1)\n");
    // The active path's port alone names no port.
    const Core::DevicePtr bare = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EXPANDER"},
                                               {"ATTR_NAME_UNIQUE_ID", "exp"},
                                               {"ATTR_NAME_ACTIVE_PATH_PORT", "2I"}},
                                              controller);
    // The same operation is used again, so it still remembers the controller heading and the entry
    // starts with the empty line alone. A missing WWID leaves its label with nothing after it,
    // while port and box vanish with their labels.
    show.Run(bare);
    EXPECT_EQ(Take(), "\n   " + KVTSCL_PRIVATE::GetDeviceTitle(bare, 0) + "  (WWID: )\n");
}

// MCTP active, PBSI pending, slave addresses 300 and 222; then an unknown active interface and an
// absent pending one; then a controller without the interface.
TEST_F(EnclosureShow, OutOfBandInterfaceSets) {
    const Core::DevicePtr controller =
        EnclosureTestController({{"ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED",
                                  "ATTR_VALUE_OOB_MESSAGING_INTERFACE_SUPPORTED_TRUE"},
                                 {"ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE",
                                  "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE",
                                  "ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_ARP"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY",
                                  "ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY_TRUE"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS",
                                  "ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS_FALSE"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED",
                                  "ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED_TRUE"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED",
                                  "ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_100KHZ"},
                                 {"ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS", "300"},
                                 {"ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE",
                                  "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI"},
                                 {"ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED",
                                  "ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_SPEED_400KHZ"},
                                 {"ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING",
                                  "ATTR_VALUE_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING_FALSE"},
                                 {"ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE",
                                  "ATTR_VALUE_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE_FIXED"},
                                 {"ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS", "222"}});
    CShowOp show = Op(false);
    // The method is called directly and not through Run, and no controller heading is expected in
    // its output.
    show.ShowOOBInterfaceConfiguration(controller);
    EXPECT_EQ(Take(),
              "Active Configuration:\n\n"
              "      Out of Band Active Interface: MCTP\n"
              "      Active MCTP SMBUS Type: ARP\n"
              "      Active MCTP VDM Discovery Notify: True\n"
              "      Active MCTP Use Static EIDS: False\n"
              "      Active MCTP SMBUS Channel Enabled: True\n"
              "      I2C Active Slave Address: 0x2C\n\n"
              "Pending Configuration:\n\n"
              "      Out of Band Pending Interface: PBSI\n"
              "      Pending PBSI Clock Speed: 400KHZ\n"
              "      Pending PBSI Clock Stretching: False\n"
              "      I2C Pending Slave Address: 0xDE\n\n");
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 0);

    // The other active attributes are still set, slave address included, but with an unknown
    // interface only the interface line is printed. With the pending interface removed, its
    // section shrinks to the title.
    controller->SetAttributeFromString("ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE",
                                       "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_UNKNOWN");
    controller->RemoveAttribute("ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE");
    show.ShowOOBInterfaceConfiguration(controller);
    EXPECT_EQ(Take(),
              "Active Configuration:\n\n"
              "      Out of Band Active Interface: Unknown\n"
              "Pending Configuration:\n\n");

    const Core::DevicePtr without = EnclosureTestController();
    show.ShowOOBInterfaceConfiguration(without);
    // Only the start of the message is matched. The lack of support must also set the global error
    // code to 1.
    EXPECT_NE(Take().find("Error: Out-of-band message interface switching is not supported"),
              std::string::npos);
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
}

// Both shows are called directly on a controller, and their output depends on which attributes it
// publishes.
TEST_F(EnclosureShow, ExpanderScanDurationAndSpdmIdentity) {
    const Core::DevicePtr supported =
        EnclosureTestController({{"ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED",
                                  "ATTR_VALUE_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED_TRUE"},
                                 {"ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS", "12"}});
    CShowOp show = Op(true);
    show.ShowExpanderScanDuration(supported);
    EXPECT_EQ(Take(), "Expander Minimum Scan Duration: 12 second(s)\n\n");
    // Supported but without a value is not an error: the show must print nothing. That differs
    // from the unsupported controller below, which gets a message and error code 1.
    supported->RemoveAttribute("ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS");
    show.ShowExpanderScanDuration(supported);
    EXPECT_EQ(Take(), "");
    show.ShowExpanderScanDuration(EnclosureTestController());
    EXPECT_NE(Take().find("Error: Modifying the expander minimum scan duration is not supported"),
              std::string::npos);
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);

    // The key id is split into pairs of digits joined by colons, so "abcdef" becomes "ab:cd:ef".
    // Capabilities and measures are printed as fixed phrases below their titles, one for each of
    // the two flags set to true.
    const Core::DevicePtr spdm =
        EnclosureTestController({{"ATTR_NAME_SPDM_VERSION", "1.2"},
                                 {"ATTR_NAME_SPDM_AUTHORITY_KEY_ID", "abcdef"},
                                 {"ATTR_VALUE_SPDM_BASE_HASH_ALGORITHM", "2"},
                                 {"ATTR_NAME_SPDM_CERT_CAPS", "ATTR_VALUE_SPDM_CERT_CAPS_TRUE"},
                                 {"ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG",
                                  "ATTR_VALUE_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG_TRUE"},
                                 // Present, even false, it leaves the block out.
                                 {"ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED",
                                  "ATTR_VALUE_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED_FALSE"}});
    show.ShowSPDMInformation(spdm);
    EXPECT_EQ(Take(),
              "      SPDM Version: 1.2\n"
              "      Authority Key ID: ab:cd:ef\n"
              "      Base Hash Algorithm: 2\n"
              "      Capabilities:\n"
              "         Supports Certificates\n"
              "      Measures:\n"
              "         Supported With Signature\n");
    // A single digit does not form a pair, so the value comes out empty while its label stays.
    spdm->SetAttributeFromString("ATTR_NAME_SPDM_AUTHORITY_KEY_ID", "a");
    // The value "x" is arbitrary, as the attribute's presence is what counts. It removes the whole
    // "Measures" block even though the signature flag is still set.
    spdm->SetAttributeFromString("ATTR_NAME_SPDM_MEAS_CAPS_NOT_SUPPORTED", "x");
    show.ShowSPDMInformation(spdm);
    EXPECT_EQ(Take(),
              "      SPDM Version: 1.2\n"
              "      Authority Key ID: \n"
              "      Base Hash Algorithm: 2\n"
              "      Capabilities:\n"
              "         Supports Certificates\n");
}

// A device a reenumeration replaced is found again below the controller by its unique id; one
// that is gone is empty, and one still in the tree is kept.
TEST_F(EnclosureShow, ReplacedDevicesFoundAgainByUniqueId) {
    const Core::DevicePtr controller = EnclosureTestController();
    const Core::DevicePtr enclosure = EnclosureUnder(controller, "enc", {{"ATTR_NAME_PORT", "1I"}});
    const Core::DevicePtr kept = EnclosureDrive(enclosure, "1I", "1");
    const Core::DevicePtr old = EnclosureDrive(enclosure, "1I", "2");
    const Core::DevicePtr gone = EnclosureDrive(enclosure, "1I", "3");
    // Removal only detaches the nodes. The local pointers still hold them, so their unique ids can
    // be read for the lookup.
    enclosure->RemoveDevice(old);
    enclosure->RemoveDevice(gone);
    // Built with the same port and bay, this drive has the same unique id "pd 1I:2" as the old one
    // but is another object. It is added after the removal so that the id occurs once in the tree.
    const Core::DevicePtr replacement = EnclosureDrive(enclosure, "1I", "2");
    // The raw pointers are compared because old and replacement have the same attributes, and only
    // object identity tells them apart.
    EXPECT_EQ(KVTSCL_PRIVATE::CurrentDevice(controller, kept).Get(), kept.Get());
    EXPECT_EQ(KVTSCL_PRIVATE::CurrentDevice(controller, old).Get(), replacement.Get());
    // Nothing in the tree has the id "pd 1I:3" any more, so the result must be an empty pointer
    // and not the detached node that was passed in.
    EXPECT_FALSE(KVTSCL_PRIVATE::CurrentDevice(controller, gone));
}

}  // namespace
