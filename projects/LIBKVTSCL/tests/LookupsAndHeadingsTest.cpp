// Device lookups and headings on small trees: the location order, drive and enclosure finding,
// related devices, the number texts, every kind of heading and the devices of a type.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

using kvt_test::Associate;
using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::NewPlainNode;
using namespace KVTSCL_PRIVATE;

// Builds one physical drive for a test. An empty port, box or bay leaves that attribute off the
// device instead of storing an empty text, which is how the cases get drives with part of a
// location missing. The unique id still holds all three places, so Drive("1I", "", "3") carries
// "pd 1I::3", and the Headings test expects exactly that text where no location title can be made.
Core::DevicePtr Drive(const std::string& port, const std::string& box, const std::string& bay,
                      Attributes more = {}, const Core::DevicePtr& parent = Core::DevicePtr()) {
    // The unique id differs only when port, box or bay differ. Two drives made for the same
    // location, such as the two actuators in Headings, share one.
    Attributes attributes = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                             {"ATTR_NAME_UNIQUE_ID", "pd " + port + ":" + box + ":" + bay}};
    if (!port.empty()) attributes.push_back({"ATTR_NAME_PORT", port});
    if (!box.empty()) attributes.push_back({"ATTR_NAME_BOX", box});
    if (!bay.empty()) attributes.push_back({"ATTR_NAME_BAY", bay});
    attributes.insert(attributes.end(), more.begin(), more.end());
    return NewPlainNode(attributes, parent);
}

// Joins the unpadded titles in the order of the list, so one comparison checks which devices are
// present and how they are sorted. An empty list gives an empty text.
std::string Titles(const Core::DeviceList& devices) {
    std::string out;
    for (const Core::DevicePtr& d : devices)
        out += (out.empty() ? "" : ", ") + GetDeviceTitle(d, 0);
    return out;
}

