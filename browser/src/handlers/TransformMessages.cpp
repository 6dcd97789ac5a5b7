// The page notes of the array and logical-drive transformations: how many drives to select and
// in which steps (limits from the page's controls or the operation's capability), wasted capacity,
// mixed drive paths and boot connectors, and the split-mirror confirmations.

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/PageMessages.h"
#include "browser/src/views/DisplayText.h"

namespace KVTSAL {

namespace {

// Turns an operation's id, its page controls and its capability tree into notes, warnings and
// confirmation questions appended to one message list. AddTransformationMessages is the entry: it
// matches the id and hands the shared MessageContext to one handler per operation, or adds the
// notes itself for the shorter cases. Drive counts reach the text by two ways: from a control's
// minimum, maximum and increment, held in this struct, or from nodes of the capability tree.
// Messages are a text key with its parameters joined by "|", and they are added in the order the
// code runs, so moving a block changes what the user reads first.
struct SelectionLimits {
    int min = 0;
    int max = 0;
    int inc = 0;
};

// Copies the numbers out, so the result does not depend on the control afterwards. A null control
// is allowed and leaves all three at 0; callers pass null when an entry has no child control.
SelectionLimits SelectionLimitsOf(const OperationControl* control) {
    SelectionLimits limits;
    if (!control) return limits;
    limits.min = Common::StringToInt(control->GetOperationAttribute("MINIMUM_SELECTION"));
    limits.max = Common::StringToInt(control->GetOperationAttribute("MAXIMUM_SELECTION"));
    limits.inc = Common::StringToInt(control->GetOperationAttribute("INCREMENT"));
    return limits;
}

// The keys of one family of range lines: the plain form and its exact form.
struct RangeFamily {
    const char* range;
    const char* exact;
};
constexpr RangeFamily kAddDriveToGroup = {"STR_NOTE_EXPAND_ARRAY_ADD_DRIVE_TO_GROUP",
                                          "STR_NOTE_EXPAND_ARRAY_ADD_DRIVE_TO_GROUP_EXACT"};
constexpr RangeFamily kAddParityGroups = {"STR_NOTE_EXPAND_ARRAY_ADD_PARITY_GROUPS",
                                          "STR_NOTE_EXPAND_ARRAY_ADD_PARITY_GROUPS_EXACT"};
constexpr RangeFamily kAddDriveToRaidTvl = {"STR_NOTE_EXPAND_ARRAY_ADD_DRIVE_TO_RAID_TVL",
                                            "STR_NOTE_EXPAND_ARRAY_ADD_DRIVE_TO_RAID_TVL_EXACT"};

// The exact form is chosen when the user has no choice of count, and it carries a single number.
// Limits 2, 2 give the exact key with "|2", while 2, 6 in steps of 2 give the range key with
// "|2|6|2".
std::string RangeLine(const RangeFamily& family, const SelectionLimits& l) {
    if (l.min == l.max) return std::string(family.exact) + "|" + std::to_string(l.min);
    return std::string(family.range) + "|" + std::to_string(l.min) + "|" + std::to_string(l.max) +
           "|" + std::to_string(l.inc);
}

// Shrinking has one key more than expanding, because a range in steps of 1 has a wording of its
// own without the step.
struct RemovalFamily {
    const char* exact;
    const char* minMax;
    const char* minMaxIncrement;
};
constexpr RemovalFamily kRemoveDrives = {"STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_EXACT",
                                         "STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_MIN_MAX",
                                         "STR_NOTE_SHRINK_ARRAY_REMOVE_DRIVES_MIN_MAX_INCREMENT"};
constexpr RemovalFamily kRemoveNdpg = {"STR_NOTE_SHRINK_ARRAY_REMOVE_NDPG_EXACT",
                                       "STR_NOTE_SHRINK_ARRAY_REMOVE_NDPG_MIN_MAX",
                                       "STR_NOTE_SHRINK_ARRAY_REMOVE_NDPG_MIN_MAX_INCREMENT"};
constexpr RemovalFamily kRemoveNpg = {"STR_NOTE_SHRINK_ARRAY_REMOVE_NPG_EXACT",
                                      "STR_NOTE_SHRINK_ARRAY_REMOVE_NPG_MIN_MAX",
                                      "STR_NOTE_SHRINK_ARRAY_REMOVE_NPG_MIN_MAX_INCREMENT"};

// The equality test must come first: with a single possible count neither range nor step matters.
// Limits 1, 3, 1 give the minMax key with "|1|3", and 2, 4, 2 give the minMaxIncrement key with
// "|2|4|2".
std::string RemovalLine(const RemovalFamily& family, const SelectionLimits& l) {
    if (l.min == l.max) return std::string(family.exact) + "|" + std::to_string(l.min);
    if (l.inc == 1)
        return std::string(family.minMax) + "|" + std::to_string(l.min) + "|" +
               std::to_string(l.max);
    return std::string(family.minMaxIncrement) + "|" + std::to_string(l.min) + "|" +
           std::to_string(l.max) + "|" + std::to_string(l.inc);
}

// D - max as the page shows it: from the unsigned count and the signed maximum.
std::string DrivesLeft(std::size_t count, int max) {
    // The count is made signed before the subtraction. With 8 drives and a maximum of 2 this gives
    // "6"; subtracting in the unsigned type would turn a maximum above the count into a huge
    // number instead of a negative one.
    return std::to_string(static_cast<std::int64_t>(count) - max);
}

// Accepts an empty node and answers with an empty one, so that steps down the tree can be chained
// without a test after each. The child count is checked before the first child is read.
NoteCapability FirstCapabilityChild(const NoteCapability& node) {
    if (!node || node->ChildCount() == 0) return NoteCapability();
    return *node->ChildrenBegin();
}

// The drive-choice node of the first type of the capability's type choice whose attribute has
// that value; empty when the kind is not offered.
NoteCapability DriveChoiceOfKind(const NoteCapability& root, const char* value) {
    // The path walked is root, type choice, type, drive choice. Only the first child of the root
    // is looked at as the type choice.
    const NoteCapability typeChoice = FirstCapabilityChild(root);
    if (!typeChoice) return NoteCapability();
    // The type choice itself names the attribute that tells its children apart, so the value has
    // to be compared under that name and not under a fixed one.
    const std::string attribute = GetCapabilityAttribute(typeChoice, ATTR_NAME_ATTRIBUTE_NAME);
    for (auto it = typeChoice->ChildrenBegin(); it != typeChoice->ChildrenEnd(); ++it)
        if (*it && GetCapabilityAttribute(*it, attribute) == value)
            return FirstCapabilityChild(*it);
    return NoteCapability();
}

// The drives listed under each drive set of a drive-choice node, as devices (ids the device
// manager does not know are left out).
std::vector<std::vector<Core::DevicePtr>> DriveSetsOf(const NoteCapability& choice,
                                                      std::size_t& listed,
                                                      std::vector<std::size_t>& counts) {
    std::vector<std::vector<Core::DevicePtr>> sets;
    // The total is reset here but counts is only appended to, so the caller has to pass an empty
    // vector for its indexes to match those of the returned sets.
    listed = 0;
    if (!choice) return sets;
    for (auto set = choice->ChildrenBegin(); set != choice->ChildrenEnd(); ++set) {
        const NoteCapability drives = FirstCapabilityChild(*set);
        std::vector<Core::DevicePtr> devices;
        // Counts the listed children, including empty nodes and ids without a device. It can
        // therefore be larger than the number of devices collected for the same set.
        std::size_t children = 0;
        if (drives)
            for (auto d = drives->ChildrenBegin(); d != drives->ChildrenEnd(); ++d, ++children)
                if (*d)
                    if (Core::DevicePtr device =
                            NoteFindDevice(GetCapabilityAttribute(*d, ATTR_NAME_UNIQUE_ID)))
                        devices.push_back(device);
        counts.push_back(children);
        listed += children;
        // A set is added even when none of its drives was found. Skipping it would shift the later
        // sets against counts, which WastesCapacity reads by the same index.
        sets.push_back(std::move(devices));
    }
    return sets;
}

// Some drive set offers more drives than the array has, in two or more sizes, and at least D of
// them share one size: the new array would leave capacity unused.
bool WastesCapacity(const NoteCapability& choice, std::size_t dataDrives) {
    std::size_t listed = 0;
    std::vector<std::size_t> counts;
    const std::vector<std::vector<Core::DevicePtr>> sets = DriveSetsOf(choice, listed, counts);
    bool wastes = false;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // The size of the offer is taken from counts, so drives unknown to the device manager
        // still count here. An array of fewer than 2 data drives is never reported, and a set that
        // offers just as many drives as needed leaves nothing to choose.
        if (counts[s] <= dataDrives || dataDrives < 2) continue;
        // Pairs of a size and the number of drives that have it, in the order of first appearance.
        // With 3 data drives, a set of sizes A, A, A, B, B becomes A:3 and B:2 and is reported,
        // since A alone could fill the array. Sizes A, A, B, B, C reach 3 nowhere and are not.
        std::vector<std::pair<std::uint64_t, std::size_t>> sizes;
        for (const Core::DevicePtr& drive : sets[s]) {
            std::uint64_t kib = 0;
            Common::ParseUInt64(kib, drive->GetAttributeString("ATTR_NAME_TOTAL_KB"));
            bool known = false;
            for (auto& size : sizes)
                if (size.first == kib) {
                    ++size.second;
                    known = true;
                }
            if (!known) sizes.emplace_back(kib, 1);
        }
        // With one size in the set, no selection from it can mix sizes.
        if (sizes.size() < 2) continue;
        for (const auto& size : sizes)
            if (size.second >= dataDrives) wastes = true;
    }
    return wastes;
}

// Within one drive set, drives that report their boot connector report different ones.
bool MixesBootConnectors(const NoteCapability& choice) {
    std::size_t listed = 0;
    std::vector<std::size_t> counts;
    for (const std::vector<Core::DevicePtr>& set : DriveSetsOf(choice, listed, counts)) {
        // The reference starts afresh for each set, so two sets on different connectors do not
        // count as mixed as long as each is uniform in itself.
        std::string reference;
        for (const Core::DevicePtr& drive : set) {
            // A drive that does not report the attribute is neutral: it neither sets the reference
            // nor conflicts with it.
            if (!drive->HasAttribute("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR")) continue;
            const std::string value =
                drive->GetAttributeString("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR");
            // An empty value leaves the reference unset, so the next drive that reports text
            // supplies it.
            if (reference.empty())
                reference = value;
            else if (value != reference)
                return true;
        }
    }
    return false;
}

// Works from the first control of the page, whose values are the kinds of expansion. The limits of
// each kind sit in the first child control stored with that value.
void AddExpandArrayMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "NOTE", "STR_NOTE_EXPAND_ARRAY");
    if (PassesMultiPathTest(NoteParentOf(c.device))) AddMixedPathNote(messages);
    const OperationControl* first = c.page.Controls.Empty() ? nullptr : &c.page.Controls[0];
    const std::size_t n = first ? first->Values.Size() : 0;
    // Returns the limits of one entry and hands back its value through the second parameter, which
    // is cleared first so that a missing entry leaves an empty text and limits of 0.
    auto set = [&](std::size_t entry, std::string& value) {
        value.clear();
        if (!first || first->ValuesAndChildren.Size() <= entry) return SelectionLimits();
        value = first->ValuesAndChildren[entry].first;
        const OperationControlList& children = first->ValuesAndChildren[entry].second;
        return SelectionLimitsOf(children.Empty() ? nullptr : &children[0]);
    };
    std::string valueA;
    std::string valueB;
    const SelectionLimits a = set(0, valueA);
    const SelectionLimits b = n > 1 ? set(1, valueB) : SelectionLimits();
    // Anything other than the original type is worded as adding parity groups.
    const auto line = [](const std::string& value, const SelectionLimits& limits) {
        return RangeLine(
            value == "ATTR_VALUE_EXPAND_TYPE_ORIGINAL" ? kAddDriveToGroup : kAddParityGroups,
            limits);
    };
    // Starting at 1 in steps of 1 puts no restriction on the count beyond the maximum, so no range
    // is explained. The test looks at the first entry alone and also ends the method when a second
    // kind is offered.
    if (a.min == 1 && a.inc == 1) return;
    // With a single kind offered, the note names that kind and gives its one range; the nested
    // wording below needs the ranges of two kinds.
    if (n == 1) {
        AddNote(messages, "NOTE",
                Common::vector<std::string>{valueA == "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"
                                                ? "STR_NOTE_EXPAND_ARRAY_NDPG_ONLY"
                                                : "STR_NOTE_EXPAND_ARRAY_NPG_ONLY",
                                            "STR_BREAK", "STR_BREAK", line(valueA, a)});
        return;
    }
    AddNote(
        messages, "NOTE",
        Common::vector<std::string>{"STR_NOTE_EXPAND_ARRAY_NESTED_RAID", "STR_BREAK", "STR_BREAK",
                                    line(valueA, a), "STR_BREAK", "STR_BREAK", line(valueB, b)});
}

