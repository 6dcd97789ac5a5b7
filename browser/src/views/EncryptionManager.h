// The encryption manager of an encryption-capable controller: whether a controller shows a
// manager node, the node's listing and details page, and the encryption dashboard.
//
// - ShowsManagerNode(controller, kind): "encryption" when the controller supports controller or
//   managed-SED encryption and is neither in HBA mode nor HBA-enabled (or supports HBA
//   encryption); "cache" when it is not in HBA mode, not HBA-enabled, not a Dravel adapter and
//   cache operations are not refused; any other kind: true. With mixed mode supported the HBA
//   answers come from the controller's ports.
// - RegisterEncryptionManagerOfSingleController: one selected controller showing the node adds
//   "<id>:EM" (the id alone when it ends in ":EM already) and maps it to the controller.
// - BuildEncryptionManagerDetails: "L0" with the login state, the encryption status and the
//   login or logout operation when it applies.
// - GetEncryptionDashboard: built from the master device afresh on every call: the overview
//   (nothing set up), the controller-encryption sections, or the managed-SED settings. Without
//   a master device the dashboard is empty.
//
// Thread-safety: one request at a time, as the device manager.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

bool ShowsManagerNode(Common::shared_ptr<Core::Device> controller, const std::string& kind);
Common::vector<DashboardSection> GetEncryptionDashboard();

}  // namespace KVTSAL
