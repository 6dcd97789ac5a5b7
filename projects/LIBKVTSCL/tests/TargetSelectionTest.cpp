// Drive-list syntax, the selectors below a controller, drive-list resolution and the array-state
// decisions, on small trees of plain devices.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

using kvt_test::NewPlainNode;

// Adds one named association to the device, holding the given devices in the given order. The link
// runs one way only: the linked devices learn nothing of it, so a relation that has to be followed
// from both ends needs a second call with the roles swapped.
void Link(const Core::DevicePtr& device, const char* name,
          const std::vector<Core::DevicePtr>& devices) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const Core::DevicePtr& d : devices) association->ReceiveDevice(d);
    device->AddAssociation(association);
}

// Fixture shared by several suites through aliases. GoogleTest builds a new object for each test,
// so the buffer starts empty, but the error code is a global and would carry over from the test
// before if SetUp did not reset it. Tests that loop over cases reset whatever they check inside
// the loop themselves.
class Printed : public ::testing::Test {
protected:
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }
    std::string Output() { return out_.GetString(); }
    // Declared before printer_, whose initializer takes its address. Members are built in
    // declaration order and destroyed in reverse, so the buffer outlives the printer that writes
    // to it.
    Common::OutputStreamToBuffer out_;
    CLIPrinter printer_{&out_, true};
};

using DriveListSyntax = Printed;

TEST_F(DriveListSyntax, RangesAreWrittenOutAndBadOnesRefused) {
    struct Case {
        std::string typed;
        // Passed as the last argument of the parser. When set, the drives written out from a range
        // get a trailing '*'; ids typed one by one stay unmarked, as the case with two commas
        // shows.
        bool mark;
        std::string expected;  // empty: refused with the error
        std::string error;
    };
    const std::string invalid = "Error: Invalid physical drive syntax: ";
    const std::string ascending =
        "Error: The following drive range must be specified in ascending order: ";
    // A range runs on through bay 70 and then into bay 0 of the next box: 1:69-2:1 gives 1:69,
    // 1:70, 2:0, 2:1. With a port in the id, 1E:8:69-2E:1:1 ends at 1E:8:70 and lists nothing of
    // port 2E. The first id keeps its typed form while the later ones are written anew, so
    // 1:01-1:03 becomes 1:01, 1:2, 1:3. Letters come back in upper case, except in the word
    // allunassigned.
    const std::vector<Case> cases = {
        {"1:1-1:6", true, "1:1*,1:2*,1:3*,1:4*,1:5*,1:6*", ""},
        {"1:69-2:1", false, "1:69,1:70,2:0,2:1", ""},
        {"1e:1:1-1e:1:3", true, "1E:1:1*,1E:1:2*,1E:1:3*", ""},
        {"1E:8:69-2E:1:1", false, "1E:8:69,1E:8:70", ""},
        {"1:01-1:03", false, "1:01,1:2,1:3", ""},
        {"1i:1:1,,2i:1:4", true, "1I:1:1,,2I:1:4", ""},
        {"allunassigned", true, "allunassigned", ""},
        {"All,1:1", true, "ALL,1:1", ""},
        {"5-9", true, "", "Error: The beginning and ending number must be the same. "},
        {"5-5", true, "", invalid + "5-5"},
        {"1:9-1:5", true, "", ascending + "1:9-1:5"},
        {"1:1-1:3-1:5", true, "", invalid + "1:1-1:3-1:5"},
        {"1:1-", true, "", invalid + "1:1-"},
        // Parts beyond their maxima are refused, not moved to the last drive.
        {"9:1-9:5", true, "", invalid + "9:1-9:5"},
        {"1:80-1:90", true, "", invalid + "1:80-1:90"},
        {"1i:1:x-1i:1:3", true, "", invalid + "1I:1:X-1I:1:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both the text and the error code pile up over the cases. Without these two resets, one
        // refused case would leave the code at 1 for the valid case after it, and its text would
        // still be found later.
        out_.Clear();
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        KVTSCL_PRIVATE::StringMap aliases;
        EXPECT_EQ(KVTSCL_PRIVATE::ParseDriveListSyntax(c.typed, aliases, printer_, c.mark),
                  c.expected);
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, c.error.empty() ? 0 : 1);
        if (!c.error.empty()) {
            // The newline is part of the search, so the message has to end right after the quoted
            // range. The quoted text is the upper-case form, as in 1I:1:X-1I:1:3 for a range typed
            // with small letters.
            EXPECT_NE(Output().find(c.error + "\n"), std::string::npos) << Output();
        }
    }
}

