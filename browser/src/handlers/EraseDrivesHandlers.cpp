// The erase page of several selected drives (one radio control per group of drives that offer the
// same erase patterns, each naming its drives) and the enable-erased and stop-erase confirmations
// of the selection: every drive runs, each failure is a line of the page. The page holds the
// controller from its first run to its last (KVTCOMMON::ControllerHold): no other request's write
// comes between two drives.

#include <string>

#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/views/DriveLabels.h"

namespace KVTSAL {

namespace {

// A group's control is named by this text followed by the group's index, so the first group posts
// as STR_SEL_ERASE_TYPE_GROUP0. PerformOperation finds the submitted groups by the same text and
// reads the number after it.
constexpr char kEraseGroupPrefix[] = "STR_SEL_ERASE_TYPE_GROUP";
constexpr char kOtherDrivesContinue[] = "STR_ERROR_OTHER_DRIVES_WILL_CONTINUE";

// The patterns that also take a completion mode. GetControls uses this to attach the mode control
// and PerformOperation to read it back, so both must go by this one list.
bool IsSanitizePattern(const std::string& value) {
    return IsOneOfIds(
        value, {"ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE", "ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE",
                "ATTR_VALUE_ERASE_PATTERN_OVERWRITE"});
}

bool ListHas(const StringList& list, const std::string& text) {
    for (const std::string& entry : list)
        if (entry == text) return true;
    return false;
}

// An instance whose child classes offer the unrestricted completion mode.
bool OffersUnrestricted(const Common::shared_ptr<Core::Capability>& instance) {
    // Each child class names the attribute its instances carry, and the mode is looked for under
    // that name. A class that names none is passed over.
    for (auto c = instance->ChildrenBegin(); c != instance->ChildrenEnd(); ++c) {
        const std::string name = CapabilityAttributeName(*c);
        if (!*c || name.empty()) continue;
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
            if (*i &&
                (*i)->AttributeEquals(name, ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED))
                return true;
    }
    return false;
}

// The name ends in the group's number while the label does not: two groups on one page post their
// modes under different names but show the same words.
OperationControl CompletionModeControl(const std::string& group, bool unrestricted) {
    OperationControl control;
    control.Name = ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE + group;
    control.Label = ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE;
    control.AppendOperationAttribute("CONTROL_TYPE", "Radio");
    control.AppendOperationAttribute("DATA_TYPE", "String");
    control.AppendOperationAttribute("CARDINALITY", "Single");
    // Unrestricted goes first when it is offered, which moves the restricted default from index 0
    // to index 1. The order of these values and the index set below must change together.
    if (unrestricted)
        control.Values.PushBack(ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED);
    control.Values.PushBack(ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED);
    control.AddOperationAttribute("DEFAULT_VALUE",
                                  ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED);
    // The index of the default among the values shown.
    control.AddOperationAttribute("DEFAULT_VALUE_INDEX", unrestricted ? "1" : "0");
    return control;
}

// The line naming a drive whose run failed: its label and ":"; none without a label.
void AddDriveFailure(StringList& lines, const std::string& driveId, const DeviceRun& run) {
    // The drive is looked up by id for its label alone. If it cannot be found, the reason is still
    // written, just without a name above it.
    const Common::shared_ptr<Core::Device> drive =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(driveId);
    const std::string label = drive ? GetPhysicalDriveLabel(drive) : std::string();
    if (!label.empty()) lines.PushBack(label + ":");
    lines.PushBack(run.reason);
}

// One drive's run: its failure lines, or the page made a result page by its success.
void RunOnDrive(SALOperationHandler& handler, const std::string& driveId,
                const NameValueList& arguments, StringList& lines, OperationDetailsHandle page) {
    // The drive is found at the moment of its run, not when the page was drawn, so a long run of
    // earlier drives cannot leave an outdated handle here.
    const DeviceRun run =
        RunDeviceOperation(KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(driveId),
                           handler.OperationName, arguments);
    switch (run.outcome) {
        case DeviceRunOutcome::NotValid:
            lines.PushBack("STR_ERROR_DEVICE_NO_LONGER_VALID");
            break;
        // A drive that does not offer the operation adds neither a line nor a status to the page.
        case DeviceRunOutcome::NotOffered:
            break;
        case DeviceRunOutcome::NoStatus:
            lines.PushBack("STR_ERROR_VERIFY_STATUS");
            break;
        case DeviceRunOutcome::Failed:
            AddDriveFailure(lines, driveId, run);
            break;
        case DeviceRunOutcome::Succeeded:
            // One page serves all the drives, so each success sets the status and passes the same
            // page to BuildResultPage again. The error lines are filled in after the last drive,
            // on a page that successes may already have written to.
            page->Status = "Executed";
            handler.BuildResultPage(run.result, page);
            break;
    }
}

}  // namespace

// Gathers what the drive offers into a flat list of values and uses that list as the key of a
// group. In an entry of groups the first list holds the values and the second the ids of the
// drives that share them.
void AddDriveToEraseGroup(EraseGroups& groups, std::string driveId) {
    const Common::shared_ptr<Core::Device> drive =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(driveId);
    // A drive that is gone or cannot be erased has no place on the page.
    if (!OffersOperation(drive, "OPERATION_WRITE_ERASE_DRIVE")) return;
    const Common::shared_ptr<Core::DeviceOperation> erase =
        drive->GetOperation("OPERATION_WRITE_ERASE_DRIVE");
    const Common::shared_ptr<Core::Capability> root =
        erase ? erase->GetCapability(drive) : Common::shared_ptr<Core::Capability>();
    // Without a capability there is no pattern to choose from, so the drive is left out like one
    // that does not offer the erase.
    if (!root) return;
    StringList values;
    bool unrestricted = false;
    bool marked = false;
    for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c) {
        if (!*c) continue;
        const std::string name = CapabilityAttributeName(*c);
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
            if (!*i) continue;
            // A value counts only under the attribute its own class names; other attributes of the
            // instance are ignored.
            if (!name.empty() && (*i)->HasAttribute(name))
                values.PushBack((*i)->GetAttributeString(name));
            // One instance offering the unrestricted mode is enough for the whole drive, so the
            // search stops at the first.
            if (!unrestricted) unrestricted = OffersUnrestricted(*i);
        }
        // The marker is stored among the patterns so that it takes part in the comparison of
        // groups: two patterns with the marker make three values, the same two without it make
        // two, and the drives land in different groups. The flag keeps it from being added again
        // after each further class.
        if (unrestricted && !marked) {
            values.PushBack(ATTR_VALUE_SANITIZE_UNRESTRICTED_SUPPORTED_TRUE);
            marked = true;
        }
    }
    // A drive joins the first group of the same values; a drive in two groups would be erased
    // twice.
    for (auto& group : groups) {
        // Equal size and every value found make a match, whatever the order: a drive with A, B
        // joins a group of B, A, but not one of A, B, C.
        if (group.first.Size() != values.Size()) continue;
        bool same = true;
        for (const std::string& value : values)
            if (!ListHas(group.first, value)) {
                same = false;
                break;
            }
        if (!same) continue;
        group.second.PushBack(driveId);
        return;
    }
    // No group fits, so the drive opens one, and the drives that follow are compared with its
    // values too.
    StringList ids;
    ids.PushBack(driveId);
    groups.PushBack(Common::pair<StringList, StringList>(values, ids));
}

