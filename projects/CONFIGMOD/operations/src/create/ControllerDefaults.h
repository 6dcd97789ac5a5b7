// ApplyDefaultControllerSettings: a controller whose configuration has emptied (or gains its first
// logical drive) goes back to the defaults of its own settings operations: controller parameters,
// advanced controller parameters, spare mode and array accelerator, each filled from its
// capability's defaults and performed on the device. An operation the device does not offer is
// skipped. full (deletion and clearing) also turns predictive spare rebuild off, and retries an
// array accelerator refused for its cache ratio once with the controller's largest ratio when the
// controller holds exactly one logical drive.
//
// Given a cache logical drive, its array then rewrites the controller's default cache split
// (command failures join the result), whatever the operations answered.
//
// The result is that of the two parameter operations (a failure stops the rest) and of that
// rewrite; spare mode, accelerator and the predictive-spare change run for their effect.
//
// Thread-safety: performs operations on the device under its mutex (PerformOperation).
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

Core::OperationReturn ApplyDefaultControllerSettings(Common::shared_ptr<Core::Device> device,
                                                     bool full);

}  // namespace Operations