// An operation whose only parameter is ATTR_NAME_RAID with the values 1 and 5.
class RaidChoice : public Core::DeviceOperation {
public:
    RaidChoice() : Core::DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_RAID_CHOICE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // Answers the same choices whatever device it is asked about, building a new tree at each
    // call: a bare root, under it one class for ATTR_NAME_RAID, and under that one instance for
    // each value. IsAllowedArgumentValue is tested against this shape at the end of
    // DrivesByLocationAndRelatedDevices.
    Common::shared_ptr<Core::Capability> GetCapability(Core::DevicePtr) override {
        Common::shared_ptr<Core::Capability> root(new Core::Capability());
        Common::shared_ptr<Core::Capability> raid(
            new Core::CapabilityClass(Core::AttributeValue("ATTR_NAME_RAID"),
                                      Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_VALUE"),
                                      Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"),
                                      Core::AttributeValue("ATTR_VALUE_ACTION_ABSOLUTE"),
                                      Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
        // The permitted values are children of the attribute's class, not of the root, so a value
        // counts only together with the attribute it belongs to.
        for (const char* value : {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_5"})
            raid->ReceiveCapability(Common::shared_ptr<Core::Capability>(
                new Core::CapabilityInstance(Core::AttributeValue(value), false, false)));
        root->ReceiveCapability(raid);
        return root;
    }
};

// One row of a table: the call to make and the text it must give. The call is kept as a function
// so that it runs inside RunCases, under the trace that names its row. Rows that capture by
// reference rely on RunCases finishing before the test's locals go away.
struct HeadingCase {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
};

// Uses EXPECT and not ASSERT, so a row that fails is reported under its own name and the rows
// after it still run.
void RunCases(const std::vector<HeadingCase>& cases) {
    for (const HeadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

// Turns a yes or no into text so that predicates can share one table with the heading texts.
std::string Bool(bool b) {
    return b ? "true" : "false";
}

TEST(LookupsAndHeadings, LocationOrderAndNumberTexts) {
    // The returned function copies both device pointers. The rows pass drives made on the spot,
    // and a capture by reference would outlive these parameters by the time RunCases calls it.
    auto before = [](Core::DevicePtr a, Core::DevicePtr b) {
        return [=] { return Bool(LocationLess(a, b)); };
    };
    const Core::DevicePtr noPort = Drive("", "1", "1");
    // The letter of the port outranks its number: 2I comes before 1E. Under the same letter
    // numbers are compared by value, so 1I precedes 10I and box 2 precedes box 10. ZeroPad's width
    // is one more than the length it fills: "7" to 6 gives the five characters 00007, and a longer
    // text stays whole. The number texts drop a fraction (2.7 counts as 2, giving 3 or 1), read an
    // empty text as 0, stop at the e of "1e5", and hold results at the ends of the signed 32-bit
    // range.
    RunCases({
        {"1I before 1E", before(Drive("1I", "1", "1"), Drive("1E", "1", "1")), "true"},
        {"2I before 1E", before(Drive("2I", "1", "1"), Drive("1E", "1", "1")), "true"},
        {"1E not before 2I", before(Drive("1E", "1", "1"), Drive("2I", "1", "1")), "false"},
        {"1E not before 1I", before(Drive("1E", "1", "1"), Drive("1I", "1", "1")), "false"},
        {"1I before 10I", before(Drive("1I", "1", "1"), Drive("10I", "1", "1")), "true"},
        {"CN0 before CN1", before(Drive("CN0", "1", "1"), Drive("CN1", "1", "1")), "true"},
        {"box 2 before 10", before(Drive("1I", "2", "1"), Drive("1I", "10", "1")), "true"},
        {"box 10 not before 2", before(Drive("1I", "10", "1"), Drive("1I", "2", "1")), "false"},
        {"box 01 and 1 are equal numbers", before(Drive("1I", "01", "9"), Drive("1I", "1", "1")),
         "false"},
        {"bay 3 before 12", before(Drive("1I", "1", "3"), Drive("1I", "1", "12")), "true"},
        {"no port before any", before(noPort, Drive("1I", "1", "1")), "true"},
        {"any before no port", before(Drive("1I", "1", "1"), noPort), "true"},
        {"ZeroPad 7 to 6", [] { return ZeroPad("7", 6); }, "00007"},
        {"ZeroPad 1I to 6", [] { return ZeroPad("1I", 6); }, "0001I"},
        {"ZeroPad 5 to 3", [] { return ZeroPad("5", 3); }, "05"},
        {"ZeroPad 5 to 2", [] { return ZeroPad("5", 2); }, "5"},
        {"ZeroPad 1234567 to 6", [] { return ZeroPad("1234567", 6); }, "1234567"},
        {"increment 2.7", [] { return IncrementNumberText("2.7"); }, "3"},
        {"decrement 2.7", [] { return DecrementNumberText("2.7"); }, "1"},
        {"increment empty", [] { return IncrementNumberText(""); }, "1"},
        {"decrement empty", [] { return DecrementNumberText(""); }, "-1"},
        {"increment -1", [] { return IncrementNumberText(" -1"); }, "0"},
        {"no exponent", [] { return IncrementNumberText("1e5"); }, "2"},
        {"beyond 32 bits up", [] { return IncrementNumberText("99999999999"); }, "2147483647"},
        {"beyond 32 bits down", [] { return DecrementNumberText("-99999999999"); }, "-2147483648"},
        {"400 digits", [] { return IncrementNumberText(std::string(400, '9')); }, "2147483647"},
        {"star suffix", [] { return StripStarSuffix("3*2"); }, "3"},
    });
}

// One small tree under a controller, plus devices that stand alone, each built to reach one form
// of heading or one fallback. Devices without a parent show that their title comes from their own
// attributes alone.
TEST(LookupsAndHeadings, Headings) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                      {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
                      {"ATTR_NAME_UNIQUE_ID", "ctl"}});
    const Core::DevicePtr array = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                                {"ATTR_NAME_ARRAY_LABEL", "A"},
                                                {"ATTR_NAME_UNIQUE_ID", "a"}},
                                               controller);
    // An empty number leaves the drive number off the device altogether, which is what makes the
    // title turn to the volume number. All drives made here hang under array A, so GetArrayTitle
    // can find it from any of them.
    auto logical = [&](const char* number, Attributes more = {}) {
        Attributes attributes = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                 {"ATTR_NAME_UNIQUE_ID", std::string("ld") + number}};
        if (*number) attributes.push_back({"ATTR_NAME_DRIVE_NUMBER", number});
        attributes.insert(attributes.end(), more.begin(), more.end());
        return NewPlainNode(attributes, array);
    };
    // Carries both numbers to show which one wins: the title uses the drive number, raised by one
    // (1 shows as "logicaldrive 2"), and ignores volume number 7.
    const Core::DevicePtr two = logical("1", {{"ATTR_NAME_VOLUME_NUMBER", "7"}});
    // Drive number 9 shows as 10, which gives the order cases a pair where text and number
    // disagree: as text "logicaldrive 10" would sort before "logicaldrive 2". The padded case also
    // shows that one is added before the zeros: 00010.
    const Core::DevicePtr ten = logical("9");
    // With no drive number the volume number is shown as it stands, so 4 remains 4 and is not
    // raised by one.
    const Core::DevicePtr byVolume = logical("", {{"ATTR_NAME_VOLUME_NUMBER", "4"}});
    const Core::DevicePtr enclosure =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                      {"ATTR_NAME_PORT", "1E"},
                      {"ATTR_NAME_BOX", "1"},
                      {"ATTR_NAME_UNIQUE_ID", "enc"}},
                     controller);
    // A port of blanks counts as no port: the full title says "Port Unknown", while the title by
    // box leaves the port out. The internal location turns "Storage Enclosure" into "Internal
    // Drive Cage", and the failed status adds the "Not OK" text when the status is asked for.
    const Core::DevicePtr cage =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                      {"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL"},
                      {"ATTR_NAME_MARKETING_NAME", "Cage-8"},
                      {"ATTR_NAME_PORT", "  "},
                      {"ATTR_NAME_BOX", "2"},
                      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
                      {"ATTR_NAME_UNIQUE_ID", "cage"}});
    // The SEP has no port or box of its own, so the enclosure title asked of it must come from the
    // enclosure above.
    const Core::DevicePtr sepInEnclosure = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"},
                                                         {"ATTR_NAME_VENDOR_ID", "V1"},
                                                         {"ATTR_NAME_PRODUCT_ID", "M1"},
                                                         {"ATTR_NAME_DEVICE_NUMBER", "377"},
                                                         {"ATTR_NAME_UNIQUE_ID", "sep"}},
                                                        enclosure);
    const Core::DevicePtr bareSep =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"}, {"ATTR_NAME_DEVICE_NUMBER", "5"}});
    // A marketing name of just "SEP" adds nothing to the title: it reads "SEP () 6", in the same
    // form as the SEP that has no name.
    const Core::DevicePtr namedSep = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"},
                                                   {"ATTR_NAME_MARKETING_NAME", "SEP"},
                                                   {"ATTR_NAME_DEVICE_NUMBER", "6"}});
    // The blanks after the 3 must not reach the heading, which reads "Expander 3".
    const Core::DevicePtr expander = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EXPANDER"}, {"ATTR_NAME_DEVICE_NUMBER", "3  "}});
    const Core::DevicePtr hostManaged =
        Drive("2E", "1", "4",
              {{"ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
                "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM"}});
    // Has the same attribute as the host-managed drive but with the value for no support. Its
    // title stays "physicaldrive", so it is the value and not the presence of the attribute that
    // selects the SMR-HM prefix.
    const Core::DevicePtr notShingled =
        Drive("2E", "1", "5",
              {{"ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
                "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE"}});
    // Two actuators share one bay and differ only in their LUN. A LUN other than 0 is written
    // straight after the bay, so bay 3 with LUN 1 reads "1I:1:31", while LUN 0 leaves "1I:1:3".
    auto actuator = [](const char* lun) {
        return Drive(
            "1I", "1", "3",
            {{"ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE", "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE"},
             {"ATTR_NAME_LUN_NUMBER", lun}});
    };
    const Core::DevicePtr noBox = Drive("1I", "", "3");
    const Core::DevicePtr tape = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"}, {"ATTR_NAME_UNIQUE_ID", "tape 1"}});
    const Core::DevicePtr port =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"}, {"ATTR_NAME_PORT_NAME", "1I"}});
    // Holds its own copy of the device pointer, so a row may pass a drive that nothing else keeps.
    // Width 0, the default, means no padding.
    auto title = [](Core::DevicePtr d, std::uint32_t width = 0) {
        return [=] { return GetDeviceTitle(d, width); };
    };
    const DeviceTitleOrder order;
    // Padding applies to each part of a location separately: width 6 turns 1I:1:3 into
    // 0001I:00001:00003. Asking for the array or enclosure title of a device that has none above
    // it gives an empty text, not the title of the device. With the status wanted, the enclosure
    // title also gains an indent and a line end, so it is a whole line and not a phrase to build
    // on.
    RunCases({
        {"logical drive by its drive number", title(two), "logicaldrive 2"},
        {"logical drive padded", title(ten, 6), "logicaldrive 00010"},
        {"logical drive by its volume number", title(byVolume), "logicaldrive 4"},
        {"array", title(array), "array A"},
        {"array of a logical drive", [&] { return GetArrayTitle(two, 0); }, "array A"},
        {"array of a controller", [&] { return GetArrayTitle(controller, 0); }, ""},
        {"physical drive", title(Drive("1I", "1", "3")), "physicaldrive 1I:1:3"},
        {"physical drive padded", title(Drive("1I", "1", "3"), 6),
         "physicaldrive 0001I:00001:00003"},
        {"drive without a port", title(Drive("", "1", "3")), "physicaldrive 1:3"},
        {"host-managed shingled drive", title(hostManaged), "SMR-HM 2E:1:4"},
        {"shingled drive without prefix",
         [&] { return GetPhysicalDriveTitle(hostManaged, 0, false); }, "2E:1:4"},
        {"drive without shingled recording", title(notShingled), "physicaldrive 2E:1:5"},
        {"multi-actuator drive, LUN 1", title(actuator("1")), "physicaldrive 1I:1:31"},
        {"multi-actuator drive, LUN 0", title(actuator("0")), "physicaldrive 1I:1:3"},
        {"drive without box: its unique id", title(noBox), "pd 1I::3"},
        {"enclosure", title(enclosure), "Storage Enclosure at Port 1E, Box 1"},
        {"enclosure of its SEP", [&] { return GetEnclosureTitle(sepInEnclosure, false); },
         "Storage Enclosure at Port 1E, Box 1"},
        {"cage with status", [&] { return GetEnclosureTitle(cage, true); },
         "   Internal Drive Cage at Port Unknown, Box 2, Not OK: Check device status detail\n"},
        {"cage by box", [&] { return GetEnclosureBoxTitle(cage); },
         "   Internal Drive Cage at Box 2, Not OK: Check device status detail\n"},
        {"no enclosure", [&] { return GetEnclosureTitle(two, false); }, ""},
        {"SEP in an enclosure", title(sepInEnclosure),
         "Enclosure SEP (Vendor ID V1, Model M1) 377"},
        {"SEP without ids", title(bareSep), "SEP () 5"},
        {"SEP named SEP", title(namedSep), "SEP () 6"},
        {"expander", title(expander), "Expander 3"},
        {"port", title(port), "Port 1I"},
        {"tape drive: its unique id", title(tape), "tape 1"},
        {"logicaldrive 2 before logicaldrive 10", [&] { return Bool(order(two, ten)); }, "true"},
        {"logicaldrive 10 not before 2", [&] { return Bool(order(ten, two)); }, "false"},
    });
}

