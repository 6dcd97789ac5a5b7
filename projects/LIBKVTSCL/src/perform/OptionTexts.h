// The texts that show what a parameter accepts (the answer to "?", the detail of a refused value),
// and the small array and drive functions the handlers share around them. Option lines are built
// per kind of class; lines needing the device show nothing of it without one. The array counts
// answer -1 for a device that is not an array. SelectableIds builds the capability once for many
// drives; IsSelectableDevice per call. CheckOptionRange puts the range's minimum in for an empty
// value before CheckNumericOptionRange.
// Thread-safety: the executor's thread; nothing is changed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace Core {
class Capability;
class Device;
class DeviceOperation;
}  // namespace Core

class CMFacade;

namespace KVTSCL_PRIVATE {

std::string DescribeAvailableOptions(Common::shared_ptr<Core::Capability> capabilityClass,
                                     const std::string& name,
                                     Common::shared_ptr<Core::Device> device,
                                     const std::string& raid, const std::string& parityGroups,
                                     bool driveIds);
std::string ListArgumentOptions(Common::shared_ptr<Core::Device> device,
                                Common::shared_ptr<Core::DeviceOperation> operation,
                                const std::string& name);

void MarkCurrentCacheRatio(std::string& text, Common::shared_ptr<Core::Device> device);
std::int64_t CountArrayDataDrives(Common::shared_ptr<Core::Device> device);
std::string GetArrayDriveTypeKey(Common::shared_ptr<Core::Device> device);
bool AreArrayLogicalDrivesOK(Common::shared_ptr<Core::Device> device);
std::int64_t CountArrayLogicalDrives(Common::shared_ptr<Core::Device> device);
std::string FormatSelectedDrives(Common::shared_ptr<Core::Device> device,
                                 Common::shared_ptr<Core::Capability> selection, bool withType);
std::string FormatSelectedDrivesOfType(Common::shared_ptr<Core::Device> device,
                                       Common::shared_ptr<Core::Capability> selection,
                                       const std::string& driveType);
bool IsSelectableDevice(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation> operation,
                        const std::string& uniqueId);
std::unordered_set<std::string> SelectableIds(Common::shared_ptr<Core::Device> device,
                                              Common::shared_ptr<Core::DeviceOperation> operation);
bool HasChildWithUniqueId(Common::shared_ptr<Core::Capability> capability,
                          const std::string& uniqueId);
bool IsParityInitMethodAllowed(Common::shared_ptr<Core::Device> controller, const std::string& word,
                               const AttributePairs& parameters);
std::string GetLogicalDriveNumberByUniqueId(Common::shared_ptr<Core::Device> device,
                                            const std::string& uniqueId);
std::string GetDriveIdByUniqueId(Common::shared_ptr<Core::Device> device,
                                 const std::string& uniqueId);

bool CheckOptionRange(const CMFacade& facade, const Common::shared_ptr<Core::Device>& device,
                      const std::string& operationName, const std::string& subAttribute,
                      std::string& value, const std::string& word, const std::string& attributeName,
                      const std::string& attributeValue);
Common::shared_ptr<Core::Capability> FindNumericRangeNode(
    const Common::shared_ptr<Core::Device>& device, const std::string& operationName,
    const std::string& subAttribute, const std::string& attributeName,
    const std::string& attributeValue);

}  // namespace KVTSCL_PRIVATE
