// The operation catalogue, the operation page values, the operations offered per device, the
// device orders, the drive filter groups and the dashboard builders, over test nodes registered
// with the device manager (no start-up, no simulator).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OperationTestDevices.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SortRange.h"
#include "browser/src/operations/DashboardElements.h"
#include "browser/src/operations/DriveFilterGroups.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationCatalogue.h"
#include "browser/src/operations/OperationDetails.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace optest;
using KVTSAL::Operation;

// A named array with static storage can be a template argument, as Declare needs below; a string
// literal written in place could not.
inline constexpr char kReadOther[] = "OPERATION_READ_CONTROLLER_STATUS_FOR_TEST";
// No call passes this id to Declare, so a link for it must fall back to the general reason text
// instead of one given by a filter.
inline constexpr char kNotRegistered[] = "OPERATION_WRITE_NOT_REGISTERED_FOR_TEST";

// Reduces the entries to their names in list order, so that a failed comparison prints readable
// ids and a wrong order fails as well as a wrong entry.
std::vector<std::string> Names(const Common::vector<Operation>& operations) {
    std::vector<std::string> names;
    for (const Operation& operation : operations) names.push_back(operation.Name);
    return names;
}

// Keeps the order of the ids: the sort lists of the drive filter hold positions in this list, so
// position 0 must stay the first id given.
Common::vector<std::string> Values(const std::vector<std::string>& ids) {
    Common::vector<std::string> values;
    for (const std::string& id : ids) values.PushBack(id);
    return values;
}

// Builds the value for ATTR_NAME_TEST_OFFERS. A semicolon follows each id, the last one too: ids A
// and B give "A;B;", and an empty list gives "".
std::string Offers(std::initializer_list<const char*> ids) {
    std::string text;
    for (const char* id : ids) text.append(id).append(";");
    return text;
}

// SetUp calls this before each test, but the registrations belong to the whole process, so the
// static flag lets them happen once.
void DeclareOperations() {
    static bool declared = false;
    if (declared) return;
    declared = true;
    Declare<OPERATION_WRITE_SET_ALL_PORTS_MODE>();  // never a device's own entry here
    Declare<OPERATION_WRITE_SET_PORT_MODE>();
    Declare<OPERATION_WRITE_CREATE_ARRAY>();
    Declare<OPERATION_WRITE_SET_HBA_MODE>();
    Declare<OPERATION_WRITE_DELETE_ARRAY>();
    Declare<OPERATION_WRITE_DELETE_LOGICAL_DRIVE>();
    Declare<OPERATION_WRITE_DEVICE_BLINK>();
    Declare<OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION>();
    Declare<OPERATION_READ_STORAGE_SYSTEM_INFO, Core::DeviceOperation::KIND_READ>();
    Declare<kReadOther, Core::DeviceOperation::KIND_READ>();
    // Two port modes on every device that offers the port-mode operation.
    Capabilities()[OPERATION_WRITE_SET_PORT_MODE] = [](const std::string&) {
        // The tree has three levels: the root, a node naming the attribute its children differ in,
        // and one child per value. The device id is ignored, so the tree is the same for whichever
        // device asks.
        CapabilityHandle root(new Core::Capability);
        CapabilityHandle modes(new Core::Capability);
        modes->SetAttribute(ATTR_NAME_ATTRIBUTE_NAME, Core::AttributeValue("ATTR_NAME_PORT_MODE"));
        // With two modes present on each device, the mixed-mode attribute is what decides in the
        // all-ports test whether the entry shows.
        for (const char* mode : {"HBA", "RAID"}) {
            CapabilityHandle instance(new Core::Capability);
            instance->SetAttribute("ATTR_NAME_PORT_MODE", Core::AttributeValue(mode));
            modes->ReceiveCapability(instance);
        }
        root->ReceiveCapability(modes);
        return root;
    };
}

// Gives each test fresh top and root nodes to hang devices on. The operations and the selection
// are process-wide, so the first are declared once and the second is emptied after each test.
class OperationMenu : public ::testing::Test {
protected:
    void SetUp() override {
        DeclareOperations();
        // The hint keys that Operation entries carry and the count in the catalogue test both rest
        // on this table, so it is filled before a test builds an entry.
        KVTSAL::FillOperationHints();
        // A device is reenumerated through its parent: the root hangs below a top node.
        top_ = AddMenuNode(Core::DevicePtr(), "TOP", ATTR_VALUE_TYPE_MOD_ROOT);
        root_ = AddMenuNode(top_, "MR:0", ATTR_VALUE_TYPE_MOD_ROOT);
    }
    // The selection is global and node keys such as AC:1 recur from test to test, so a selection
    // left behind could reach into the next test.
    void TearDown() override { KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Clear(); }

    // The list of the one selected device.
    std::vector<std::string> ListOf(const Core::DevicePtr& device) {
        // Tests add their nodes after SetUp has run, so the tree is evaluated on each call, before
        // the list is read.
        Evaluate(root_);
        // EnumerateDeviceOperations takes no argument and works on the global selection. Clearing
        // first makes this device the single choice even after earlier calls in the same test. The
        // selection stays in place afterwards, which the refusal test relies on.
        KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Clear();
        KVTSAL_PRIVATE::Globals().SelectedDeviceIds.PushBack(IdOf(device));
        return Names(KVTSAL::EnumerateDeviceOperations());
    }

    Core::DevicePtr top_;
    Core::DevicePtr root_;
};

// ---- catalogue ----

