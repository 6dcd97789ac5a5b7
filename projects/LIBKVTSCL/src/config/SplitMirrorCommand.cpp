// The splitmirror command: "<array> splitmirror action=splitwithbackup|remirror|rollback|
// activatebackup|? [forced]". A controller that supports rollback splits into a hidden RAID 0
// backup (OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP) and re-mirrors, rolls back or activates it
// through OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP; other controllers split and join
// (OPERATION_WRITE_SPLIT_ARRAY, OPERATION_WRITE_JOIN_ARRAY). The drives sent are the operation's
// own default choices. A rollback drops every write since the split and an activation replaces
// the array, so both ask first, as the split does, unless forced.

#include <string>

#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::LookupText;

// Each of these names is used twice: to look the operation up on the array, and as the
// operationName reported when performing it fails.
constexpr char kCreateBackup[] = "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP";
constexpr char kManageBackup[] = "OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP";
constexpr char kSplitArray[] = "OPERATION_WRITE_SPLIT_ARRAY";
constexpr char kJoinArray[] = "OPERATION_WRITE_JOIN_ARRAY";

// One action of the command: its word, whether the array allows it and why not.
struct MirrorAction {
    // Compared whole with the action parameter, and printed as it stands in the "?" listing.
    const char* word;
    // Stays false for an action that no branch of HandleSplitMirror fills in, so an action is
    // refused unless the array was seen to allow it.
    bool available = false;
    // Holds either what GetUnavailableReason returned or a fixed sentence from ManagedAction; both
    // go through LookupText when shown. Empty means the refusal is printed without its reason
    // part.
    std::string reason;
};

// The order is a contract: the actions table and kManagedValues in HandleSplitMirror are both laid
// out by these indexes, so a new action needs a row in each at the same place. kActionCount is the
// table size and also stands for "no action matched".
enum MirrorActionIndex { kSplitWithBackup, kRemirror, kRollback, kActivateBackup, kActionCount };

// The offered operation's unavailable reason when the array lacks it, else empty.
void OfferedOrReason(MirrorAction& action, const Core::DevicePtr& array, const char* operation) {
    action.available = array->HasOperation(operation);
    if (!action.available) action.reason = KVTSCL_PRIVATE::GetUnavailableReason(array, operation);
}

// A backup action through the manage operation: allowed when its action value is.
void ManagedAction(MirrorAction& action, const Core::DevicePtr& array, const char* value,
                   const char* notAllowed) {
    // Two refusals are kept apart: without the manage operation the array's own reason is given,
    // while an operation that is there but does not take this value gives the caller's notAllowed
    // sentence.
    if (!array->HasOperation(kManageBackup)) {
        action.reason = KVTSCL_PRIVATE::GetUnavailableReason(array, kManageBackup);
        return;
    }
    action.available = KVTSCL_PRIVATE::IsAllowedArgumentValue(
        array, array->GetOperation(kManageBackup), ATTR_NAME_SPLIT_MIRROR_ACTION, value);
    if (!action.available) action.reason = notAllowed;
}

// The direct children of node marked as the operation's default choice.
Common::vector<CapabilityPtr> DefaultChoices(const CapabilityPtr& node) {
    Common::vector<CapabilityPtr> found;
    // A null node gives an empty list, as does a node without default choices, and callers can't
    // tell the two apart. What empty means is up to them: the backup split goes on without that
    // class, the plain split and the join refuse.
    if (!node) return found;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it)
        if (*it &&
            (*it)->AttributeEquals("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"))
            found.PushBack(*it);
    return found;
}

void AddUniqueId(const OperationPtr& operation, const CapabilityPtr& choice) {
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                            Core::AttributeValue(choice->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
}

}  // namespace

