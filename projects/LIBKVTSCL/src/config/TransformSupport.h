// What the array drive change and the logical-drive move read of their operations' capabilities.
//
// - CollectMoveOptions(logicalDrive, moveType, filter, listing, options, minimum): reads the
//   logical drive's OPERATION_WRITE_MOVE_LOGICAL_DRIVE capability below the ATTR_NAME_MOVE_TYPE
//   choice moveType (ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY or _NEW_ARRAY). Existing array: every
//   attribute value of each destination choice is appended (its unique id among them). New array
//   with listing: the ATTR_NAME_INTERFACE of each drive-type choice. New array without listing:
//   for the drive-type choices the filter takes ("?", "ATTR_NAME_DEFAULT_VALUE" or a drive-type
//   word of that interface) the unique ids of the drives offered, minimum being the drive count
//   a new array of that type needs (the last read wins; all bits set when none). False, with
//   nothing appended, when the operation or its move-type argument is missing.
// - GetReplaceArrayOptions(array, request, options, minimum): the same for the array's
//   OPERATION_WRITE_REPLACE_ARRAY below ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY: the interfaces of the
//   interface choices, and for those the request takes ("?", "ATTR_NAME_DEFAULT_VALUE" or an
//   interface word) the unique ids of their drives, minimum their drive count (-1 when none).
//
// - DriveTypeChoices(node, choices): the drive-type choices of a new array below node: the
//   instances of the first class for ATTR_NAME_ARRAY_DRIVE or ATTR_NAME_INTERFACE, looked for
//   through the nodes that name no argument. DriveTypeOfChoice(choice): the drive type such a
//   choice stands for (its ATTR_NAME_INTERFACE, else its ATTR_NAME_ARRAY_DRIVE).
//   ChoiceDrives(choice, ids, minimum): appends the unique ids of the drives the choice offers;
//   minimum becomes the drive count its classes ask for (the last one read), true when one did.
//
// Thread-safety: the executor's thread.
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