TEST_F(OperationMenu, EntriesCarryTheIdAsLabelTheHintKeyAndParameterZero) {
    const Operation create(OPERATION_WRITE_CREATE_ARRAY);
    EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, create.Name);
    EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, create.Label);
    EXPECT_EQ("STR_OP_HINT_WRITE_CREATE_ARRAY", create.Hint);
    EXPECT_EQ("0", create.Param);
    // The hint key does not follow from the id by one rule: SET_POWER_MODE loses its WRITE_, the
    // encryption logout keeps it, and ALL_PORTS turns into ALL_PORT. The last pair is an id whose
    // hint is empty.
    const std::vector<std::pair<std::string, std::string>> hints = {
        {"OPERATION_WRITE_SET_POWER_MODE", "STR_OP_HINT_SET_POWER_MODE"},
        {"OPERATION_WRITE_SET_ENCRYPTION_KEK", "STR_OP_HINT_SET_ENCRYPTION_KEK"},
        {"OPERATION_WRITE_SET_ENCRYPTION_LOGOUT", "STR_OP_HINT_WRITE_SET_ENCRYPTION_LOGOUT"},
        {"OPERATION_WRITE_ENABLE_HBA_RAID", "STR_OP_HINT_ENABLE_HBA_RAID"},
        {"OPERATION_WRITE_SET_ALL_PORTS_MODE", "STR_OP_HINT_WRITE_SET_ALL_PORT_MODE"},
        {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", "STR_OP_HINT_MANAGED_SED_TAKE_OWNERSHIP"},
        {"OPERATION_WRITE_CACHE_SETTINGS", ""},
    };
    for (const auto& [id, hint] : hints) EXPECT_EQ(hint, Operation(id).Hint) << id;
    // An entry without a hint still gets the parameter "0".
    EXPECT_EQ("0", Operation("OPERATION_WRITE_CACHE_SETTINGS").Param);
    // Counts the whole hint table, so adding or dropping a hint means changing this number too.
    EXPECT_EQ(97u, KVTSAL_PRIVATE::Globals().operationHints.Size());
}

TEST_F(OperationMenu, GroupingKeepsOrderInTheDefaultGroupAndAnEmptyListHasNoGroup) {
    Common::vector<Operation> operations;
    // B, A, C is not alphabetical, so a sort inside the grouping would show up in the comparison
    // below.
    for (const char* id : {"B", "A", "C"}) operations.PushBack(Operation(id));
    const Common::vector<KVTSAL::OperationGroup> groups =
        KVTSAL::GroupOperations("view", operations);
    ASSERT_EQ(1u, groups.Size());
    EXPECT_EQ("Default Group", groups[0].GroupName);
    EXPECT_EQ((std::vector<std::string>{"B", "A", "C"}), Names(groups[0].OperationList));
    // No operations means no group at all, not a default group with an empty list.
    EXPECT_TRUE(KVTSAL::GroupOperations("view", {}).Empty());
}

// ---- page values ----

TEST(OperationPage, AttributesJoinRepeatsAndSetOnlyChangesWhatExists) {
    KVTSAL::OperationControl control;
    // Adding under a name that exists extends its value with a bar: 1, then 1|2, then 1|2|3. The
    // attribute list therefore still has one entry.
    for (const char* v : {"1", "2", "3"}) control.AddOperationAttribute("N", v);
    EXPECT_EQ("1|2|3", control.GetOperationAttribute("N"));
    EXPECT_EQ(1u, control.OperationAttributes.Size());
    // Setting is a change, not an insertion: an unknown name leaves the list at one entry.
    control.SetOperationAttribute("ABSENT", "x");
    EXPECT_EQ(1u, control.OperationAttributes.Size());
    // Unlike the plain setter, this creates CONTROL_TYPE when it is missing. It becomes the entry
    // at index 1.
    control.SetControlType("Radio");
    EXPECT_EQ("Radio", control.GetOperationAttribute("CONTROL_TYPE"));
    // Appending adds a second entry named N instead of joining, so the list is now N,
    // CONTROL_TYPE, N. Setting and getting both stop at the first N, which is why index 2 keeps
    // "second".
    control.AppendOperationAttribute("N", "second");
    control.SetOperationAttribute("N", "first");
    EXPECT_EQ("first", control.GetOperationAttribute("N"));
    EXPECT_EQ("second", control.OperationAttributes[2].second);
    EXPECT_EQ("", control.GetOperationAttribute("n")) << "names are case-sensitive";
}

TEST(OperationPage, ValuesFindAndRemoveTheFirstOfEqualEntries) {
    KVTSAL::OperationControl control;
    for (const char* v : {"a", "b", "a"}) control.Values.PushBack(v);
    // The result is a zero-based position, so 0 is a hit and -1 is the miss; it must not be tested
    // as a boolean.
    EXPECT_EQ(0, control.FindValue("a"));
    EXPECT_EQ(-1, control.FindValue("z"));
    // From a, b, a the first a goes and the later one stays, leaving b, a.
    control.RemoveValue("a");
    EXPECT_EQ((std::vector<std::string>{"b", "a"}),
              std::vector<std::string>(control.Values.begin(), control.Values.end()));
    // A value that has no children gives an empty list, so a caller can loop over the result
    // without a check.
    EXPECT_TRUE(control.GetChildControls("b").Empty());
}

