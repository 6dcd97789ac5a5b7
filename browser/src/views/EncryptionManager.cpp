/*
 * Decides whether a controller gets an encryption manager node, builds that node's one-section
 * details page and assembles the encryption dashboard. The node is a pseudo device: an id in the
 * device manager that leads to the controller object itself, so its page reads the controller's
 * own attributes. The dashboard starts from the master device, picks one of three layouts by the
 * encryption state and hands a Rows helper to the functions that fill the sections. Those
 * functions complete a row cell by cell, add it to its section, and add the section to the
 * dashboard last.
 */
#include "browser/src/views/EncryptionManager.h"

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/DashboardElements.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// EndsWithSuffix counts these three characters with a literal 3, so a suffix of another length
// needs a change there too.
constexpr char kManagerSuffix[] = ":EM";
// Levels that go with a status cell: encryption switched off, for example, is shown as WARNING, an
// unset user password as INFORMATION.
constexpr char kOK[] = "OK";
constexpr char kWarning[] = "WARNING";
constexpr char kInformation[] = "INFORMATION";

// The size test must come first, because id.size() - 3 is unsigned and would wrap around for a
// shorter id. For "c1:EM" the size is 5, so the compare starts at position 2 and matches; "c1"
// already fails the size test.
bool EndsWithSuffix(const std::string& id) {
    return id.size() >= 3 && id.compare(id.size() - 3, 3, kManagerSuffix) == 0;
}

// Returns the devices under the given one whose type attribute equals type; ShowsManagerNode uses
// it to walk a controller's ports.
Core::DeviceList FindOfTypeBelow(const Core::DevicePtr& device, const char* type) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, 2);
    return found;
}

// The number of physical drives below device whose attribute has the value.
std::size_t CountDrives(const Core::DevicePtr& device, const char* name, const char* value) {
    Core::DeviceFinder finder(device);
    // Both conditions go to the same finder, so a device counts when it is a physical drive and
    // also carries the value.
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(name, Core::AttributeValue(value));
    Core::DeviceList found;
    finder.FindAll(found, 2);
    return found.Size();
}

// The rows of one dashboard: every link asks the master device whether it offers the operation.
class Rows {
public:
    // Takes the shared pointer by value and moves it into the member, so the master stays alive
    // while the sections are built. The methods dereference it without a null test, so the caller
    // must pass a device; GetEncryptionDashboard returns early when there is none.
    explicit Rows(Core::DevicePtr master) : m_(std::move(master)) {}

    // Link(o; p; l) in a new action cell; p defaults to o, l to p.
    void Link(DashboardRow& row, const std::string& operation, std::string parameter = {},
              std::string label = {}) const {
        // The parameter must be filled in before the label, which falls back on it. Link(row, "X")
        // gives X for all three; Link(row, "X", {}, "STR_CHANGE") gives parameter X with the label
        // STR_CHANGE.
        if (parameter.empty()) parameter = operation;
        if (label.empty()) label = parameter;
        DashboardAddOperationLink(row, m_, -1, operation, parameter, label);
    }
    // The same link in the row's third cell when it has one, else in a new action cell.
    void Join(DashboardRow& row, const std::string& operation, std::string parameter = {}) const {
        if (parameter.empty()) parameter = operation;
        // Column 2 is counted from zero. After a label and a status the first Join opens the
        // action cell and the following ones land in that same cell, so several operations share
        // one column.
        DashboardAddOperationLink(row, m_, 2, operation, parameter, parameter);
    }
    // A test for the TRUE value and one for the FALSE value can both fail when the attribute holds
    // neither. That is why the callers ask for the state they need instead of negating the
    // opposite one.
    bool Is(const char* name, const char* value) const { return m_->AttributeEquals(name, value); }
    bool True(const char* name) const { return m_->IsAttributeTrue(name); }
    bool False(const char* name) const { return m_->IsAttributeFalse(name); }
    std::string Text(const char* name) const { return m_->GetAttributeString(name); }
    const Core::DevicePtr& Master() const { return m_; }

private:
    Core::DevicePtr m_;
};