// A pair in brackets names one drive by two ids. The list keeps the first, and the map stores the
// second under it, so [1i:1:1,2i:1:1] leaves 1I:1:1 in the list and 2I:1:1 as its alias. The comma
// inside the brackets does not separate list entries.
TEST_F(DriveListSyntax, BracketPairsKeepTheirIdAndRecordTheAlternate) {
    KVTSCL_PRIVATE::StringMap aliases;
    EXPECT_EQ(
        KVTSCL_PRIVATE::ParseDriveListSyntax("1i:1:3,[1i:1:1,2i:1:1]", aliases, printer_, true),
        "1I:1:3,1I:1:1");
    EXPECT_EQ(aliases["1I:1:1"], "2I:1:1");
    // Ids are compared whole: 1I:1:1 is no part of 1I:1:10.
    aliases.Clear();
    EXPECT_EQ(
        KVTSCL_PRIVATE::ParseDriveListSyntax("[1i:1:10,2i:1:10],1i:1:1", aliases, printer_, true),
        "1I:1:10,1I:1:1");
    // Only the bracket pair adds an entry. The plain 1I:1:1 after it adds none, although its text
    // is the beginning of the recorded 1I:1:10.
    EXPECT_EQ(aliases.Size(), 1u);
}

// A controller below the root with arrays A and B: A holds 1:1 and 1:2, B holds 1:3, a spare 1:4
// shared by A and B, then a transient drive 1:5 of A, an unassigned 1:6, an HBA-mode 1:7, an
// unsupported 1:8 and a failed drive 1:9 of another type (selected by no "all").
struct DriveTree {
    Core::DevicePtr root, controller, arrayA, arrayB;
    // Held in bay order starting at bay 1, so the drive in bay n is drives[n - 1]; the shared
    // spare 1:4 is drives[3].
    std::vector<Core::DevicePtr> drives;
};

// The bay number also serves as device number and as the tail of the unique id, which keeps the
// drives of one tree distinct. No port is set, so the tests address these drives as box:bay, for
// example 1:6.
Core::DevicePtr NewDrive(const Core::DevicePtr& parent, int bay, const char* type,
                         const char* kind = "ATTR_VALUE_INTERFACE_SAS") {
    return NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                         {"ATTR_NAME_DRIVE_TYPE", type},
                         {"ATTR_NAME_INTERFACE", kind},
                         {"ATTR_NAME_BOX", "1"},
                         {"ATTR_NAME_BAY", std::to_string(bay)},
                         {"ATTR_NAME_DEVICE_NUMBER", std::to_string(bay)},
                         {"ATTR_NAME_UNIQUE_ID", "drive" + std::to_string(bay)}},
                        parent);
}