TEST(OperationPage, SearchesPreferTheTopLevelAndChangesWalkAsStated) {
    KVTSAL::OperationDetails page("OPERATION_TEST");
    KVTSAL::OperationControl parent;
    parent.Name = "P";
    KVTSAL::OperationControl child;
    child.Name = "X";
    child.Label = "child";
    // The same control goes in twice to give the value v two children named X. This is what tells
    // a walk that stops at its first match from one that goes on.
    parent.AddValueWithChildren("v", {child, child});
    KVTSAL::OperationControl top;
    top.Name = "X";
    top.Label = "top";
    // The parent stands before the top-level X, so a plain depth-first search would reach the
    // child first. The label "top" expected below shows that the top level is searched ahead of
    // the children.
    page.Controls.PushBack(parent);
    page.Controls.PushBack(top);

    EXPECT_EQ("top", page.FindControl("X", true)->Label);
    EXPECT_FALSE(page.HasControl("Y", true));
    KVTSAL::OperationControlList children = page.Controls[0].GetChildControls("v");
    EXPECT_EQ("child", KVTSAL::FindOperationControl("X", children, false)->Label);

    // The walk covers the page's list and the children's list, and ends in each at the first X.
    // The first child and the top control become Toggle, while the second child keeps no type.
    KVTSAL::OperationDetails::SetControlTypeByName("X", "Toggle", page.Controls);
    EXPECT_EQ("Toggle", page.Controls[0].ValuesAndChildren[0].second[0].GetOperationAttribute(
                            "CONTROL_TYPE"));
    EXPECT_EQ("",
              page.Controls[0].ValuesAndChildren[0].second[1].GetOperationAttribute("CONTROL_TYPE"))
        << "each list stops at its first match";
    EXPECT_EQ("Toggle", page.Controls[1].GetOperationAttribute("CONTROL_TYPE"));

    // Relabelling does not stop at a match, so the second child changes here although the type
    // change above passed it by.
    KVTSAL::OperationDetails::SetControlLabel("X", "L", page.Controls);
    EXPECT_EQ("L", page.Controls[0].ValuesAndChildren[0].second[1].Label);
    EXPECT_FALSE(page.RemoveControl("absent"));
    // Removal sets a flag and leaves the control in its list, so indexes into Controls stay valid.
    // Code that shows the controls has to look at Removed, since the lookups still return such a
    // control.
    EXPECT_TRUE(page.RemoveControl("X"));
    EXPECT_TRUE(page.Controls[1].Removed);
    EXPECT_FALSE(page.Controls[0].ValuesAndChildren[0].second[0].Removed) << "top level only";
    EXPECT_TRUE(page.HasControl("X", false)) << "a removed control is still found";
}

TEST(OperationPage, InvalidateEscapeAndCopy) {
    KVTSAL::OperationDetails page("OPERATION_TEST");
    // This entry is there before the call. If the call just appended its types, TypePort would be
    // at the front, where TypeQuorvexController is expected.
    page.InvalidateTypes.PushBack("TypePort");
    page.InvalidateAllDeviceTypes();
    std::vector<std::string> types(page.InvalidateTypes.begin(), page.InvalidateTypes.end());
    ASSERT_EQ(20u, types.size());
    // adjacent_find sees equal names only when they are neighbours, so duplicates are sought in a
    // sorted copy; the unsorted list is still needed for the first and last type.
    std::vector<std::string> sorted = types;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
    EXPECT_EQ("TypeQuorvexController", types.front());
    EXPECT_EQ("TypeNvmeSlotDevice", types.back());
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), "TypePhysicalDevices"));

    // The bar separates joined attribute values, so a bar inside a value has to be written as %7C,
    // and the percent sign as %25 to keep the escape reversible.
    EXPECT_EQ("a%25%7Cb", KVTSAL::EscapeOperationValue("a%|b"));
    // Text that already looks escaped is escaped again: the percent sign becomes %25 and 7C
    // follows it, giving %257C. Decoding once then returns the input exactly, but escaping a value
    // twice changes it.
    EXPECT_EQ("%257C", KVTSAL::EscapeOperationValue("%7C"));
    EXPECT_EQ("plain", KVTSAL::EscapeOperationValue("plain"));

    KVTSAL::OperationDetailsHandle other(new KVTSAL::OperationDetails("OTHER", 3));
    other->PendingOperation = "P";
    // The copy overwrites the name and phase the page was built with and brings the pending
    // operation along.
    page.CopyFrom(other);
    EXPECT_EQ("OTHER", page.Name);
    EXPECT_EQ(3, page.Phase);
    EXPECT_EQ("P", page.GetPendingOperation());
}

// ---- offered per device ----

