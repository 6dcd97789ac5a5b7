// Moving a logical drive out of its array, for the modify command: into another existing array
// (newarray=<letter>|?) or onto a new array of named unassigned drives (drives=<list>|?, with
// drivetype=? listing the drive types a new array may have), through the logical drive's
// OPERATION_WRITE_MOVE_LOGICAL_DRIVE. Destinations, drive types, drives and the drive count come
// from the operation's capability (CollectMoveOptions); every refusal is an error and sends
// nothing, and every question is skipped with forced.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/config/TransformSupport.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::LookupText;

// Works out where a logical drive may go, checks the caller's choice against that and sends the
// move as attribute pairs. StorageCLI::MoveLogicalDrive fills one LogicalDriveMove and passes it
// through TakeMoveDestination, CheckMoveDriveType and then either CheckMoveToArray or
// CheckMoveToNewArray; each answers false when the move has ended, be it by an error, a declined
// question or an answered query. CollectMoveOptions serves the queries and the checks alike, so
// both read the same capability. The steps can't be reordered, because later ones use the devices
// and the drive count that earlier ones stored.
constexpr char kMoveOperation[] = "OPERATION_WRITE_MOVE_LOGICAL_DRIVE";

bool ListsText(const Common::vector<std::string>& texts, const std::string& text) {
    for (const std::string& known : texts)
        if (known == text) return true;
    return false;
}

// The array below the controller with that label (upper case), else empty.
Core::DevicePtr ArrayLabelled(const Core::DevicePtr& controller, const std::string& label) {
    // Only the typed label is raised to upper case, so "b" finds the array labelled "B".
    for (const Core::DevicePtr& array :
         KVTSCL_PRIVATE::DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_ARRAY"))
        if (array->GetAttributeString("ATTR_NAME_ARRAY_LABEL") == Common::ToUpper(label))
            return array;
    return Core::DevicePtr();
}

std::uint64_t KilobytesOf(const Core::DevicePtr& device, const char* name) {
    return Common::ParseUInt64Value(device->GetAttributeString(name));
}

}  // namespace

namespace KVTSCL_PRIVATE {

// Appends the children of the first drive argument found below node, depth first. A child that
// names no argument is a mere grouping level and is searched in turn; one that names another
// argument is passed over. The caller must pass choices empty, because a filled list is the sign
// that the search is over.
void DriveTypeChoices(const CapabilityPtr& node, Common::vector<CapabilityPtr>& choices) {
    if (!node) return;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        const std::string argument = (*it)->GetAttributeString("ATTR_NAME_ATTRIBUTE_NAME");
        if (argument == "ATTR_NAME_ARRAY_DRIVE" || argument == ATTR_NAME_INTERFACE) {
            for (auto choice = (*it)->ChildrenBegin(); choice != (*it)->ChildrenEnd(); ++choice)
                choices.PushBack(*choice);
            return;
        }
        if (argument.empty()) DriveTypeChoices(*it, choices);
        // Without this stop, the choices of a later sibling branch would be mixed with those
        // already found.
        if (!choices.Empty()) return;
    }
}

// The interface wins when a choice carries both attributes. CollectMoveOptions drops an empty
// answer when it lists types.
std::string DriveTypeOfChoice(const Core::Capability& choice) {
    return choice.HasAttribute(ATTR_NAME_INTERFACE)
               ? choice.GetAttributeString(ATTR_NAME_INTERFACE)
               : choice.GetAttributeString("ATTR_NAME_ARRAY_DRIVE");
}

