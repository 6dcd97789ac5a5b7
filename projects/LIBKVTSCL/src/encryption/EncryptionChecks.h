// What the encryption set-up commands share: the state checks every one of them makes on its
// target, the length checks against the limits an operation's capability publishes, and the
// handling of the secrets they pass to operations.
//
// - EncryptionStateRefusal(target, needEnabled): the catalogue key of the first check the target
//   fails, in this order: encryption supported, encryption enabled (only with needEnabled), not
//   in HBA mode (IsInHBAMode); null when it passes them all.
// - LengthLimitRefusal(node, name, value): the "Invalid parameters. "<name>" - The value entered
//   contains less/more than ..." message when value (counted in bytes) is shorter than the node's
//   ATTR_NAME_MINIMUM_VALUE or longer than its ATTR_NAME_MAXIMUM_VALUE, naming the limit as
//   published; empty when it fits, for an empty node and for a limit that is not a decimal number.
// - OperationArgument(device, operation, name): the class of the named operation's capability for
//   device whose ATTR_NAME_ATTRIBUTE_NAME is name (a direct child of the root); empty when the
//   device does not offer the operation or the capability has no such class.
// - PrintMasterKeyNotice(printer): the reminder to record a master key that was just set, wrapped
//   at 79 columns.
// - FirstTargetOf(context): the command's first target; empty when it has none.
// - PerformAndWipe(device, operation, pairs): performs the device's named operation with the
//   (name, value) pairs through the shared perform frame (which clears them from the operation),
//   then wipes the values of the pairs; the operation's outcome.
// - IsEncryptionLoggedIn(controller): an account (crypto officer or user) is logged in;
//   IsCryptoOfficerLoggedIn(controller): the crypto officer is;
//   IsExpressLocalEncryption(controller): the controller is in express local encryption mode. False
//   for an empty handle.
// - OnOffOptions(): "\nAvailable options are:\n   on\n   off"; IsOnOrOff(word).
// - ModeKeyLengthRefusal(modeClass, mode, key): below the instance of the key-management class
//   (ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) whose value is mode, the first length refusal
//   of the master key against a child that publishes a maximum; empty when it fits or there is
//   no such class.
// - ErrorRecord: prints each error reported to it (CLIPrinter::PrintError, code 1) and remembers
//   that one was; Report answers false, so that a check can end with "return errors.Report(...)".
//
// Thread-safety: the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/encryption/PasswordEntry.h"
#include "VELDMOD/core/src/OperationReturn.h"

class CLIPrinter;
class StorageUTILS;

namespace Core {
class Capability;
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE {

const char* EncryptionStateRefusal(const Common::shared_ptr<Core::Device>& target,
                                   bool needEnabled);
std::string LengthLimitRefusal(const Common::shared_ptr<Core::Capability>& node,
                               const std::string& name, const std::string& value);
Common::shared_ptr<Core::Capability> OperationArgument(
    const Common::shared_ptr<Core::Device>& device, const std::string& operation,
    const std::string& name);
void PrintMasterKeyNotice(const CLIPrinter& printer);
Common::shared_ptr<Core::Device> FirstTargetOf(const StorageUTILS& context);
Core::OperationReturn PerformAndWipe(const Common::shared_ptr<Core::Device>& device,
                                     const std::string& operation, AttributePairs& pairs);

bool IsEncryptionLoggedIn(const Common::shared_ptr<Core::Device>& controller);
bool IsCryptoOfficerLoggedIn(const Common::shared_ptr<Core::Device>& controller);
bool IsExpressLocalEncryption(const Common::shared_ptr<Core::Device>& controller);
std::string OnOffOptions();
bool IsOnOrOff(const std::string& word);
std::string ModeKeyLengthRefusal(const Common::shared_ptr<Core::Capability>& modeClass,
                                 const std::string& mode, const std::string& key);

class ErrorRecord {
public:
    explicit ErrorRecord(const CLIPrinter& printer) : printer_(printer) {}
    bool Report(const std::string& message);
    bool Failed() const { return failed_; }
    void SetFailed() { failed_ = true; }

private:
    const CLIPrinter& printer_;
    bool failed_ = false;
};

}  // namespace KVTSCL_PRIVATE
