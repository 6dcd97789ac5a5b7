// Small helpers the create command's steps share.
// - FindDeviceBelow: the first device at or below root carrying every (name, value); empty when
//   none.
// - ReenumerateDevice: with the default policy, write operations evaluated at their first lookup;
//   results dropped.
// - HbaModeKey: the HBA-mode refusal, naming encryption when on. FeatureText: the key's text for
//   the controller's maker. PerformWith: sets the (name, value) arguments (action 8) and performs
//   at once through the shared perform frame, which clears them. VolatileKeyArguments: the
//   drive-options arguments turning volatile keys on or off (for "on" with a backup offered, the
//   backup action first). Thread-safety: the executor's thread.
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
