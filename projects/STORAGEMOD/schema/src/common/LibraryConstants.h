// The storage library's fixed tables (constant-initialised, never changed) and the lock and lookup
// maps the model-name lookups share. CacheStateDisableCodes: the ATTR_NAME_CACHE_STATE_DISABLE_CODE
// values of codes 0 to 33, then the end marker "SENTINAL_DO_NOT_REMOVE", never published
// (CacheStateDisableCodeText answers ..._UNKNOWN_OR_DEPRECATED at or past it). PortModeNames,
// PendingPortModeNames: codes 0 RAID, 1 HBA, 2 mixed, 3 and above unknown.
// NVMeFirmwareCommitActions: the six commit actions in offered order. SanitizeAllowedDriveModels:
// ended by an empty entry.
// The lookup maps are empty until their lookup fills them on first use, then used under the
// reenumeration mutex (EnclosureModelNames under EnclosureModelNameMutex).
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
Common::Synchronization::TableMutex& EnclosureModelNameMutex();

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
