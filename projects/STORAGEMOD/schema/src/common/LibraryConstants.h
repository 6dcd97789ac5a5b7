// The storage library's fixed tables, and the lock and lookup maps that the schema's and the
// operations' model-name lookups share.
//
// Fixed tables (constant-initialised, never changed):
// - CacheStateDisableCodes: the ATTR_NAME_CACHE_STATE_DISABLE_CODE value of each cache disable code
//   a controller reports, 0 to 33, then the end marker "SENTINAL_DO_NOT_REMOVE", which is never
//   published: CacheStateDisableCodeText answers ..._UNKNOWN_OR_DEPRECATED at or past it.
// - PortModeNames, PendingPortModeNames: ATTR_NAME_PORT_MODE and ATTR_NAME_PENDING_PORT_MODE
//   values of port-mode codes 0 to 3 (0 RAID, 1 HBA, 2 mixed; 3 and above: unknown).
// - NVMeFirmwareCommitActions: the six NVMe firmware commit actions, in the order offered.
// - SanitizeAllowedDriveModels: the drive models that may be sanitized, ended by an empty entry.
// Lookup maps (empty until the lookup that owns each fills it; each is used under the reenumeration
// mutex that discovery and reads run under, EnclosureModelNames under EnclosureModelNameMutex).
//
// Thread-safety: the tables are read-only; the maps are built on first use (thread-safe) and
// guarded by their users as said above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Synchronization.h"

inline constexpr std::size_t kCacheStateDisableCodeCount = 35;
inline constexpr std::size_t kPendingPortModeNameCount = 4;
inline constexpr std::size_t kPortModeNameCount = 4;
inline constexpr std::size_t kNVMeFirmwareCommitActionCount = 6;
inline constexpr std::size_t kSanitizeAllowedDriveModelCount = 20;

extern const char* const CacheStateDisableCodes[kCacheStateDisableCodeCount];
extern const char* const PortModeNames[kPortModeNameCount];
extern const char* const PendingPortModeNames[kPendingPortModeNameCount];
extern const char* const NVMeFirmwareCommitActions[kNVMeFirmwareCommitActionCount];
extern const char* const SanitizeAllowedDriveModels[kSanitizeAllowedDriveModelCount];

// The table's entry of a cache disable code; ..._UNKNOWN_OR_DEPRECATED at or past the end marker.
const char* CacheStateDisableCodeText(std::uint32_t code);
// The pending port-mode name of a code; codes of 3 and more read as 3 (unknown).
const char* PendingPortModeName(std::uint32_t code);
// The port-mode name of a code, likewise.
const char* PortModeName(std::uint32_t code);
// model is one of SanitizeAllowedDriveModels (exact); the empty model never is.
bool IsSanitizeAllowedDriveModel(const std::string& model);

// Held for the whole of each enclosure or SEP model-name lookup.
Common::Synchronization::ProcessMutex& EnclosureModelNameMutex();

// Model-name and capacity lookups (key -> text).
Common::map<std::string, std::string>& HostBusAdapterModelNames();  // host-bus-adapter discovery
Common::map<std::string, std::string>&
EnclosureSwitchModelNames();  // enclosure, switch and expander naming
Common::map<std::string, std::string>&
ControllerBoardModelNames();  // board id -> controller model name
Common::map<std::string, std::string>&
EnclosureModelNames();  // inquiry product id -> enclosure model
Common::map<std::string, std::string>&
MarketingCapacityTexts();  // total blocks -> marketing capacity
