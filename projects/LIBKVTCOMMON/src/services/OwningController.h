// KVTCOMMON::FindOwningController: the controller a device belongs to, as the browser's page notes
// and the command-line engine both look for it: the nearest device at or above the given one that
// carries ATTR_NAME_CONTROLLER_NAME. The walk stops at the top of the tree, so a device without
// such an ancestor answers the topmost device reached; an empty handle answers empty.
//
// Thread-safety: reads parents only; call with the tree as still as the caller needs it.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

Common::shared_ptr<Core::Device> FindOwningController(Common::shared_ptr<Core::Device> device);

}  // namespace KVTCOMMON
