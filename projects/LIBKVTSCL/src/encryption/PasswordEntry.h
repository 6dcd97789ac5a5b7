// Password and master-key entry (StorageCLI::EnterPassword) and the master-key information block
// (StorageCLI::PrintMasterKeyInfo), shared by every encryption command that takes a secret.
//
// StorageCLI::EnterPassword(value, repeated, enforceRules, operationName):
// - The kind is a master key when operationName is OPERATION_MANAGED_SED_ENABLE or _DISABLE and
//   the owning controller of the first target offers it; a password otherwise. The length limits
//   are those the operation's capability (OPERATION_WRITE_SET_ENCRYPTION_LOGIN for an empty
//   name) publishes for ATTR_NAME_MANAGED_SED_MASTER_KEY (master key) or
//   ATTR_NAME_CURRENT_PASSWORD (password); 8 and 32 when the operation or the node is missing.
// - A value given outside the limits is kept as it is without enforceRules; with enforceRules it
//   is the password rules error. An empty value is asked for: once ("Enter Password: ") or, with
//   repeated, as a new value with its confirmation, at most three times (a line per mismatch, an
//   error after the third). An answer outside the limits is the rules error of the kind, with
//   enforceRules only.
// - With enforceRules the value needs an upper-case and a lower-case letter, a digit and a
//   character that is none of these, all ASCII; the first rule broken is the error.
// - A question declined or answered with nothing ends the entry silently (false, nothing
//   printed): an empty secret is never handed on, so no attempt of the controller is spent on it.
// - Every error goes through CLIPrinter::PrintError (code 1); the value is never printed.
// - True when the value may be used.
//
// StorageCLI::PrintMasterKeyInfo(device): the block the user is told to record after a master key
// was set: "Master Key Info:", the host name ("Unknown" when it cannot be found), the heading of
// the device's controller and its serial number when it has one. The key itself is not printed.
//
// The helpers below are what both use; they print nothing.
//
// Thread-safety: the executor's thread; a question blocks it until answered.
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
