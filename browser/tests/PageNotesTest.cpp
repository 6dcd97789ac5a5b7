// The notes and per-operation values of operation pages, over test nodes registered with the
// device manager: the handler's GetMessages and SetControlValues run on pages built here, so each
// case shows exactly the controls and device attributes a rule reads.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "OperationTestDevices.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/operations/OperationDetails.h"
#include "browser/src/operations/OperationHandler.h"

namespace pagenotes_test {

namespace {

using KVTSAL::OperationControl;
using KVTSAL::OperationControlList;
using KVTSAL::OperationDetails;
using KVTSAL::OperationDetailsHandle;
using optest::AddMenuNode;
using optest::CapabilityHandle;
using optest::IdOf;
using Lines = std::vector<std::string>;
using Attributes = std::map<std::string, std::string>;

// A control of a name with operation attributes and values.
OperationControl MakeControl(const std::string& name, const Attributes& attributes = {},
                             const Lines& values = {}) {
    OperationControl control;
    control.Name = name;
    // The label starts out equal to the name, so a test that later finds another label, such as
    // the shrink selector's, knows that the handler set it.
    control.Label = name;
    // Attributes is a sorted map: they are appended in key order, not in the order written at the
    // call, and a key given twice there keeps its first value.
    for (const auto& [key, value] : attributes) control.AppendOperationAttribute(key, value);
    for (const std::string& value : values) control.Values.PushBack(value);
    return control;
}

// The list takes its controls by value, so a control needs its children and attributes before it
// is passed in; changing the caller's variable afterwards is too late.
OperationControlList ControlListOf(std::initializer_list<OperationControl> controls) {
    OperationControlList list;
    for (const OperationControl& control : controls) list.PushBack(control);
    return list;
}

// A drive selector offering count drives with these selection limits.
OperationControl Selector(int count, const std::string& min, const std::string& max,
                          const std::string& increment = "1") {
    // The drives are plain texts D0, D1 and so on, with no registered device behind them. That is
    // enough for rules which count the values. The limits are not compared with count, so a caller
    // can pass a combination that does not match it.
    Lines drives;
    for (int i = 0; i < count; ++i) drives.push_back("D" + std::to_string(i));
    return MakeControl(
        "ATTR_NAME_UNIQUE_ID",
        {{"MINIMUM_SELECTION", min}, {"MAXIMUM_SELECTION", max}, {"INCREMENT", increment}}, drives);
}

// Every note as "TYPE:line/line/...".
Lines PageNotesOf(const OperationDetails& page) {
    Lines notes;
    for (const KVTSAL::OperationMessage& note : page.Notes) {
        std::string text = note.NoteType + ":";
        // The slash goes between lines only: a note with lines A and B gives "NOTE:A/B", and a
        // note without lines gives just "NOTE:". Each note stays an entry of its own, so
        // expectations can tell one note of two lines from two notes of one line.
        for (std::size_t i = 0; i < note.NoteContent.Size(); ++i)
            text += (i ? "/" : "") + note.NoteContent[i];
        notes.push_back(text);
    }
    return notes;
}

// Each test starts from the same two upper nodes and hangs its own devices below root_. Nodes are
// registered in the global device manager and nothing here takes them out again, so every test
// uses keys that no other test uses. Keep that when adding one, also where a loop builds its keys
// from a counter.
class PageNotes : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a parent, the node gets its key as its unique id. Nodes below it are handed to
        // their parent first and registered under the id they carry after that, so expectations
        // ask IdOf for an id instead of assuming the key.
        top_ = AddMenuNode(Core::DevicePtr(), "PN-TOP", ATTR_VALUE_TYPE_MOD_ROOT);
        root_ = AddMenuNode(top_, "PN-MR", ATTR_VALUE_TYPE_MOD_ROOT);
    }
    // The selection is global state. Clearing it keeps a device selected by one test from steering
    // the rows that read the selection in the next one.
    void TearDown() override { KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Clear(); }

    Core::DevicePtr Node(const Core::DevicePtr& parent, const std::string& key, const char* type,
                         const Attributes& attributes = {}) {
        return AddMenuNode(parent, key, type, attributes);
    }
    // The page of id for device with controls after the notes and values steps.
    static OperationDetailsHandle Build(const std::string& id, const Core::DevicePtr& device,
                                        const OperationControlList& controls = {},
                                        const CapabilityHandle& capability = CapabilityHandle()) {
        // The handler and the page are made for the same id, and the device is set before either
        // step runs. GetMessages comes first, so the notes are built from the control limits as
        // the test gave them, before SetControlValues rewrites them, as it does for the shrink
        // selector.
        KVTSAL::SALOperationHandler handler(id);
        handler.Device = device;
        OperationDetailsHandle page(new OperationDetails(id));
        page->Controls = controls;
        handler.GetMessages(page, capability);
        handler.SetControlValues(page);
        return page;
    }
    static Lines Notes(const std::string& id, const Core::DevicePtr& device,
                       const OperationControlList& controls = {},
                       const CapabilityHandle& capability = CapabilityHandle()) {
        // The page lives until the end of this expression. PageNotesOf has copied the texts into
        // strings of their own by then, so the result does not depend on the page.
        return PageNotesOf(*Build(id, device, controls, capability));
    }

