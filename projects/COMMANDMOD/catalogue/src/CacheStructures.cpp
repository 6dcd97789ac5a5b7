// Cache structures: flush and disable, cache configuration and status, and the
// logical-unit cache.
//
// Generated once from the firmware layout tables and reviewed; keep rows in field order.
#include "COMMANDMOD/catalogue/src/StructureTables.h"

#include <iterator>

namespace StructureCatalogue {

namespace {

// FLUSH_DISABLE_CACHE: number 37, 512 bytes.
const FieldRow kFLUSH_DISABLE_CACHE[] = {
    {"wDisableFlag", 0, 2, "QV_WORD", kFieldPlain},
    {"reserved", 2, 510, "QV_RESERVED []", kFieldPlain},
};

// CACHE_CONFIG_STATUS: number 47, 512 bytes.
const FieldRow kCACHE_CONFIG_STATUS[] = {
    {"dwCacheDisabledMap", 0, 4, "QV_DWORD", kFieldPlain},
    {"wReadCacheSize", 4, 2, "QV_WORD", kFieldPlain},
    {"wWriteCacheSize", 6, 2, "QV_WORD", kFieldPlain},
    {"bDisableFlag", 8, 1, "QV_BYTE", kFieldPlain},
    {"wOffsetToExtendedCacheDisabledMap", 9, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedCacheFailureMap", 11, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedReadCacheDisabledMap", 13, 2, "QV_WORD", kFieldPlain},
    {"bCacheConfigurationFlags", 15, 1, "QV_BYTE", kFieldPlain},
    {"dwTotalStructureLength", 16, 4, "QV_DWORD", kFieldPlain},
    {"wMaximumLogicalDevicesSupported", 20, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedWriteCacheDisabledMap", 22, 2, "QV_WORD", kFieldPlain},
    {"dwFixedStructureLength", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwMoreCacheConfigFlags", 28, 4, "QV_DWORD", kFieldPlain},
    {"dwStatus", 32, 4, "QV_DWORD", kFieldPlain},
    {"wCacheDisableCode", 36, 2, "QV_WORD", kFieldPlain},
    {"wTotalMemorySize", 38, 2, "QV_WORD", kFieldPlain},
    {"wBatteryCount", 40, 2, "QV_WORD", kFieldPlain},
    {"wBatteryStatus", 42, 2, "QV_WORD", kFieldPlain},
    {"wParityReadErrors", 44, 2, "QV_WORD", kFieldPlain},
    {"wParityWriteErrors", 46, 2, "QV_WORD", kFieldPlain},
    {"reserved3", 48, 160, "QV_BYTE []", kFieldPlain},
    {"wFailedBatteries", 208, 2, "QV_WORD", kFieldPlain},
    {"bBoardPresent", 210, 1, "QV_BYTE", kFieldPlain},
    {"dwCacheFailureMap", 211, 4, "QV_DWORD", kFieldPlain},
    {"bMaxErrorLogEntries", 215, 1, "QV_BYTE", kFieldPlain},
    {"bNVRAMLoadStatus", 216, 1, "QV_BYTE", kFieldPlain},
    {"bMemorySizeShiftFactor", 217, 1, "QV_BYTE", kFieldPlain},
    {"wNonBatteryBackedMemorySize", 218, 2, "QV_WORD", kFieldPlain},
    {"bMemoryState", 220, 1, "QV_BYTE", kFieldPlain},
    {"bCacheAutoRev", 221, 1, "QV_BYTE", kFieldPlain},
    {"wTotalAvailableMemorySize", 222, 2, "QV_WORD", kFieldPlain},
    {"bPercentReadCache", 224, 1, "QV_BYTE", kFieldPlain},
    {"bPercentWriteCache", 225, 1, "QV_BYTE", kFieldPlain},
    {"bDefaultPercentReadCache", 226, 1, "QV_BYTE", kFieldPlain},
    {"bDefaultPercentWriteCache", 227, 1, "QV_BYTE", kFieldPlain},
    {"wInstalledBatteries", 228, 2, "QV_WORD", kFieldPlain},
    {"bCacheSupportFlags", 230, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 231, 1, "QV_BYTE", kFieldPlain},
    {"bBackupPowerStatus", 232, 1, "QV_BYTE", kFieldPlain},
    {"wTotalNumberOfBackups", 233, 2, "QV_WORD", kFieldPlain},
    {"dwLastBackupTime", 235, 4, "QV_DWORD", kFieldPlain},
    {"dwLastRestoreTime", 239, 4, "QV_DWORD", kFieldPlain},
    {"bGreenBackupProcessorVersionMajor", 243, 1, "QV_BYTE", kFieldPlain},
    {"bGreenBackupProcessorVersionMinor", 244, 1, "QV_BYTE", kFieldPlain},
    {"wBackupHardwareError", 245, 2, "QV_WORD", kFieldPlain},
    {"bGreenBackupFlags", 247, 1, "QV_BYTE", kFieldPlain},
    {"bDetailedBravikHardwareStatus", 248, 8, "QV_BYTE []", kFieldPlain},
    {"bRequiredBackupPowerType", 256, 1, "QV_BYTE", kFieldPlain},
    {"dwCacheBackupPowerNeeded", 257, 4, "QV_DWORD", kFieldPlain},
    {"dwCacheBackupTimeNeeded", 261, 4, "QV_DWORD", kFieldPlain},
    {"dwDirtyQueueLength", 265, 4, "QV_DWORD", kFieldPlain},
    {"wOverriddenPostedReadMemoryMiB", 269, 2, "QV_WORD", kFieldPlain},
    {"wOverriddenPostedWriteMemoryMiB", 271, 2, "QV_WORD", kFieldPlain},
    {"bNonBlockingFlushPolicy", 273, 1, "QV_BYTE", kFieldPlain},
    {"bNonBlockingFlushUnit", 274, 1, "QV_BYTE", kFieldPlain},
    {"dwEstimatedTimeNonBlockingFlush", 275, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 279, 233, "QV_RESERVED []", kFieldPlain},
};

// LU_CACHE_SENSE: number 48, 512 bytes.
const FieldRow kLU_CACHE_SENSE[] = {
    {"wValidDataLength", 0, 2, "QV_WORD", kFieldPlain},
    {"bVersion", 2, 1, "QV_BYTE", kFieldPlain},
    {"bCachingAlgorithm", 3, 1, "QV_BYTE", kFieldPlain},
    {"bWritePolicy", 4, 1, "QV_BYTE", kFieldPlain},
    {"wPrimaryLUN", 5, 2, "QV_WORD", kFieldPlain},
    {"dwCacheLineSizeBlocks", 7, 4, "QV_DWORD", kFieldPlain},
    {"bMaxWriteCommands", 11, 1, "QV_BYTE", kFieldPlain},
    {"bMaxReadCommands", 12, 1, "QV_BYTE", kFieldPlain},
    {"bRequestedWritePolicy", 13, 1, "QV_BYTE", kFieldPlain},
    {"bWritePolicyReason", 14, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 15, 49, "QV_RESERVED []", kFieldPlain},
    {"reserved2", 64, 11, "QV_RESERVED []", kFieldPlain},
    {"bWarmDepth", 75, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 76, 436, "QV_BYTE []", kFieldPlain},
};

// LU_CACHE_CREATE: number 49, 512 bytes.
const FieldRow kLU_CACHE_CREATE[] = {
    {"wValidDataLength", 0, 2, "QV_WORD", kFieldPlain},
    {"bVersion", 2, 1, "QV_BYTE", kFieldPlain},
    {"bCachingAlgorithm", 3, 1, "QV_BYTE", kFieldPlain},
    {"bWritePolicy", 4, 1, "QV_BYTE", kFieldPlain},
    {"wPrimaryLUN", 5, 2, "QV_WORD", kFieldPlain},
    {"dwCacheLineSizeBlocks", 7, 4, "QV_DWORD", kFieldPlain},
    {"bMaxWriteCommands", 11, 1, "QV_BYTE", kFieldPlain},
    {"bMaxReadCommands", 12, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 13, 51, "QV_RESERVED []", kFieldPlain},
    {"reserved2", 64, 11, "QV_RESERVED []", kFieldPlain},
    {"bWarmDepth", 75, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 76, 436, "QV_BYTE []", kFieldPlain},
};

// LU_CACHE_STATS: number 50, 512 bytes.
const FieldRow kLU_CACHE_STATS[] = {
    {"wValidDataLength", 0, 2, "QV_WORD", kFieldPlain},
    {"bVersion", 2, 1, "QV_BYTE", kFieldPlain},
    {"bCacheState", 3, 1, "QV_BYTE", kFieldPlain},
    {"dwDirtyCacheLines", 4, 4, "QV_DWORD", kFieldPlain},
    {"qwReadCacheHits", 8, 8, "QV_QWORD", kFieldPlain},
    {"qwReadCacheMissDoLoad", 16, 8, "QV_QWORD", kFieldPlain},
    {"qwReadCacheMissLoading", 24, 8, "QV_QWORD", kFieldPlain},
    {"qwReadCacheMissSkip", 32, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheHits", 40, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheMissDoLoad", 48, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheMissLoading", 56, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheMissSkip", 64, 8, "QV_QWORD", kFieldPlain},
    {"dwLoadFailures", 72, 4, "QV_DWORD", kFieldPlain},
    {"qwReadCacheMissTotal", 76, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheMissTotal", 84, 8, "QV_QWORD", kFieldPlain},
    {"qwReadCacheMissLocked", 92, 8, "QV_QWORD", kFieldPlain},
    {"qwWriteCacheMissLocked", 100, 8, "QV_QWORD", kFieldPlain},
    {"dwStartingDirtyCacheLines", 108, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 112, 400, "QV_BYTE []", kFieldPlain},
};

// LU_CACHE_RAM_INFO: number 51, 512 bytes.
const FieldRow kLU_CACHE_RAM_INFO[] = {
    {"wValidDataLength", 0, 2, "QV_WORD", kFieldPlain},
    {"bVersion", 2, 1, "QV_BYTE", kFieldPlain},
    {"dwMemoryUsedForLUCacheBytes", 3, 4, "QV_DWORD", kFieldPlain},
    {"dwMemoryAvailableForLUCacheBytes", 7, 4, "QV_DWORD", kFieldPlain},
    {"bAlgo0Type", 11, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo0BytesPerCacheLine", 12, 1, "QV_BYTE", kFieldPlain},
    {"wAlgo0FixedHeaderSizeBytes", 13, 2, "QV_WORD", kFieldPlain},
    {"bAlgo0DataVolumesPerCacheVolume", 15, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo0DirEvizuVolumeSizeBits", 16, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo0MaxDataVolumeSizeBits", 17, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo1Type", 18, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo1BytesPerCacheLine", 19, 1, "QV_BYTE", kFieldPlain},
    {"wAlgo1FixedHeaderSizeBytes", 20, 2, "QV_WORD", kFieldPlain},
    {"bAlgo1DataVolumesPerCacheVolume", 22, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo1DirEvizuVolumeSizeBits", 23, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo1MaxDataVolumeSizeBits", 24, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo2Type", 25, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo2BytesPerCacheLine", 26, 1, "QV_BYTE", kFieldPlain},
    {"wAlgo2FixedHeaderSizeBytes", 27, 2, "QV_WORD", kFieldPlain},
    {"bAlgo2DataVolumesPerCacheVolume", 29, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo2DirEvizuVolumeSizeBits", 30, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo2MaxDataVolumeSizeBits", 31, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo3Type", 32, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo3BytesPerCacheLine", 33, 1, "QV_BYTE", kFieldPlain},
    {"wAlgo3FixedHeaderSizeBytes", 34, 2, "QV_WORD", kFieldPlain},
    {"bAlgo3DataVolumesPerCacheVolume", 36, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo3DirEvizuVolumeSizeBits", 37, 1, "QV_BYTE", kFieldPlain},
    {"bAlgo3MaxDataVolumeSizeBits", 38, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 39, 473, "QV_BYTE []", kFieldPlain},
};

const StructureRow kCacheRows[] = {
    {37, "FLUSH_DISABLE_CACHE", 512, kFLUSH_DISABLE_CACHE, std::size(kFLUSH_DISABLE_CACHE)},
    {47, "CACHE_CONFIG_STATUS", 512, kCACHE_CONFIG_STATUS, std::size(kCACHE_CONFIG_STATUS)},
    {48, "LU_CACHE_SENSE", 512, kLU_CACHE_SENSE, std::size(kLU_CACHE_SENSE)},
    {49, "LU_CACHE_CREATE", 512, kLU_CACHE_CREATE, std::size(kLU_CACHE_CREATE)},
    {50, "LU_CACHE_STATS", 512, kLU_CACHE_STATS, std::size(kLU_CACHE_STATS)},
    {51, "LU_CACHE_RAM_INFO", 512, kLU_CACHE_RAM_INFO, std::size(kLU_CACHE_RAM_INFO)},
};

}  // namespace

const StructureGroup& CacheStructures() {
    static const StructureGroup group{kCacheRows, std::size(kCacheRows)};
    return group;
}

}  // namespace StructureCatalogue
