// What the encryption set-up commands share: the state checks on their target, the length checks
// against an operation's published limits, and the handling of the secrets they pass on.
// - EncryptionStateRefusal(target, needEnabled): the key of the first failing check (supported,
//   enabled with needEnabled, not in HBA mode); null when all pass.
// - LengthLimitRefusal(node, name, value): the "less/more than" message when value's bytes fall
//   outside the node's limits; empty when it fits, for an empty node or a non-decimal limit.
//   ModeKeyLengthRefusal: the same for the master key under a key-management mode. PerformAndWipe:
//   performs with the pairs through the shared perform frame, then wipes their values. ErrorRecord
//   prints each error reported (code 1), Report answering false. The other helpers (argument class,
//   login state, on/off options, the master-key notice) say what they do. The executor's thread.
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