DriveTree BuildDriveTree() {
    DriveTree t;
    t.root = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT"}});
    t.controller = NewPlainNode(
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}, {"ATTR_NAME_UNIQUE_ID", "ctrl"}},
        t.root);
    t.arrayA = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                             {"ATTR_NAME_ARRAY_LABEL", "A"},
                             {"ATTR_NAME_ARRAY_NUMBER", "0"},
                             {"ATTR_NAME_UNIQUE_ID", "A"}},
                            t.controller);
    t.arrayB = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                             {"ATTR_NAME_ARRAY_LABEL", "B"},
                             {"ATTR_NAME_ARRAY_NUMBER", "1"},
                             {"ATTR_NAME_UNIQUE_ID", "B"}},
                            t.controller);
    // The position decides the bay: types[0] belongs to bay 1 and types[8] to bay 9. A type
    // inserted in the middle would shift the later bays, and with them the links below and the bay
    // numbers expected by the tests.
    const char* types[] = {
        "ATTR_VALUE_DRIVE_TYPE_DATA",      "ATTR_VALUE_DRIVE_TYPE_DATA",
        "ATTR_VALUE_DRIVE_TYPE_DATA",      "ATTR_VALUE_DRIVE_TYPE_SPARE",
        "ATTR_VALUE_DRIVE_TYPE_TRANSIENT", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
        "ATTR_VALUE_DRIVE_TYPE_HBA_MODE",  "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID",
        "ATTR_VALUE_DRIVE_TYPE_OTHER"};
    for (int bay = 1; bay <= 9; ++bay)
        t.drives.push_back(NewDrive(t.controller, bay, types[bay - 1]));
    Link(t.drives[0], "ASSOCIATION_DATA_DRIVE", {t.arrayA});
    Link(t.drives[1], "ASSOCIATION_DATA_DRIVE", {t.arrayA});
    Link(t.drives[2], "ASSOCIATION_DATA_DRIVE", {t.arrayB});
    // The transient drive names its array from its own side only; array A lists its two data
    // drives and the spare, but not this drive. Selecting "all" under array A still has to return
    // bay 5.
    Link(t.drives[4], "ASSOCIATION_TRANSIENT_DATA_DRIVE", {t.arrayA});
    // Array B comes first on purpose of the spare test: after a selection for array A the next
    // placement must be array A, a result that merely taking the first linked array would not
    // give.
    Link(t.drives[3], "ASSOCIATION_SPARE_DRIVE", {t.arrayB, t.arrayA});
    Link(t.arrayA, "ASSOCIATION_DATA_DRIVE", {t.drives[0], t.drives[1]});
    Link(t.arrayA, "ASSOCIATION_SPARE_DRIVE", {t.drives[3]});
    Link(t.arrayB, "ASSOCIATION_SPARE_DRIVE", {t.drives[3]});
    return t;
}

// Joins the bays in list order, so comparing the result checks the order of a selection as well as
// its members.
std::string Bays(const KVTSCL_PRIVATE::TargetList& targets) {
    std::string bays;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets)
        bays += (bays.empty() ? "" : ",") + entry.first->GetAttributeString("ATTR_NAME_BAY");
    return bays;
}

using Selectors = Printed;

// Runs each word on a new tree and checks four things together: the return value, the bays in
// order, the error code and the resolved text. A refused word returns false and sets the code to
// 1.
TEST_F(Selectors, PhysicalDriveWordsSelectTheirDrivesEachOnce) {
    struct Case {
        const char* what;
        bool underArrayA;
        std::string word;
        std::string bays;  // empty: nothing selected, an error printed
    };
    // Explicit ids keep the order in which they were typed, so 1:3,1:1 gives 3,1. A range
    // tolerates empty bays, 1:8-1:12 giving 8,9, while a single id without a drive is refused, and
    // so is the same id typed twice. Bay 9 is reached by the range although "all" leaves it out.
    const std::vector<Case> cases = {
        // Spares first, then transient, unassigned, HBA, unsupported, last the data drives.
        {"all below the controller", false, "all", "4,5,6,7,8,1,2,3"},
        {"all of array A keeps the shared spare", true, "all", "1,2,4,5"},
        {"allspares below the controller", false, "allspares", "4"},
        {"alldata below array A", true, "alldata", ""},
        {"a range skips the bays without drives", false, "1:8-1:12", "8,9"},
        {"a drive list", false, "1:3,1:1", "3,1"},
        {"a drive named twice", false, "1:2,1:2", ""},
        {"a bay without a drive", false, "1:20", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        // Spare placements are recorded outside the resolver and the tree, so a new resolver does
        // not forget them. Clearing them here keeps a selection in one case from steering the
        // spare in the next.
        KVTSCL_PRIVATE::ClearSparePlacements();
        const DriveTree tree = BuildDriveTree();
        TargetResolver resolver(printer_);
        // The selectors search below the devices already in the target list, so the starting array
        // or controller has to be put in before the call.
        resolver.MutableTargets().PushBack(
            KVTSCL_PRIVATE::TargetEntry(c.underArrayA ? tree.arrayA : tree.controller, false));
        const bool selected =
            resolver.SelectPhysicalDrives(c.word, c.underArrayA ? "A" : "", false);
        EXPECT_EQ(selected, !c.bays.empty());
        if (!c.bays.empty()) {
            EXPECT_EQ(Bays(resolver.Targets()), c.bays);
        }
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, c.bays.empty() ? 1 : 0);
        // The resolved text carries the array's label only for "all" under an array. It stays
        // empty below the controller, and also for the refused "alldata" under array A.
        EXPECT_EQ(resolver.GetResolvedText(), c.word == "all" && c.underArrayA ? "A" : "");
    }
}