// Appends the unique ids found two levels below the choice and tells whether a minimum cardinality
// was stated. The ids are appended even when the answer is false; minimum then keeps the caller's
// value.
bool ChoiceDrives(const Core::Capability& choice, Common::vector<std::string>& ids,
                  unsigned int& minimum) {
    bool found = false;
    for (auto drives = choice.ChildrenBegin(); drives != choice.ChildrenEnd(); ++drives) {
        if ((*drives)->HasAttribute("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM")) {
            Common::ParseUInt32(
                minimum, (*drives)->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM"));
            found = true;
        }
        for (auto drive = (*drives)->ChildrenBegin(); drive != (*drives)->ChildrenEnd(); ++drive)
            if ((*drive)->HasAttribute(ATTR_NAME_UNIQUE_ID))
                ids.PushBack((*drive)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    return found;
}

// Appends to options what the move operation offers for one move type: array ids for an existing
// array, drive types for a new one when listing is set, drive ids otherwise. It does not clear
// options first, so a caller that needs one kind only must pass an empty list.
bool CollectMoveOptions(Common::shared_ptr<Core::Device> logicalDrive, const std::string& moveType,
                        const std::string& filter, bool listing,
                        Common::vector<std::string>& options, std::uint32_t& minimum) {
    // Stands for "no drive count stated". It is set ahead of the early returns, so a failed call
    // can't leave an older count behind, and no real drive list matches it.
    minimum = 0xFFFFFFFFu;
    if (!logicalDrive || !logicalDrive->HasOperation(kMoveOperation)) return false;
    const CapabilityPtr typeClass =
        FirstArgumentClass(logicalDrive->GetOperation(kMoveOperation)->GetCapability(logicalDrive),
                           "ATTR_NAME_MOVE_TYPE");
    if (!typeClass) return false;
    // The filter is a command word, while the choices hold attribute values, so it is translated
    // once before the comparison.
    const std::string wanted = CLIValueToAttributeValue(ATTR_NAME_INTERFACE, filter);
    for (auto type = typeClass->ChildrenBegin(); type != typeClass->ChildrenEnd(); ++type) {
        if (!*type || !(*type)->AttributeEquals("ATTR_NAME_MOVE_TYPE", moveType)) continue;
        if (moveType == ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY) {
            // The three levels are the argument class, its options and each option's attributes.
            // Every attribute value is taken whatever its name, so callers match the entries
            // against unique ids and pass over the rest.
            for (auto cls = (*type)->ChildrenBegin(); cls != (*type)->ChildrenEnd(); ++cls)
                for (auto option = (*cls)->ChildrenBegin(); option != (*cls)->ChildrenEnd();
                     ++option)
                    for (auto it = (*option)->AttributesBegin(); it != (*option)->AttributesEnd();
                         ++it)
                        options.PushBack(it->second.ToString());
            continue;
        }
        Common::vector<CapabilityPtr> choices;
        DriveTypeChoices(*type, choices);
        for (const CapabilityPtr& choice : choices) {
            const std::string driveType = DriveTypeOfChoice(*choice);
            // Listing gives one entry per choice and never reads the drives, so minimum stays at
            // 0xFFFFFFFF.
            if (listing) {
                if (!driveType.empty()) options.PushBack(driveType);
                continue;
            }
            // "?" and the default value let every type through; another filter must match the
            // choice's type exactly.
            if (filter != "?" && filter != ATTR_NAME_DEFAULT_VALUE && driveType != wanted) continue;
            unsigned int count = 0;
            // A choice without a stated minimum leaves the earlier one standing; otherwise the
            // last one wins. Two matching choices stating 2 and then 3 leave 3.
            if (ChoiceDrives(*choice, options, count)) minimum = count;
        }
    }
    // True says that the move type argument exists, not that anything was offered; callers test
    // options for emptiness themselves.
    return true;
}

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL_PRIVATE {
namespace {

// One logical drive move: what was asked and what was found on the way.
struct LogicalDriveMove {
    Core::DevicePtr logicalDrive;
    // An array label, "?" for the query, or empty when a new array is meant.
    std::string newArray;
    // First the list as typed, then the form ParseDriveListSyntax returns.
    std::string drives;
    std::string driveType;
    bool forced = false;
    // The type CollectMoveOptions narrows to: the word given, or ATTR_NAME_DEFAULT_VALUE when
    // there was none.
    std::string filter;
    Core::DevicePtr source;
    Core::DevicePtr controller;
    // The controller's arrays, needed to get from the ids in the capability to the labels the user
    // sees.
    Core::DeviceList arrays;
    Core::DevicePtr destination;
    Core::DeviceList driveList;
    // Holds the drive count of a new array only after CollectMoveOptions ran for
    // ATTR_VALUE_MOVE_TYPE_NEW_ARRAY without listing; each call overwrites it.
    std::uint32_t minimum = 0;
    // Used by the queries alone. The checks get separate lists from MoveLogicalDrive.
    Common::vector<std::string> options;
};

void ReportMoveError(StorageCLI& cli, const std::string& message) {
    PrintArrayError(cli.Printer(), message);
}

void ReportMoveUnavailable(StorageCLI& cli, const LogicalDriveMove& move) {
    cli.Printer().PrintOperationUnavailable(move.logicalDrive, kMoveOperation);
}

// newarray=?: the arrays the logical drive may move to.
void AnswerArrayQuery(StorageCLI& cli, LogicalDriveMove& move) {
    const CLIPrinter& printer = cli.Printer();
    if (!CollectMoveOptions(move.logicalDrive, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY, move.filter,
                            false, move.options, move.minimum)) {
        ReportMoveUnavailable(cli, move);
        return;
    }
    if (move.options.Empty()) {
        printer.PrintLine("\n" + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) + "\n");
        return;
    }
    printer.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS));
    // Lines come in the capability's order. An option that matches no array's id prints nothing.
    for (const std::string& text : move.options)
        for (const Core::DevicePtr& array : move.arrays)
            if (array->GetAttributeString(ATTR_NAME_UNIQUE_ID) == text) {
                printer.PrintLine("   array " + array->GetAttributeString("ATTR_NAME_ARRAY_LABEL"));
                break;
            }
    printer.PrintLine("\n");
}

// drives=?: the drives a new array may be made of.
void AnswerNewArrayDriveQuery(StorageCLI& cli, LogicalDriveMove& move) {
    const CLIPrinter& printer = cli.Printer();
    // With both drives=? and drivetype=? the drive query is the one answered, and it covers the
    // drives of every type.
    if (move.filter == "?") move.filter = ATTR_NAME_DEFAULT_VALUE;
    if (!CollectMoveOptions(move.logicalDrive, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY, move.filter, false,
                            move.options, move.minimum)) {
        ReportMoveUnavailable(cli, move);
    } else if (move.options.Empty()) {
        printer.PrintLine("   " + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) + "\n");
    } else {
        printer.PrintLine(LookupText(STR_CLI_AVAILABLE_OPTIONS));
        CShowOp show(printer);
        // The options are bare ids while the show needs devices, so the drives are collected once
        // and searched for each id.
        const Core::DeviceList physical =
            DevicesOfTypeBelow(move.controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
        for (const std::string& id : move.options)
            for (const Core::DevicePtr& drive : physical)
                if (drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) == id)
                    show.ShowPhysicalDrive(drive, false, false);
    }
}

// The target and the destination (the array named, or the drives of a new one), the two queries
// answered; false when the move ends here.
bool TakeMoveDestination(StorageCLI& cli, LogicalDriveMove& move) {
    StorageUTILS& context = cli.Context();
    bool stop = false;
    const Core::DevicePtr first =
        context.targets.Empty() ? Core::DevicePtr() : context.targets[0].first;
    // This error and the next only set stop, so a wrong target and a wrong destination can both be
    // reported in one run.
    if (!IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        ReportMoveError(cli, LookupText(STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE));
        stop = true;
    }
    // Equal emptiness means that both destinations were given or neither. For newarray=B together
    // with a drive list the test reads false == false, which is true, and the move is refused. The
    // two ? queries are let through.
    if (move.newArray.empty() == move.drives.empty() && move.driveType != "?" &&
        move.drives != "?") {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_EITHER_DESTINATION));
        stop = true;
    }
    // These come from the logical drive passed in; the context's first target is only checked for
    // its type.
    move.source = FindArrayOfDevice(move.logicalDrive);
    move.controller = KVTCOMMON::FindOwningController(move.logicalDrive);
    move.arrays = DevicesOfTypeBelow(move.controller, "ATTR_VALUE_TYPE_ARRAY");

    // A named array settles the destination here, so the drive list below is parsed and resolved
    // only for a new array.
    if (!move.newArray.empty()) {
        if (move.newArray == "?") {
            AnswerArrayQuery(cli, move);
            return false;
        }
        move.destination = ArrayLabelled(move.controller, move.newArray);
        if (!move.destination) {
            ReportMoveError(cli, LookupText(STR_CLI_MOVE_INVALID_ARRAY));
            stop = true;
        }
        return !stop;
    }
    StringMap aliases;
    move.drives = ParseDriveListSyntax(move.drives, aliases, cli.Printer(), true);
    // The parser reports a bad list through the global error code, so this must be read before its
    // result is used.
    if (g_cliErrorCode != 0) return false;
    std::string refusal;
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    ResolveDriveList(context.facade, move.driveList, move.controller, refusal, move.drives,
                     std::string(), allUnassigned, rangeUnassigned, aliases);
    // The resolver's own text is not shown; it only decides that the general message is printed.
    if (!refusal.empty()) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_INVALID_DRIVES));
        stop = true;
    }
    if (!stop && move.drives == "?") {
        AnswerNewArrayDriveQuery(cli, move);
        // A list that resolves to nothing is refused here. CheckNewArrayDriveCount relies on that
        // when it takes the first drive without a test.
        stop = true;
    } else if (!stop && move.driveList.Empty()) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_INVALID_DRIVES));
        stop = true;
    }
    return !stop;
}