TEST_F(OperationMenu, AllPortsModeNeedsTwoModesAndMixedModeSupport) {
    // The device offers the single-port operation; the all-ports entry is derived from it and is
    // not in the offers.
    const std::string offers =
        Offers({OPERATION_WRITE_SET_PORT_MODE, OPERATION_WRITE_CREATE_ARRAY});
    const Core::DevicePtr supported = AddMenuNode(
        root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        {{ATTR_NAME_TEST_OFFERS, offers},
         {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"}});
    // The all-ports entry takes the place of the port-mode operation, which does not appear under
    // its own id.
    EXPECT_EQ((std::vector<std::string>{OPERATION_WRITE_SET_ALL_PORTS_MODE,
                                        OPERATION_WRITE_CREATE_ARRAY}),
              ListOf(supported));
    // Without mixed-mode support the entry is dropped outright; the single-port operation does not
    // come back in its place.
    const Core::DevicePtr unsupported = AddMenuNode(
        root_, "AC:2", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        {{ATTR_NAME_TEST_OFFERS, offers},
         {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_FALSE"}});
    EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_CREATE_ARRAY}, ListOf(unsupported));
    // A controller that does not report the attribute is treated like one that reports FALSE.
    const Core::DevicePtr absent = AddMenuNode(root_, "AC:3", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                               {{ATTR_NAME_TEST_OFFERS, offers}});
    EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_CREATE_ARRAY}, ListOf(absent));
}

TEST_F(OperationMenu, ModeSwitchEntriesStandWhereTheHbaModeOperationStood) {
    // The HBA-mode operation lies between two others, so the lists below show both what replaces
    // it and where the replacement lands.
    const std::string offers = Offers(
        {OPERATION_WRITE_CREATE_ARRAY, OPERATION_WRITE_SET_HBA_MODE, OPERATION_WRITE_DELETE_ARRAY});
    // One controller state and what its list should hold between the creation and the deletion; an
    // empty entries list means that nothing stands there.
    struct Case {
        std::map<std::string, std::string> attributes;
        std::vector<std::string> entries;  // in place of the HBA-mode operation
    };
    // In HBA mode, the enabled flag with the DRAVEL adapter gives the RAID entry, and neither of
    // them gives the QUORVEX cancel entry. QUORVEX mode gives the HBA entry. Mixed mode, enabled
    // on DRAVEL, puts two entries in the one place. An unknown or absent mode gives none, while a
    // mode value outside the known ones leaves the HBA-mode operation as it was.
    const std::vector<Case> cases = {
        {{{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE},
          {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL}},
         {OPERATION_WRITE_ENABLE_RAID}},
        {{{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}},
         {OPERATION_WRITE_ENABLE_QUORVEX_CANCEL}},
        {{{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_QUORVEX}},
         {OPERATION_WRITE_ENABLE_HBA}},
        {{{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED},
          {ATTR_NAME_HBA_MIXED_MODE_ENABLED, ATTR_VALUE_HBA_MIXED_MODE_ENABLED_TRUE},
          {ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL}},
         {OPERATION_WRITE_ENABLE_RAID, OPERATION_WRITE_ENABLE_HBA_RAID}},
        {{{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN}}, {}},
        {{}, {}},
        {{{ATTR_NAME_CONTROLLER_MODE, "ATTR_VALUE_CONTROLLER_MODE_OTHER"}},
         {OPERATION_WRITE_SET_HBA_MODE}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::map<std::string, std::string> attributes = c.attributes;
        attributes[ATTR_NAME_TEST_OFFERS] = offers;
        // The controllers of earlier cases stay under the same root, so each case takes a new key,
        // from AC:10 upwards. The counter is raised here, so the failure message below numbers the
        // cases from 1.
        const Core::DevicePtr controller = AddMenuNode(
            root_, "AC:" + std::to_string(10 + n++), ATTR_VALUE_TYPE_ARRAY_CONTROLLER, attributes);
        std::vector<std::string> expected = {OPERATION_WRITE_CREATE_ARRAY};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        expected.push_back(OPERATION_WRITE_DELETE_ARRAY);
        EXPECT_EQ(expected, ListOf(controller)) << "case " << n;
    }
}

TEST_F(OperationMenu, CachingArraysRenameTheirDeletionAndKeepTheBlinkLogicalDrivesNever) {
    const std::string offers = Offers({OPERATION_WRITE_DELETE_ARRAY, OPERATION_WRITE_DEVICE_BLINK});
    const Core::DevicePtr controller = AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const Core::DevicePtr caching = AddMenuNode(
        controller, "A:0", ATTR_VALUE_TYPE_ARRAY,
        {{ATTR_NAME_TEST_OFFERS, offers}, {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
    // On a caching array the deletion changes its id in place and the blink after it is kept.
    EXPECT_EQ((std::vector<std::string>{OPERATION_WRITE_DELETE_CACHING_ARRAY,
                                        OPERATION_WRITE_DEVICE_BLINK}),
              ListOf(caching));
    const Core::DevicePtr logical =
        AddMenuNode(caching, "LD:0", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                    {{ATTR_NAME_TEST_OFFERS,
                      Offers({OPERATION_WRITE_DELETE_LOGICAL_DRIVE, OPERATION_WRITE_DEVICE_BLINK})},
                     {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE}});
    // The drive offers the blink as well, but a logical drive's list leaves it out; the deletion
    // is renamed as for the array.
    EXPECT_EQ((std::vector<std::string>{OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE}),
              ListOf(logical));
}

TEST_F(OperationMenu, ReadsOtherThanTheStorageSystemReadNeverShow) {
    const Core::DevicePtr drive = AddMenuNode(
        root_, "PD:0", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
        {{ATTR_NAME_TEST_OFFERS,
          Offers({OPERATION_WRITE_DEVICE_BLINK, OPERATION_READ_STORAGE_SYSTEM_INFO, kReadOther})}});
    Evaluate(root_);
    // Shows that the device does have the read, so its absence from the list below comes from the
    // listing and not from a missing offer.
    ASSERT_TRUE(drive->HasOperation(kReadOther)) << "the read is runnable";
    // The storage system read comes first although the device names it after the blink, so the
    // list does not follow the order of the offers text.
    EXPECT_EQ((std::vector<std::string>{OPERATION_READ_STORAGE_SYSTEM_INFO,
                                        OPERATION_WRITE_DEVICE_BLINK}),
              ListOf(drive));
}

TEST_F(OperationMenu, ArraysSwapTheirAccelerationEntry) {
    const Core::DevicePtr controller = AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const std::string offers = Offers({OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION});
    const Core::DevicePtr plain =
        AddMenuNode(controller, "A:0", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_TEST_OFFERS, offers}});
    const Core::DevicePtr accelerated = AddMenuNode(
        controller, "A:1", ATTR_VALUE_TYPE_ARRAY,
        {{ATTR_NAME_TEST_OFFERS, offers},
         {ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}});
    // Both arrays offer the same operation, and its id is replaced by the acceleration mode: the
    // enable entry without the attribute, the disable entry when the accelerated path is set.
    EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE}, ListOf(plain));
    EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE},
              ListOf(accelerated));
    Common::vector<Operation> none;
    // An id that matches no device leaves the caller's list untouched.
    KVTSAL::EnumerateArrayOperations(none, "no such id");
    EXPECT_TRUE(none.Empty());
}