TEST(LookupsAndHeadings, CapacityText) {
    // Only the block attributes vary between rows; the type is added here. The parameter is a
    // copy, so the added entry stays out of the caller's list.
    auto blocks = [](Attributes attributes) {
        attributes.push_back({"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"});
        const Core::DevicePtr d = NewPlainNode(attributes);
        return [=] { return FormatAttributeForDisplay(d, "ATTR_NAME_TOTAL_BLOCKS"); };
    };
    // Capacities are decimal: 1171875000 blocks of 512 bytes are 600,000,000,000 bytes, shown as
    // 600 GB, and 195312500 blocks of 4096 bytes are 800,000,000,000, shown as 800 GB. A missing
    // block count gives an empty text instead of a capacity of zero.
    RunCases({
        {"512-byte blocks by default", blocks({{"ATTR_NAME_TOTAL_BLOCKS", "1171875000"}}),
         "600 GB"},
        {"4K blocks",
         blocks({{"ATTR_NAME_TOTAL_BLOCKS", "195312500"}, {"ATTR_NAME_BLOCK_SIZE", "4096"}}),
         "800 GB"},
        {"no blocks", blocks({}), ""},
        // 2^62 blocks of 4096 bytes wrap to 0 in 64 bits: held at the largest count instead.
        {"product beyond 64 bits",
         blocks(
             {{"ATTR_NAME_TOTAL_BLOCKS", "4611686018427387904"}, {"ATTR_NAME_BLOCK_SIZE", "4096"}}),
         KVTSAL::FormatDecimalCapacity(std::numeric_limits<std::uint64_t>::max())},
        {"another attribute, absent",
         [] { return FormatAttributeForDisplay(NewPlainNode({}), "ATTR_NAME_STATUS"); }, ""},
    });
}