// drivetype= only with drives=?, and drivetype=? answered; false when the move ends here.
bool CheckMoveDriveType(StorageCLI& cli, LogicalDriveMove& move) {
    // A type may narrow drives=? but not accompany named drives, since those bring their own
    // interface.
    if (!move.drives.empty() && move.drives != "?" && !move.driveType.empty() &&
        move.driveType != "?") {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_DRIVETYPE_NOT_ALLOWED));
        return false;
    }
    // From here on only the type query is left, so every path below answers false.
    if (move.driveType != "?") return true;
    if (!CollectMoveOptions(move.logicalDrive, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY, move.filter, true,
                            move.options, move.minimum))
        ReportMoveUnavailable(cli, move);
    if (move.options.Empty()) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_DRIVETYPE_NOT_ALLOWED));
        return false;
    }
    cli.Printer().PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS));
    for (const std::string& value : move.options)
        cli.Printer().PrintLine(CLIValueToAttributeValue(ATTR_NAME_INTERFACE, value));
    return false;
}

// The move into the array named: offered, with room, both arrays and their drives OK, the
// questions asked; false when the move ends here, else its arguments in pairs.
bool CheckMoveToArray(StorageCLI& cli, const LogicalDriveMove& move,
                      const Common::vector<std::string>& destinations, AttributePairs& pairs) {
    const Core::DevicePtr& destination = move.destination;
    const Core::DevicePtr& source = move.source;
    bool listed = false;
    // An array passes only if its id is among the destinations and its label is the one typed. The
    // label alone would also accept an array the operation does not offer.
    for (const std::string& text : destinations)
        for (const Core::DevicePtr& array : move.arrays)
            listed = listed || (array->GetAttributeString(ATTR_NAME_UNIQUE_ID) == text &&
                                array->GetAttributeString("ATTR_NAME_ARRAY_LABEL") ==
                                    Common::ToUpper(move.newArray));
    if (!listed) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_INVALID_ARRAY));
        return false;
    }
    // An exact fit is enough: a 500 KB volume passes with 500 KB free and is refused with 499.
    if (KilobytesOf(destination, "ATTR_NAME_FREE_KB") <
        KilobytesOf(move.logicalDrive, "ATTR_NAME_VOLUME_SIZE_KB")) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_NOT_ENOUGH_SPACE));
        return false;
    }
    // Both ends must be healthy, the array that gives up the volume as well as the one that takes
    // it. The next check asks the same of the logical drives in each. Neither gives way to forced.
    if (!destination->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
        !source->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_ARRAY_NOT_OK));
        return false;
    }
    if (!AreArrayLogicalDrivesOK(destination) || !AreArrayLogicalDrivesOK(source)) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_LOGICAL_DRIVES_NOT_OK));
        return false;
    }
    if (!move.forced) {
        const bool secured =
            move.logicalDrive->IsAttributeTrue("ATTR_NAME_MANAGED_SED_VOLUME_SECURED");
        const bool arraySecured =
            destination->IsAttributeTrue("ATTR_NAME_MANAGED_SED_ARRAY_SECURED");
        // A count of 1 means that the volume being moved is the source's last one, hence the
        // question naming that array.
        if (CountArrayLogicalDrives(source) == 1 &&
            !AskArrayWarning(FormatString(STR_CLI_MOVE_DELETE_ARRAY_QUESTION,
                                          {source->GetAttributeString("ATTR_NAME_ARRAY_LABEL")})))
            return false;
        if (HasSEDDataOrSpareDrive(destination) &&
            !AskArrayWarning(LookupText(STR_CLI_CREATE_SED_QUESTION)))
            return false;
        // Asked only when volume and array differ in being secured; the volume's side picks the
        // text. A secured volume going to an unsecured array gets the plain array question, the
        // reverse gets the other.
        if (secured != arraySecured &&
            !AskArrayWarning(LookupText(secured ? STR_CLI_MOVE_TO_PLAIN_ARRAY_QUESTION
                                                : STR_CLI_MOVE_TO_SECURED_ARRAY_QUESTION)))
            return false;
    }
    // The pairs are filled only after every check and question has passed.
    pairs.PushBack({ATTR_NAME_UNIQUE_ID, destination->GetAttributeString(ATTR_NAME_UNIQUE_ID)});
    pairs.PushBack({"ATTR_NAME_MOVE_TYPE", ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY});
    return true;
}