TEST_F(Selectors, ASharedSpareSelectedForOneArrayIsPlacedUnderTheOther) {
    KVTSCL_PRIVATE::ClearSparePlacements();
    const DriveTree tree = BuildDriveTree();
    TargetResolver resolver(printer_);
    resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(tree.arrayA, false));
    // Bay 4 is among the drives selected here. Selecting it for array A is what leaves the
    // placement record that the last check depends on.
    ASSERT_TRUE(resolver.SelectPhysicalDrives("all", "A", false));
    // Array B was recorded for the spare, so the next placement is array A's.
    EXPECT_EQ(KVTSCL_PRIVATE::ChooseSpareArray(tree.drives[3], false).Get(), tree.arrayA.Get());
}

TEST_F(Selectors, SsdOnlyKeepsTheSolidStateDrivesAndNamesThemInTheError) {
    const DriveTree tree = BuildDriveTree();
    TargetResolver resolver(printer_);
    resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(tree.controller, false));
    // The last argument asks for solid-state drives only. None of the drives 1:1 to 1:3 is one, so
    // the filter leaves nothing and the call fails, quoting the range as typed and not the ids it
    // expands to.
    EXPECT_FALSE(resolver.SelectPhysicalDrives("1:1-1:3", "", true));
    EXPECT_NE(
        Output().find("Error: The specified controller does not have any SSD physical drives\n"
                      "       identified by '1:1-1:3'\n"),
        std::string::npos)
        << Output();
}

// The stored serial SN12345 ends in two blanks, which must not prevent a match, and its first five
// characters are the whole serial of the second enclosure. Small letters in the typed word match
// the stored capitals.
TEST_F(Selectors, EnclosureSerialNumbersMatchWholeAndEmptyNamesNone) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}});
    const Core::DevicePtr first =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                      {"ATTR_NAME_SERIAL_NUMBER", "SN12345  "}},
                     controller);
    const Core::DevicePtr second =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
                      {"ATTR_NAME_SERIAL_NUMBER", "SN123"}},
                     controller);
    struct Case {
        std::string word;
        Core::DevicePtr expected;
    };
    // For sn123 the longer serial comes first in the tree, so a comparison by prefix would pick
    // the wrong enclosure. sn1 begins both serials and matches neither. An empty pointer as the
    // expected device means that nothing may be selected.
    for (const Case& c : std::vector<Case>{{"serialnumber=sn123", second},
                                           {"serialnumber=sn12345", first},
                                           {"serialnumber=sn1", Core::DevicePtr()},
                                           {"serialnumber=", Core::DevicePtr()}}) {
        SCOPED_TRACE(c.word);
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        TargetResolver resolver(printer_);
        resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
        EXPECT_EQ(resolver.SelectEnclosures(c.word), static_cast<bool>(c.expected));
        if (c.expected) {
            // The size of one also shows that the controller put in as the starting point has been
            // replaced by the selection, not joined by it.
            ASSERT_EQ(resolver.Targets().Size(), 1u);
            EXPECT_EQ(resolver.Targets()[0].first.Get(), c.expected.Get());
        }
    }
}

