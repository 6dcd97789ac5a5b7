// The container instances the command-line engine keeps its working sets in, over the Common
// containers (COMMON/inc/Containers.h): element order is insertion order, vector indexes run
// 0 to Size()-1, and containers of devices share the tree's device objects (copying a list raises
// the devices' counts, never copies a device).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

// The targets of a command: each device with its refreshed flag (false when resolved; the show
// views set it once they have reenumerated the device in this command).
using TargetEntry = Common::pair<Common::shared_ptr<Core::Device>, bool>;
using TargetList = Common::vector<TargetEntry>;
// Devices gathered for sorting, showing and modifying.
using DeviceVector = Common::vector<Common::shared_ptr<Core::Device>>;
// (parameter name, value) in the order typed.
using ParameterEntry = Common::pair<std::string, std::string>;
using ParameterList = Common::list<ParameterEntry>;
// (attribute name, value) pairs handed to an operation.
using AttributePairs = Common::vector<Common::pair<std::string, std::string>>;
// Word or key to text (the drive alias map, the word tables' inner maps).
using StringMap = Common::map<std::string, std::string>;
// Attribute name to its (command-line word, attribute value) map.
using WordTables = Common::map<std::string, StringMap>;

}  // namespace KVTSCL_PRIVATE
