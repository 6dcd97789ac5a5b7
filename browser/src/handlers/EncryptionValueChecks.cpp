// Value checks of the controller encryption pages and the controller-managed self-encrypting
// drive pages: fixed pairs, confirmations, and the key records that repeat the settings the user
// entered so they can be written down before they take effect. No key record carries a secret
// (a password or a master key, SecretNames.h): the record asks the user to write down the one
// typed.

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/SubmittedChecks.h"
#include "browser/src/views/DisplayText.h"

namespace KVTSAL {

namespace {

// Answers submissions of the encryption and self-encrypting drive operations with fixed values,
// questions or a rebuilt list of pairs. CheckEncryptionValues is the one entry: it first looks the
// operation id up in a table of fixed pairs, then goes through the remaining ids and calls a
// helper or handles the case in place. All of them work on the shared SubmittedCheck c, raising
// notes while c.Check is set. Where values are built, BuildNothing comes before the additions. Key
// records are put together from RecordIdentity, which reads the system and controller data, and
// RecordParameter, which escapes typed text.
struct FixedEncryptionPair {
    const char* operationId;
    const char* name;
    const char* value;
};

// Operations whose id alone says what to do. The first row with a matching id wins, so an id
// belongs here once, and an id listed here never reaches the branches of CheckEncryptionValues.
constexpr FixedEncryptionPair kFixedEncryptionPairs[] = {
    {"OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE", "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION",
     "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK"},
    {"OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE", "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION",
     "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK"},
    {"OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
     "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION",
     "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPEND"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD",
     "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION",
     "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_RESUME"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION", "ATTR_NAME_ENCRYPTION_ENABLED",
     "ATTR_VALUE_ENCRYPTION_ENABLED_FALSE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW",
     "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
     "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW",
     "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
     "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP",
     "ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD",
     "ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_TRUE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP",
     "ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD",
     "ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_FALSE"},
};

// A null device is of no type, so a chain of these tests falls through to its last branch when the
// page has no device.
bool IsTypeOf(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// A null device gives empty text, so the records and mode comparisons below need no test of their
// own.
std::string DeviceText(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}

// A value the user typed, as a note parameter.
std::string RecordParameter(std::string text) {
    // EscapeHTML changes its argument in place, which is why text is taken by value. The HTML
    // escaping is done first and its result is then escaped as an operation value.
    EscapeHTML(text);
    return EscapeOperationValue(text);
}

// "|system|controller|slot|serial" of a key record.
std::string RecordIdentity(const Core::DevicePtr& device) {
    std::string system;
    // The first variable with this name is used; if there is none the field stays empty.
    for (const auto& [name, value] : GetVariables())
        if (name == "SystemName") {
            system = value;
            break;
        }
    std::string controller;
    // The marketing name is preferred and the controller name is the fallback. With neither, or
    // without a device, the field stays empty.
    if (device && device->HasAttribute("ATTR_NAME_MARKETING_NAME"))
        controller = device->GetAttributeString("ATTR_NAME_MARKETING_NAME");
    else if (device && device->HasAttribute(ATTR_NAME_CONTROLLER_NAME))
        controller = device->GetAttributeString(ATTR_NAME_CONTROLLER_NAME);
    // Every separator is written even when a field is empty, so the fields keep their positions:
    // no system name, controller "C", slot "3" and serial "S" give "||C|3|S". The text starts with
    // "|" and ends without one, so callers append it straight to a text key and add their own "|"
    // before further fields.
    return "|" + system + "|" + controller + "|" + DeviceText(device, "ATTR_NAME_SLOT") + "|" +
           DeviceText(device, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER");
}

// The local master key (the key name) is the user's to write down: the record names the
// controller it belongs to.
void AddKeyNameRecord(SubmittedCheck& c) {
    c.Confirm("STR_NOTE_SET_ENCRYPTION_KEK_RECORD_PLUS_INFO" + RecordIdentity(c.Device),
              "CONFIRMCRITICAL");
}

// Every pair, ATTR_NAME_UNIQUE_ID drive lists one pair per id.
void AddAllWithIdsExpanded(SubmittedCheck& c) {
    c.BuildNothing();
    // A drive list "A|B" becomes two ids, while other pairs go on unchanged and in order.
    for (const auto& [name, value] : c.Pairs)
        if (name == ATTR_NAME_UNIQUE_ID)
            c.AddIds(SplitPipeList(value));
        else
            c.Add(name, value);
}

void CheckEnableEncryption(SubmittedCheck& c) {
    // Tells whether the page sent the enable pair itself, so that it is neither lost nor added
    // twice.
    bool seen = false;
    c.BuildNothing();
    for (const auto& [name, value] : c.Pairs) {
        // Whatever value came with the enable pair is replaced by TRUE, since the operation id
        // already says that encryption is being switched on. The other pairs keep their values.
        const bool enabled = name == ATTR_NAME_ENCRYPTION_ENABLED;
        seen = seen || enabled;
        c.Add(name, enabled ? std::string(ATTR_VALUE_ENCRYPTION_ENABLED_TRUE) : value);
    }
    // Reached without the pair when the page had no such control; it then goes at the end of the
    // list.
    if (!seen) c.Add(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
}

void CheckEncryptionSetup(SubmittedCheck& c) {
    if (c.FirstValue("ATTR_NAME_ENCRYPTION_SETUP_TYPE") ==
        "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO") {
        // The automatic setup keeps its pairs as submitted; the translation at the end of this
        // routine is for the other setup types.
        if (!c.Check) return;
        c.Confirm("STR_NOTE_SET_ENCRYPTION_ONE_BUTTON", "CONFIRMCRITICAL");
        // A second note tells what happens to existing data. A value that is neither TRUE nor
        // FALSE adds none, and the first note stands alone.
        const std::string encode = c.LastValue("ATTR_NAME_ENCRYPTION_ENCODE_DATA");
        if (encode == "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE")
            c.Confirm("STR_NOTE_LOCAL_EXPRESS_ENCODE_TRUE", "WARNING");
        else if (encode == "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE")
            c.Confirm("STR_NOTE_LOCAL_EXPRESS_ENCODE_FALSE", "WARNING");
        return;
    }
    // These notes belong to the page that offers the enable control; without that control the
    // routine goes straight on to building.
    if (c.Check && c.Page.HasControl(ATTR_NAME_ENCRYPTION_ENABLED, true)) {
        const std::string standalone = c.LastValue("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
        // The two modes exclude each other, so one note at most is raised: the key record for the
        // standalone mode, or the reboot note when key management is not standalone and the
        // controller supports it through UEFI.
        if (standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE)
            AddKeyNameRecord(c);
        else if (standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE && c.Device &&
                 c.Device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED))
            c.Confirm("STR_NOTE_SET_ENCRYPTION_REBOOT_UEFI_KMS", "CONFIRMNOTE");
        // A pending note holds the values back until the routine runs with c.Check clear.
        if (c.Fired()) return;
    }
    c.BuildNothing();
    for (const auto& [name, value] : c.Pairs) {
        if (name != ATTR_NAME_ENCRYPTION_ENABLED) {
            c.Add(name, value);
            continue;
        }
        // One choice on the page stands for two settings. STR_ENCRYPTION_ENABLED_WITH_PLAINTEXT
        // becomes encryption enabled TRUE plus mixed volumes TRUE; the choice without plaintext
        // gives TRUE plus FALSE.
        const bool plaintext = value == "STR_ENCRYPTION_ENABLED_WITH_PLAINTEXT";
        if (plaintext || value == "STR_ENCRYPTION_ENABLED_WITHOUT_PLAINTEXT") {
            c.Add(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
            c.Add("ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
                  plaintext ? "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE"
                            : "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE");
        } else {
            // Any value other than the two choices above means disabled, and no mixed volumes pair
            // is sent with it.
            c.Add(ATTR_NAME_ENCRYPTION_ENABLED, "ATTR_VALUE_ENCRYPTION_ENABLED_FALSE");
        }
    }
}

void CheckKeyManagerOrName(SubmittedCheck& c, bool keyManager) {
    if (!c.Check) return;
    // This is the mode the controller is in now, read from the device, not the one submitted. The
    // notes below depend on the state being left or kept.
    const std::string standalone =
        DeviceText(c.Device, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
    // The key record is due when the key manager is changed on a controller that is not
    // standalone, or when the key name is changed on one that is.
    if ((keyManager && standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE) ||
        (!keyManager && standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE)) {
        AddKeyNameRecord(c);
        if (keyManager && c.Device) {
            // When the key manager changes away from the remote mode, the logical drives below the
            // controller are searched for those with volatile keys and a volatile key backup.
            Core::DeviceFinder finder(c.Device);
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
            finder.AddAttribute("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
                                Core::AttributeValue(
                                    "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE"));
            finder.AddAttribute(
                "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP",
                Core::AttributeValue(
                    "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE"));
            Core::DeviceList volatileDrives;
            finder.FindAll(volatileDrives, Core::DeviceFinder::DIRECTION_DOWN);
            // One note covers them all, however many drives were found.
            if (!volatileDrives.Empty())
                c.Confirm("STR_NOTE_SET_ENCRYPTION_CHANGE_TO_LOCAL_MODE_VOLATILE_KEY");
        }
    }
    // These are the opposite combinations of those that raise the key record, so the record and a
    // UEFI note never come together. An empty mode, as from a page without a device, matches
    // neither and asks nothing.
    if (c.Device && c.Device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED)) {
        if (keyManager && standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE)
            c.Confirm("STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE_UEFI_KMS");
        else if (!keyManager && standalone == ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE)
            c.Confirm("STR_NOTE_SET_ENCRYPTION_KEK_UEFI_KMS");
    }
}

void CheckLocalKeyCache(SubmittedCheck& c) {
    // The notes matter just for a controller whose local key cache is persistent; otherwise
    // nothing is asked.
    if (!c.Check || !c.Device ||
        !c.Device->AttributeEquals("ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
                                   "ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE"))
        return;
    // A page that sends no retry count is treated as if it had sent 0, so the zero retry note
    // applies to it too.
    const std::string retry =
        c.HasPair("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS")
            ? c.LastValue("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS")
            : std::string("0");
    // Switching the cache off makes the retry count irrelevant, so that note is tested first and
    // excludes the other. With the cache left on, a count of "3" asks nothing and "0" raises the
    // retry note.
    if (c.LastValue("ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE") ==
        "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_FALSE")
        c.Confirm("STR_ENCRYPTION_LOCAL_KEK_CACHE_DISABLED");
    else if (Common::StringToInt(retry) == 0)
        c.Confirm("STR_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_0");
}

void CheckManagedSedEnable(SubmittedCheck& c) {
    if (!c.Check) return;
    const std::string mode = c.LastValue("ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE");
    // Any mode other than local, including an empty one, gets the reboot note and no record. Past
    // this point mode is the local value, which is what the record shows in brackets as its last
    // field.
    if (mode != "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL") {
        c.Confirm("STR_NOTE_SET_ENCRYPTION_REBOOT_UEFI_KMS");
        return;
    }
    // Neither the master key nor the controller password is repeated: a secret never goes into
    // a note.
    c.Confirm("STR_NOTE_SET_ENCRYPTION_KEY_RECORD_SED" + RecordIdentity(c.Device) + "|" +
                  RecordParameter(c.LastValue("ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER")) +
                  "|[" + mode + "]",
              "CONFIRMCRITICAL");
}

void CheckManagedSedMasterKey(SubmittedCheck& c) {
    // The pairs are not rewritten, so a submission with c.Check clear passes through as it was
    // sent.
    if (!c.Check) return;
    // The same layout as the record for enabling, but without the mode field. The typed identifier
    // goes through RecordParameter because it lands among fields separated by "|".
    c.Confirm("STR_NOTE_SET_ENCRYPTION_KEY_RECORD_SED2" + RecordIdentity(c.Device) + "|" +
                  RecordParameter(c.LastValue("ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER")),
              "CONFIRMCRITICAL");
}

}  // namespace

bool CheckEncryptionValues(SubmittedCheck& c) {
    const std::string& id = c.Id();
    // This comes before the other ids and replaces the submitted pairs with the one fixed pair,
    // with c.Check set or clear. No question is asked for these operations.
    for (const FixedEncryptionPair& fixed : kFixedEncryptionPairs)
        if (id == fixed.operationId) {
            c.BuildNothing();
            c.Add(fixed.name, fixed.value);
            return true;
        }
    if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION") {
        CheckEnableEncryption(c);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE") {
        CheckEncryptionSetup(c);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_ENCODE") {
        // Choosing not to preserve data asks first and builds nothing. When c.Check is clear, or
        // for another choice, the else branch builds the list, so the confirmed submission gets
        // its ids expanded.
        if (c.Check && c.ValueAt(0) == "ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE")
            c.Confirm("STR_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE");
        else
            AddAllWithIdsExpanded(c);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE") {
        // The question depends on the page having a key name control; the pairs are left as they
        // are either way.
        if (c.Check && c.Page.HasControl("ATTR_NAME_KEK_NAME", false))
            c.Confirm("STR_ENCRYPTION_RETURN_TO_FACTORY_MODE");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER" ||
               id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME") {
        // The two operations share one routine; the flag says which of them was submitted.
        CheckKeyManagerOrName(c, id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE") {
        CheckLocalKeyCache(c);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS") {
        // Just a volatile key switched on needs confirming. The other drive options pass without a
        // question.
        if (c.Check)
            for (const auto& [name, value] : c.Pairs)
                if (name == "ATTR_NAME_VOLATILE_KEY" && value == "ATTR_VALUE_VOLATILE_KEY_TRUE")
                    c.Confirm("STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS", "CONFIRMCRITICAL");
    } else if (id == "OPERATION_MANAGED_SED_ENABLE") {
        CheckManagedSedEnable(c);
    } else if (id == "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY") {
        CheckManagedSedMasterKey(c);
    } else if (id == "OPERATION_MANAGED_SED_REVERT_WITH_PSID") {
        if (c.Check) c.Confirm("STR_NOTE_MANAGED_SED_REVERT_WITH_PSID");
    } else if (id == "OPERATION_MANAGED_SED_TAKE_OWNERSHIP") {
        // The device type decides which pairs go on. For an array just the ids in the first pair
        // do, and for a physical drive the pairs stay as submitted.
        if (IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY)) {
            c.BuildNothing();
            c.AddIds(SplitPipeList(c.ValueAt(0)));
        } else if (IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            // The drives chosen reach the operation one by one: without them it would take no
            // drive and still succeed.
            AddAllWithIdsExpanded(c);
        } else if (!IsTypeOf(c.Device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            // Reached for another device type and also for no device at all: the list is emptied
            // and no drive is named.
            c.BuildNothing();
        }
    } else if (id == "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED") {
        if (IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY)) {
            // For an array the question comes on its own, and the ids are built when c.Check is
            // clear. The controller branch below asks nothing and builds its list in both cases.
            if (c.Check) {
                c.Confirm("STR_NOTE_SED_REVERT_KWEX_OWNED");
            } else {
                c.BuildNothing();
                c.AddIds(SplitPipeList(c.ValueAt(0)));
            }
        } else if (IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            // Several drives chosen are several ids, not one id holding "|".
            AddAllWithIdsExpanded(c);
        }
    } else if (id == "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE") {
        // For another device the pairs stay as submitted, but the id still counts as handled.
        if (IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY) ||
            IsTypeOf(c.Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            AddAllWithIdsExpanded(c);
    } else {
        // Tells the caller that the id belongs to none of these operations and that c was not
        // changed.
        return false;
    }
    return true;
}

}  // namespace KVTSAL