TEST_F(Selectors, LogicalDrivesAllKeepsDrivesWithoutVolumeIds) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}});
    // These three have no volume identifier. Removing duplicates by that identifier alone would
    // treat the missing values as equal and keep just one of the three.
    for (int n = 0; n < 3; ++n)
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                      {"ATTR_NAME_DRIVE_NUMBER", std::to_string(n)}},
                     controller);
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                  {"ATTR_NAME_DRIVE_NUMBER", "3"},
                  {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "V"}},
                 controller);
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                  {"ATTR_NAME_DRIVE_NUMBER", "4"},
                  {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "V"}},
                 controller);
    // Remote volumes answer to their own numbers, whatever their order.
    const Core::DevicePtr remote9 =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_REMOTE_VOLUME"},
                      {"ATTR_NAME_VOLUME_NUMBER", "9"},
                      {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "R9"}},
                     controller);
    const Core::DevicePtr remote7 =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_REMOTE_VOLUME"},
                      {"ATTR_NAME_VOLUME_NUMBER", "7"},
                      {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "R7"}},
                     controller);
    TargetResolver resolver(printer_);
    resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
    ASSERT_TRUE(resolver.SelectLogicalDrives("all"));
    // Five logical drives are below the controller. Drives 3 and 4 share the identifier V and
    // count once, the three without an identifier all stay, which makes 3 + 1 = 4. The two remote
    // volumes are not part of "all".
    EXPECT_EQ(resolver.Targets().Size(), 4u);
    for (const auto& [word, expected] :
         std::vector<std::pair<std::string, Core::DevicePtr>>{{"7", remote7}, {"9", remote9}}) {
        // The previous selection has replaced the controller in the list, so the starting point
        // must be restored before the next search. Volume 9 was added to the tree before volume 7,
        // so picking by position would mix the two up.
        resolver.MutableTargets().Clear();
        resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
        ASSERT_TRUE(resolver.SelectLogicalDrives(word)) << word;
        EXPECT_EQ(resolver.Targets()[0].first.Get(), expected.Get()) << word;
    }
}

// An enclosure whose processors appear only once its discovery operation has run.
class DiscoveringEnclosure : public kvt_test::OfferingNode {
public:
    // Adds a new processor below the enclosure on every call, whichever operation is passed. The
    // number of children therefore depends on how often discovery has run, and the test below
    // checks for a non-empty result instead of a count.
    Core::OperationReturn PerformOperation(Common::shared_ptr<Core::DeviceOperation>) override {
        NewPlainNode(
            {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"}, {"ATTR_NAME_DEVICE_NUMBER", "12AB"}},
            GetSelf());
        return Core::OperationReturn();
    }
};

TEST_F(Selectors, SepsAreDiscoveredBeforeTheSearch) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}});
    // The raw pointer is kept because Offer belongs to the concrete class and cannot be reached
    // through the DevicePtr. Ownership passes to the DevicePtr on the next line, so nothing
    // deletes this pointer by hand.
    auto* enclosure = new DiscoveringEnclosure();
    const Core::DevicePtr device(enclosure);
    device->SetAttributeFromString("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    enclosure->Offer("OPERATION_DISCOVER_SEPS", kvt_test::Cap());
    controller->ReceiveDevice(device);
    // The enclosure starts without processors, so a search made before discovery would find none,
    // even for "all". The typed 12-ab has to match the stored 12AB, which means that neither the
    // dash nor the letter case counts.
    for (const char* word : {"all", "12-ab"}) {
        TargetResolver resolver(printer_);
        resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
        EXPECT_TRUE(resolver.SelectSEPs(word)) << word;
        EXPECT_FALSE(resolver.Targets().Empty()) << word;
    }
    TargetResolver resolver(printer_);
    resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
    // Discovery has run by now, so this refusal comes from the number itself not matching. The
    // message quotes the typed form with its dash.
    EXPECT_FALSE(resolver.SelectSEPs("9-9"));
    EXPECT_NE(Output().find("does not have a SEP identified by \"9-9\""), std::string::npos)
        << Output();
}

using DriveLists = Printed;