// ---- orders ----

class DeviceOrder : public OperationMenu {
protected:
    Core::DevicePtr Drive(const std::string& key,
                          const std::map<std::string, std::string>& attributes) {
        return AddMenuNode(root_, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, attributes);
    }
    // True when a drive with the attributes a sorts before one with b. The keys repeat on each
    // call, but the comparison gets the nodes just returned and makes no lookup by id. C++ leaves
    // open which of the two is added first, and the result does not depend on it.
    bool Before(const std::map<std::string, std::string>& a,
                const std::map<std::string, std::string>& b) {
        return KVTSAL::ComparePortBoxBay(Drive("PD:a", a), Drive("PD:b", b));
    }
};

TEST_F(DeviceOrder, PortsBoxesAndBays) {
    using M = std::map<std::string, std::string>;
    const auto port = [](const char* p) { return M{{ATTR_NAME_PORT, p}}; };
    struct Case {
        M a, b;
        bool before;
    };
    // Same port and box, bays 9 and 10. Compared as text, "10" would come before "9", so this pair
    // shows that bays are compared as numbers.
    const M slot9 = {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "9"}};
    const M slot10 = {{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}, {ATTR_NAME_BAY, "10"}};
    // These two share port, box and bay as the actuators of one drive, so the LUN number is left
    // to decide between them.
    M lun0 = slot9, lun1 = slot9;
    lun0[ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE] = lun1[ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE] =
        "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";
    lun0[ATTR_NAME_LUN_NUMBER] = "0";
    lun1[ATTR_NAME_LUN_NUMBER] = "1";
    // The letter of a port outranks its number: 2I comes before 1E, and numbers decide between
    // equal letters, as in 1I before 2I. 1I also precedes 12 and CN0, which lack that form. Boxes
    // compare as numbers, so 2 precedes 10, and "1" against "01" is a tie, which gives false like
    // a drive compared with itself.
    const std::vector<Case> cases = {
        {port("1I"), port("2I"), true},
        {port("2I"), port("1I"), false},
        {port("1E"), port("2I"), false},
        {port("2I"), port("1E"), true},
        {port("1I"), port("1E"), true},
        {port("12"), port("1I"), false},
        {port("1I"), port("12"), true},
        {port("1I"), port("CN0"), true},
        {port("CN0"), port("1I"), false},
        {M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "2"}},
         M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "10"}}, true},
        {M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "10"}},
         M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "2"}}, false},
        {M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "1"}},
         M{{ATTR_NAME_PORT, "1I"}, {ATTR_NAME_BOX, "01"}}, false},
        {slot9, slot10, true},
        {slot10, slot9, false},
        {lun0, lun1, true},
        {lun1, lun0, false},
        {slot9, slot9, false},
        {M{}, port("1I"), true},
        {port("1I"), M{}, true},
    };
    // The message counts from 0 here, so case 13 is bay 10 against bay 9.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].before, Before(cases[i].a, cases[i].b)) << "case " << i;
}