// Works in three stages: fill the table of actions from what the array offers, match the typed
// word against it, then let one of four branches prepare an operation for the shared perform step
// at the end. The table comes first because "?" prints it and because the branches call
// GetOperation relying on its check. True is returned only when an operation was performed and
// succeeded; a listing, a declined question and an error all return false.
bool StorageCLI::HandleSplitMirror() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    // Only the first target is used. An empty target list becomes a null pointer, which meets the
    // type check below before anything else uses the array.
    const Core::DevicePtr array =
        context.targets.Empty() ? Core::DevicePtr() : context.targets[0].first;
    const auto fail = [&](const std::string& message) {
        KVTSCL_PRIVATE::PrintArrayError(printer_, message);
        return false;
    };
    if (!KVTSCL_PRIVATE::IsDeviceType(array, "ATTR_VALUE_TYPE_ARRAY"))
        return fail(LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY));
    const std::string word = KVTSCL_PRIVATE::TakeParameter(parameters, "action", std::string());
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array);
    // An array whose controller isn't found counts as one without rollback support and takes the
    // split and join path.
    const bool rollbackSupported =
        controller && controller->IsAttributeTrue("ATTR_NAME_IS_ROLLBACK_SUPPORTED");

    // Rows follow MirrorActionIndex. Without rollback support only the first two are filled in
    // below, so "rollback" typed there is a known word that is refused with no reason given, not
    // an invalid action.
    MirrorAction actions[kActionCount] = {{"splitwithbackup", false, {}},
                                          {"remirror", false, {}},
                                          {"rollback", false, {}},
                                          {"activatebackup", false, {}}};
    if (rollbackSupported) {
        OfferedOrReason(actions[kSplitWithBackup], array, kCreateBackup);
        ManagedAction(actions[kRemirror], array, "ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR",
                      "Remirror not valid.");
        ManagedAction(actions[kRollback], array, "ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK",
                      "Rollback not available.");
        ManagedAction(actions[kActivateBackup], array,
                      "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP", "Activate not available.");
    } else {
        OfferedOrReason(actions[kSplitWithBackup], array, kSplitArray);
        OfferedOrReason(actions[kRemirror], array, kJoinArray);
    }

    int chosen = kActionCount;
    for (int index = 0; index < kActionCount; ++index)
        if (word == actions[index].word) chosen = index;
    // No word matched, which covers "?" as well. For example, where rollback isn't supported and
    // the array offers only the join, "?" lists the single line "remirror".
    if (chosen == kActionCount) {
        if (word == "?") {
            std::string options;
            for (const MirrorAction& action : actions)
                if (action.available) options += std::string("   ") + action.word + "\n";
            if (options.empty())
                return fail(LookupText(KVTSCL_PRIVATE::STR_CLI_NO_OPTIONS_AVAILABLE));
            printer_.Print("\n" + LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS) + "\n" +
                           options);
            return false;
        }
        // An empty word is reported as a missing action, any other unmatched word, such as
        // "split", as an invalid one.
        return fail(LookupText(word.empty() ? KVTSCL_PRIVATE::STR_CLI_SPLIT_MISSING_ACTION
                                            : KVTSCL_PRIVATE::STR_CLI_SPLIT_INVALID_ACTION));
    }
    const MirrorAction& action = actions[chosen];
    // Past this check the array is known to have the operation that the chosen branch fetches, so
    // the branches don't test HasOperation again.
    if (!action.available) {
        std::string message =
            LookupText(KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION);
        if (!action.reason.empty())
            message += LookupText(KVTSCL_PRIVATE::STR_CLI_SPLIT_REASON) + LookupText(action.reason);
        return fail(message);
    }

    const char* operationName = nullptr;
    OperationPtr operation;
    if (chosen == kSplitWithBackup && rollbackSupported) {
        operationName = kCreateBackup;
        operation = array->GetOperation(operationName);
        // Starts from no attributes, so that nothing set on the operation earlier is sent along
        // with this request.
        operation->ClearAttributes();
        const CapabilityPtr capability = operation->GetCapability(array);
        // Default choices are gathered from every child class. A class without one adds nothing
        // and is no error here, unlike in the plain split below.
        if (capability)
            for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it)
                for (const CapabilityPtr& choice : DefaultChoices(*it))
                    AddUniqueId(operation, choice);
        std::string answer;
        // The order of the tests matters: forced skips both questions, and the second is put only
        // after a yes to the first and only when HasSEDDataOrSpareDrive holds for the array.
        const bool confirmed =
            forced ||
            (KVTSCL_PRIVATE::AskUser(LookupText(KVTSCL_PRIVATE::STR_CLI_SPLIT_BACKUP_QUESTION),
                                     true, answer) &&
             (!KVTSCL_PRIVATE::HasSEDDataOrSpareDrive(array) ||
              KVTSCL_PRIVATE::AskUser(LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SED_QUESTION), true,
                                      answer)));
        if (!confirmed) {
            // The drives were already set before the question, so a refusal has to take them off
            // the operation again.
            operation->ClearAttributes();
            return false;
        }
    } else if (chosen == kSplitWithBackup) {
        operationName = kSplitArray;
        operation = array->GetOperation(operationName);
        operation->ClearAttributes();
        const CapabilityPtr capability = operation->GetCapability(array);
        // The loop below doesn't stop at a class without a default choice: the message is printed
        // for each such class, and the flag ends the command afterwards, before anything is
        // performed.
        bool valid = true;
        Common::vector<CapabilityPtr> classes;
        if (capability)
            for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it)
                classes.PushBack(*it);
        for (const CapabilityPtr& driveClass : classes) {
            const Common::vector<CapabilityPtr> choices = DefaultChoices(driveClass);
            if (choices.Empty()) {
                fail(LookupText(KVTSCL_PRIVATE::STR_CLI_SPLIT_NOT_VALID));
                valid = false;
            }
            // A default choice with an empty unique id still counts as a choice for the test
            // above, but adds no drive to the request.
            for (const CapabilityPtr& choice : choices)
                if (!choice->GetAttributeString(ATTR_NAME_UNIQUE_ID).empty())
                    AddUniqueId(operation, choice);
        }
        if (!valid) {
            operation->ClearAttributes();
            return false;
        }
    } else if (rollbackSupported) {
        // Indexed by chosen. The first slot is null because both split cases were taken by the
        // branches above. The other values must stay the same as those given to ManagedAction, or
        // the value sent would not be the one whose availability was checked.
        static const char* const kManagedValues[kActionCount] = {
            nullptr, "ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR",
            "ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK",
            "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP"};
        // A rollback loses every write since the split; an activation replaces the array.
        const char* question = chosen == kRollback ? KVTSCL_PRIVATE::STR_CLI_SPLIT_ROLLBACK_QUESTION
                               : chosen == kActivateBackup
                                   ? KVTSCL_PRIVATE::STR_CLI_SPLIT_ACTIVATE_QUESTION
                                   : nullptr;
        std::string answer;
        // A remirror has no question and goes straight on. The question comes before the operation
        // is fetched, so a refusal leaves no attributes to clear.
        if (question != nullptr && !forced &&
            !KVTSCL_PRIVATE::AskUser(LookupText(question), true, answer))
            return false;
        operationName = kManageBackup;
        operation = array->GetOperation(operationName);
        operation->ClearAttributes();
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                ATTR_NAME_SPLIT_MIRROR_ACTION,
                                Core::AttributeValue(kManagedValues[chosen]));
    } else {
        operationName = kJoinArray;
        operation = array->GetOperation(operationName);
        operation->ClearAttributes();
        // Unlike the split, which walks every class, the join takes its drives from the one class
        // that FirstArgumentClass returns for the unique id.
        const Common::vector<CapabilityPtr> choices =
            DefaultChoices(KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(array),
                                                              ATTR_NAME_UNIQUE_ID));
        // Nothing has been set since ClearAttributes, so this return needs no second clearing.
        if (choices.Empty()) return fail(LookupText(KVTSCL_PRIVATE::STR_CLI_SPLIT_NOT_VALID));
        for (const CapabilityPtr& choice : choices) AddUniqueId(operation, choice);
        // Set on every join; the command has no parameter to change it.
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                "ATTR_NAME_EXPOSE_JOIN_VOLUME",
                                Core::AttributeValue("ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE"));
    }

    const Core::OperationReturn result = KVTSCL_PRIVATE::PerformChosenOperation(array, operation);
    // Done before the result is looked at, so the attributes are dropped after a failure as well
    // as after a success.
    operation->ClearAttributes();
    if (result.IsSuccess()) return true;
    printer_.PrintOperationUnavailable(array, operationName);
    return false;
}
