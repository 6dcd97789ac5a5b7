// The per-PHY link-rate rows of a physical drive's details page; the drive's label texts
// (location, bay, label, sanitize label, activated spare, total size) are shared with the console
// and live in LIBKVTCOMMON/src/services/DriveLabels.h.
//
// Nothing reports a failure. Thread-safety: stateless; reads attributes through the devices'
// accessors.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/DriveLabels.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

// A header row, then one "STR_TRANSFER_RATE_PHY_INDEX|n" row per PHY child (its attribute when
// the PHY is OK, else ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED); nothing without PHY children.
void AddPhyRateRows(Common::shared_ptr<Core::Device> device, DetailsSection& section,
                    std::string attributeName);

}  // namespace KVTSAL