TEST_F(DeviceOrder, ArrayNumbersAsTextAndLogicalDrivesFirst) {
    const Core::DevicePtr controller = AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const Core::DevicePtr array9 =
        AddMenuNode(controller, "A:9", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "9"}});
    const Core::DevicePtr array10 =
        AddMenuNode(controller, "A:10", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "10"}});
    // Array numbers are compared as text, unlike boxes and bays: "10" precedes "9" because the
    // character 1 sorts before 9.
    EXPECT_TRUE(KVTSAL::CompareArrayNumber(array10, array9));
    EXPECT_FALSE(KVTSAL::CompareArrayNumber(array9, array10));

    const Core::DevicePtr array0 =
        AddMenuNode(controller, "A:0", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "0"}});
    const Core::DevicePtr array1 =
        AddMenuNode(controller, "A:1", ATTR_VALUE_TYPE_ARRAY, {{ATTR_NAME_ARRAY_NUMBER, "1"}});
    const Core::DevicePtr spare =
        AddMenuNode(controller, "PD:1", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                    {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE}});
    const Core::DevicePtr data = AddMenuNode(controller, "PD:2", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                             {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}});
    const Core::DevicePtr ld1 = AddMenuNode(array1, "LD:1", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const Core::DevicePtr ld0 = AddMenuNode(array0, "LD:0", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    KVTSAL::DeviceIdList ids;
    // The positions are 0 for the spare, 1 for the data drive, 2 for the logical drive on array 1
    // and 3 for the one on array 0, the reverse of the order expected.
    for (const Core::DevicePtr& device : {spare, data, ld1, ld0}) ids.PushBack(IdOf(device));
    Common::vector<std::uint64_t> order = {0, 1, 2, 3};
    // The indexes are sorted, not the ids, and the predicate uses each index to find its device in
    // ids. The outcome 3, 2, 1, 0 puts the logical drives first, array 0 ahead of array 1, then
    // the data drive and last the spare.
    KVTSAL::SortRange(order, 0, order.Size(), KVTSAL::LogicalDriveFirstIndexPredicate(ids));
    EXPECT_EQ((std::vector<std::uint64_t>{3, 2, 1, 0}),
              std::vector<std::uint64_t>(order.begin(), order.end()));
}

// ---- drive filter groups ----

class FilterGroups : public OperationMenu {
protected:
    // One level-1 node per group key, each holding one class with a node per drive id.
    static CapabilityHandle Capability(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& groups) {
        // For the key G with drives d0 and d1 the tree is root, G, a class node, then d0 and d1.
        // ATTR_NAME_ARRAY_DRIVE holds the group key on level 1 and a drive id on level 3, so its
        // meaning depends on the depth. A key without drives still gets its level-1 and class
        // nodes.
        CapabilityHandle root(new Core::Capability);
        for (const auto& [key, drives] : groups) {
            CapabilityHandle level1(new Core::Capability);
            level1->SetAttribute(ATTR_NAME_ARRAY_DRIVE, Core::AttributeValue(key));
            CapabilityHandle level2(new Core::Capability);
            level2->SetAttribute(ATTR_NAME_ATTRIBUTE_NAME,
                                 Core::AttributeValue(ATTR_NAME_ARRAY_DRIVE));
            for (const std::string& drive : drives) {
                CapabilityHandle level3(new Core::Capability);
                level3->SetAttribute(ATTR_NAME_ARRAY_DRIVE, Core::AttributeValue(drive));
                level2->ReceiveCapability(level3);
            }
            level1->ReceiveCapability(level2);
            root->ReceiveCapability(level1);
        }
        return root;
    }
    // The port is fixed at 1E, so enclosures differ in their box number alone.
    Core::DevicePtr Enclosure(const std::string& key, const std::string& box) {
        return AddMenuNode(controller_, key, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE",
                           {{ATTR_NAME_PORT, "1E"}, {ATTR_NAME_BOX, box}});
    }
    // Returns the id, not the node, because the builder takes ids. The box is read from the
    // enclosure so that a drive's own location agrees with its parent's. The size is passed as
    // text, like the other attributes.
    std::string Drive(const Core::DevicePtr& enclosure, const std::string& key,
                      const std::string& bay, const std::string& kb) {
        return IdOf(AddMenuNode(enclosure, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                {{ATTR_NAME_PORT, "1E"},
                                 {ATTR_NAME_BOX, enclosure->GetAttributeString(ATTR_NAME_BOX)},
                                 {ATTR_NAME_BAY, bay},
                                 {ATTR_NAME_TOTAL_KB, kb}}));
    }
    // The numbers are positions in the id list given to the builder, not bays or ids.
    static std::vector<std::uint64_t> List(const KVTSAL::SortList& list) {
        return std::vector<std::uint64_t>(list.SORTLIST.begin(), list.SORTLIST.end());
    }
    void SetUp() override {
        // Overriding SetUp replaces the base version, so it has to be called, and called first:
        // the controller hangs below root_, which is null until then.
        OperationMenu::SetUp();
        controller_ = AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    }
    Core::DevicePtr controller_;
};

TEST_F(FilterGroups, OneEnclosureGivesTheWholeGroupBySizeAndLocationOnly) {
    const Core::DevicePtr box = Enclosure("SE:1", "1");
    // Positions 0, 1 and 2 have bays 3, 1 and 2 and sizes 500, 100 and 300. Ascending order is
    // therefore 1, 2, 0 by size and by bay alike.
    const std::vector<std::string> drives = {Drive(box, "PD:0", "3", "500"),
                                             Drive(box, "PD:1", "1", "100"),
                                             Drive(box, "PD:2", "2", "300")};
    KVTSAL::DeviceFilter filter;
    KVTSAL::BuildDriveFilterGroups(Values(drives), Capability({{"G", drives}}), filter);
    EXPECT_EQ("ATTR_NAME_INTERFACE", filter.NAME);
    ASSERT_EQ(1u, filter.FILTER_VALUES.Size());
    EXPECT_EQ("G", filter.FILTER_VALUES[0].first);
    const Common::vector<KVTSAL::Group>& groups = filter.FILTER_VALUES[0].second;
    // With all the drives in one enclosure there is nothing to split, so the ungrouped entry is
    // the sole group.
    ASSERT_EQ(1u, groups.Size());
    EXPECT_EQ("STR_NONE", groups[0].NAME);
    ASSERT_EQ(1u, groups[0].GROUP_VALUES.Size());
    EXPECT_EQ("none", groups[0].GROUP_VALUES[0].first);
    const Common::vector<KVTSAL::SortList>& lists = groups[0].GROUP_VALUES[0].second;
    ASSERT_EQ(2u, lists.Size());
    EXPECT_EQ("STR_SIZE", lists[0].NAME);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 0}), List(lists[0]));
    EXPECT_EQ("STR_LOCATION", lists[1].NAME);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 0}), List(lists[1]));
}

