// What the cache write operations share: the controller's CACHE_CONFIG_STATUS read and written
// back, the logical drives that take part in choosing the array accelerator, the cache-ratio text,
// and the read/write split brought within what the backed memory allows.
// - IsAcceleratorSelectable: a data drive, no cached primary, not on the I/O bypass path (ioBypass
//   gets that test), properly connected. MarkAcceleratorEnabledDrives sets (never clears) bits.
// - ParseCacheRatio: "ATTR_VALUE_CACHE_RATIO_<read>_<write>"; false (both 0) without the prefix.
// - AdjustCacheRatioToLimits: unless the cache is off, cuts a write share off the five-percent
//   steps or above the backed maximum, writing once; failures go into result.
// - WriteAcceleratorMap: false, nothing changed, when the map's stated place lies outside the
//   structure. No state; the caller holds the controller.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

using CacheStatusSense = SenseControllerCommand<SenseControllerCacheConfigStatusTrait>;
using CacheStatusSet = SetControllerCommand<SetControllerCacheConfigStatusTrait>;
using CacheStatusBuffer = CacheStatusSet::Buffer;

bool ControllerHasCachingLogicalDrives(Common::shared_ptr<Core::Device> controller);
bool IsAcceleratorSelectable(const Core::Device& drive, bool& ioBypass);
void MarkAcceleratorEnabledDrives(const Common::shared_ptr<Core::Device>& controller, DriveMap& map,
                                  bool includeAll);
bool ParseCacheRatio(const std::string& text, double& read, double& write);
void AdjustCacheRatioToLimits(const Common::shared_ptr<Core::Device>& controller,
                              BMICDevice& transport, Core::OperationReturn& result);
bool WriteAcceleratorMap(CacheStatusBuffer& status, const DriveMap& enabled);
// A structure read, its map written back as WriteAcceleratorMap writes one (the controller's
// logical drives keep their bits): what a write that changes nothing equals.
CacheStatusBuffer HeldMapAsWritten(const CacheStatusBuffer& held,
                                   const Common::shared_ptr<Core::Device>& controller);
// Sends nothing (sent false) when the controller holds the map asked for already.
Core::OperationReturn SetArrayAcceleratorForDrives(Common::shared_ptr<Core::Device> controller,
                                                   bool enable,
                                                   const Common::list<std::uint16_t>& drives,
                                                   bool* sent = nullptr);

}  // namespace Operations