// An id without '*' was named by the user, so a drive of the wrong type is an error. An id with
// '*' came out of a range, and a drive that does not fit is left out silently: 1:6*,1:7*,1:10*
// gives 6,7 because 1:10 is a SATA drive and SAS is asked for.
TEST_F(DriveLists, ExplicitDrivesOfAnotherTypeAreRefusedByName) {
    const DriveTree tree = BuildDriveTree();
    // Bay 10 is reachable only through the controller; it is not added to the drives of the tree
    // structure.
    NewDrive(tree.controller, 10, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", "ATTR_VALUE_INTERFACE_SATA");
    const CMFacade facade(printer_);
    struct Case {
        std::string list;
        std::string bays;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"1:6,1:10", "1:6", "Physical drive 1:10 is not of the drive type specified."},
        {"1:6*,1:7*,1:10*", "6,7", ""},
        {"1:6,1:6", "6", "There cannot be duplicate drives specified."},
        {"1:1:1:1", "", "Individual targeting of a Multi-Actuator LUN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Core::DeviceList drives;
        std::string error;
        bool allUnassigned = false;
        bool rangeUnassigned = false;
        KVTSCL_PRIVATE::ResolveDriveList(facade, drives, tree.controller, error, c.list,
                                         "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD", allUnassigned,
                                         rangeUnassigned, {});
        KVTSCL_PRIVATE::TargetList found;
        for (const Core::DevicePtr& drive : drives)
            found.PushBack(KVTSCL_PRIVATE::TargetEntry(drive, false));
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Bays(found), c.bays);
            // The one list that resolves is a marked range containing the unassigned drive 1:6. It
            // sets the range flag only; the other flag stays false, as the list does not use the
            // word for all unassigned drives.
            EXPECT_TRUE(rangeUnassigned);
            EXPECT_FALSE(allUnassigned);
        } else {
            // rfind with position 0 can match only at the very start, so this is a test for a
            // prefix. The messages may continue after the part given in the case.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

// The drives have to be the array's data drives, no fewer and no others. Array A holds 1:1 and
// 1:2, so 1:1 alone falls short, 1:1 with 1:3 spans two arrays, and 1:1 with 1:6 mixes a data
// drive with an unassigned one.
TEST_F(DriveLists, DrivesNameTheirArrayExactly) {
    const DriveTree tree = BuildDriveTree();
    const CMFacade facade(printer_);
    struct Case {
        std::vector<int> bays;
        Core::DevicePtr array;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{1, 2}, tree.arrayA, ""},
        {{1},
         tree.arrayA,
         "The drives specified must match the drives in the targeted array exactly."},
        {{1, 3},
         tree.arrayA,
         "Not all specified drives belong to the same array. Both array B and array A"},
        {{1, 6}, tree.arrayA, "One or more of the drives specified are data drives"},
    };
    for (const Case& c : cases) {
        Core::DeviceList drives;
        for (const int bay : c.bays)
            drives.PushBack(tree.drives[static_cast<std::size_t>(bay - 1)]);
        Core::DevicePtr array;
        std::string error;
        KVTSCL_PRIVATE::FindArrayOfDrives(facade, array, drives, error);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (c.error.empty()) {
            EXPECT_EQ(array.Get(), c.array.Get());
        }
    }
}

TEST(ArrayState, HbaModeOfTheControllerOrAPort) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> controller;
        std::vector<std::pair<std::string, std::string>> port;
        bool expected;
    };
    // One sign of HBA mode is enough, on the controller or on a port. A pending mode counts like a
    // current one: the port that is still mixed but has HBA pending gives true.
    const std::vector<Case> cases = {
        {"controller mode HBA",
         {{"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_HBA"}},
         {},
         true},
        {"HBA mode enabled",
         {{"ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"}},
         {},
         true},
        {"a port in HBA mode", {}, {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA"}}, true},
        {"a port pending HBA mode",
         {},
         {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED"},
          {"ATTR_NAME_PENDING_PORT_MODE", "ATTR_VALUE_PENDING_PORT_MODE_HBA"}},
         true},
        {"RAID mode",
         {{"ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_RAID"}},
         {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED"}},
         false},
    };
    for (const Case& c : cases) {
        // The cases are const, so the attributes are copied before the device type is appended.
        auto attributes = c.controller;
        attributes.emplace_back("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
        const Core::DevicePtr root = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT"}});
        const Core::DevicePtr controller = NewPlainNode(attributes, root);
        auto portAttributes = c.port;
        portAttributes.emplace_back("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT");
        NewPlainNode(portAttributes, controller);
        // The question is put to a drive that carries no mode itself. The answer has to come from
        // the controller above it and from the port, which is the drive's sibling.
        const Core::DevicePtr drive =
            NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}}, controller);
        EXPECT_EQ(KVTSCL_PRIVATE::IsInHBAMode(drive), c.expected) << c.what;
    }
}

