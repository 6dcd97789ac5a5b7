// The values that are secrets (passwords, master keys, PSIDs, recovery answers), named once for
// both roads: the console's parameter words ("password", "masterkey", "psid" ...) and the
// operations' arguments the pages' controls carry ("ATTR_NAME_NEW_PASSWORD", "ATTR_NAME_KEK_NAME",
// "ATTR_NAME_MANAGED_SED_PSID" ...) stand in one list. What a user typed under one of these names
// is never shown back: the pages blank those controls when they hand a page back and leave them
// out of every confirmation, the console masks them in its echoes and errors.
//
// IsSecretName(name): name is in the list exactly (a console word in lower case, an attribute
// name as the operation publishes it). SecretWords(): the console's words of the list, in order.
// A master key identifier and a key name shown on a drive are not secrets: they help a user tell
// keys apart.
//
// Thread-safety: stateless.
#pragma once

#include <string_view>
#include <vector>

namespace KVTCOMMON {

bool IsSecretName(std::string_view name);
std::vector<std::string_view> SecretWords();

}  // namespace KVTCOMMON