bool IsSasArrayInterface(const std::string& value) {
    return IsOneOfIds(value,
                      {"ATTR_VALUE_INTERFACE_SAS", "ATTR_VALUE_INTERFACE_SAS_SSD",
                       "ATTR_VALUE_INTERFACE_SAS_4K", "ATTR_VALUE_INTERFACE_SAS_SSD_4K",
                       "ATTR_VALUE_INTERFACE_SAS_UNKNOWN", "ATTR_VALUE_INTERFACE_SAS_UNKNOWN_4K"});
}

bool IsShrinkTransformation(const std::string& value) {
    return IsOneOfIds(value, {"ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY",
                              "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG",
                              "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NPG"});
}

// Notes follow the order of the values in the transformation type control. The limits for each
// value come from the first of its own child controls.
void AddManageDataDrivesMessages(const MessageContext& c, MessageList& messages) {
    const OperationControl* type =
        FindOperationControl("ATTR_NAME_TRANSFORMATION_TYPE", c.page.Controls, false);
    // The mixed path note is tied to the SAS interface kinds here, unlike on the expand and
    // replace pages. It stands before the test for the type control, so it appears even when the
    // page has no such control.
    if (IsSasArrayInterface(NoteDeviceText(c.device, ATTR_NAME_INTERFACE)) &&
        PassesMultiPathTest(NoteParentOf(c.device)))
        AddMixedPathNote(messages);
    if (!type) return;
    // Counted in a pass of its own, because the wording of a shrink value depends on how many
    // shrink values there are in the whole list, including those after it.
    std::size_t shrinkTypes = 0;
    for (const std::string& value : type->Values)
        if (IsShrinkTransformation(value)) ++shrinkTypes;
    bool transientShown = false;
    // Moving and shrinking both release drives, so both ask for this note. The flag keeps it to
    // one appearance per page, placed before the first of them.
    const auto transient = [&] {
        if (transientShown) return;
        AddNote(messages, "NOTE", "STR_NOTE_REMOVED_DRIVES_WILL_BE_IN_TRANSIENT_STATE");
        transientShown = true;
    };
    for (const std::string& value : type->Values) {
        const OperationControlList children = type->GetChildControls(value);
        const SelectionLimits l = SelectionLimitsOf(children.Empty() ? nullptr : &children[0]);
        if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY") {
            transient();
            if (c.device && c.device->HasAssociation("ASSOCIATION_SPARE_DRIVE"))
                AddNote(messages, "WARNING", "STR_NOTE_MOVE_ARRAY_WILL_DROP_SPARES");
        } else if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY") {
            // A plain expansion from 1 in steps of 1 needs no explanation. The two nested kinds
            // below show their range in that case too.
            if (!(l.min == 1 && l.inc == 1))
                AddNote(messages, "NOTE", RangeLine(kAddDriveToRaidTvl, l));
        } else if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NDPG") {
            AddNote(messages, "NOTE", RangeLine(kAddDriveToGroup, l));
        } else if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY_NPG") {
            AddNote(messages, "NOTE", RangeLine(kAddParityGroups, l));
        } else if (IsShrinkTransformation(value)) {
            transient();
            // Separate wording for drives per group and for whole groups is used only when there
            // are several shrink values to tell apart. If SHRINK_ARRAY_NPG is the single shrink
            // value, the general kRemoveDrives texts are taken.
            const RemovalFamily& family =
                value == "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY" || shrinkTypes == 1
                    ? kRemoveDrives
                    : (value == "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY_NDPG" ? kRemoveNdpg
                                                                                   : kRemoveNpg);
            AddNote(messages, "NOTE", RemovalLine(family, l));
        } else if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY") {
            // Replacing and mirroring show the minimum alone; the maximum and the step are not
            // used for them.
            AddNote(messages, "NOTE", "STR_NOTE_REPLACE_ARRAY_NUM_DRIVES|" + std::to_string(l.min));
        } else if (value == "ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY") {
            AddNote(messages, "NOTE", "STR_NOTE_MIRROR_ARRAY_NUM_DRIVES|" + std::to_string(l.min));
        }
    }
}

