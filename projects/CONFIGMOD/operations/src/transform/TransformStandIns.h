// Stand-ins for two services the layout application calls until their own modules provide them:
// turning the array accelerator off for logical drives, and the encryption rekey of a logical
// drive whose configuration was set anew. Each sends nothing, records its call (logical-drive
// numbers and the switch only) and answers success.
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

Core::OperationReturn SetArrayAcceleratorForDrives(
    const Common::shared_ptr<Core::Device>& controller, bool enable,
    const std::vector<std::uint16_t>& drives);
// Records the rekey of logical drive `number`; leaves result as it is.
void RecordVolumeRekey(const Common::shared_ptr<Core::Device>& controller, std::uint16_t number,
                       Core::OperationReturn& result);
// The calls recorded so far ("accelerator off 3", "rekey 3"), emptied by the call.
std::vector<std::string> TakeStandInCalls();

}  // namespace Operations
