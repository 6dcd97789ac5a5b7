// The buttons of an operation page: a confirm button ("Execute" of the page's id) and a dismiss
// button, labelled and defaulted by operation id.

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

namespace {

// The operations put as a yes or no question, with No as the default. An operation missing here
// falls back to OK and Cancel with OK as the default, so a new one that needs a deliberate answer
// has to be added.
bool IsYesNoPage(const std::string& id) {
    return IsOneOfIds(id, {"OPERATION_WRITE_DELETE_ARRAY",
                           "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
                           "OPERATION_WRITE_DELETE_CACHING_ARRAY",
                           "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP",
                           "OPERATION_WRITE_SPLIT_ARRAY",
                           "OPERATION_WRITE_STOP_DRIVE_ERASE",
                           "OPERATION_WRITE_STOP_DRIVES_ERASE",
                           "OPERATION_WRITE_ENABLE_ERASED_DRIVE",
                           "OPERATION_WRITE_ENABLE_ERASED_DRIVES",
                           "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE",
                           "OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE",
                           "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
                           "OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE",
                           "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT",
                           "OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE",
                           "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE",
                           "OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
                           "OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD",
                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION",
                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION",
                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW",
                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW",
                           "OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP",
                           "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP",
                           "OPERATION_WRITE_RECOVER_CACHE_MODULE",
                           "OPERATION_MANAGED_SED_DISABLE"});
}

}  // namespace

// Starts from OK and Cancel with OK as the default, and lets the operation id change the labels
// and the default. The first branch that matches decides, so an id belongs in one of them.
Common::vector<OperationButton> SALOperationHandler::GetButtons() {
    const std::string& id = operationId_;
    std::string confirm = "STR_OK_BUTTON";
    bool confirmDefault = true;
    std::string dismiss = "STR_CANCEL";
    Common::vector<OperationButton> buttons;
    // This page has nothing of its own to execute, so it returns early with a single closing
    // button.
    if (id == "OPERATION_WRITE_SET_ENCRYPTION_MANAGE_PASSWORDS") {
        buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
        return buttons;
    }
    // Some operations are a question only when the page belongs to a physical drive. On another
    // device, or without one, they keep OK and Cancel.
    const bool onDrive =
        Device && Device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    if (IsOneOfIds(
            id, {"OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY"})) {
        // The operation's id serves as the label, so the button names what it creates.
        confirm = id;
    } else if (id == "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS") {
        confirm = "STR_SAVE_SETTINGS";
    } else if (id == "OPERATION_WRITE_MANAGE_SPARE_DRIVE") {
        confirm = "STR_SAVE";
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_CLEAR_CONFIGURATION",
                               "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE",
                               "OPERATION_WRITE_CLEAR_RIS"})) {
        // The page clears something, so the confirm button gives up the default and Cancel takes
        // it.
        confirm = "STR_CLEAR";
        confirmDefault = false;
    } else if (IsYesNoPage(id) ||
               (onDrive && IsOneOfIds(id, {"OPERATION_READ_REFRESH_SED_SECURITY_STATUS",
                                           "OPERATION_MANAGED_SED_TAKE_OWNERSHIP",
                                           "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED"}))) {
        confirm = "STR_YES";
        confirmDefault = false;
        dismiss = "STR_NO";
    }
    // The confirm button carries the operation id for the execute action; the dismiss button needs
    // none.
    buttons.PushBack(OperationButton(confirm, confirmDefault, kActionExecute, id));
    // The negation leaves exactly one of the two buttons as the default: clearing the
    // configuration gives STR_CLEAR without it and STR_CANCEL with it.
    buttons.PushBack(OperationButton(dismiss, !confirmDefault, kActionDismiss));
    return buttons;
}

}  // namespace KVTSAL
