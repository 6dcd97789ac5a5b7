// What the array drive change and the logical-drive move read of their operations' capabilities.
// CollectMoveOptions(logicalDrive, moveType, filter, listing, options, minimum): below the
// OPERATION_WRITE_MOVE_LOGICAL_DRIVE choice moveType: for an existing array every value of each
// destination; for a new array the drive-type interfaces (listing) or the unique ids of the drives
// of the choices the filter takes ("?", "ATTR_NAME_DEFAULT_VALUE" or a drive-type word), minimum
// their count (last read; all bits set when none). False, nothing appended, without the operation
// or its move-type argument. GetReplaceArrayOptions: the same for OPERATION_WRITE_REPLACE_ARRAY's
// new array (minimum -1 when none). DriveTypeChoices, DriveTypeOfChoice, ChoiceDrives: the
// drive-type choices below a node (the first ATTR_NAME_ARRAY_DRIVE or ATTR_NAME_INTERFACE class),
// their type and drives. Thread-safety: the executor's thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace Core {
class Capability;
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE {

bool CollectMoveOptions(Common::shared_ptr<Core::Device> logicalDrive, const std::string& moveType,
                        const std::string& filter, bool listing,
                        Common::vector<std::string>& options, std::uint32_t& minimum);
void DriveTypeChoices(const Common::shared_ptr<Core::Capability>& node,
                      Common::vector<Common::shared_ptr<Core::Capability>>& choices);
std::string DriveTypeOfChoice(const Core::Capability& choice);
bool ChoiceDrives(const Core::Capability& choice, Common::vector<std::string>& ids,
                  unsigned int& minimum);
bool GetReplaceArrayOptions(const Common::shared_ptr<Core::Device>& array,
                            const std::string& request, Common::vector<std::string>& options,
                            std::int32_t& minimum);

}  // namespace KVTSCL_PRIVATE