TEST_F(FilterGroups, TwoEnclosuresAddTheEnclosureGroupByBay) {
    const Core::DevicePtr first = Enclosure("SE:1", "1");
    const Core::DevicePtr second = Enclosure("SE:2", "2");
    // Position 0 sits in box 2, positions 1 and 2 in box 1 at bays 5 and 4. The enclosure that
    // should come first is thus met second in the list.
    const std::vector<std::string> drives = {Drive(second, "PD:0", "1", "100"),
                                             Drive(first, "PD:1", "5", "100"),
                                             Drive(first, "PD:2", "4", "100")};
    KVTSAL::DeviceFilter filter;
    KVTSAL::BuildDriveFilterGroups(Values(drives), Capability({{"G", drives}, {"EMPTY", {}}}),
                                   filter);
    ASSERT_EQ(1u, filter.FILTER_VALUES.Size()) << "a group without drives gives no entry";
    const Common::vector<KVTSAL::Group>& groups = filter.FILTER_VALUES[0].second;
    ASSERT_EQ(2u, groups.Size());
    EXPECT_EQ("STR_ENCLOSURE", groups[1].NAME);
    const auto& enclosures = groups[1].GROUP_VALUES;
    ASSERT_EQ(2u, enclosures.Size());
    EXPECT_EQ(IdOf(first), enclosures[0].first) << "in label order (box 1 first)";
    ASSERT_EQ(1u, enclosures[0].second.Size());
    EXPECT_EQ("Bay", enclosures[0].second[0].NAME);
    // Bay 4 is position 2 and bay 5 is position 1, hence 2, 1.
    EXPECT_EQ((std::vector<std::uint64_t>{2, 1}), List(enclosures[0].second[0]));
    EXPECT_EQ(IdOf(second), enclosures[1].first);
    // The enclosure holding a single drive has its list named STR_NONE instead of Bay.
    EXPECT_EQ("STR_NONE", enclosures[1].second[0].NAME);
    EXPECT_EQ((std::vector<std::uint64_t>{0}), List(enclosures[1].second[0]));
}

TEST_F(FilterGroups, AnIdWithoutADeviceKeepsItsIndexButJoinsNoEnclosure) {
    const Core::DevicePtr box = Enclosure("SE:1", "1");
    // No node has the id "gone", yet it takes position 0, so the real drive stays at position 1.
    const std::vector<std::string> drives = {"gone", Drive(box, "PD:1", "1", "100")};
    KVTSAL::DeviceFilter filter;
    KVTSAL::BuildDriveFilterGroups(Values(drives), Capability({{"G", drives}}), filter);
    ASSERT_EQ(1u, filter.FILTER_VALUES.Size());
    EXPECT_EQ(1u, filter.FILTER_VALUES[0].second.Size()) << "one enclosure: no enclosure group";
    // Both positions are in the ungrouped list, the one without a device included; dropping it
    // would be a visible change to the list's length.
    EXPECT_EQ(2u, filter.FILTER_VALUES[0].second[0].GROUP_VALUES[0].second[0].SORTLIST.Size());
}

// ---- dashboard ----

std::vector<std::string> ElementAttributes(const KVTSAL::DashboardElement& element) {
    // Writes the attributes as name=value in their stored order, so the comparisons below check
    // the order too.
    std::vector<std::string> out;
    for (const auto& [name, value] : element.ElementAttributes) out.push_back(name + "=" + value);
    return out;
}

TEST_F(OperationMenu, DashboardCellsAndLinks) {
    KVTSAL::DashboardRow row;
    // One call adds two cells, the level first and then the text, so the cells added next begin at
    // index 2.
    KVTSAL::AddStatusLongCells(row, "L", "WARNING");
    ASSERT_EQ(2u, row.Cells.Size());
    EXPECT_EQ("STATUSLEVEL", row.Cells[0].CellType);
    EXPECT_EQ(std::vector<std::string>{"STATUS_LEVEL=WARNING"},
              ElementAttributes(row.Cells[0].Elements[0]));
    EXPECT_EQ("STATUS_LONG", row.Cells[1].CellType);
    EXPECT_EQ("STATUS_LONG", row.Cells[1].Elements[0].ElementType);
    EXPECT_EQ(std::vector<std::string>{"DISPLAY_LABEL=L"},
              ElementAttributes(row.Cells[1].Elements[0]));

    // An empty label still produces a cell and an empty DISPLAY_LABEL, which keeps the later
    // columns in place.
    KVTSAL::AddLabelCell(row, "");
    EXPECT_EQ((std::vector<std::string>{"LABEL_TYPE=String", "DISPLAY_LABEL="}),
              ElementAttributes(row.Cells[2].Elements[0]));
    // An index past the end appends one cell and does not pad up to it: 7 on a row of three cells
    // lands at index 3.
    KVTSAL::AddActionLink(row, 7, "x", "A", "P");
    ASSERT_EQ(4u, row.Cells.Size()) << "index 7 on three cells appends cell 3";
    EXPECT_EQ("ACTION", row.Cells[3].CellType);
    // Index 3 now exists, so this link joins the cell and the row does not grow.
    KVTSAL::AddActionLink(row, 3, "y", "A", "P");
    EXPECT_EQ(2u, row.Cells[3].Elements.Size());

    KVTSAL::DashboardRow empty;
    // On an empty row the new cell is the first one, and it carries no cell type, whereas the cell
    // appended above got ACTION.
    KVTSAL::AddActionLink(empty, 0, "x", "A", "P");
    ASSERT_EQ(1u, empty.Cells.Size());
    EXPECT_EQ("", empty.Cells[0].CellType);
}