// The layout for a master with neither a crypto officer password set nor managed SED enabled: one
// row for each way to start encryption. The link comes first here, followed by a status level and
// a hint, which makes the three columns.
void AddOverview(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    DashboardSection section("STR_ENCRYPTION_OVERVIEW", "TABLE");
    section.ColumnCount = 3;
    DashboardRow sed;
    r.Link(sed, "OPERATION_MANAGED_SED_ENABLE");
    DashboardAddStatusLevel(sed, kOK);
    DashboardAddDescription(sed, "STR_OP_HINT_ENABLE_MANAGED_SED");
    DashboardAddRow(section, sed);
    DashboardRow mode;
    r.Link(mode, "OPERATION_WRITE_SET_ENCRYPTION_MODE");
    DashboardAddStatusLevel(mode, kOK);
    DashboardAddDescription(mode, "STR_OP_HINT_SET_ENCRYPTION_MODE");
    DashboardAddRow(section, mode);
    DashboardAddSection(dashboard, section);
}

// Fills the status and action cells of a row whose label the caller has already added. The states
// are tested in the order not set, suspended, set, and the first two return early, so the remove
// and skip links appear only for a password that is set and not suspended. The caller passes in
// standaloneFalse, its own reading of the standalone attribute.
void AddBootPasswordCells(const Rows& r, DashboardRow& row, bool standaloneFalse) {
    const bool set =
        r.Is(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET, ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE);
    if (!set) {
        // With no password there is a single operation to offer, so a plain new action cell is
        // enough.
        DashboardAddStatus(row, "STR_NOT_SET", kInformation);
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD");
        return;
    }
    // Tested before the normal case because a suspended password is still a set one; without this
    // branch it would show OK and offer to suspend it again.
    if (r.Is(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD,
             ATTR_VALUE_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD_TRUE)) {
        DashboardAddStatus(row, "STR_SUSPENDED", kWarning);
        r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD");
        // One operation covers both directions and the parameter tells them apart: resume here,
        // suspend for an active password further down.
        r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE",
               "OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD");
        return;
    }
    // The persistent key cache counts only while standalone mode is reported as off. The flag
    // decides both the status text and the direction of the skip link at the end.
    const bool persistent =
        standaloneFalse && r.Is(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT,
                                ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE);
    DashboardAddStatus(row, persistent ? "STR_SET_WITH_KEY_MANAGER_AUTHENTICATION" : "STR_SET",
                       kOK);
    r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD");
    r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE",
           "OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD");
    r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE");
    // The link offers the opposite of the current state: with persistent true it offers to disable
    // the skip, otherwise to enable it. It needs the controller's support flag as well as
    // standalone mode off.
    if (standaloneFalse && r.Is(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED,
                                ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED_TRUE))
        r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP",
               persistent ? "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP"
                          : "OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP");
}