// A drive asked of itself, a device above one, a drive gone from its tree: the box-and-bay and
// port addressing and the drive title.
TEST(LookupsAndHeadings, AddressingOfADriveItselfOrBelow) {
    const Core::DevicePtr root = kvt_test::KeptRoot();
    const Core::DevicePtr cage =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}}, root);
    // The only drive below the cage, so what the cage answers for "itself or below" can come from
    // this drive alone.
    const Core::DevicePtr drive = Drive("1I", "1", "3", {}, cage);
    const Core::DevicePtr noBay = Drive("1I", "1", "", {}, root);
    const Core::DevicePtr noPort = Drive("", "2", "4", {}, root);
    // A drive of a cage that left the tree is marked deleted: no search finds it.
    const Core::DevicePtr goneCage =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}}, root);
    const Core::DevicePtr gone = Drive("2E", "5", "6", {}, goneCage);
    root->RemoveDevice(goneCage);
    // The last row means something only if removing the cage also marked the drive inside it. The
    // local pointer still holds the drive, so it can be asked after it has left the tree.
    ASSERT_FALSE(gone->IsValid());
    // Puts three answers into one text: box and bay addressing, port addressing, then the title.
    // An empty title leaves a blank at the end, which the expected texts must keep.
    const auto addressing = [](const Core::DevicePtr& device) {
        return Bool(UsesBoxBayAddressing(device, false)) + " " + Bool(UsesPortAddressing(device)) +
               " " + GetPhysicalDriveTitle(device, 0, false);
    };
    // The cage answers true to both questions through its drive, yet has no drive title itself. A
    // missing bay fails only the box and bay question, and a missing port only the port question,
    // where the title shrinks to 2:4. GetPhysicalDriveTitle gives an empty text for the drive
    // without a bay; the fallback to the unique id seen in Headings belongs to GetDeviceTitle.
    RunCases({
        {"a drive", [&] { return addressing(drive); }, "true true 1I:1:3"},
        {"the cage above it", [&] { return addressing(cage); }, "true true "},
        {"a drive without a bay", [&] { return addressing(noBay); }, "false true "},
        {"a drive without a port", [&] { return addressing(noPort); }, "true false 2:4"},
        {"a drive gone", [&] { return addressing(gone); }, "false false "},
        {"a tape drive asked for one", [&] { return Bool(UsesBoxBayAddressing(drive, true)); },
         "false"},
    });
}