// The drive count of a new array and its drives' type and size; false (stop) after an error or
// a declined question.
bool CheckNewArrayDriveCount(StorageCLI& cli, const LogicalDriveMove& move) {
    const Core::DevicePtr firstDrive = *move.driveList.begin();
    const std::uint32_t minimum = move.minimum;
    // The count must match exactly, so more drives than the minimum are refused like fewer.
    if (move.driveList.Size() != minimum) {
        std::string text = LookupText(STR_CLI_MOVE_DRIVE_COUNT);
        if (move.controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                             "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"))
            text += LookupText(STR_CLI_MOVE_PREDICTIVE_NOTE);
        // The cast makes a count that was never stated, 0xFFFFFFFF, appear as -1.
        ReportMoveError(cli,
                        FormatString(text, {std::to_string(static_cast<std::int32_t>(minimum))}));
        return false;
    }
    // Both counts start at 1 for the first drive and the loop begins at the second. The list size
    // equals minimum by now, so a uniform list ends at minimum. With three drives, one of another
    // type, sameType ends at 2 and the list is refused.
    std::size_t sameType = 1;
    std::size_t sameSize = 1;
    const std::string typeKey = GetDriveTypeKey(firstDrive, true);
    const std::string marketing = firstDrive->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS");
    for (auto it = ++move.driveList.begin(); it != move.driveList.end(); ++it) {
        // If the first drive has no interface, none of the others is counted, and a list of two or
        // more fails the type check.
        if (firstDrive->HasAttribute(ATTR_NAME_INTERFACE) && GetDriveTypeKey(*it, true) == typeKey)
            ++sameType;
        if (firstDrive->HasAttribute("ATTR_NAME_MARKETING_BLOCKS") &&
            (*it)->HasAttribute("ATTR_NAME_MARKETING_BLOCKS") &&
            (*it)->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS") == marketing)
            ++sameSize;
    }
    if (sameType != minimum) {
        ReportMoveError(cli, LookupText(STR_CLI_MOVE_INTERFACE_MISMATCH));
        return false;
    }
    // Mixed sizes are a matter of consent, which forced gives in advance; mixed types were refused
    // above regardless of it.
    return sameSize == minimum || move.forced ||
           AskArrayWarning(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION));
}