    Core::DevicePtr top_;
    Core::DevicePtr root_;
};

TEST_F(PageNotes, CreateLogicalDriveNamesTheSizeLimitsItsFreeSpacePasses) {
    // Sizes are in KB and a limit has to be passed, not just reached. 502 * 1024 * 1024 is
    // 526385152, which adds nothing, while one KB more adds the first note. 2 * 1024 * 1024 * 1024
    // is 2147483648, still only the first note; one KB more adds the second as well. A negative
    // size, a text that is no number and an absent attribute add no size note.
    const std::vector<std::pair<const char*, Lines>> rows = {
        {"526385152", {}},
        {"526385153", {"NOTE:STR_NOTE_ABOVE_502GB"}},
        {"2147483648", {"NOTE:STR_NOTE_ABOVE_502GB"}},
        {"2147483649", {"NOTE:STR_NOTE_ABOVE_502GB", "NOTE:STR_NOTE_ABOVE_2TB"}},
        {"-2147483649", {}},
        {"lots", {}},
        {nullptr, {}},
    };
    int n = 0;
    for (const auto& [free, size] : rows) {
        SCOPED_TRACE(free ? free : "(absent)");
        Attributes attributes;
        // A null row leaves the attribute off the device altogether, which is a different case
        // from a value that cannot be read as a number.
        if (free) attributes["ATTR_NAME_FREE_KB"] = free;
        const Core::DevicePtr array =
            Node(root_, "PN-A" + std::to_string(n++), ATTR_VALUE_TYPE_ARRAY, attributes);
        // The alignment note is expected in every row and stands first, so a row lists only what
        // its free space adds.
        Lines expected = {"NOTE:STR_NOTE_LD_ALIGNMENT"};
        expected.insert(expected.end(), size.begin(), size.end());
        EXPECT_EQ(expected, Notes("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array));
    }
}

// The clear page lists what is lost: each logical drive with its size, and an array without one.
TEST_F(PageNotes, ClearingTheConfigurationAddsTheLockedDriveLineLastAndListsTheLosses) {
    // One array holds a logical drive and the other holds nothing. The first is represented in the
    // losses by its drive, the second by a line of its own.
    const Core::DevicePtr controller = Node(root_, "PN-C", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const Core::DevicePtr array = Node(controller, "PN-CA", ATTR_VALUE_TYPE_ARRAY);
    // 1048576 KB is 1073741824 bytes: exactly 1.00 GiB in binary units and 1.07 GB in decimal
    // ones, the two figures expected in the loss line.
    const Core::DevicePtr drive =
        Node(array, "PN-CL", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
             {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_OK"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
    const Core::DevicePtr empty = Node(controller, "PN-CB", ATTR_VALUE_TYPE_ARRAY);
    const std::string three =
        "CONFIRMCRITICAL:STR_WARNING_CLEAR_CONFIG_1/STR_WARNING_CLEAR_CONFIG_2/"
        "STR_WARNING_CLEAR_CONFIG_3";
    // Both losses are lines of one note. Devices appear as LABEL and their id, not as ready text,
    // so the expectation is built with IdOf.
    const std::string lost = "CONFIRMCRITICAL:STR_WARNING_LOSES_LOGICAL_DRIVE|LABEL|" +
                             IdOf(drive) + "|1.00 GiB (1.07 GB)/STR_WARNING_LOSES_ARRAY|LABEL|" +
                             IdOf(empty);
    const std::string question = "CONFIRMNOTE:STR_WARNING_CLEAR_CONFIG_QUESTION";
    EXPECT_EQ((Lines{three, lost, question}),
              Notes("OPERATION_WRITE_CLEAR_CONFIGURATION", controller));
    // The same node is changed in place and the page built again, which shows that the status is
    // read at each build. The locked line joins the first note as its fourth line; the losses and
    // the question stay as they were.
    drive->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue("ATTR_VALUE_STATUS_SED_LOCKED"));
    EXPECT_EQ((Lines{three + "/STR_WARNING_CLEAR_CONFIG_4", lost, question}),
              Notes("OPERATION_WRITE_CLEAR_CONFIGURATION", controller));
    // The clear page is a pop-up.
    EXPECT_EQ("POPUP", Build("OPERATION_WRITE_CLEAR_CONFIGURATION", controller)->DisplayType);
}

// Each logical drive's page names what is lost: the drive with its size, and its array when the
// drive is the array's only one.
TEST_F(PageNotes, DeletingALogicalDriveSaysWhetherItIsTheLastAndWhatIsLost) {
    // The array gives the number of the drive that can be deleted last, and each drive carries its
    // own number. With 2 here, drive 1 gets the additional "not last" line and drive 2 does not.
    const Core::DevicePtr array = Node(root_, "PN-DA", ATTR_VALUE_TYPE_ARRAY,
                                       {{"ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", "2"}});
    const Core::DevicePtr first = Node(array, "PN-D1", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                       {{"ATTR_NAME_DRIVE_NUMBER", "1"},
                                        {ATTR_NAME_RAID, "ATTR_VALUE_RAID_5"},
                                        {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
    const Core::DevicePtr last = Node(array, "PN-D2", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                      {{"ATTR_NAME_DRIVE_NUMBER", "2"},
                                       {ATTR_NAME_RAID, "ATTR_VALUE_RAID_5"},
                                       {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
    // This array has a single drive, and its number matches the array's value. The page therefore
    // has no "not last" line, but names the array as lost along with the drive.
    const Core::DevicePtr alone = Node(root_, "PN-DB", ATTR_VALUE_TYPE_ARRAY,
                                       {{"ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", "3"}});
    const Core::DevicePtr only = Node(alone, "PN-D3", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                      {{"ATTR_NAME_DRIVE_NUMBER", "3"},
                                       {ATTR_NAME_RAID, "ATTR_VALUE_RAID_5"},
                                       {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
    // The text stops after the size without a separator, so the case of the only drive can append
    // the array's line to the same note.
    const auto lost = [](const Core::DevicePtr& drive) {
        return "CONFIRMCRITICAL:STR_WARNING_LOSES_LOGICAL_DRIVE|LABEL|" + IdOf(drive) +
               "|1.00 GiB (1.07 GB)";
    };
    const std::string question = "CONFIRMNOTE:STR_WARNING_DELETE_LOGICAL_DRIVE_QUESTION";
    EXPECT_EQ((Lines{"CONFIRMCRITICAL:STR_WARNING_DELETE_LOGICAL_DRIVE/"
                     "STR_WARNING_DELETE_LOGICAL_DRIVE_NOT_LAST",
                     lost(first), question}),
              Notes("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", first));
    EXPECT_EQ((Lines{"CONFIRMCRITICAL:STR_WARNING_DELETE_LOGICAL_DRIVE", lost(last), question}),
              Notes("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", last));
    EXPECT_EQ((Lines{"CONFIRMCRITICAL:STR_WARNING_DELETE_LOGICAL_DRIVE",
                     lost(only) + "/STR_WARNING_LOSES_ARRAY_TOO|LABEL|" + IdOf(alone), question}),
              Notes("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", only));
}

TEST_F(PageNotes, PasswordLimitsGoIntoTheRulesNoteAsTheyAre) {
    const Core::DevicePtr controller = Node(root_, "PN-PC", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    // The control states a maximum but no minimum. The expected text has an empty first parameter
    // and 16 as the second, which is why two bars stand next to each other. Without the control
    // the whole rules note is left out, not just its numbers.
    const OperationControlList controls =
        ControlListOf({MakeControl("ATTR_NAME_NEW_PASSWORD", {{"MAXIMUM_VALUE", "16"}})});
    EXPECT_EQ((Lines{"NOTE:STR_NOTE_SET_ENCRYPTION_PASSWORD_1||16/HTML_BEGIN_UL/"
                     "STR_NOTE_SET_ENCRYPTION_PASSWORD_2/STR_NOTE_SET_ENCRYPTION_PASSWORD_3/"
                     "STR_NOTE_SET_ENCRYPTION_PASSWORD_4/STR_NOTE_SET_ENCRYPTION_PASSWORD_5/"
                     "HTML_END_UL"}),
              Notes("OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS", controller, controls));
    // Without the control there are no limits to state.
    EXPECT_EQ(Lines{}, Notes("OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS", controller));
}

TEST_F(PageNotes, EncryptionSetupStatesTheKeyNameLimitsOfTheModesOnOffer) {
    // The key-name control under each key-management mode.
    OperationControl mode = MakeControl("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
    // The two modes have different maximums, 32 here and 64 below, so the numbers in a note show
    // which mode's control they were taken from.
    mode.AddValueWithChildren(
        "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE",
        ControlListOf({MakeControl("ATTR_NAME_KEK_NAME",
                                   {{"MINIMUM_VALUE", "1"}, {"MAXIMUM_VALUE", "32"}})}));
    mode.AddValueWithChildren(
        "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE",
        ControlListOf({MakeControl("ATTR_NAME_KEK_NAME",
                                   {{"MINIMUM_VALUE", "1"}, {"MAXIMUM_VALUE", "64"}})}));
    const OperationControlList controls =
        ControlListOf({MakeControl("ATTR_NAME_ENCRYPTION_SETUP_TYPE", {},
                                   {"ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO"}),
                       mode});
    const std::string record = "NOTE:STR_NOTE_SET_ENCRYPTION_KEK_RECORD";
    const std::string remote = "NOTE:STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE";
    // The texts are only the endings of the attribute values. A null leaves the attribute off the
    // controller, which has to be told apart from an explicit FALSE.
    struct Row {
        const char* local;  // ..._FEATURE_ENABLED_LOCAL_MODE, absent when null
        const char* remoteMode;
        Lines tail;
    };
    // An absent feature counts as available. With both absent, the limits of both modes appear as
    // 1|32|1|64. With remote mode FALSE, only 1|32 remains and the remote note goes. With local
    // mode FALSE, the remote note stays with 1|64. With both FALSE there is no key name to
    // describe, so even the record note is dropped.
    const std::vector<Row> rows = {
        {nullptr,
         nullptr,
         {remote, "NOTE:STR_NOTE_SET_ENCRYPTION_KEK_BOTH_MODE|1|32|1|64", record}},
        {nullptr, "FALSE", {"NOTE:STR_NOTE_SET_ENCRYPTION_KEK|1|32", record}},
        {"FALSE", nullptr, {remote, "NOTE:STR_NOTE_SET_ENCRYPTION_KEK|1|64", record}},
        {"FALSE", "FALSE", {}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(n);
        Attributes attributes;
        if (row.local)
            attributes["ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE"] =
                std::string("ATTR_VALUE_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE_") + row.local;
        if (row.remoteMode)
            attributes["ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE"] =
                std::string("ATTR_VALUE_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE_") + row.remoteMode;
        const Core::DevicePtr controller =
            Node(root_, "PN-E" + std::to_string(n++), ATTR_VALUE_TYPE_ARRAY_CONTROLLER, attributes);
        Lines expected = {"NOTE:STR_NOTE_SET_ENCRYPTION_ONE_BUTTON"};
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(expected, Notes("OPERATION_WRITE_SET_ENCRYPTION_MODE", controller, controls));
    }
}

TEST_F(PageNotes, AnIdWithoutARowLeavesNoNotes) {
    const Core::DevicePtr controller = Node(root_, "PN-U", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    // The steps are written out instead of calling Build because the page must already hold a note
    // before they run, and Build starts from a new page.
    KVTSAL::SALOperationHandler handler("OPERATION_WRITE_NOT_A_PAGE_FOR_TEST");
    handler.Device = controller;
    OperationDetailsHandle page(new OperationDetails("OPERATION_WRITE_NOT_A_PAGE_FOR_TEST"));
    // This earlier note must be gone afterwards: GetMessages replaces the notes of a page even
    // when it has none to put in their place.
    page->Notes.PushBack(KVTSAL::OperationMessage("NOTE", "STR_OLD"));
    page->Controls =
        ControlListOf({MakeControl("ATTR_NAME_X", {{"CONTROL_TYPE", "Radio"}}, {"A", "B"})});
    handler.GetMessages(page, CapabilityHandle());
    handler.SetControlValues(page);
    EXPECT_TRUE(page->Notes.Empty());
    EXPECT_EQ("NORMAL", page->DisplayType);
    // An unknown id leaves the controls alone: both values are still there, and the control type
    // is not turned into another one.
    EXPECT_EQ(2u, page->Controls[0].Values.Size());
    EXPECT_EQ("Radio", page->Controls[0].GetOperationAttribute("CONTROL_TYPE"));
}

// Device texts reach a note only escaped: a label can add neither a parameter nor markup.
TEST_F(PageNotes, AnArrayLabelIsEscapedInItsNote) {
    // The label holds the bar that separates a note's parameters and the brackets that open
    // markup. Put in unchanged, it would read as two parameters.
    const Core::DevicePtr array =
        Node(root_, "PN-MA", ATTR_VALUE_TYPE_ARRAY, {{"ATTR_NAME_ARRAY_LABEL", "A|<b>x</b>"}});
    const Core::DevicePtr drive = Node(array, "PN-ML", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const Lines notes = Notes("OPERATION_WRITE_MOVE_LOGICAL_DRIVE", drive);
    // An assertion that stops the test, because the lines below index both notes.
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ("NOTE:STR_NOTE_MOVE_LOGICAL_DRIVE_TIME_CONSUMING", notes[0]);
    const std::string prefix = "NOTE:STR_NOTE_MOVE_LOGICAL_DRIVE_DELETE_ARRAY|";
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with". It has to stop the test on failure, since the label is cut out by the prefix's
    // length.
    ASSERT_EQ(0u, notes[1].rfind(prefix, 0)) << notes[1];
    const std::string label = notes[1].substr(prefix.size());
    EXPECT_EQ(std::string::npos, label.find_first_of("|<>")) << label;
    // An ampersand right after the A shows that the bar was turned into an entity and not simply
    // dropped. The exact entity is left open.
    EXPECT_EQ(0u, label.rfind("A&", 0)) << label;
}

TEST_F(PageNotes, ErasingADriveWarnsOfItsControllersFrozenSanitizeLock) {
    // The lock is set on the controller only, while the page is built for a drive two levels below
    // it, with an enclosure between them. Nothing is selected, so the value has to be found from
    // the drive itself. The warning comes before the two erase notes.
    const Core::DevicePtr controller =
        Node(root_, "PN-SC", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
             {{"ATTR_NAME_CONTROLLER_NAME", "Test"},
              {"ATTR_NAME_SANITIZE_LOCK", "ATTR_VALUE_SANITIZE_LOCK_FREEZE"}});
    const Core::DevicePtr enclosure =
        Node(controller, "PN-SE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    const Core::DevicePtr drive = Node(enclosure, "PN-SD", ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    EXPECT_EQ((Lines{"WARNING:STR_NOTE_SANITIZE_LOCK_FREEZE", "NOTE:STR_NOTE_ERASE",
                     "NOTE:STR_NOTE_ERASE_UPD"}),
              Notes("OPERATION_WRITE_ERASE_DRIVE", drive));
}

// ---- transformations ----

TEST_F(PageNotes, ExpandingByDriveGroupsNamesTheExactCount) {
    const Core::DevicePtr array = Node(root_, "PN-XA", ATTR_VALUE_TYPE_ARRAY);
    // Puts a selector of eight drives below the only expand type, so the cases differ in nothing
    // but the three limits. The type control is the first on the page, which the hidden check
    // relies on.
    const auto page = [&](const std::string& min, const std::string& max, const std::string& inc) {
        OperationControl type =
            MakeControl("ATTR_NAME_EXPAND_TYPE", {}, {"ATTR_VALUE_EXPAND_TYPE_ORIGINAL"});
        type.AddValueWithChildren("ATTR_VALUE_EXPAND_TYPE_ORIGINAL",
                                  ControlListOf({Selector(8, min, max, inc)}));
        return ControlListOf({type});
    };
    // With minimum and maximum both 2 there is no choice of number, so the line names the exact
    // count. With 1 to 8 in steps of 1, as in the next case, the general note is all that remains.
    EXPECT_EQ((Lines{"NOTE:STR_NOTE_EXPAND_ARRAY",
                     "NOTE:STR_NOTE_EXPAND_ARRAY_NDPG_ONLY/STR_BREAK/STR_BREAK/"
                     "STR_NOTE_EXPAND_ARRAY_ADD_DRIVE_TO_GROUP_EXACT|2"}),
              Notes("OPERATION_WRITE_EXPAND_ARRAY", array, page("2", "2", "2")));
    EXPECT_EQ((Lines{"NOTE:STR_NOTE_EXPAND_ARRAY"}),
              Notes("OPERATION_WRITE_EXPAND_ARRAY", array, page("1", "8", "1")));
    // The single type control is hidden.
    EXPECT_EQ(
        "HIDDEN",
        Build("OPERATION_WRITE_EXPAND_ARRAY", array, page("1", "8", "1"))->Controls[0].DisplayType);
}

TEST_F(PageNotes, ShrinkLimitsChooseTheRemovalLineForm) {
    const Core::DevicePtr array = Node(root_, "PN-RA", ATTR_VALUE_TYPE_ARRAY);
    // The limits are minimum, maximum and increment. Steps of 1 give the plain range, 1|4. Steps
    // of 2 add the increment, 2|4|2. Equal limits give the exact form, 3, and then the increment
    // plays no part. The numbers are printed as they come: among six drives, 1 to 4 is not turned
    // into the number that stays.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"1", "4", "1"}, "STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_MIN_MAX|1|4"},
        {{"2", "4", "2"}, "STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_MIN_MAX_INCREMENT|2|4|2"},
        {{"3", "3", "1"}, "STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_EXACT|3"},
    };
    for (const auto& [limits, line] : rows) {
        SCOPED_TRACE(line);
        OperationControl type = MakeControl("ATTR_NAME_TRANSFORMATION_TYPE", {},
                                            {"ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG"});
        type.AddValueWithChildren("ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG",
                                  ControlListOf({Selector(6, limits[0], limits[1], limits[2])}));
        // The only shrink type offered uses the plain drive family, whatever its kind.
        EXPECT_EQ(
            (Lines{"NOTE:STR_NOTE_REMOVED_DRIVES_WILL_BE_IN_TRANSIENT_STATE", "NOTE:" + line}),
            Notes("OPERATION_WRITE_MANAGE_DATA_DRIVES", array, ControlListOf({type})));
    }
}

// A move capability whose one type, a new array, offers these drives as its one drive set.
CapabilityHandle NewArrayOfDrives(const std::vector<std::string>& ids) {
    // Without a name the capability carries no attribute and the value is ignored. Such a
    // capability serves purely as a level that groups others.
    const auto node = [](const char* name, const std::string& value) {
        CapabilityHandle capability(new Core::Capability);
        if (name) capability->SetAttribute(name, Core::AttributeValue(value));
        return capability;
    };
    // From the outside in: the root, a choice naming the move type, the type "new array", a choice
    // naming its drives, one drive set, the group of drives in that set, and one capability for
    // each drive id. The levels without a name matter as much as the named ones, because the rule
    // walks this shape.
    CapabilityHandle root = node(nullptr, "");
    CapabilityHandle typeChoice = node(ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_MOVE_TYPE");
    CapabilityHandle type = node("ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY");
    CapabilityHandle choice = node(ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_ARRAY_DRIVE");
    CapabilityHandle set = node(nullptr, "");
    CapabilityHandle drives = node(nullptr, "");
    for (const std::string& id : ids) drives->ReceiveCapability(node(ATTR_NAME_UNIQUE_ID, id));
    // Linked from the inside out, so each part already has its children when its parent receives
    // it.
    set->ReceiveCapability(drives);
    choice->ReceiveCapability(set);
    type->ReceiveCapability(choice);
    typeChoice->ReceiveCapability(type);
    root->ReceiveCapability(typeChoice);
    return root;
}

TEST_F(PageNotes, MovingToDrivesOfTwoSizesWarnsOfWastedCapacity) {
    const auto wasting = "NOTE:STR_NOTE_MOVE_LOGICAL_DRIVE_WASTING_CAPACITY";
    struct Row {
        int dataDrives;
        std::vector<const char*> sizes;
        bool warns;
    };
    // The warning needs all of these together: an array with more than one data drive, more drives
    // on offer than that, more than one size among them, and a size that occurs at least twice. In
    // the first row, three drives are offered where two are needed, and 100 occurs twice beside a
    // 200. Each later row breaks one of the conditions.
    const std::vector<Row> rows = {
        {2, {"100", "100", "200"}, true},   // two sizes, one of them twice
        {2, {"100", "200", "300"}, false},  // no size twice
        {2, {"100", "100", "100"}, false},  // one size only
        {1, {"100", "200"}, false},         // a single data drive never wastes
        {3, {"100", "100", "200"}, false},  // no more drives than the array has
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(n);
        const std::string tag = "PN-W" + std::to_string(n++);
        const Core::DevicePtr array = Node(root_, tag + "A", ATTR_VALUE_TYPE_ARRAY);
        const Core::DevicePtr drive = Node(array, tag + "L", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        // The number of data drives comes from this association, which the array carries under its
        // name. The drives are also nodes below the array.
        Common::shared_ptr<Core::DeviceAssociation> data(
            new Core::DeviceAssociation("ASSOCIATION_DATA_DRIVE"));
        for (int d = 0; d < row.dataDrives; ++d)
            data->ReceiveDevice(
                Node(array, tag + "D" + std::to_string(d), ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        array->AddAssociation(data);
        std::vector<std::string> offered;
        for (std::size_t s = 0; s < row.sizes.size(); ++s) {
            // The offered drives stand outside the array and are registered, since the capability
            // passes on only their ids and the sizes have to be read from the devices.
            const Core::DevicePtr free =
                Node(root_, tag + "F" + std::to_string(s), ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                     {{"ATTR_NAME_TOTAL_KB", row.sizes[s]}});
            offered.push_back(optest::IdOf(free));
        }
        // The page has other notes too, so the test looks for the two it cares about and does not
        // compare the whole list. The note with the number of drives is expected in each row,
        // whether or not the warning is.
        const Lines notes =
            Notes("OPERATION_WRITE_MOVE_LOGICAL_DRIVE", drive, {}, NewArrayOfDrives(offered));
        EXPECT_EQ(row.warns, std::find(notes.begin(), notes.end(), wasting) != notes.end());
        EXPECT_NE(std::find(notes.begin(), notes.end(),
                            "NOTE:STR_NOTE_MOVE_LOGICAL_DRIVE_NUMBER_OF_DRIVES|" +
                                std::to_string(row.dataDrives)),
                  notes.end());
    }
}

// ---- values ----

TEST_F(PageNotes, ShrinkSelectorAsksForTheDrivesToRemove) {
    const Core::DevicePtr array = Node(root_, "PN-SA", ATTR_VALUE_TYPE_ARRAY);
    OperationControl type =
        MakeControl("ATTR_NAME_SHRINK_TYPE", {}, {"ATTR_VALUE_SHRINK_TYPE_ORIGINAL"});
    // Of six drives, 2 to 5 may stay in the array. The page asks for the ones to take out, so the
    // limits swap sides: at least 6 - 5 = 1 and at most 6 - 2 = 4.
    type.AddValueWithChildren("ATTR_VALUE_SHRINK_TYPE_ORIGINAL",
                              ControlListOf({Selector(6, "2", "5")}));
    const OperationDetailsHandle page =
        Build("OPERATION_WRITE_SHRINK_ARRAY", array, ControlListOf({type}));
    // The selector is reached through the type control's first value: the second half of that pair
    // is the list of its child controls.
    const OperationControl& selector = page->Controls[0].ValuesAndChildren[0].second[0];
    EXPECT_EQ("1", selector.GetOperationAttribute("MINIMUM_SELECTION"));
    EXPECT_EQ("4", selector.GetOperationAttribute("MAXIMUM_SELECTION"));
    EXPECT_EQ("STR_MSG_SEL_PDRIVE_FOR_SHRINK", selector.Label);
    EXPECT_EQ("HIDDEN", page->Controls[0].DisplayType);
}

TEST_F(PageNotes, LatencySettingsFoldToThree) {
    const Core::DevicePtr controller = Node(root_, "PN-LC", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const std::string p = "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_";
    // Each row gives the current setting, the one it folds to, and that one's position in the
    // shortened list of default, LOW_250 and MIDDLE_50. MIDDLE_100 goes to LOW_250, and both
    // aggressive settings go to MIDDLE_50. A setting that is not offered, and an empty one, fall
    // back to the default at position 0.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> rows = {
        {"MIDDLE_100", {"LOW_250", "1"}},
        {"LOW_250", {"LOW_250", "1"}},
        {"AGGRESSIVE_10", {"MIDDLE_50", "2"}},
        {"AGGRESSIVE_30", {"MIDDLE_50", "2"}},
        {"MIDDLE_50", {"MIDDLE_50", "2"}},
        {"HIGH", {"DEFAULT", "0"}},
        {"", {"DEFAULT", "0"}},
    };
    for (const auto& [current, folded] : rows) {
        SCOPED_TRACE(current);
        OperationControl profile = MakeControl("ATTR_NAME_PERFORMANCE_PROFILE", {},
                                               {"ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM"});
        // The index starts at 5, which no row expects, so a right answer proves that it was
        // rewritten to fit the three values left. An empty setting stays empty here and does not
        // become the bare prefix.
        OperationControl latency = MakeControl(
            "ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING",
            {{"CURRENT_VALUE", current.empty() ? "" : p + current}, {"CURRENT_VALUE_INDEX", "5"}},
            {p + "DEFAULT", p + "LOW_250", p + "MIDDLE_100", p + "MIDDLE_50", p + "AGGRESSIVE_30",
             p + "AGGRESSIVE_10"});
        profile.AddValueWithChildren("ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM",
                                     ControlListOf({latency}));
        const OperationDetailsHandle page =
            Build("OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS", controller,
                  ControlListOf({profile}));
        const OperationControl& shown = page->Controls[0].ValuesAndChildren[0].second[0];
        EXPECT_EQ(p + folded.first, shown.GetCurrentValue());
        EXPECT_EQ(folded.second, shown.GetOperationAttribute("CURRENT_VALUE_INDEX"));
        EXPECT_EQ((std::vector<std::string>{p + "DEFAULT", p + "LOW_250", p + "MIDDLE_50"}),
                  std::vector<std::string>(shown.Values.begin(), shown.Values.end()));
    }
}

TEST_F(PageNotes, RapidRebuildKeepsTheRebuildPriorityControl) {
    const auto page = [&](const Core::DevicePtr& controller) {
        return Build(
            "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", controller,
            ControlListOf({MakeControl("ATTR_NAME_REBUILD_PRIORITY", {{"CONTROL_TYPE", "Radio"}}),
                           MakeControl("ATTR_NAME_EXPAND_PRIORITY", {{"CONTROL_TYPE", "Radio"}}),
                           MakeControl("ATTR_NAME_CACHE_RATIO_READ_PERCENT",
                                       {{"CONTROL_TYPE", "TextBox"}})}));
    };
    // The two controllers differ only in the rapid rebuild attribute. With it, the rebuild
    // priority keeps its radio buttons; without it, the control becomes a vertical slider. The
    // expand priority becomes one in both cases.
    const OperationDetailsHandle rapid = page(
        Node(root_, "PN-R1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
             {{"ATTR_NAME_RAPID_REBUILD_SUPPORTED", "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE"}}));
    const OperationDetailsHandle plain =
        page(Node(root_, "PN-R2", ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    EXPECT_EQ("Radio", rapid->Controls[0].GetOperationAttribute("CONTROL_TYPE"));
    EXPECT_EQ("VertSlider", plain->Controls[0].GetOperationAttribute("CONTROL_TYPE"));
    for (const OperationDetailsHandle& shown : {rapid, plain}) {
        EXPECT_EQ("VertSlider", shown->Controls[1].GetOperationAttribute("CONTROL_TYPE"));
        // Typed a slider but still left out.
        EXPECT_TRUE(shown->Controls[2].Removed);
        // A left-out control is marked and not taken from the list, so it keeps its position and
        // its attributes can still be read.
        EXPECT_EQ("Slider", shown->Controls[2].GetOperationAttribute("CONTROL_TYPE"));
    }
}

TEST_F(PageNotes, TheKeyManagerPageOffersOnlyTheOtherMode) {
    const Core::DevicePtr controller = Node(root_, "PN-K", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const std::string on = "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE";
    const std::string off = "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE";
    // Both directions are run, so the result has to follow the current mode and cannot be one
    // fixed value.
    for (const auto& [current, other] : {std::pair{on, off}, std::pair{off, on}}) {
        SCOPED_TRACE(current);
        const OperationDetailsHandle page =
            Build("OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER", controller,
                  ControlListOf({MakeControl("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
                                             {{"CURRENT_VALUE", current}}, {on, off})}));
        const OperationControl& mode = page->Controls[0];
        EXPECT_EQ((std::vector<std::string>{other}),
                  std::vector<std::string>(mode.Values.begin(), mode.Values.end()));
        // The mode in force is no longer among the values, so the current value has to move to the
        // one that remains.
        EXPECT_EQ(other, mode.GetCurrentValue());
        EXPECT_EQ("STR_CHANGE_KEY_MANAGEMENT_MODE_TO", mode.Label);
    }
}

// Rows that read the selection's controller, not the page's own device.
TEST_F(PageNotes, RowsOfTheSelectedControllerReadItsAttributes) {
    // This is the only test here that selects a device. A fatal assertion inside the lambda leaves
    // just the lambda, and the object is captured for root_ and the Node helper.
    servicestest::InFreshProcess([this] {
        const Core::DevicePtr controller =
            Node(root_, "PN-SEL", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                 {{"ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED",
                   "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"},
                  {"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
                   "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"}});
        const Core::DevicePtr array = Node(controller, "PN-SELA", ATTR_VALUE_TYPE_ARRAY);
        const Core::DevicePtr drive = Node(array, "PN-SELL", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        const Core::DevicePtr port = Node(controller, "PN-SELP", "ATTR_VALUE_TYPE_PORT");
        // Selecting the drive makes its controller the master device. The next assertion confirms
        // this first, because the rows below are expected to take their attributes from that
        // controller.
        ASSERT_TRUE(KVTSAL_PRIVATE::Globals().deviceManager.SelectDevice(optest::IdOf(drive)));
        ASSERT_EQ(controller.Get(),
                  KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice().Get());

        const Lines move = Notes("OPERATION_WRITE_MOVE_LOGICAL_DRIVE", drive);
        // Guards the call to back(), which is undefined on an empty list.
        ASSERT_FALSE(move.empty());
        EXPECT_EQ("WARNING:STR_NOTE_MOVE_LOGICAL_DRIVE_CONVERT_ENCRYPTION", move.back());
        // The remote note follows from the controller's standalone mode being FALSE; the drive
        // itself carries no such attribute.
        EXPECT_EQ((Lines{"NOTE:STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS",
                         "NOTE:STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS_REMOTE"}),
                  Notes("OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS", drive));
        // The controller cannot change port modes at run time: a reboot note, then the HBA warning.
        EXPECT_EQ((Lines{"NOTE:STR_NOTE_SET_PORT_MODE", "NOTE:STR_NOTE_SET_PORT_MODE_REBOOT",
                         "NOTE:STR_NOTE_HBA_MODE_UNAVAILABLE_WITH_LUN",
                         "WARNING:STR_WARNING_SET_PORT_MODE_HBA"}),
                  Notes("OPERATION_WRITE_SET_PORT_MODE", port));
        // The controller holds devices, but the selection's drive offers no encoding.
        EXPECT_EQ((Lines{"NOTE:STR_NOTE_SET_ENCRYPTION_ENCODE_NO_DATA_PRESERVATION"}),
                  Notes("OPERATION_WRITE_SET_ENCRYPTION_ENCODE", controller));
    });
}

}  // namespace

}  // namespace pagenotes_test