// Unlike the manage page, this one takes its limits from the capability tree. It then words them
// by two facts: whether the array holds a nested RAID level and which of the two shrink types are
// offered.
void AddShrinkArrayMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "NOTE", "STR_NOTE_SHRINK_ARRAY");
    // One logical drive at RAID 50 or RAID 60 is enough to make the whole array count as nested.
    bool nested = false;
    for (const Core::DevicePtr& drive : DevicesBelow(c.device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (drive && (drive->AttributeEquals(ATTR_NAME_RAID, "ATTR_VALUE_RAID_50") ||
                      drive->AttributeEquals(ATTR_NAME_RAID, "ATTR_VALUE_RAID_60")))
            nested = true;
    const std::size_t dataDrives = DataDriveCount(c.device);
    bool original = false;
    bool parity = false;
    int oMax = 0, oInc = 0, rMax = 0, rInc = 0;
    // An empty capability skips the block, leaving both flags false and the limits at 0.
    if (const NoteCapability typeChoice = FirstCapabilityChild(c.capability)) {
        const std::string attribute = GetCapabilityAttribute(typeChoice, ATTR_NAME_ATTRIBUTE_NAME);
        for (auto it = typeChoice->ChildrenBegin(); it != typeChoice->ChildrenEnd(); ++it) {
            if (!*it) continue;
            const std::string value = GetCapabilityAttribute(*it, attribute);
            // The limits sit one level below the type, on its first child, not on the type node
            // itself.
            const NoteCapability drives = FirstCapabilityChild(*it);
            const int max = Common::StringToInt(
                GetCapabilityAttribute(drives, "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM"));
            const int inc = Common::StringToInt(
                GetCapabilityAttribute(drives, "ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT"));
            if (value == "ATTR_VALUE_SHRINK_TYPE_ORIGINAL") {
                original = true;
                oMax = max;
                oInc = inc;
            } else if (value == "ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS") {
                parity = true;
                rMax = max;
                rInc = inc;
            }
        }
    }
    if (!nested) {
        Common::vector<std::string> lines;
        // The most drives that may be removed give the fewest that stay: 8 data drives and a
        // maximum of 4 show "4". Without nesting the limits of the original type are used, whether
        // or not the parity group type is offered.
        lines.PushBack("STR_NOTE_SHRINK_MINIMUM_DRIVES|" + DrivesLeft(dataDrives, oMax));
        // A step of 1 allows each count up to the maximum, so the line is left out then.
        if (oInc != 1) lines.PushBack("STR_NOTE_SHRINK_ARRAY_NOT_NESTED|" + std::to_string(oInc));
        AddNote(messages, "NOTE", std::move(lines));
        return;
    }
    AddNote(messages, "NOTE", "STR_NOTE_SHRINK_ARRAY_NESTED_RAID");
    // With both types offered, each gets a note with its own step and its own remainder. For 12
    // data drives, a maximum of 6 for whole groups shows 6 left, and a maximum of 4 for drives per
    // group shows 8. If neither type is offered, the two general notes stand alone.
    if (original && parity) {
        AddNote(messages, "NOTE",
                Common::vector<std::string>{
                    "STR_NOTE_SHRINK_ARRAY_NPG|" + std::to_string(rInc), "STR_BREAK",
                    "STR_NOTE_SHRINK_MINIMUM_DRIVES_NESTED|" + DrivesLeft(dataDrives, rMax)});
        AddNote(messages, "NOTE",
                Common::vector<std::string>{
                    "STR_NOTE_SHRINK_ARRAY_NDPG|" + std::to_string(oInc), "STR_BREAK",
                    "STR_NOTE_SHRINK_MINIMUM_DRIVES_NESTED|" + DrivesLeft(dataDrives, oMax)});
    } else if (parity) {
        AddNote(messages, "NOTE",
                Common::vector<std::string>{
                    "STR_NOTE_SHRINK_ARRAY_NPG_ONLY",
                    "STR_NOTE_SHRINK_ARRAY_NOT_NESTED|" + std::to_string(rInc)});
        AddNote(messages, "NOTE", "STR_NOTE_SHRINK_MINIMUM_DRIVES|" + DrivesLeft(dataDrives, rMax));
    } else if (original) {
        AddNote(messages, "NOTE",
                Common::vector<std::string>{
                    "STR_NOTE_SHRINK_ARRAY_NDPG_ONLY", "STR_BREAK",
                    "STR_NOTE_SHRINK_ARRAY_NOT_NESTED|" + std::to_string(oInc)});
        AddNote(messages, "NOTE", "STR_NOTE_SHRINK_MINIMUM_DRIVES|" + DrivesLeft(dataDrives, oMax));
    }
}

void AddReplaceArrayMessages(const MessageContext& c, MessageList& messages) {
    if (PassesMultiPathTest(NoteParentOf(c.device))) AddMixedPathNote(messages);
    AddNote(messages, "NOTE", "STR_NOTE_REPLACE_ARRAY_TIME_CONSUMING");
    const NoteCapability choice =
        DriveChoiceOfKind(c.capability, "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY");
    // The number of drives and the capacity note speak of a new array, so they are dropped when
    // the capability does not offer that type.
    if (!choice) return;
    const std::size_t dataDrives = DataDriveCount(c.device);
    AddNote(messages, "NOTE",
            "STR_NOTE_REPLACE_ARRAY_NUMBER_OF_DRIVES|" + std::to_string(dataDrives));
    if (WastesCapacity(choice, dataDrives))
        AddNote(messages, "NOTE", "STR_NOTE_REPLACE_ARRAY_WASTING_CAPACITY");
}

// The device is a logical drive here, so the array is its parent, and the controller side is one
// level further up than in the array handlers.
void AddMoveLogicalDriveMessages(const MessageContext& c, MessageList& messages) {
    const Core::DevicePtr array = NoteParentOf(c.device);
    AddNote(messages, "NOTE", "STR_NOTE_MOVE_LOGICAL_DRIVE_TIME_CONSUMING");
    // Moving the only logical drive would leave its array empty, which is why the note names the
    // array to be deleted.
    if (array && LogicalDrivesBelow(array) == 1)
        AddNote(messages, "NOTE",
                "STR_NOTE_MOVE_LOGICAL_DRIVE_DELETE_ARRAY|" +
                    Param(NoteDeviceText(array, "ATTR_NAME_ARRAY_LABEL")));
    if (const NoteCapability choice =
            DriveChoiceOfKind(c.capability, "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY")) {
        // The count comes from the array the logical drive is on now. It is both shown to the user
        // and used to judge whether the offered drives would waste capacity.
        const std::size_t dataDrives = DataDriveCount(array);
        AddNote(messages, "NOTE",
                "STR_NOTE_MOVE_LOGICAL_DRIVE_NUMBER_OF_DRIVES|" + std::to_string(dataDrives));
        if (PassesMultiPathTest(NoteParentOf(array)))
            AddNote(messages, "NOTE", "STR_NOTE_MOVE_LOGICAL_DRIVE_DUAL_DOMAIN");
        if (WastesCapacity(choice, dataDrives))
            AddNote(messages, "NOTE", "STR_NOTE_MOVE_LOGICAL_DRIVE_WASTING_CAPACITY");
        if (MixesBootConnectors(choice))
            AddNote(messages, "NOTE", "STR_NOTE_MOVE_LOGICAL_DRIVE_INCOMPATIBLE_PORT_TYPE");
    }
    // Stands outside the block above, since a move to an existing array can change encryption as
    // well.
    if (NoteDeviceTrue(NoteMasterDevice(), "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED"))
        AddNote(messages, "WARNING", "STR_NOTE_MOVE_LOGICAL_DRIVE_CONVERT_ENCRYPTION");
}

void AddSplitMessages(const MessageContext& c, MessageList& messages) {
    const Core::DeviceList drives = DevicesBelow(c.device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const std::string raid =
        drives.Empty() ? std::string() : NoteDeviceText(*drives.Begin(), ATTR_NAME_RAID);
    // The backup form asks a fixed question whatever the RAID level. The spare warning goes into
    // the same confirmation, ahead of the general text, and only when the array has spares.
    if (c.id == "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP") {
        Common::vector<std::string> lines;
        if (c.device && c.device->HasAssociation("ASSOCIATION_SPARE_DRIVE"))
            lines.PushBack("STR_WARNING_SPLIT_MIRROR_SPARE");
        lines.PushBack("STR_WARNING_SPLIT_MIRROR_BACKUP");
        AddNote(messages, "CONFIRM", std::move(lines));
        AddNote(messages, "CONFIRMNOTE", "STR_WARNING_SPLIT_MIRROR_BACKUP_QUESTION");
        return;
    }
    // The wording follows the RAID level of the first logical drive of the array. This general
    // question remains when there is no logical drive or its level is not one of those tested
    // below.
    const char* question = "STR_WARNING_SPLIT_MIRROR";
    if (raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10")
        question = "STR_WARNING_SPLIT_MIRROR_1_10";
    else if (raid == "ATTR_VALUE_RAID_1TVL")
        question = "STR_WARNING_SPLIT_MIRROR_1TVL";
    else if (raid == "ATTR_VALUE_RAID_10TVL")
        question = "STR_WARNING_SPLIT_MIRROR_10TVL";
    AddNote(messages, "CONFIRMNOTE", question);
}

}  // namespace

// True means that the id belongs to this group, even if no message was added, as can happen for a
// migration. False leaves the list untouched.
bool AddTransformationMessages(const MessageContext& c, MessageList& messages) {
    const std::string& id = c.id;
    if (id == "OPERATION_WRITE_EXPAND_ARRAY") {
        AddExpandArrayMessages(c, messages);
    } else if (id == "OPERATION_WRITE_MANAGE_DATA_DRIVES") {
        AddManageDataDrivesMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SHRINK_ARRAY") {
        AddShrinkArrayMessages(c, messages);
    } else if (id == "OPERATION_WRITE_REPLACE_ARRAY") {
        AddReplaceArrayMessages(c, messages);
    } else if (id == "OPERATION_WRITE_HEAL_ARRAY") {
        // The number in the heal note is the text of the capability's maximum, passed on without
        // conversion.
        if (PassesMultiPathTest(NoteParentOf(c.device))) AddMixedPathNote(messages);
        AddNote(messages, "NOTE",
                "STR_NOTE_HEAL_ARRAY|" +
                    GetCapabilityAttribute(FirstCapabilityChild(c.capability),
                                           "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM"));
    } else if (id == "OPERATION_WRITE_MOVE_LOGICAL_DRIVE") {
        AddMoveLogicalDriveMessages(c, messages);
    } else if (id == "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") {
        // A level the controller does not list is not offered: no level is picked for the user.
        const OperationControl* levels =
            FindOperationControl(ATTR_NAME_RAID, c.page.Controls, false);
        const std::string own = c.device ? c.device->GetAttributeString(ATTR_NAME_RAID) : "";
        // A negative index means that the drive's present level is not among the values. Nothing
        // is said when the page has no level control or the drive reports no level.
        if (levels && !own.empty() && levels->FindValue(own) < 0)
            AddNote(messages, "WARNING", "STR_NOTE_MIGRATE_OWN_LEVEL_NOT_LISTED|[" + own + "]");
    } else if (id == "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE") {
        AddNote(messages, "NOTE", "STR_NOTE_ABOVE_502GB");
        AddNote(messages, "NOTE", "STR_NOTE_LD_ALIGNMENT");
        AddNote(messages, "NOTE", "STR_NOTE_ABOVE_2TB");
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP",
                               "OPERATION_WRITE_SPLIT_ARRAY"})) {
        AddSplitMessages(c, messages);
    } else if (id == "OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP") {
        // The rollback note is for the primary half of a split set; the note on activating the
        // backup is shown for either half.
        if (NoteDeviceIs(c.device, "ATTR_NAME_ARRAY_TYPE",
                         "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY"))
            AddNote(messages, "NOTE", "STR_NOTE_ROLLBACK_TO_OFFLINE_DRIVE_ONLY");
        AddNote(messages, "NOTE", "STR_NOTE_ACTIVATE_BACKUP_ARRAY");
    } else {
        return false;
    }
    return true;
}

}  // namespace KVTSAL