TEST(ArrayState, SpaceTexts) {
    const Core::DevicePtr array =
        NewPlainNode({{"ATTR_NAME_PERCENT_FREE", " 42 "}, {"ATTR_NAME_FREE_KB", "1048575"}});
    const Core::DevicePtr bare = NewPlainNode({});
    EXPECT_EQ(KVTSCL_PRIVATE::GetPercentFree(array), "42");
    // 1048575 KB is one short of 1024 * 1024, so the division by 1024 gives 1023.99 and the
    // fraction is dropped, not rounded up. The percentage beside it is text whose surrounding
    // blanks are removed.
    EXPECT_EQ(KVTSCL_PRIVATE::GetFreeSpaceMB(array), "1023");
    EXPECT_EQ(KVTSCL_PRIVATE::GetPercentFree(bare), "Unknown");
    // A missing free size reads as the number 0, unlike the other two texts, which become
    // "Unknown".
    EXPECT_EQ(KVTSCL_PRIVATE::GetFreeSpaceMB(bare), "0");
    EXPECT_EQ(KVTSCL_PRIVATE::GetUsedSpace(bare), "Unknown");
}

using ConfigurationWarnings = Printed;

TEST_F(ConfigurationWarnings, StatusMessageAndMarkedDrives) {
    const Core::DevicePtr controller =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                      {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
                       "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_SOMETHING_NEW"}});
    for (const char* bay : {"1", "2"})
        NewPlainNode(
            {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
             {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER", "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE"},
             {"ATTR_NAME_PORT", "1I"},
             {"ATTR_NAME_BOX", "1"},
             {"ATTR_NAME_BAY", bay}},
            controller);
    // The last argument governs only the message about a status the code does not recognise. With
    // false that message is withheld, yet the marked drives are still listed and the call still
    // returns true.
    EXPECT_TRUE(KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, controller, false));
    const std::string output = Output();
    EXPECT_EQ(output.find("unknown disabled configuration status"), std::string::npos);
    EXPECT_NE(output.find("The following physical drive(s) is part of a logical drive"),
              std::string::npos);
    EXPECT_NE(output.find(" 1I:1:1,  1I:1:2\n"), std::string::npos) << output;
    out_.Clear();
    EXPECT_TRUE(KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, controller, true));
    EXPECT_NE(Output().find("has an unknown disabled configuration status message."),
              std::string::npos);
    // A device with neither a status nor marked drives gives nothing to report, hence false even
    // with the message allowed.
    EXPECT_FALSE(KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, NewPlainNode({}), true));
}