// The controller's encryption settings: each a row with its state and the operation that
// changes it.
void AddControllerEncryptionSettings(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    // One-button mode takes most choices away: the key name, boot password and firmware lock rows
    // are left out, and other rows keep their status but lose their action.
    const bool oneButton =
        r.Is(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE);
    const char* standalone = ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED;
    // Read as two separate flags, since an attribute with neither value must not count as either
    // mode. Rows that need a definite mode test the matching flag.
    const bool standaloneTrue =
        r.Is(standalone, ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE);
    const bool standaloneFalse =
        r.Is(standalone, ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE);

    DashboardSection settings("STR_SETTINGS", "TABLE");
    // Label, status and action. A row with nothing to offer adds an empty action cell so that it
    // still fills the three columns.
    settings.ColumnCount = 3;
    {
        DashboardRow row;
        DashboardAddLabel(row, "STR_ENCRYPTION");
        if (r.Is(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE)) {
            DashboardAddStatus(row, "STR_ENABLED", kOK);
            // In one-button mode an explanation stands where the link to disable encryption would
            // be.
            if (oneButton)
                DashboardAddDescription(row, "STR_ENCRYPTION_ONE_BUTTON_MODE_DESCRIPTION");
            else
                r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE",
                       "OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION");
        } else {
            // While encryption is off the enable link is offered in one-button mode too; only the
            // disable direction depends on that mode.
            DashboardAddStatus(row, "STR_DISABLED", kWarning);
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE",
                   "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION");
        }
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED);
        // The raw attribute text serves as the status, and its level is OK whichever mode is in
        // use.
        DashboardAddStatus(row, r.Text(standalone), kOK);
        if (oneButton)
            DashboardAddEmpty(row, "ACTION");
        else
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER", {}, "STR_CHANGE");
        // The row is added once all its cells are in place; keep this order when adding cells to a
        // row.
        DashboardAddRow(settings, row);
    }
    if (!oneButton) {
        DashboardRow row;
        DashboardAddLabel(row, "ATTR_NAME_KEK_NAME");
        // The key is looked up where the mode keeps it: the local flag in standalone mode, the
        // remote flag otherwise. A standalone attribute with neither value therefore takes the
        // remote branch.
        if (standaloneTrue)
            DashboardAddStatus(
                row, r.Text(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET),
                r.Is(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET, ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_TRUE)
                    ? kOK
                    : kInformation);
        else
            DashboardAddStatus(
                row, r.Text(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET),
                r.Is(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET, ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_TRUE)
                    ? kOK
                    : kInformation);
        // The link is the same for local and remote keys, so it stands outside the branch.
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED);
        // The flag picks both the level and the direction of the link: with mixed volumes allowed
        // the row shows INFORMATION and offers to disallow them, otherwise it shows OK and offers
        // to allow them.
        const bool mixed = r.Is(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE);
        DashboardAddStatus(row, r.Text(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED),
                           mixed ? kInformation : kOK);
        if (oneButton)
            DashboardAddEmpty(row, "ACTION");
        else
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS",
                   mixed ? "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW"
                         : "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW");
        DashboardAddRow(settings, row);
    }
    if (!oneButton) {
        DashboardRow row;
        DashboardAddLabel(row, "STR_ENCRYPTION_BOOT_PASSWORD");
        // Adds the status and action cells only; the label above and the adding of the row below
        // stay with this function.
        AddBootPasswordCells(r, row, standaloneFalse);
        DashboardAddRow(settings, row);
    }
    if (!oneButton) {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_FW_LOCKED);
        if (r.Is(ATTR_NAME_ENCRYPTION_FW_LOCKED, ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE)) {
            // The status comes from one of two constants rather than from the attribute's own
            // text, so it always agrees with the link beside it: a locked firmware offers unlock,
            // anything else offers lock.
            DashboardAddStatus(row, ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE, kInformation);
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK",
                   "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE");
        } else {
            DashboardAddStatus(row, ATTR_VALUE_ENCRYPTION_FW_LOCKED_FALSE, kOK);
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK",
                   "OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE");
        }
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED);
        // Only the explicit FALSE value gets OK; another value is shown as it is with WARNING.
        DashboardAddStatus(row, r.Text(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED),
                           r.Is(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_FALSE)
                               ? kOK
                               : kWarning);
        // The unlock link follows a different attribute from the status on this row: it depends on
        // locked volumes that lack the boot password, not on the controller being locked.
        if (r.Is(ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD,
                 ATTR_VALUE_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE))
            r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES");
        else
            DashboardAddEmpty(row, "ACTION");
        DashboardAddRow(settings, row);
    }
    // The local key cache row belongs to the mode with standalone reported off, and it stays
    // visible in one-button mode.
    if (standaloneFalse) {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED);
        DashboardAddStatus(row, r.Text(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED), kOK);
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT);
        // Parsed into a number because the test below compares it with zero, then turned back into
        // text for the status cell.
        const int count = Common::StringToInt(r.Text(ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT));
        DashboardAddStatus(row, Common::Int32ToDecimal(count), kOK);
        // Rekeying is offered only when there is something to rekey and one-button mode is off. A
        // count of 4 shows 4 with the link, a count of 0 shows 0 without it.
        if (count > 0 && !oneButton)
            r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_REKEY",
                   "OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER");
        DashboardAddRow(settings, row);
    }
    DashboardAddSection(dashboard, settings);
}