// The move onto a new array of the drives named: their count, type and size, the boot
// connector, each drive offered, the questions asked; false when the move ends here, else its
// arguments in pairs.
bool CheckMoveToNewArray(StorageCLI& cli, const LogicalDriveMove& move,
                         const Common::vector<std::string>& offered, AttributePairs& pairs) {
    const bool forced = move.forced;
    bool stop = !CheckNewArrayDriveCount(cli, move);
    bool mixedPorts = false;
    // Runs whatever the count check answered; the two results are judged together on the next
    // line.
    CheckBootConnectorDrives(cli.Context().facade, move.source, move.driveList, mixedPorts);
    if (mixedPorts || stop) return false;

    const Core::DevicePtr firstDrive = *move.driveList.begin();
    pairs.PushBack({"ATTR_NAME_MOVE_TYPE", ATTR_VALUE_MOVE_TYPE_NEW_ARRAY});
    // The first drive can speak for the whole list, because the count check has already required
    // one drive type throughout.
    pairs.PushBack(
        {ATTR_NAME_INTERFACE, move.filter == ATTR_NAME_DEFAULT_VALUE
                                  ? firstDrive->GetAttributeString(ATTR_NAME_INTERFACE)
                                  : CLIValueToAttributeValue(ATTR_NAME_INTERFACE, move.filter)});
    bool exposed = false;
    bool sed = false;
    for (const Core::DevicePtr& drive : move.driveList) {
        // Tested ahead of the stop check, so an unsupported drive is still reported after a
        // question was declined for an earlier one.
        if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                   "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID")) {
            ReportMoveError(cli, FormatString(STR_CLI_DRIVE_UNSUPPORTED_FOR_RAID,
                                              {GetPhysicalDriveTitle(drive, 0, true)}));
            return false;
        }
        if (stop) continue;
        // The offer holds the ids CollectMoveOptions found for a new array. A drive outside it is
        // refused even though it resolved and has the right type.
        if (!ListsText(offered, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID))) {
            ReportMoveError(cli, LookupText(STR_CLI_INVALID_PARAMETERS_ONLY));
            return false;
        }
        if (!forced) {
            const bool visible = drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                                        "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
            exposed = exposed || visible;
            sed = sed || drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED");
            // Asked per drive, since the text names it. A no sets stop rather than returning,
            // which lets the loop go on to look for unsupported drives.
            if (visible &&
                drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE") &&
                !AskArrayWarning(
                    FormatString(STR_CLI_ADD_BOOT_TARGET_QUESTION, {GetDeviceTitle(drive, 0)})))
                stop = true;
            // Concerns a secured volume that would land on a drive without the SED feature. It is
            // asked for each such drive until one is declined.
            if (!stop &&
                move.logicalDrive->IsAttributeTrue("ATTR_NAME_MANAGED_SED_VOLUME_SECURED") &&
                !drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED") &&
                !AskArrayWarning(LookupText(STR_CLI_MOVE_TO_PLAIN_DRIVES_QUESTION)))
                stop = true;
        }
        if (!stop)
            pairs.PushBack({ATTR_NAME_UNIQUE_ID, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)});
    }
    if (stop) return false;
    // Exposure and SED were only noted in the loop, so each is asked once for the whole list,
    // exposure first.
    return forced || ((!exposed || AskArrayWarning(LookupText(STR_CLI_ADD_EXPOSED_QUESTION))) &&
                      (!sed || AskArrayWarning(LookupText(STR_CLI_CREATE_SED_QUESTION))));
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

