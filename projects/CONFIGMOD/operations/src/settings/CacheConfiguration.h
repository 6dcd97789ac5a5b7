// What the cache write operations share: the controller's CACHE_CONFIG_STATUS read and written
// back, which logical drives take part in choosing the array accelerator, the cache-ratio text,
// and the read/write split brought within what the battery-backed memory allows.
//
//   ControllerHasCachingLogicalDrives  some logical drive of the controller is an SSD cache
//       volume or the primary such a cache serves.
//   IsAcceleratorSelectable  a data drive that is no cached primary, not on the I/O bypass path
//       and not improperly connected; ioBypass receives the third test.
//   MarkAcceleratorEnabledDrives  sets (never clears) the bit of every logical drive whose
//       accelerator is enabled; without includeAll only the drives the user cannot select.
//   ParseCacheRatio  "ATTR_VALUE_CACHE_RATIO_<read>_<write>"; false (both 0) for a text without
//       that prefix.
//   AdjustCacheRatioToLimits  re-senses the structure and, unless the cache is disabled, cuts a
//       write share off the five-percent steps or above the backed maximum down, writing the
//       structure back once; failures go into result.
//   WriteAcceleratorMap  the map of drives with the accelerator on, written into the structure as
//       the disabled map (bDisableFlag 1 when none is on); false, nothing changed, when the place
//       the structure states for the map lies outside it.
//   SetArrayAcceleratorForDrives  switches the accelerator of the listed drives on or off and
//       writes the structure back.
//
// Thread-safety: no state; the caller holds the controller (operation performing's lock).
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
Core::OperationReturn SetArrayAcceleratorForDrives(Common::shared_ptr<Core::Device> controller,
                                                   bool enable,
                                                   const Common::list<std::uint16_t>& drives);

}  // namespace Operations