// The texts a listing keeps answer each change of a value (its kind, its content, the block
// size beside the blocks, the name behind one buffer) as a fresh text would.
TEST(LookupsAndHeadings, KeptDisplayTextsFollowEachChange) {
    // The drive number and the bay both hold 3 on purpose. They display differently, 4 and 3, so a
    // text kept for the wrong name shows up even though the stored value is the same.
    const Core::DevicePtr drive =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                      {"ATTR_NAME_TOTAL_BLOCKS", "1171875000"},
                      {"ATTR_NAME_DRIVE_NUMBER", "3"},
                      {"ATTR_NAME_BAY", "3"}});
    // One object serves every step. A new one for each step would have nothing kept from before,
    // and the comparisons would prove nothing.
    DisplayTexts texts;
    // A drive number shows one more than it holds, a bay as it is.
    std::string name = "ATTR_NAME_DRIVE_NUMBER";
    // Compares the kept texts with newly formatted ones for three attributes, so a change to one
    // must leave the other two right as well. The variable name is captured by reference and
    // passed as it is, so a later step can change its content without changing the object that is
    // passed.
    const auto expectFresh = [&](const char* step) {
        for (const char* other : {"ATTR_NAME_STATUS", "ATTR_NAME_TOTAL_BLOCKS"})
            EXPECT_EQ(texts.Of(drive, other), FormatAttributeForDisplay(drive, other))
                << step << ": " << other;
        EXPECT_EQ(texts.Of(drive, name), FormatAttributeForDisplay(drive, name))
            << step << ": " << name;
    };
    expectFresh("first");
    // Nothing has changed since the first step, so this is the plain repeat that a kept text
    // exists to answer.
    expectFresh("again");
    drive->SetAttribute("ATTR_NAME_STATUS", Core::AttributeValue("ATTR_VALUE_STATUS_FAILED"));
    expectFresh("another text");
    // The value reads the same but is now held as a number instead of a text, so comparing kept
    // content must cope with a change of kind.
    drive->SetAttribute("ATTR_NAME_TOTAL_BLOCKS", Core::AttributeValue(std::uint64_t{1171875000}));
    expectFresh("the same blocks held as a number");
    // The block count itself stays as it was. Only the attribute beside it changes, and the
    // capacity must grow from the one for 512-byte blocks to the one for 4096-byte blocks.
    drive->SetAttribute("ATTR_NAME_BLOCK_SIZE", Core::AttributeValue(std::uint64_t{4096}));
    expectFresh("a block size beside the blocks");
    drive->SetAttribute("ATTR_NAME_BLOCK_SIZE", Core::AttributeValue(std::uint64_t{520}));
    expectFresh("another block size");
    drive->SetAttribute("ATTR_NAME_TOTAL_BLOCKS", Core::AttributeValue(std::uint64_t{1000000}));
    expectFresh("other blocks");
    // Without a block size the capacity goes back to 512-byte blocks, so the text made for 520
    // must not remain.
    drive->RemoveAttribute("ATTR_NAME_BLOCK_SIZE");
    expectFresh("the block size gone");
    // The same buffer, another name of the same value.
    name = "ATTR_NAME_BAY";
    // The new name is shorter than the old one, so the string can hold it in the same storage. A
    // text looked up by the address of the name would still answer 4 here, where the bay shows 3.
    expectFresh("another name in the buffer");
    drive->RemoveAttribute("ATTR_NAME_BAY");
    expectFresh("the name gone");
}

