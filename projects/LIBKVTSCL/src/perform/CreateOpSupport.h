// Small helpers the create command's steps share (CreateOp*.cpp).
//
// - FindDeviceBelow(root, criteria): the first device at or below root carrying every (name,
//   value), empty when none (or for an empty root).
// - ReenumerateDevice(device): the device reenumerated with the default policy, its write
//   operations evaluated when a later step first looks them up; results dropped.
// - HbaModeKey(controller): the HBA-mode refusal, naming encryption when the controller has it on.
// - FeatureText(device, vantorKey, otherKey): the catalogue text of the key for the device's
//   controller's maker (the maker's own names for some features).
// - PerformWith(device, operation, arguments): sets the (name, value) arguments (action 8) on the
//   operation and performs it at once through the shared perform frame, which clears them.
// - VolatileKeyArguments(capability, word): the arguments of the drive-options operation (its
//   capability given) that turn volatile keys on or off: ATTR_NAME_VOLATILE_KEY from the word,
//   and for "on", where the key's "on" value offers a backup, the backup action before it.
//
// Thread-safety: the executor's thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Capability;
class Device;
class DeviceOperation;
}  // namespace Core

namespace KVTSCL_PRIVATE::CreateDetail {

Common::shared_ptr<Core::Device> FindDeviceBelow(
    const Common::shared_ptr<Core::Device>& root,
    std::initializer_list<std::pair<std::string, std::string>> criteria);
void ReenumerateDevice(const Common::shared_ptr<Core::Device>& device);
const char* HbaModeKey(const Common::shared_ptr<Core::Device>& controller);
std::string FeatureText(const Common::shared_ptr<Core::Device>& device, const char* vantorKey,
                        const char* otherKey);
Core::OperationReturn PerformWith(const Common::shared_ptr<Core::Device>& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const AttributePairs& arguments);
// Logs the role in on the controller with the password through the frame; the copies of the
// password made for the operation are wiped before it returns.
Core::OperationReturn PerformEncryptionLogin(const Common::shared_ptr<Core::Device>& controller,
                                             const std::string& role, const std::string& password);
AttributePairs VolatileKeyArguments(const Common::shared_ptr<Core::Capability>& capability,
                                    const std::string& word);

}  // namespace KVTSCL_PRIVATE::CreateDetail
