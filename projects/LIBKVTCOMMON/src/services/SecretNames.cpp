#include "LIBKVTCOMMON/src/services/SecretNames.h"

#include <algorithm>
#include <array>

namespace KVTCOMMON {

namespace {

constexpr std::array<std::string_view, 27> kSecretNames = {
    // Passwords: the encryption roles', the boot-time controller password, the managed-SED
    // controller (adapter) password.
    "password",
    "curpassword",
    "spassword",
    "ctrlpassword",
    "ATTR_NAME_ENCRYPTION_PASSWORD",
    "ATTR_NAME_NEW_PASSWORD",
    "ATTR_NAME_CURRENT_PASSWORD",
    "ATTR_NAME_OLD_PASSWORD",
    "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD",
    "ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD",
    "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD",
    // Master keys: controller-based encryption's (its key name is the key), the managed-SED
    // master key, current and new, and a foreign drive's keys.
    "masterkey",
    "newmasterkey",
    "foreignmasterkey",
    "resetforeignmasterkey",
    "ATTR_NAME_KEK_NAME",
    "ATTR_NAME_MASTER_KEY",
    "ATTR_NAME_MANAGED_SED_MASTER_KEY",
    "ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY",
    "ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY",
    "ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX",
    "ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY",
    "ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX",
    // A drive's physical security identifier.
    "psid",
    "ATTR_NAME_MANAGED_SED_PSID",
    // The answer to the password recovery question.
    "answer",
    "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER",
};

}  // namespace

bool IsSecretName(std::string_view name) {
    return std::find(kSecretNames.begin(), kSecretNames.end(), name) != kSecretNames.end();
}

std::vector<std::string_view> SecretWords() {
    std::vector<std::string_view> words;
    // The console's words are lower case; the operations' attribute names are not.
    for (const std::string_view name : kSecretNames)
        if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.push_back(name);
    return words;
}

}  // namespace KVTCOMMON
