// ApplyDefaultControllerSettings: a controller whose configuration emptied (or gains its first
// logical drive) goes back to the defaults of its settings operations (controller parameters,
// advanced parameters, spare mode, array accelerator), each filled from its capability's defaults
// and performed; one the device does not offer is skipped. full (deletion and clearing) also turns
// predictive spare rebuild off and retries an accelerator refused for its cache ratio once with the
// largest ratio when one logical drive remains.
// Given a cache logical drive, its array then rewrites the default cache split (failures join the
// result).
// The result is the two parameter operations' (a failure stops the rest) and that rewrite's; the
// others run for their effect. Performs under the device's mutex (PerformOperation).
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

// sent, when given: whether any of them was performed. A controller that offers none (one without
// a logical drive) was sent nothing, and its settings were not set to their defaults.
Core::OperationReturn ApplyDefaultControllerSettings(Common::shared_ptr<Core::Device> device,
                                                     bool full, bool* sent = nullptr);

}  // namespace Operations