// Who is logged in, and the passwords and recovery parameters they may set.
void AddControllerEncryptionLogin(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    // Called by AddControllerEncryption only outside one-button mode. The rows depend on who is
    // logged in, and the status attribute is compared with two roles; when neither matches, both
    // flags are false.
    DashboardSection login("STR_ENCRYPTION_LOGIN", "TABLE");
    login.ColumnCount = 3;
    const bool crypto =
        r.Is(ATTR_NAME_ENCRYPTION_LOGIN_STATUS, ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO);
    const bool user =
        r.Is(ATTR_NAME_ENCRYPTION_LOGIN_STATUS, ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER);
    {
        DashboardRow row;
        DashboardAddLabel(row, "STR_CRYPTO_PASSWORD");
        // Fixed text, since this layout is chosen only when the crypto officer password is set.
        DashboardAddStatus(row, "STR_SET", kOK);
        if (user) {
            // A user login may not change the crypto password, so it gets an empty cell in place
            // of the links.
            DashboardAddEmpty(row, "ACTION");
        } else {
            r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS",
                   "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO");
            // The recovery link is dropped for a crypto login unless the recovery parameters are
            // reported as not set. With neither role logged in it is shown whatever the parameters
            // say, because !crypto is already true.
            if (!crypto || r.Is(ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET,
                                ATTR_VALUE_ENCRYPTION_RECOVERY_PARAMS_SET_FALSE))
                r.Join(row, "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD");
        }
        DashboardAddRow(login, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET);
        DashboardAddStatus(row, r.Text(ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET),
                           r.Is(ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET,
                                ATTR_VALUE_ENCRYPTION_RECOVERY_PARAMS_SET_TRUE)
                               ? kOK
                               : kInformation);
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS");
        DashboardAddRow(login, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "STR_USER_PASSWORD");
        // The attribute text is shown as it is; only the explicit TRUE value raises the level from
        // INFORMATION to OK.
        DashboardAddStatus(row, r.Text(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET),
                           r.Is(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE)
                               ? kOK
                               : kInformation);
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS",
               "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_USER");
        DashboardAddRow(login, row);
    }
    DashboardAddSection(dashboard, login);
}

// The utilities: return to factory mode, a foreign key's import, a rescan of the keys.
void AddControllerEncryptionUtilities(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    const char* standalone = ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED;
    // The two utilities below exclude each other: importing a foreign local key belongs to
    // standalone mode, rescanning the keys to the mode without it. When the attribute has neither
    // value, only the factory mode row remains.
    const bool standaloneTrue =
        r.Is(standalone, ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE);
    const bool standaloneFalse =
        r.Is(standalone, ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE);
    DashboardSection utilities("STR_ENCRYPTION_UTILITIES", "TABLE");
    // Link and hint only; these rows have no state to show, so there is no status column.
    utilities.ColumnCount = 2;
    {
        DashboardRow row;
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE");
        DashboardAddDescription(row, "STR_OP_HINT_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE");
        DashboardAddRow(utilities, row);
    }
    // The master is asked directly here, so the whole row with its hint disappears when the
    // operation is not offered.
    if (standaloneTrue &&
        r.Master()->HasOperation("OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT")) {
        DashboardRow row;
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT");
        DashboardAddDescription(row, "STR_OP_HINT_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT");
        DashboardAddRow(utilities, row);
    }
    if (standaloneFalse) {
        DashboardRow row;
        r.Link(row, "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS");
        DashboardAddDescription(row, "STR_OP_HINT_SET_ENCRYPTION_RESCAN_KEYS");
        DashboardAddRow(utilities, row);
    }
    DashboardAddSection(dashboard, utilities);
}

