// A stand-in for a service the layout application calls until its own module provides it: the
// encryption rekey of a logical drive whose configuration was set anew. It sends nothing and
// records its call (the logical-drive number only).
//
// Thread-safety: the record is guarded by its own mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

// Records the rekey of logical drive `number`; leaves result as it is.
void RecordVolumeRekey(const Common::shared_ptr<Core::Device>& controller, std::uint16_t number,
                       Core::OperationReturn& result);
// The calls recorded so far ("rekey 3"), emptied by the call.
std::vector<std::string> TakeStandInCalls();

}  // namespace Operations
