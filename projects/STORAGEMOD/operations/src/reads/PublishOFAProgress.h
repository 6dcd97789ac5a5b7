// PublishOFAProgress: where a controller's online firmware activation stands, read from the
// controller (D4h, initiate status) and published on it. Operations::ReadOFAStatus runs it with its
// own result; the controller information read runs it, with a result it drops, right after it has
// published whether activation is supported and enabled.
//
// Steps: remove ATTR_NAME_OFA_STATUS, _STATUS_PERCENT_COMPLETE, ATTR_NAME_OFA_DELAY_TIME_SET and
// _REMAINING; stop unless ATTR_NAME_CONTROLLER_OFA_SUPPORTED is true; while not enabled
// (ATTR_NAME_CONTROLLER_OFA_ENABLED) publish ATTR_VALUE_OFA_STATUS_NOT_ENABLED; else read the
// status (bypassing the command cache) into result and, on success, publish the state by
// bCurrentStatus, the percentage for codes up to FBh (initiate delaying) and both delays for FBh
// and FDh (initiate pending), a remaining delay of 0 published as 1. A failed read leaves the four
// attributes absent.
//
// Thread-safety: on the reenumeration thread, under the tree mutex.
#pragma once

#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

void PublishOFAProgress(Schema::ArrayController& controller, Core::OperationReturn& result);

}  // namespace Operations