// The capability passed in is not used: the page is built from the selected drives, each asked for
// its own. A selection in which no drive can be erased gives a page without controls.
OperationControlList SALEraseDrivesHandler::GetControls(CapabilityHandle) {
    EraseGroups groups;
    for (const std::string& id : KVTSAL_PRIVATE::Globals().SelectedDeviceIds)
        AddDriveToEraseGroup(groups, id);
    OperationControlList controls;
    for (std::size_t j = 0; j < groups.Size(); ++j) {
        const std::string number = std::to_string(j);
        const StringList& values = groups[j].first;
        // Read before the loop, because the marker can stand before or after the patterns it
        // applies to.
        const bool unrestricted = ListHas(values, ATTR_VALUE_SANITIZE_UNRESTRICTED_SUPPORTED_TRUE);
        OperationControl control;
        control.Name = kEraseGroupPrefix + number;
        control.Label = "STR_SEL_ERASE_TYPE";
        control.AppendOperationAttribute("CONTROL_TYPE", "RadioDevices");
        control.AppendOperationAttribute("DATA_TYPE", "String");
        control.AppendOperationAttribute("CARDINALITY", "Single");
        for (const std::string& value : values) {
            if (value == ATTR_VALUE_SANITIZE_UNRESTRICTED_SUPPORTED_TRUE) continue;
            control.Values.PushBack(value);
            if (IsSanitizePattern(value)) {
                // Each sanitize pattern of a group gets its own child control, but all under one
                // name. PerformOperation can therefore look for that name below whichever pattern
                // was chosen.
                OperationControlList children;
                children.PushBack(CompletionModeControl(number, unrestricted));
                control.AddValueWithChildren(value, children);
            }
            if (value == ATTR_VALUE_ERASE_PATTERN_4) {
                control.AddOperationAttribute("DEFAULT_VALUE", value);
                control.AddOperationAttribute("DEFAULT_VALUE_INDEX", "0");
            }
        }
        // The ids travel with the control; PerformOperation reads them back as one list separated
        // by bars.
        for (const std::string& id : groups[j].second)
            control.AddOperationAttribute("CONTAINED_DEVICES", id);
        controls.PushBack(control);
    }
    return controls;
}