// The layout for a controller whose crypto officer password is set. The call order is the order of
// the sections on the page: settings, login, utilities. One-button mode leaves out the login
// section, while the other two sections adapt to that mode themselves.
void AddControllerEncryption(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    AddControllerEncryptionSettings(r, dashboard);
    if (!r.Is(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
        AddControllerEncryptionLogin(r, dashboard);
    AddControllerEncryptionUtilities(r, dashboard);
}

// The layout for a controller with managed SED enabled, as one settings section. Being called at
// all means that management is on, which is why some rows carry fixed texts instead of reading an
// attribute.
void AddManagedSED(const Rows& r, Common::vector<DashboardSection>& dashboard) {
    DashboardSection settings("STR_SETTINGS", "TABLE");
    settings.ColumnCount = 3;
    {
        DashboardRow row;
        DashboardAddLabel(row, "STR_SED_MANAGEMENT");
        DashboardAddStatusLong(row, "STR_ENABLED", kOK);
        r.Link(row, "OPERATION_MANAGED_SED_DISABLE");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE");
        // Only the local flag is read here; without it the row reports remote mode. The key
        // manager rows further down test the remote flag on its own.
        DashboardAddStatusLong(row,
                               r.True(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_LOCAL_MODE)
                                   ? "STR_SED_LOCAL_KEY_MANAGEMENT_MODE"
                                   : "STR_SED_REMOTE_KEY_MANAGEMENT_MODE",
                               kOK);
        // The mode cannot be changed from here, so the link is always added as unavailable, with
        // its reason.
        DashboardAddUnavailableLink(
            row, -1, "STR_CHANGE",
            "ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_CHANGE_MODE_NOT_SUPPORTED");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "ATTR_NAME_MANAGED_SED_MASTER_KEY");
        DashboardAddStatusLong(row, "STR_SET", kOK);
        // The empty parameter falls back on the operation name, while the label is replaced by a
        // short one.
        r.Link(row, "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY", {}, "STR_CHANGE");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER");
        // Presence is tested first, so that a missing identifier shows as not set instead of as
        // the text of an absent attribute.
        if (r.Master()->HasAttribute(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER))
            DashboardAddStatusLong(
                row, r.Text(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER), kOK);
        else
            DashboardAddStatusLong(row, "STR_NOT_SET", kInformation);
        r.Link(row, "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID", {}, "STR_CHANGE");
        DashboardAddRow(settings, row);
    }
    // These three rows describe the external key manager and have meaning only in remote mode.
    // They are for information, so their action cells are empty.
    if (r.True(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE)) {
        DashboardRow inactive;
        DashboardAddLabel(inactive, ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE);
        // The polarity is reversed against the next row: here the attribute names a problem, so
        // FALSE is the good value, while for the extracted master key TRUE is.
        DashboardAddStatusLong(
            inactive, r.Text(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE),
            r.False(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE) ? kOK : kWarning);
        DashboardAddEmpty(inactive, "ACTION");
        DashboardAddRow(settings, inactive);
        DashboardRow extracted;
        DashboardAddLabel(extracted, ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY);
        DashboardAddStatusLong(
            extracted, r.Text(ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY),
            r.True(ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY) ? kOK : kWarning);
        DashboardAddEmpty(extracted, "ACTION");
        DashboardAddRow(settings, extracted);
        DashboardRow action;
        DashboardAddLabel(action, ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION);
        DashboardAddStatusLong(action, r.Text(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION),
                               r.Is(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION,
                                    ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_NONE_PENDING)
                                   ? kOK
                                   : kInformation);
        DashboardAddEmpty(action, "ACTION");
        DashboardAddRow(settings, action);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "STR_ENCRYPTION_BOOT_PASSWORD");
        // Waiting for the password is tested before the password being enabled, so a controller
        // that is locked out shows the warning even when both flags are true.
        if (r.True(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            DashboardAddStatusLong(row, "STR_LOCKED_OUT", kWarning);
        else if (r.True(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED))
            DashboardAddStatusLong(row, "STR_SET", kOK);
        else
            DashboardAddStatusLong(row, "STR_NOT_SET", kInformation);
        r.Link(row, "OPERATION_MANAGED_SED_ADAPTER_PASSWORD", {}, "STR_MANAGE");
        DashboardAddRow(settings, row);
    }
    // Three independent searches, one for each ownership attribute. Nothing here makes the groups
    // exclusive or complete, so the three counts need not add up to the number of drives.
    const std::size_t owned = CountDrives(r.Master(), ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED,
                                          ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE);
    const std::size_t free = CountDrives(r.Master(), ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS,
                                         ATTR_VALUE_DRIVE_MANAGED_SED_IS_OFS_TRUE);
    const std::size_t foreign =
        CountDrives(r.Master(), ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
                    ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE);
    {
        DashboardRow row("0px");
        DashboardAddLabel(row, "STR_SED_OWNERSHIP");
        // The count follows the text key after a bar: with 3 owned drives the status is
        // "STR_SED_CONTROLLER_OWNED|3".
        DashboardAddStatusLong(row, "STR_SED_CONTROLLER_OWNED|" + std::to_string(owned), kOK);
        r.Link(row, "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row("0px");
        // The empty label keeps the column filled, so this row and the next read as a continuation
        // of the ownership row above.
        DashboardAddLabel(row, "");
        // Free drives are merely worth a note, so a count above zero gives INFORMATION; foreign
        // drives in the next row give WARNING.
        DashboardAddStatusLong(row, "STR_SED_OFS|" + std::to_string(free),
                               free > 0 ? kInformation : kOK);
        r.Link(row, "OPERATION_MANAGED_SED_TAKE_OWNERSHIP");
        DashboardAddRow(settings, row);
    }
    {
        DashboardRow row;
        DashboardAddLabel(row, "");
        DashboardAddStatusLong(row, "STR_SED_FOREIGN_OWNED|" + std::to_string(foreign),
                               foreign > 0 ? kWarning : kOK);
        r.Link(row, "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE");
        DashboardAddRow(settings, row);
    }
    DashboardAddSection(dashboard, settings);
}

}  // namespace

// Answers for one kind of node at a time. It first works out whether the controller is in HBA mode
// now (hba) and whether it is set to be (hbaEnabled), then combines these with the support flags
// for the kind asked about. A null controller shows no node, whatever the kind.
bool ShowsManagerNode(Core::DevicePtr c, const std::string& kind) {
    if (!c) return false;
    bool hba = c->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    bool hbaEnabled =
        c->AttributeEquals(ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE);
    const bool hbaAdapter =
        c->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL);
    // Either kind of encryption is enough: the controller's own or managed SED.
    const bool encryption = c->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED) ||
                            c->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED);
    const bool hbaEncryption = c->IsAttributeTrue(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED);
    // In mixed mode the ports decide, so both answers read above are replaced. They start as true
    // and one port that differs clears them. With one port in HBA mode and one in another mode,
    // hba becomes false; if HBA is pending on both, hbaEnabled stays true. A controller without
    // ports keeps both true.
    if (c->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        hba = true;
        hbaEnabled = true;
        for (const Core::DevicePtr& port : FindOfTypeBelow(c, ATTR_VALUE_TYPE_PORT)) {
            // A port that reports no current mode is passed over and leaves hba unchanged. The
            // pending mode below has no such presence test.
            if (port->HasAttribute(ATTR_NAME_PORT_MODE) &&
                !port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA))
                hba = false;
            if (!port->AttributeEquals(ATTR_NAME_PENDING_PORT_MODE,
                                       ATTR_VALUE_PENDING_PORT_MODE_HBA))
                hbaEnabled = false;
        }
    }
    // HBA mode, current or enabled, hides the node unless the controller supports encryption in
    // HBA mode. With hba false and hbaEnabled true, the node shows only through hbaEncryption.
    if (kind == "encryption") return encryption && ((!hba && !hbaEnabled) || hbaEncryption);
    if (kind == "cache")
        return !hba && !hbaEnabled && !hbaAdapter &&
               !c->IsAttributeFalse(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED);
    // Kinds other than these two are not restricted here, so a misspelt kind also returns true.
    return true;
}

