// The values that are secrets (passwords, master keys, PSIDs, recovery answers), named once for
// both roads: the console's words ("password", "masterkey", "psid" ...) and the operations'
// arguments the pages carry ("ATTR_NAME_NEW_PASSWORD", "ATTR_NAME_KEK_NAME" ...). What a user typed
// under one is never shown back: the pages blank those controls and leave them out of
// confirmations, the console masks them in echoes and errors.
// IsSecretName(name): name is in the list exactly (console words in lower case, attribute names as
// published). SecretWords(): the console's words, in order. A master key identifier or a drive's
// key name is no secret. Stateless.
#pragma once

#include <string_view>
#include <vector>

namespace KVTCOMMON {

bool IsSecretName(std::string_view name);
std::vector<std::string_view> SecretWords();

}  // namespace KVTCOMMON
