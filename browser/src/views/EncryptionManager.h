// The encryption manager node of an encryption-capable controller, its listing and details page,
// and the encryption dashboard.
// - ShowsManagerNode(controller, kind): "encryption" with controller or managed-SED encryption and
//   neither HBA mode nor HBA-enabled (or HBA encryption); "cache" when not in or enabled for HBA
//   mode, not a Dravel adapter and cache operations not refused; any other kind true. With mixed
//   mode the HBA answers come from the ports.
// - RegisterEncryptionManagerOfSingleController: one selected controller showing the node adds
//   "<id>:EM" mapped to it. BuildEncryptionManagerDetails: "L0" with the login state, the status
//   and the login or logout operation. GetEncryptionDashboard: built afresh from the master device
//   each call; empty without one. Thread-safety: one request at a time, as the device manager.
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