TEST_F(OperationMenu, OperationLinksOpenThePageOrSayWhyNot) {
    const Core::DevicePtr controller =
        AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                    {{ATTR_NAME_TEST_OFFERS, Offers({OPERATION_WRITE_CREATE_ARRAY})}});
    // The links depend on what the controller offers and on why it refuses the rest, so the tree
    // is evaluated before they are built.
    Evaluate(root_);
    KVTSAL::DashboardRow row;
    // The three calls cover an operation the device offers, one that is declared but not offered,
    // and one that is not registered. Each appends a cell of its own.
    KVTSAL::AddOperationLink(row, controller, OPERATION_WRITE_CREATE_ARRAY, "label");
    KVTSAL::AddOperationLink(row, controller, OPERATION_WRITE_DELETE_ARRAY, "label");
    KVTSAL::AddOperationLink(row, controller, kNotRegistered, "label");
    ASSERT_EQ(3u, row.Cells.Size());
    EXPECT_EQ("ACTION_LINK", row.Cells[0].Elements[0].ElementType);
    EXPECT_EQ((std::vector<std::string>{
                  "DISPLAY_LABEL=label", "LINK_TYPE=Action", "ACTION=GetOperationDetails",
                  std::string("ACTION_PARAM=") + OPERATION_WRITE_CREATE_ARRAY}),
              ElementAttributes(row.Cells[0].Elements[0]));
    // A declared operation that the device refuses shows the filter's own reason; the unregistered
    // id, which has no filter to ask, gets the general text.
    EXPECT_EQ(
        (std::vector<std::string>{"DISPLAY_LABEL=label", "LINK_TYPE=Unavailable",
                                  std::string("REASON=") + ATTR_VALUE_UNAVAILABLE_REASON_TEST}),
        ElementAttributes(row.Cells[1].Elements[0]));
    EXPECT_EQ((std::vector<std::string>{"DISPLAY_LABEL=label", "LINK_TYPE=Unavailable",
                                        "REASON=STR_NO_UNAVAILABLE_REASON_AVAILABLE"}),
              ElementAttributes(row.Cells[2].Elements[0]));

    // The third cell already holds the unregistered link, so this one becomes its second element
    // and the row stays at three cells.
    KVTSAL::AddOperationLinkInThirdCell(row, controller, OPERATION_WRITE_CREATE_ARRAY, "again");
    EXPECT_EQ(3u, row.Cells.Size());
    EXPECT_EQ(2u, row.Cells[2].Elements.Size());
}

// The writes a device's list would show that its filters refuse, each with the refusal's reason
// and advice: reads, excluded and offered operations never among them.
TEST_F(OperationMenu, RefusedWritesOfTheListWithTheirReasonAndAdvice) {
    const Core::DevicePtr controller =
        AddMenuNode(root_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                    {{ATTR_NAME_TEST_OFFERS, Offers({OPERATION_WRITE_CREATE_ARRAY})},
                     {ATTR_NAME_TEST_FIX_ADVICE, "Add a drive"}});
    const Core::DevicePtr logical = AddMenuNode(controller, "LD:0", ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    // ListOf is called for its effects, not its result: it evaluates the tree and makes the device
    // the single selection, which EnumerateRefusedOperations then reads.
    const auto refused = [&](const Core::DevicePtr& device) {
        ListOf(device);
        std::vector<std::string> lines;
        // A line reads name, reason, advice with single spaces between. Without advice it ends in
        // a space, so the search texts for the logical drive, which end the same way, match the
        // whole line.
        for (const KVTSAL::RefusedOperation& entry : KVTSAL::EnumerateRefusedOperations())
            lines.push_back(entry.Entry.Name + " " + entry.Reason + " " + entry.FixAdvice);
        return lines;
    };
    const std::string why = std::string(" ") + ATTR_VALUE_UNAVAILABLE_REASON_TEST + " ";
    // A controller: not its port-mode or blink (its list leaves them out), not the offered
    // creation, not the reads.
    EXPECT_EQ(
        (std::vector<std::string>{
            std::string(OPERATION_WRITE_SET_ALL_PORTS_MODE) + why + "Add a drive",
            std::string(OPERATION_WRITE_SET_HBA_MODE) + why + "Add a drive",
            std::string(OPERATION_WRITE_DELETE_ARRAY) + why + "Add a drive",
            std::string(OPERATION_WRITE_DELETE_LOGICAL_DRIVE) + why + "Add a drive",
            std::string(OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION) + why + "Add a drive"}),
        refused(controller));
    // A logical drive lists no blink, refused or not; no advice was given.
    const std::vector<std::string> drive = refused(logical);
    // Absence alone could also mean a mistyped search text. The check after it finds the refused
    // creation with the same pattern, which shows that the pattern does match lines of this list.
    EXPECT_EQ(
        std::find(drive.begin(), drive.end(), std::string(OPERATION_WRITE_DEVICE_BLINK) + why),
        drive.end());
    EXPECT_NE(
        std::find(drive.begin(), drive.end(), std::string(OPERATION_WRITE_CREATE_ARRAY) + why),
        drive.end());
    // Several devices chosen: no list of refusals.
    KVTSAL_PRIVATE::Globals().SelectedDeviceIds.PushBack(IdOf(controller));
    EXPECT_TRUE(KVTSAL::EnumerateRefusedOperations().Empty());
}

}  // namespace