// Runs the whole move for the modify command. The drives argument is both input and output: on
// return it holds the parsed list, or the text as given when the move ended before parsing.
void StorageCLI::MoveLogicalDrive(Common::shared_ptr<Core::Device> logicalDrive,
                                  const std::string& newArray, std::string& drives,
                                  const std::string& driveType, bool forced) {
    using namespace KVTSCL_PRIVATE;
    LogicalDriveMove move;
    move.logicalDrive = logicalDrive;
    move.newArray = newArray;
    move.drives = drives;
    move.driveType = driveType;
    move.forced = forced;
    move.filter = driveType.empty() ? std::string(ATTR_NAME_DEFAULT_VALUE) : driveType;
    const bool taken = TakeMoveDestination(*this, move);
    // Written back before the early return, so the caller gets the parsed form even when the move
    // was refused or only a query was answered.
    drives = move.drives;
    if (!taken || !CheckMoveDriveType(*this, move)) return;

    Common::vector<std::string> destinations;
    Common::vector<std::string> offered;
    // The order matters because both calls write move.minimum. The first resets it to 0xFFFFFFFF
    // and states no count; the second must come last to leave the count that
    // CheckNewArrayDriveCount compares with.
    if (!CollectMoveOptions(logicalDrive, ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY, move.filter, false,
                            destinations, move.minimum) ||
        !CollectMoveOptions(logicalDrive, ATTR_VALUE_MOVE_TYPE_NEW_ARRAY, move.filter, false,
                            offered, move.minimum)) {
        ReportMoveUnavailable(*this, move);
        return;
    }
    AttributePairs pairs;
    const bool checked = !newArray.empty() ? CheckMoveToArray(*this, move, destinations, pairs)
                                           : CheckMoveToNewArray(*this, move, offered, pairs);
    if (!checked) return;
    // Asked last, so the user confirms the duration only for a move that has passed every other
    // check.
    if (!forced && !AskArrayWarning(LookupText(STR_CLI_MOVE_TIME_QUESTION))) return;
    context_->PerformWithAttributes(kMoveOperation, pairs, false);
}