TEST(LookupsAndHeadings, OwnersArraysPortsAndDriveTypes) {
    const Core::DevicePtr controller = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
         {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
         {"ATTR_NAME_HBA_MIXED_MODE_SUPPORTED", "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"}});
    const Core::DevicePtr enclosure =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}}, controller);
    const Core::DevicePtr sep =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"}}, enclosure);
    const Core::DevicePtr arrayA = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"}, {"ATTR_NAME_ARRAY_LABEL", "A"}}, controller);
    const Core::DevicePtr arrayB = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"}, {"ATTR_NAME_ARRAY_LABEL", "B"}}, controller);
    const Core::DevicePtr logical =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}, arrayA);
    const Core::DevicePtr data = Drive("1I", "1", "1", {}, controller);
    const Core::DevicePtr shared = Drive("1I", "1", "2", {}, controller);
    const Core::DevicePtr unassigned = Drive("1I", "1", "3", {}, controller);
    // The three pairs below separate the kind of an association from the order in which it was
    // added. The shared drive gets data before spare, spareFirst gets spare before data, and both
    // must answer array B, where they hold data. A drive that is only a spare answers the array it
    // is spare for.
    Associate(data, "ASSOCIATION_DATA_DRIVE", {arrayA});
    Associate(shared, "ASSOCIATION_DATA_DRIVE", {arrayB});
    Associate(shared, "ASSOCIATION_SPARE_DRIVE", {arrayA});
    // The data association outranks a spare one added before it.
    const Core::DevicePtr spareFirst = Drive("1I", "1", "4", {}, controller);
    Associate(spareFirst, "ASSOCIATION_SPARE_DRIVE", {arrayA});
    Associate(spareFirst, "ASSOCIATION_DATA_DRIVE", {arrayB});
    const Core::DevicePtr spareOnly = Drive("1I", "1", "5", {}, controller);
    Associate(spareOnly, "ASSOCIATION_SPARE_DRIVE", {arrayB});
    const Core::DevicePtr portMixed =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"},
                      {"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED"}},
                     controller);
    // Makes two drives on the mixed port that differ in whether the system sees them, with
    // separate bays to keep their unique ids apart. The exposed one keeps its stored type and the
    // hidden one is reported as UNSUPPORTED_HIDDEN, so the effective type can differ from the
    // attribute.
    auto unsupported = [&](bool exposed) {
        const Core::DevicePtr d = Drive(
            "1I", "1", exposed ? "7" : "8",
            {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
             {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", exposed ? "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"
                                                       : "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE"}},
            controller);
        Associate(d, "ASSOCIATION_PORT_DEVICE", {portMixed});
        return [=] { return GetEffectiveDriveType(d); };
    };
    // Compares identity, not content: both pointers must lead to the same device object. The
    // lookups passed to it run while the table is being built, before RunCases sets its trace;
    // only the comparison is put off.
    auto same = [](Core::DevicePtr a, Core::DevicePtr b) {
        return [=] { return Bool(a.Get() == b.Get()); };
    };
    // When these three finders have no enclosure, array or port to give, they return the device
    // they were asked about and not null. A caller has to check what it got back before treating
    // it as an array or a port. The last row uses two drives with no interface attribute: two
    // missing values do not count as the same interface.
    RunCases({
        {"enclosure of a SEP", same(FindOwningEnclosure(sep), enclosure), "true"},
        {"enclosure of a drive beside it: the drive", same(FindOwningEnclosure(data), data),
         "true"},
        {"array of a data drive", same(FindArrayOfDevice(data), arrayA), "true"},
        {"array of a spare that is data elsewhere: the data array",
         same(FindArrayOfDevice(shared), arrayB), "true"},
        {"array of a spare associated before its data: the data array",
         same(FindArrayOfDevice(spareFirst), arrayB), "true"},
        {"array of a spare only: its array", same(FindArrayOfDevice(spareOnly), arrayB), "true"},
        {"array of an unassigned drive: the drive", same(FindArrayOfDevice(unassigned), unassigned),
         "true"},
        {"array of a logical drive: its parent", same(FindArrayOfDevice(logical), arrayA), "true"},
        {"port of a drive without one: the drive", same(FindPortOfDevice(data), data), "true"},
        {"exposed on a mixed port keeps its type", unsupported(true),
         "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
        {"hidden on a mixed port", unsupported(false), "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_HIDDEN"},
        {"a logical drive has none", [&] { return GetEffectiveDriveType(logical); }, ""},
        {"same interface needs both", [&] { return Bool(HaveSameInterface(data, shared)); },
         "false"},
    });
}

