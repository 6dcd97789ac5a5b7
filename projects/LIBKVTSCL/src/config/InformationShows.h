// The failed drives a drive cage's detail show ends with (InformationShows.cpp).
//
// ShowFailedDrivesAcrossCages(printer, cage): the failed physical drives below the cage's parent
// (each once, none unsupported for RAID, each of the cage's own controller), after the
// heading "Failed Physical Drives Across All Drive Cages" (two empty lines before it), as short
// drive entries; nothing when none qualifies.
//
// Thread-safety: the executor's thread.
#pragma once

#include "COMMON/inc/SharedPtr.h"

class CLIPrinter;
namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

void ShowFailedDrivesAcrossCages(const CLIPrinter& printer,
                                 const Common::shared_ptr<Core::Device>& cage);

}  // namespace KVTSCL_PRIVATE