// One walk answers what the three searches before a command asked: the marked drives in the
// order a search finds them, a locked volume, a self-encrypting drive.
TEST_F(ConfigurationWarnings, ASurveyAnswersAsTheSearchesDo) {
    using Named = std::vector<std::pair<std::string, std::string>>;
    // Takes the attributes by value, because it appends to them while member and sed are reused by
    // several cases.
    const auto drive = [](const Core::DevicePtr& parent, const char* bay, Named more) {
        more.push_back({"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"});
        more.push_back({"ATTR_NAME_BAY", bay});
        return NewPlainNode(more, parent);
    };
    const Named member = {
        {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER", "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE"}};
    const Named sed = {{"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}};
    struct Case {
        const char* what;
        std::vector<Named> volumes;
        std::vector<Named> drives;  // the first below a cage, the others below the controller
        bool locked;
        bool selfEncrypting;
        const char* bays;
    };
    const std::vector<Case> cases = {
        {"nothing marked",
         {{{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}}},
         {{}, {}},
         false,
         false,
         ""},
        {"a locked volume and a self-encrypting drive",
         {{{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
          {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_LOCKED"}}},
         {{}, sed},
         true,
         true,
         ""},
        {"a self-encrypting drive only", {}, {sed, {}}, false, true, ""},
        {"marked drives in the search's order", {}, {member, {}, member}, false, false, "13"},
        // A drive's status is no volume's.
        {"a locked drive",
         {},
         {{{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_LOCKED"}}},
         false,
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::DevicePtr controller =
            NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}});
        const Core::DevicePtr cage =
            NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}}, controller);
        // Copied for each pass, since the type is appended and the case itself is const.
        for (Named volume : c.volumes) {
            volume.push_back({"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"});
            NewPlainNode(volume, controller);
        }
        // Bays count from 1 in list order, so the case with the first and third drive marked
        // expects "13". Placing the first drive below the cage makes the survey descend into an
        // enclosure and still deliver the drives in the order of the search.
        for (std::size_t at = 0; at < c.drives.size(); ++at)
            drive(at == 0 ? cage : controller, std::to_string(at + 1).c_str(), c.drives[at]);
        const KVTSCL_PRIVATE::ControllerSurvey survey =
            KVTSCL_PRIVATE::SurveyController(controller);
        // The survey is checked twice: here against the separate searches it must agree with, and
        // further down against fixed values, so that a mistake common to both would still show.
        EXPECT_EQ(survey.lockedVolume,
                  !KVTSCL_PRIVATE::FindTargetDevices(
                       controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_LOCKED"}})
                       .Empty());
        EXPECT_EQ(
            survey.selfEncryptingDrive,
            !KVTSCL_PRIVATE::FindTargetDevices(
                 controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                              {"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}})
                 .Empty());
        std::string bays;
        // Bays are joined without a separator, which stays unambiguous because the cases use
        // single digits only.
        for (const Core::DevicePtr& marked : survey.unsupportedMembers)
            bays += marked->GetAttributeString("ATTR_NAME_BAY");
        std::string searched;
        for (const Core::DevicePtr& found : KVTSCL_PRIVATE::FindTargetDevices(
                 controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                              {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER",
                               "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE"}}))
            searched += found->GetAttributeString("ATTR_NAME_BAY");
        EXPECT_EQ(bays, searched);
        EXPECT_EQ(survey.lockedVolume, c.locked);
        EXPECT_EQ(survey.selfEncryptingDrive, c.selfEncrypting);
        EXPECT_EQ(bays, c.bays);
    }
}

// A replaced list keeps, for each device, the flag of its last entry in the old list; a device
// new to the list is unflagged, and a device listed twice in the new list is kept once.
TEST(TargetList, AReplacedListKeepsEachDevicesLastFlag) {
    const Core::DevicePtr a = NewPlainNode({});
    const Core::DevicePtr b = NewPlainNode({});
    const Core::DevicePtr c = NewPlainNode({});
    KVTSCL_PRIVATE::TargetList targets;
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(a, false));
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(b, true));
    // Device a is now in the old list twice, first unflagged and then flagged. The later entry has
    // to win.
    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(a, true));
    Core::DeviceList devices;
    for (const Core::DevicePtr& device : {c, a, b, a}) devices.PushBack(device);
    KVTSCL_PRIVATE::ReplaceTargetList(devices, targets);
    // The input c, a, b, a shrinks to c, a, b: each device keeps the place of its first mention,
    // and the second a is dropped.
    ASSERT_EQ(3u, targets.Size());
    const std::vector<std::pair<const Core::Device*, bool>> expected = {
        {c.Get(), false}, {a.Get(), true}, {b.Get(), true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, targets[i].first.Get()) << i;
        EXPECT_EQ(expected[i].second, targets[i].second) << i;
    }

    // A list without repeats, as a drive listing is.
    Core::DeviceList again;
    // Works on the list left by the first replacement, where b is flagged and c is not. Both flags
    // must follow their devices into the new order, and a, no longer listed, disappears.
    for (const Core::DevicePtr& device : {b, c}) again.PushBack(device);
    KVTSCL_PRIVATE::ReplaceTargetList(again, targets);
    ASSERT_EQ(2u, targets.Size());
    EXPECT_EQ(b.Get(), targets[0].first.Get());
    EXPECT_TRUE(targets[0].second);
    EXPECT_EQ(c.Get(), targets[1].first.Get());
    EXPECT_FALSE(targets[1].second);
}

}  // namespace