TEST(LookupsAndHeadings, DrivesByLocationAndRelatedDevices) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                      {"ATTR_NAME_CONTROLLER_NAME", "ctl"}});
    const Core::DevicePtr array = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                                {"ATTR_NAME_ARRAY_LABEL", "A"},
                                                {"ATTR_NAME_UNIQUE_ID", "array A"}},
                                               controller);
    const Core::DevicePtr logical = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}, {"ATTR_NAME_DRIVE_NUMBER", "0"}},
        array);
    const Core::DevicePtr data3 =
        Drive("2I", "1", "3", {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"}}, controller);
    // The port is stored in lower case, so the case that types "1I" can match only if letter case
    // is ignored. The title still shows the stored text, 1i.
    const Core::DevicePtr lower = Drive(
        "1i", "1", "3", {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}}, controller);
    const Core::DevicePtr free10 =
        Drive("1I", "10", "1", {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}},
              controller);
    const Core::DevicePtr free2 = Drive(
        "1I", "2", "1", {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}}, controller);
    // The link is written from both ends. The drive is a child of the controller and not of the
    // array, so a search that starts at the array can reach it only through this association.
    Associate(data3, "ASSOCIATION_DATA_DRIVE", {array});
    Associate(array, "ASSOCIATION_DATA_DRIVE", {data3});
    // Box 10 is listed before box 2, so the expected order, 2 then 10, shows that the related
    // devices are sorted by location with numbers compared by value. The drive at 1i:1:3 is
    // unassigned by its type but absent from this association, and it is absent from the
    // controller's related devices too.
    Associate(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", {free10, free2});
    NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"}, {"ATTR_NAME_UNIQUE_ID", "tape"}},
        controller);
    // Every case also through a locator that listed the controller's drives once: it finds what
    // the walk finds.
    auto find = [controller](Core::DevicePtr root, std::vector<std::string> parts,
                             bool unassigned = false) {
        // The locator is built from the controller even where the search starts at the array, so
        // it has to narrow its list to the given root by itself. Both searches must return the
        // same object, or both null, which reads as "none".
        return [=] {
            const Core::DevicePtr d = FindDriveByLocation(root, parts, unassigned);
            const Core::DevicePtr listed = DriveLocator(controller).Find(root, parts, unassigned);
            EXPECT_EQ(d.Get(), listed.Get()) << "a listed search differs";
            return d ? GetDeviceTitle(d, 0) : std::string("none");
        };
    };
    // Three parts are port, box and bay; two are box and bay, so {"10", "1"} finds the drive on
    // 1I. One part or five find nothing. A star after the bay is dropped before matching. With a
    // type given, the related devices of the array shrink to that type, which leaves out its data
    // drive.
    RunCases({
        {"port, box, bay", find(controller, {"2I", "1", "3"}), "physicaldrive 2I:1:3"},
        {"bay with a star", find(controller, {"2I", "1", "3*"}), "physicaldrive 2I:1:3"},
        {"a typed port finds its lower-case text", find(controller, {"1I", "1", "3"}),
         "physicaldrive 1i:1:3"},
        {"box and bay alone", find(controller, {"10", "1"}), "physicaldrive 1I:10:1"},
        {"one part", find(controller, {"1I"}), "none"},
        {"five parts", find(controller, {"1I", "1", "3", "1", "1"}), "none"},
        {"unassigned only skips a data drive", find(controller, {"2I", "1", "3"}, true), "none"},
        {"under an array: its data drives", find(array, {"2I", "1", "3"}), "physicaldrive 2I:1:3"},
        {"under an array: not the others", find(array, {"1I", "2", "1"}), "none"},
        {"controller: unassigned drives, children and tapes by location",
         [&] { return Titles(GetRelatedDevices(controller, "")); },
         "physicaldrive 1I:2:1, physicaldrive 1I:10:1, array A, tape"},
        {"array, its logical drives only",
         [&] { return Titles(GetRelatedDevices(array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")); },
         "logicaldrive 1"},
        {"array, all", [&] { return Titles(GetRelatedDevices(array, "")); },
         "physicaldrive 2I:1:3, logicaldrive 1"},
    });
    const Common::shared_ptr<Core::DeviceOperation> raid(new RaidChoice());
    // RAID 5 is among the values RaidChoice offers and RAID 6 is not. The third check passes a
    // value that is offered, but under an attribute the operation does not have, so a match on the
    // value alone is not enough.
    EXPECT_TRUE(IsAllowedArgumentValue(controller, raid, "ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"));
    EXPECT_FALSE(IsAllowedArgumentValue(controller, raid, "ATTR_NAME_RAID", "ATTR_VALUE_RAID_6"));
    EXPECT_FALSE(
        IsAllowedArgumentValue(controller, raid, "ATTR_NAME_STRIPE_SIZE_KB", "ATTR_VALUE_RAID_5"));
}

}  // namespace

// Inside a type snapshot scope (show config collects its lists in one) the devices of a type are
// the tree's as it stands at each call: a drive removed and one added between two calls are
// neither kept nor missed, and the data, transient and other drives keep their order.
TEST(LookupsAndHeadings, DevicesOfTypeFollowTheTreeInsideASnapshotScope) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                      {"ATTR_NAME_CONTROLLER_NAME", "ctl"}},
                     kvt_test::KeptRoot());
    const Core::DevicePtr array = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"}, {"ATTR_NAME_ARRAY_LABEL", "A"}}, controller);
    const Attributes unassigned = {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}};
    // Created first but expected last: it is tied to the array as a data drive, while the others
    // are typed as unassigned. The lists therefore show an order by role and not by creation.
    const Core::DevicePtr data = Drive("1I", "1", "1", {}, controller);
    Associate(data, "ASSOCIATION_DATA_DRIVE", {array});
    const Core::DevicePtr first = Drive("1I", "1", "2", unassigned, controller);
    const Core::DevicePtr second = Drive("1I", "1", "3", unassigned, controller);
    // Starts from an empty vector at each call, so whatever carries over from one call to the next
    // can come only from the snapshot scope.
    const auto drives = [&] {
        DeviceVector found;
        CollectDevicesOfType(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", found);
        std::string titles;
        for (const Core::DevicePtr& drive : found)
            titles += (titles.empty() ? "" : ", ") + GetDeviceTitle(drive, 0);
        return titles;
    };
    // Opened once the tree stands and alive until the test ends, so both listings and the changes
    // between them fall inside the same scope.
    const Core::TypeSnapshotScope scope;
    EXPECT_EQ(drives(), "physicaldrive 1I:1:2, physicaldrive 1I:1:3, physicaldrive 1I:1:1");
    // One drive leaves and one arrives, so the count is three before and after. A kept list
    // checked only by its length would still look current; the titles show whether it was read
    // anew.
    controller->RemoveDevice(first);
    Drive("1I", "1", "4", unassigned, controller);
    // The new drive comes after the older unassigned one and still before the data drive, so the
    // grouping holds after the change.
    EXPECT_EQ(drives(), "physicaldrive 1I:1:3, physicaldrive 1I:1:4, physicaldrive 1I:1:1");
}
