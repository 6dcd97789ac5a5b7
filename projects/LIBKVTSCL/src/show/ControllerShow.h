// What the controller show's stretches share and the keys of their texts. ControllerListing: what
// the full listing of one controller computes once: the controller, modeIsHBA, inHBAMode (modeIsHBA
// or IsInHBAMode, a port that is or will be HBA included), the NVRAM status text, the array
// controllers of its subtree (itself first), whether it has logical drives.
// KeyLabel(key): the key's text and ": ". PciAddressLine: "   PCI Address (Bus:Device.Function):
// BB:DD.f", with a domain "(Domain:Bus:Device.Function): dddd:BB:DD.f" (domain and function lower
// case, bus and device upper case); empty without bus, device or function.
// Thread-safety: the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

struct ControllerListing {
    Common::shared_ptr<Core::Device> controller;
    bool modeIsHBA = false;
    bool inHBAMode = false;
    std::string nvramStatusText = "OK";
    Core::DeviceList controllerDevices;
    bool hasLogicalDrives = false;
};

std::string KeyLabel(const std::string& key);
// Predictive spare activation is supported and enabled.
bool PredictiveSpareActivationOn(const Common::shared_ptr<Core::Device>& controller);
std::string PciAddressLine(const Common::shared_ptr<Core::Device>& device);

// The notes and warnings at the head of a controller's listing.
KVT_CLI_KEY(STR_CLI_NOTE_PREDICTIVE_SPARE_ACTIVATION)
KVT_CLI_KEY(STR_CLI_OPTIONAL_WRITE_CACHE_NOT_DETECTED)
KVT_CLI_KEY(STR_CLI_CACHE_FLASH_MEMORY_NOT_INSTALLED)
KVT_CLI_KEY(STR_CLI_SPLITCACHE_READ_ALLOCATION_ERROR)
KVT_CLI_KEY(STR_CLI_PORT_MODE_CONFLICT)
KVT_CLI_KEY(STR_CLI_CONFIGURATION_LOCKED_ENCRYPTION_OFF)
KVT_CLI_KEY(STR_CLI_OFA_RUNNING_OR_PENDING)
KVT_CLI_KEY(STR_CLI_UNRECOVERABLE_MEDIA_ERRORS)
KVT_CLI_KEY(STR_CLI_LUMBREL_ENABLED_VANTOR)
KVT_CLI_KEY(STR_CLI_LUMBREL_ENABLED_OEM)

// The NVRAM checksum states that replace "OK".
KVT_CLI_KEY(STR_CLI_NVRAM_NO_BOARD_ID)
KVT_CLI_KEY(STR_CLI_NVRAM_USING_BACKUP)
KVT_CLI_KEY(STR_CLI_NVRAM_CHECKSUM_FAILED)

// <0Status>: the text of the remote key manager's master-key status that cannot be obtained.
KVT_CLI_KEY(STR_CLI_REMOTE_KEY_STATUS_UNAVAILABLE)

// A failed controller's reasons, appended to its heading in parentheses.
KVT_CLI_KEY(STR_CLI_CONTROLLER_LOCKUP_ERROR)
KVT_CLI_KEY(STR_CLI_CONTROLLER_DRIVER_CONFLICT)
KVT_CLI_KEY(STR_CLI_CONTROLLER_MISSING_SG_MODULE)
KVT_CLI_KEY(STR_CLI_CONTROLLER_NOT_RESPONDING)
KVT_CLI_KEY(STR_CLI_CONTROLLER_OFFLINE)
KVT_CLI_KEY(STR_CLI_CONTROLLER_POWERED_OFF)
KVT_CLI_KEY(STR_CLI_CONTROLLER_UNKNOWN_STATUS)

}  // namespace KVTSCL_PRIVATE
