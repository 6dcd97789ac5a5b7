// Password and master-key entry (StorageCLI::EnterPassword) and the master-key information block
// (PrintMasterKeyInfo), shared by every encryption command taking a secret. EnterPassword(value,
// repeated, enforceRules, operationName): a master key for OPERATION_MANAGED_SED_ENABLE / _DISABLE
// when the controller offers it, else a password; limits from the operation's capability, 8 and 32
// without one. An empty value is asked for (with repeated as a new value and its confirmation, at
// most three times); with enforceRules a value outside the limits, or without an upper- and
// lower-case letter, a digit and another character (all ASCII), is the rules error. A declined or
// empty answer ends silently (false): an empty secret never spends a controller attempt. Errors go
// through PrintError (code 1); the value is never printed. PrintMasterKeyInfo: "Master Key Info:",
// the host name ("Unknown"), the controller's heading and serial number; never the key.
#pragma once

#include <cstdint>
#include <string>
#include "COMMON/src/SecretText.h"

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

// Whether a secret is a master key and the lengths the controller accepts for it.
struct SecretLimits {
    bool masterKey = false;
    std::uint32_t minimum = 8;
    std::uint32_t maximum = 32;
};

// The kind and limits for a secret the operation named (empty: the log-in) takes on controller
// (which may be empty: a password of 8 to 32 characters).
SecretLimits GetSecretLimits(const Common::shared_ptr<Core::Device>& controller,
                             const std::string& operationName);

// The key of the first character rule the secret breaks, in the order upper-case, lower-case,
// digit, non-alphanumeric, ASCII only; null when it keeps them all. Only ASCII bytes count for
// the four classes.
const char* FindBrokenSecretRule(const std::string& secret);

}  // namespace KVTSCL_PRIVATE
