// Raw controller values as enumerated attribute values (ATTR_VALUE_<NAME>_<VALUE> keys), and the
// key that names a physical drive's kind (DriveTypeKey).
//
// Each mapper takes a pointer to the raw little-endian value inside a firmware structure (any
// alignment; a null pointer reads as a value no row names) and returns the key, or its default for
// a value no row names. None fails.
//
// Thread-safety: pure functions; DriveTypeKey reads device attributes without a lock (callers hold
// the tree mutex).
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

// wCacheDisableCode of CACHE_CONFIG_STATUS (16-bit).
std::string CacheDisableCodeText(const void* code);
// bDevicePathSelectionMethod of CONTROLLER_PARAMETERS.
std::string PathSelectionMethodText(const void* method);
// bForcedTransferMode of CONTROLLER_PARAMETERS.
std::string ForcedTransferModeText(const void* mode);
// bForcedTransferWidth of CONTROLLER_PARAMETERS.
std::string ForcedTransferWidthText(const void* width);
// bExpandPriority of CONTROLLER_PARAMETERS with the number of configured logical drives.
std::string ExpandPriorityText(std::uint16_t configuredLogicalDrives, const void* priority);
// bRebuildPriority of CONTROLLER_PARAMETERS; rapid: the controller supports rapid rebuild.
std::string RebuildPriorityText(bool rapid, std::uint16_t configuredLogicalDrives,
                                const void* priority);
// bQBXSupport of PHYSICAL_DRIVE_STATUS.
std::string ExternalArraySupportText(const void* support);
// bRedundantFailureReason of IDENTIFY_CONTROLLER; empty text for 0 (no failure).
std::string RedundancyFailureText(const void* reason);
// bDriveTypeMixFlag of LOGICAL_DRIVE_CONFIG.
std::string DriveTypeMixingText(const void* flag);
// ATTR_VALUE_ARRAY_DRIVE_ + interface (NVME, SAS, SATA or nothing) + _SSD / _HDD + _OPAL_SED /
// _ENTERPRISE_SED (only under a controller managing self-encrypting drives) + _SMR_DM + _4K;
// empty text for an empty handle.
std::string DriveTypeKey(Common::shared_ptr<Core::Device> drive);
// The same key from the drive's own attributes alone, with the SED part only when withSedPart.
std::string DriveTypeKeyOf(const Core::Device& drive, bool withSedPart);
