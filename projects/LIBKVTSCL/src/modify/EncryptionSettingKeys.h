// Keys of the texts the modify command's encryption settings print and ask (encryption,
// unlockvolumes, instantsecureerase, fwlock, volatileencryptionkeys, volatileencryptionkeyaction,
// keymanagerauthentication and the managed-SED masterkey); see CLIKeys.h. Placeholders: <0count>
// the unlock attempts left, <0reason> the text of an unavailability reason. Constants only.
#pragma once

#include "LIBKVTSCL/src/text/CLIKeys.h"

namespace KVTSCL_PRIVATE {

// encryption=: refused with managed SED, and the key-management questions.
KVT_CLI_KEY(STR_CLI_MODIFY_ENCRYPTION_SED_ENABLED)
KVT_CLI_KEY(STR_CLI_MODIFY_ENCRYPTION_REMOTE_REBOOT_QUESTION)
KVT_CLI_KEY(STR_CLI_MODIFY_ENCRYPTION_VOLATILE_BACKUP_QUESTION)

// unlockvolumes and instantsecureerase.
KVT_CLI_KEY(STR_CLI_UNLOCK_VOLUMES_FAILED)
KVT_CLI_KEY(STR_CLI_UNLOCK_ATTEMPTS_REMAINING)
KVT_CLI_KEY(STR_CLI_INSTANT_SECURE_ERASE_NO_VALUES)
KVT_CLI_KEY(STR_CLI_INSTANT_SECURE_ERASE_EXPRESS_MODE)
KVT_CLI_KEY(STR_CLI_INSTANT_SECURE_ERASE_QUESTION)

// fwlock.
KVT_CLI_KEY(STR_CLI_FWLOCK_ALREADY_LOCKED)
KVT_CLI_KEY(STR_CLI_FWLOCK_ALREADY_UNLOCKED)
KVT_CLI_KEY(STR_CLI_FWLOCK_LOCK_QUESTION)
KVT_CLI_KEY(STR_CLI_FWLOCK_UNLOCK_QUESTION)

// Volatile keys and key-manager authentication.
KVT_CLI_KEY(STR_CLI_CONTROLLER_NO_ENCRYPTION_SUPPORT)
KVT_CLI_KEY(STR_CLI_NOT_VALID_ON_PLAINTEXT_VOLUME)
KVT_CLI_KEY(STR_CLI_VOLATILE_KEYS_ALREADY_DISABLED)
KVT_CLI_KEY(STR_CLI_VOLATILE_KEYS_QUESTION)
KVT_CLI_KEY(STR_CLI_VOLATILE_KEY_ACTION_LOGIN_REQUIRED)

// The managed-SED master key change.
KVT_CLI_KEY(STR_CLI_SED_MASTER_KEY_USAGE)
KVT_CLI_KEY(STR_CLI_SED_MASTER_KEY_UNAVAILABLE)

}  // namespace KVTSCL_PRIVATE
