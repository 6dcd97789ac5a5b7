// PublishOFAProgress: where a controller's online firmware activation stands, read (D4h initiate
// status) and published on it; ReadOFAStatus runs it with its own result, the controller read with
// one it drops. It removes ATTR_NAME_OFA_STATUS and its percentage and delay attributes, stops
// unless ATTR_NAME_CONTROLLER_OFA_SUPPORTED, publishes _NOT_ENABLED while not enabled, else reads
// the status past the cache and publishes the state, the percentage (codes up to FBh) and both
// delays (FBh, FDh; a remaining 0 published as 1). A failed read leaves the four absent.
// On the reenumeration thread, under the tree mutex.
#pragma once

#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

void PublishOFAProgress(Schema::ArrayController& controller, Core::OperationReturn& result);

}  // namespace Operations