OperationDetailsHandle SALEraseDrivesHandler::PerformOperation(std::int32_t phase) {
    // The hold must be a named object: it then lasts until the return, while an unnamed one would
    // end with this statement and leave the runs uncovered.
    const KVTCOMMON::ControllerHold hold;
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    // Submitted values are checked against the page that was shown, not against newly built
    // groups, whose numbers could differ if the drives have changed since.
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    StringList lines;
    // sizeof counts the closing zero, hence the minus one: 25 - 1 gives 24, and substr(24) of a
    // name ending in GROUP2 is "2".
    const std::size_t prefix = sizeof(kEraseGroupPrefix) - 1;
    for (const auto& submitted : SubmittedValues) {
        const std::string& name = submitted.first;
        // The completion modes are among the submitted values as well and are passed over here, to
        // be read with their pattern below. Without a current page nothing matches and no drive
        // runs.
        if (name.compare(0, prefix, kEraseGroupPrefix) != 0 || !current ||
            !current->HasControl(name, false))
            continue;
        const OperationControl* control = current->FindControl(name, false);
        const std::string pattern = submitted.second;
        // Only a pattern the group offered, and only a completion mode its pattern offered.
        if (!control || control->FindValue(pattern) < 0) {
            lines.PushBack("STR_ERROR_INVALID_PARAMS");
            continue;
        }
        NameValueList arguments;
        arguments.PushBack(
            Common::pair<std::string, std::string>("ATTR_NAME_ERASE_PATTERN", pattern));
        bool refused = false;
        if (IsSanitizePattern(pattern)) {
            const std::string childName =
                ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE + name.substr(prefix);
            for (const OperationControl& child : control->GetChildControls(pattern)) {
                if (child.Name != childName) continue;
                // The control's default applies unless a mode was submitted under the child's
                // name. Either one must then be among the values the child offers.
                std::string mode = child.GetDefaultValue();
                for (const auto& pair : SubmittedValues)
                    if (pair.first == childName) mode = pair.second;
                if (child.FindValue(mode) < 0) {
                    // A continue here would only go on to the next child control, so the refusal
                    // is carried out of the loop in a flag.
                    refused = true;
                    break;
                }
                arguments.PushBack(Common::pair<std::string, std::string>(
                    ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE, mode));
            }
        }
        // A refused mode stops the whole group before its first drive; the other groups still run.
        if (refused) {
            lines.PushBack("STR_ERROR_INVALID_PARAMS");
            continue;
        }
        // The drives come from the shown control, not from the submitted values, so a run covers
        // the drives the page named for this group.
        for (const std::string& id :
             SplitPipeList(control->GetOperationAttribute("CONTAINED_DEVICES")))
            RunOnDrive(*this, id, arguments, lines, page);
    }
    if (!lines.Empty()) FillErrorPage(*page, lines, kOtherDrivesContinue, kActionRefresh);
    return page;
}

// Confirming takes no parameters, and PerformOperation accordingly runs each drive with an empty
// list.
OperationControlList SALErasingDrivesHandler::GetControls(CapabilityHandle) {
    return OperationControlList();
}

OperationDetailsHandle SALErasingDrivesHandler::PerformOperation(std::int32_t phase) {
    const KVTCOMMON::ControllerHold hold;
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    StringList lines;
    // The loop walks its own copy, so a change of the selection during a run does not disturb it.
    const StringList selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    for (const std::string& id : selected) RunOnDrive(*this, id, NameValueList(), lines, page);
    if (!lines.Empty()) FillErrorPage(*page, lines, kOtherDrivesContinue, kActionRefresh);
    return page;
}

}  // namespace KVTSAL