// Acts only when exactly one device is selected, and that device must be an array controller that
// shows the encryption node. In other cases ids and the device manager stay as they were.
void RegisterEncryptionManagerOfSingleController(Common::vector<std::string>& ids) {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Size() != 1) return;
    KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    const std::string id = selected[0];
    const Core::DevicePtr controller = manager.FindDevice(id);
    if (!controller ||
        !controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        !ShowsManagerNode(controller, "encryption"))
        return;
    // The selected id may already be the pseudo id, since that leads to the same controller. "c1"
    // becomes "c1:EM", and "c1:EM" is kept, so the suffix does not pile up to "c1:EM:EM".
    const std::string pseudoId = EndsWithSuffix(id) ? id : id + kManagerSuffix;
    ids.PushBack(pseudoId);
    // Makes the pseudo id resolvable: a later lookup by it reaches the controller itself.
    manager.AddDevice(pseudoId, controller);
}

// Builds a single entry section, the same for level 0 and above; a negative level or a null
// controller gives an empty page. The login text is worked out first because the choice of the
// login operation further down depends on it.
DetailsPage BuildEncryptionManagerDetails(Core::DevicePtr c, std::int32_t level) {
    DetailsPage page;
    if (level < 0 || !c) return page;
    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "LABEL", "STR_ENCRYPTION_MANAGER");
    std::string login;
    // The order of these tests is the priority. Managed SED comes first, then an actual login,
    // then a missing officer password, then one-button mode. A crypto login in one-button mode
    // therefore shows as logged in, and "not logged in" is what remains when nothing else applies.
    if (c->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        login = "STR_ENCRYPTION_MANAGED_SED_ENABLED";
    else if (c->AttributeEquals(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO))
        login = "STR_ENCRYPTION_LOGGED_IN_AS_CRYPTO";
    else if (c->AttributeEquals(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER))
        login = "STR_ENCRYPTION_LOGGED_IN_AS_USER";
    else if (!c->HasAttribute(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET) ||
             c->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE))
        login = "STR_ENCRYPTION_NOT_SET";
    else if (c->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
        login = "STR_ENCRYPTION_ONE_BUTTON_MODE";
    else
        login = "STR_ENCRYPTION_NOT_LOGGED_IN";
    AddRow(entry, "LOGGED_IN", login);
    // Stays empty when neither kind of encryption reports a state. The controller's own encryption
    // goes first, but only if the officer password is set and the enabled attribute exists.
    std::string status;
    if (c->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET) &&
        c->HasAttribute(ATTR_NAME_ENCRYPTION_ENABLED))
        status = c->GetAttributeString(ATTR_NAME_ENCRYPTION_ENABLED);
    else if (c->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        status = c->GetAttributeString(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    AddRow(entry, "ENCRYPTION_STATUS", status);
    AddRow(entry, "ICON", "ICON_ENCRYPTION_MANAGER");
    AddRow(entry, "DEVICE_TYPE", "TypeEncryptionManager");
    // A controller whose last read failed shows the login of an older read: the logout, which runs
    // whatever its lists say, is offered (it says so when nobody is logged in).
    if (KVTCOMMON::JudgeAgainstUnreadController(c, OPERATION_WRITE_SET_ENCRYPTION_LOGOUT)
            .runsAnyway) {
        AddRow(entry, "LOGIN_OPERATION", OPERATION_WRITE_SET_ENCRYPTION_LOGOUT);
    } else if (login != "STR_ENCRYPTION_NOT_SET" && login != "STR_ENCRYPTION_MANAGED_SED_ENABLED") {
        // The two excluded states have no login to speak of. Of the remaining ones only "not
        // logged in" asks for the login operation; crypto, user and one-button mode ask for the
        // logout.
        const std::string operation = login == "STR_ENCRYPTION_NOT_LOGGED_IN"
                                          ? "OPERATION_WRITE_SET_ENCRYPTION_LOGIN"
                                          : OPERATION_WRITE_SET_ENCRYPTION_LOGOUT;
        if (c->HasOperation(operation)) {
            AddRow(entry, "LOGIN_OPERATION", operation);
        } else if (c->HasUnavailableOperation(operation)) {
            // An operation that is unavailable is still listed when the reason is the one tested
            // here, so that the page can show it together with that reason. For other reasons, or
            // without a record, no login operation row is added.
            const Common::shared_ptr<Core::AttributeSource> record =
                c->GetUnavailableOperation(operation);
            if (record && record->AttributeEquals(ATTR_NAME_UNAVAILABLE_REASON,
                                                  ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE)) {
                AddRow(entry, "LOGIN_OPERATION", operation);
                AddRow(entry, "UNAVAILABLE_REASON", ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE);
            }
        }
    }
    page.PushBack(entry);
    return page;
}

// The three layouts exclude each other, and the officer password is tested first: a controller
// that has it set gets the controller encryption layout even if managed SED is enabled too.
Common::vector<DashboardSection> GetEncryptionDashboard() {
    Common::vector<DashboardSection> dashboard;
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    // The pages ask only after selecting a controller; without one there is nothing to show.
    if (!master) return dashboard;
    const Rows rows(master);
    if (master->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET))
        AddControllerEncryption(rows, dashboard);
    else if (master->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        AddManagedSED(rows, dashboard);
    else
        AddOverview(rows, dashboard);
    return dashboard;
}

}  // namespace KVTSAL
