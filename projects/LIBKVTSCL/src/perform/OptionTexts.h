// The texts that show a user what a parameter accepts, and the small array and drive functions
// the command handlers share around them.
//
// Options text (the answer to "?" and the detail of a refused value):
// - DescribeAvailableOptions(class, name, device, raid, parityGroups, driveIds): "\nAvailable
//   options are:" followed by one "\n   line" per allowed value and a final "\n"; for an empty
//   class "\n   There are no options currently available.\n". Ranges show their bounds (sizes in
//   MB with the MBR limit, cache ratios as read / write splits with their increment, the bypass
//   threshold in KiB, scan durations in seconds, I2C addresses in hexadecimal); the surface scan
//   mode ("surfacescanmode" as name), the scan delay, the boot volumes, the cache flush actions,
//   and the yes/no classes of the encryption settings their own lines; any other class one line
//   per value (its display text in lower case, "enable"/"disable" for Enabled/Disabled, stripe
//   sizes with the full stripe size of the array or logical drive for the RAID level and parity
//   groups chosen so far, shrink types as yes/no), marked "(current value)" and "(default
//   value)". The boot-volume and yes/no lines need the device; without one they show nothing of
//   it.
// - ListArgumentOptions(device, operation, name): that text of the operation's class of argument
//   name (no device given to it, no RAID level).
//
// Array and drive functions:
// - MarkCurrentCacheRatio(text, device): marks the device's cache ratio in a cache-ratio options
//   text (its line between the dotted lines, or the first or last line for 0/100 and 100/0);
//   unchanged without a ratio or for a value that is no ATTR_VALUE_CACHE_RATIO_ key.
// - CountArrayDataDrives, CountArrayLogicalDrives: -1 for a device that is not an array (the data
//   drives also without a data-drive association). GetArrayDriveTypeKey: the key (SED part
//   included) of the array's first data drive, empty without one. AreArrayLogicalDrivesOK: no
//   logical drive below an array has a status other than OK (true for other devices).
// - FormatSelectedDrives(device, selection, withType) / FormatSelectedDrivesOfType(device,
//   selection, type): "   physicaldrive P:B:B\n" for each drive below the device's controller,
//   in port, box and bay order, that a child of selection names by unique id (with its type word
//   in a second column, the line cut at 79 characters; or only drives whose key or word is type).
// - IsSelectableDevice(device, operation, id): the operation's capability offers the id four
//   levels below the root; never for an empty id. SelectableIds(device, operation): every id it
//   offers there, the capability built once (for a check of many drives against one state).
//   HasChildWithUniqueId(capability, id).
// - IsParityInitMethodAllowed(controller, word, parameters): "rapid" needs a parity RAID level
//   among the parameters or a controller that offers rapid initialisation for every level.
// - GetLogicalDriveNumberByUniqueId(device, id): the one-based number of that logical drive below
//   the device's controller; GetDriveIdByUniqueId(device, id): "1I:1:1" of that physical drive.
//   Both empty when there is none.
// CMFacade::CheckNumericOptionRange is declared with the facade (CMFacade.h); the node holding
// the range it checks is FindNumericRangeNode(device, operation, subAttribute, attributeName,
// attributeValue): below the attributeValue instance of the operation's attributeName class, the
// first child whose own children carry subAttribute (empty when there is none).
// CheckOptionRange(facade, device, operation, subAttribute, value, word, attributeName,
// attributeValue): CheckNumericOptionRange after an empty value has been replaced by the node's
// ATTR_NAME_MINIMUM_VALUE (left empty when the node or its minimum is missing).
//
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
