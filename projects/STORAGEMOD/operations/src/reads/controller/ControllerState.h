// The controller state and the attributes the controller information read publishes itself (in its
// pass order), and routines the steps and other publishers share. A normal pass resets
// ATTR_NAME_STATUS to OK (unless empty) and removes ATTR_NAME_CONTROLLER_STATE; each check that
// holds marks the controller (SetFailedControllerState: NOT_OK and the state), the pass's last mark
// winning: a named model on firmware "2.04" or the generic controller, a dirty cache, ZMR mode, an
// unknown mode, newer logical drives (CheckLogicalDriveConfigModVersions), a failed result
// (CONTROLLER_COMMUNICATION_ERROR). ComputeCacheRatio: CACHE_CONFIG_STATUS's read and write
// percentages: sizes shifted by bMemorySizeShiftFactor (modulo 32); percentages summing to 100
// stand; both sizes 0 give 100/0; otherwise size x 100 / total rounded to a multiple of five; a
// total of 0 is replaced by the read and write sizes together. As the read; no state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

struct CacheRatio {
    std::uint8_t readPercent = 0;
    std::uint8_t writePercent = 0;
};

// The nearest multiple of five (Common::NearestMultipleOf5): remainders 1 and 2 round down, 3 and
// 4 up.
std::uint8_t RoundToMultipleOfFive(std::uint8_t percent);
CacheRatio ComputeCacheRatio(const std::uint8_t* cacheStatus, std::uint64_t length);
inline CacheRatio ComputeCacheRatio(const CacheConfigStatusData& cacheStatus) {
    return ComputeCacheRatio(cacheStatus.Bytes(), cacheStatus.ByteSize());
}
// With feature pages: page 1 sub-page 1 present, wPageLength above 0 and bFlags bit 2. Without:
// dwExtraControllerFlags bit 7 clear when the identify data has it, else bBoardPresent not 0.
bool SupportsCacheOperations(const IdentifyData& identify, const CacheConfigStatusData& cacheStatus,
                             const FeaturePageData& featurePages, bool featurePagesSupported);
// The smallest cacheable data volume in 512-byte blocks: 0x2000000, whatever the controller.
std::uint64_t GetMinSSDCacheSize(Common::shared_ptr<Core::Device> controller);
// Bit 2 of bConnModeSupport of the first additional internal port of SUBSYSTEM_PARAMETERS, read
// with a subsystem-information sense of its own; false when that fails.
bool FirstInternalPortSupportsMixedMode(Schema::ArrayController& controller);

// ---- steps of the pass ----

void ResetControllerState(Schema::ArrayController& controller);
void CheckFirmwareAndName(Schema::ArrayController& controller, const std::string& controllerName);
void CheckDirtyCache(Schema::ArrayController& controller, const IdentifyData& identify);
// The expansion flag (page 4 sub-page 1 bFlags1 bit 0 with feature pages, else
// dwYetMoreControllerFlags bit 22) sends the expansion-ability sense (nothing recorded); on
// success the powerless-transformation flag (dwSupportFlags bit 5), the transformation cache size
// (dwExpansionMemorySize) and the four ATTR_NAME_SENSE_SUPPORT_* attributes (bits 0 to 3).
void PublishExpansionAbility(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported);
// For the one model it concerns: ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT true while dwEncryptionStatus
// bit 0 is clear, else absent.
void PublishEncryptionConfigLockout(Schema::ArrayController& controller,
                                    const std::string& controllerName,
                                    const IdentifyData& identify);
void CheckZmrMode(Schema::ArrayController& controller, const IdentifyData& identify);
// ATTR_NAME_PMS_RUNNING from wTaskFlags bit 10.
void PublishPmsRunning(Schema::ArrayController& controller, const IdentifyData& identify);
// With SSD caching supported: the largest (size kind 2 for version "1", else 1) and smallest
// cacheable data-volume sizes in KiB.
void PublishSsdCacheableSizes(Schema::ArrayController& controller);
// ATTR_NAME_CONTROLLER_CURRENT_POWER_MW when the identify data has the extra flags.
void PublishCurrentPower(Schema::ArrayController& controller, const IdentifyData& identify,
                         const SubsystemData& subsystem);
void PublishCacheOperationsSupport(Schema::ArrayController& controller,
                                   const IdentifyData& identify,
                                   const CacheConfigStatusData& cacheStatus,
                                   const FeaturePageData& featurePages, bool featurePagesSupported);
// With debug-token invalidation supported: the remaining count, read into result (0 as a signed
// 32-bit number when the command fails, the failure staying in result).
void PublishDebugTokenInvalidation(Schema::ArrayController& controller,
                                   Core::OperationReturn& result);
// ATTR_NAME_HARDWARE_REVISION_MINOR, ATTR_NAME_NAND_TYPE and ATTR_NAME_NOR_TYPE (all 32 bytes),
// each while its support attribute is true.
void PublishHardwareRevisionAndMemoryTypes(Schema::ArrayController& controller,
                                           const IdentifyData& identify);
void MarkCommunicationError(Schema::ArrayController& controller,
                            const Core::OperationReturn& result);

}  // namespace Operations
