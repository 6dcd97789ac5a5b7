// Wiping a secret the console held: below every command folder, so a create's log-in and the
// encryption commands wipe their copies the same way.
#pragma once

#include <string>

namespace KVTSCL_PRIVATE {

// Overwrites a secret's bytes and empties it.
void WipeSecretText(std::string& secret);

}  // namespace KVTSCL_PRIVATE
