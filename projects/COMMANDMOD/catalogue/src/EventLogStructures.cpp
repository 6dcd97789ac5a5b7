// NVMe health log, controller events, local NVRAM images and performance records.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
// Fields flagged kFieldSecret hold passwords, keys, PSIDs, recovery answers or access ids.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// NVME_LOG_PAGE: 1024 bytes.
constexpr FieldRow kNvmeLogPage[] = {
    {"bCriticalWarning", 0, 1, "QV_BYTE", kFieldPlain},
    {"wCompositeTemperature", 1, 2, "QV_WORD", kFieldPlain},
    {"bAvailableSpare", 3, 1, "QV_BYTE", kFieldPlain},
    {"bAvailableSpareThreshold", 4, 1, "QV_BYTE", kFieldPlain},
    {"bPercentageUsed", 5, 1, "QV_BYTE", kFieldPlain},
    {"bEnduranceGroupCriticalWarning", 6, 1, "QV_BYTE", kFieldPlain},
    {"reserved5", 7, 25, "QV_BYTE []", kFieldPlain},
    {"bDataUnitsRead", 32, 16, "QV_BYTE []", kFieldPlain},
    {"bDataUnitsWritten", 48, 16, "QV_BYTE []", kFieldPlain},
    {"bHostReadCommands", 64, 16, "QV_BYTE []", kFieldPlain},
    {"bHostWriteCommands", 80, 16, "QV_BYTE []", kFieldPlain},
    {"bControllerBusyTime", 96, 16, "QV_BYTE []", kFieldPlain},
    {"bPowerCycles", 112, 16, "QV_BYTE []", kFieldPlain},
    {"bPowerOnHours", 128, 16, "QV_BYTE []", kFieldPlain},
    {"bUnsafeShutdowns", 144, 16, "QV_BYTE []", kFieldPlain},
    {"bDataIntegretyErrors", 160, 16, "QV_BYTE []", kFieldPlain},
    {"bErrorInfoLogEntries", 176, 16, "QV_BYTE []", kFieldPlain},
    {"dwWarningCompositeTempTime", 192, 4, "QV_DWORD", kFieldPlain},
    {"dwCriticalCompositeTempTime", 196, 4, "QV_DWORD", kFieldPlain},
    {"wTempSensor1", 200, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor2", 202, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor3", 204, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor4", 206, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor5", 208, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor6", 210, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor7", 212, 2, "QV_WORD", kFieldPlain},
    {"wTempSensor8", 214, 2, "QV_WORD", kFieldPlain},
    {"dwTemp1TransitionCount", 216, 4, "QV_DWORD", kFieldPlain},
    {"dwTemp2TransitionCount", 220, 4, "QV_DWORD", kFieldPlain},
    {"dTotalTimeTemp1", 224, 4, "QV_DWORD", kFieldPlain},
    {"dTotalTimeTemp2", 228, 4, "QV_DWORD", kFieldPlain},
    {"reserved6", 232, 280, "QV_BYTE []", kFieldPlain},
    {"bPhysicalMediaUnitsWritten", 512, 16, "QV_BYTE []", kFieldPlain},
    {"bPhysicalMediaUnitsRead", 528, 16, "QV_BYTE []", kFieldPlain},
    {"dwBadUserNandBlocksRaw", 544, 4, "QV_DWORD", kFieldPlain},
    {"dwBadUserNandBlocksNormalized", 548, 4, "QV_DWORD", kFieldPlain},
    {"dwBadSystemNandBlocksRaw", 552, 4, "QV_DWORD", kFieldPlain},
    {"dwBadSystemNandBlocksNormalized", 556, 4, "QV_DWORD", kFieldPlain},
    {"qwXORRecoveryCount", 560, 8, "QV_QWORD", kFieldPlain},
    {"qwUncorrectableReadErrorCount", 568, 8, "QV_QWORD", kFieldPlain},
    {"qwSoftECCErrorCount", 576, 8, "QV_QWORD", kFieldPlain},
    {"dwEndToEndCorrectionCountDetected", 584, 4, "QV_DWORD", kFieldPlain},
    {"dwEndToEndCorrectionCountCorrected", 588, 4, "QV_DWORD", kFieldPlain},
    {"bSystemDataPercentUsed", 592, 1, "QV_BYTE", kFieldPlain},
    {"bRefreshCount", 593, 7, "QV_BYTE []", kFieldPlain},
    {"dwUserDataEraseCountMax", 600, 4, "QV_DWORD", kFieldPlain},
    {"dwUserDataEraseCountMin", 604, 4, "QV_DWORD", kFieldPlain},
    {"bThermalThrottlingStatus", 608, 1, "QV_BYTE", kFieldPlain},
    {"bThermalThrottlingEvents", 609, 1, "QV_BYTE", kFieldPlain},
    {"bDSSDErrataVersion", 610, 1, "QV_BYTE", kFieldPlain},
    {"wDSSDPointVersion", 611, 2, "QV_WORD", kFieldPlain},
    {"wDSSDMinorVersion", 613, 2, "QV_WORD", kFieldPlain},
    {"bDSSDMajorVersion", 615, 1, "QV_BYTE", kFieldPlain},
    {"qwPCIECorrectableErrorCount", 616, 8, "QV_QWORD", kFieldPlain},
    {"dwIncompleteShutdowns", 624, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 628, 4, "QV_DWORD", kFieldPlain},
    {"bPercentFreeBlocks", 632, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 633, 7, "QV_BYTE []", kFieldPlain},
    {"wCapacitorHealth", 640, 2, "QV_WORD", kFieldPlain},
    {"bNVMEErrataVersion", 642, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 643, 5, "QV_BYTE []", kFieldPlain},
    {"qwUnalignedIOCount", 648, 8, "QV_QWORD", kFieldPlain},
    {"qwSecurityVersionNumber", 656, 8, "QV_QWORD", kFieldPlain},
    {"qwTotalNamespaceUtilization", 664, 8, "QV_QWORD", kFieldPlain},
    {"bPLPStartCount", 672, 16, "QV_BYTE []", kFieldPlain},
    {"bEnduranceEstimate", 688, 16, "QV_BYTE []", kFieldPlain},
    {"qwPCILinkRetrainingCount", 704, 8, "QV_QWORD", kFieldPlain},
    {"qwPowerStateChangeCount", 712, 8, "QV_QWORD", kFieldPlain},
    {"reserved4", 720, 286, "QV_BYTE []", kFieldPlain},
    {"wLogPageVersion", 1006, 2, "QV_WORD", kFieldPlain},
    {"bLogPageGUID", 1008, 16, "QV_BYTE []", kFieldPlain},
};

// NOTIFY_ON_EVENT: 512 bytes.
constexpr FieldRow kNotifyOnEvent[] = {
    {"dwRelativeControllerTime", 0, 4, "QV_DWORD", kFieldPlain},
    {"wEventClassCode", 4, 2, "QV_WORD", kFieldPlain},
    {"wEventSubClassCode", 6, 2, "QV_WORD", kFieldPlain},
    {"wEventDetailCode", 8, 2, "QV_WORD", kFieldPlain},
    {"bEventSpecificDataFields", 10, 64, "QV_BYTE []", kFieldPlain},
    {"sMessage", 74, 80, "char []", kFieldPlain},
    {"dwEventTag", 154, 4, "QV_DWORD", kFieldPlain},
    {"bEventDay", 158, 1, "QV_BYTE", kFieldPlain},
    {"bEventMonth", 159, 1, "QV_BYTE", kFieldPlain},
    {"wEventYear", 160, 2, "QV_WORD", kFieldPlain},
    {"dwEventSeconds", 162, 4, "QV_DWORD", kFieldPlain},
    {"reserved2", 166, 18, "QV_RESERVED []", kFieldPlain},
    {"dwSSPFlags", 184, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 188, 324, "QV_RESERVED []", kFieldPlain},
};

// CONTROLLER_PERSISTENT_EVENT: 188 bytes.
constexpr FieldRow kControllerPersistentEvent[] = {
    {"dwRelativeControllerTime", 0, 4, "QV_DWORD", kFieldPlain},
    {"wEventClassCode", 4, 2, "QV_WORD", kFieldPlain},
    {"wEventSubClassCode", 6, 2, "QV_WORD", kFieldPlain},
    {"wEventDetailCode", 8, 2, "QV_WORD", kFieldPlain},
    {"bEventSpecificDataFields", 10, 64, "QV_BYTE []", kFieldPlain},
    {"sMessage", 74, 80, "char []", kFieldPlain},
    {"dwEventTag", 154, 4, "QV_DWORD", kFieldPlain},
    {"bEventDay", 158, 1, "QV_BYTE", kFieldPlain},
    {"bEventMonth", 159, 1, "QV_BYTE", kFieldPlain},
    {"wEventYear", 160, 2, "QV_WORD", kFieldPlain},
    {"dwEventSeconds", 162, 4, "QV_DWORD", kFieldPlain},
    {"reserved2", 166, 18, "QV_RESERVED []", kFieldPlain},
    {"dwSSPFlags", 184, 4, "QV_DWORD", kFieldPlain},
};

// LOCAL_NVRAM_ERROR: 12 bytes.
constexpr FieldRow kLocalNvramError[] = {
    {"wTrapAddressHighOrPostResults", 0, 2, "QV_WORD", kFieldPlain},
    {"wLockupReasonOrPostError", 2, 2, "QV_WORD", kFieldPlain},
    {"dwRISUpdatesOrPostErrorDetail", 4, 4, "QV_DWORD", kFieldPlain},
    {"wFirmwareVersion", 8, 2, "QV_WORD", kFieldPlain},
    {"wTrapAddressLow", 10, 2, "QV_WORD", kFieldPlain},
};

// GANTREL_LOCAL_NVRAM: 1024 bytes.
constexpr FieldRow kGantrelLocalNvram[] = {
    {"bReserved2", 0, 1, "QV_RESERVED", kFieldPlain},
    {"bGPIOFlag", 1, 1, "QV_BYTE", kFieldPlain},
    {"dwBoardID", 2, 4, "QV_DWORD", kFieldPlain},
    {"dwGlobalConfigurationSignature", 6, 4, "QV_DWORD", kFieldPlain},
    {"dwConfigurationSignature", 10, 128, "QV_DWORD []", kFieldPlain},
    {"ErrorLog", 138, 192, "LOCAL_NVRAM_ERROR []", kFieldPlain},
    {"bMemoryState", 330, 1, "QV_BYTE", kFieldPlain},
    {"bBridgeRevision", 331, 1, "QV_BYTE", kFieldPlain},
    {"bNVRAMFlags", 332, 1, "QV_BYTE", kFieldPlain},
    {"sCurrentHostSerialNumber", 333, 16, "char []", kFieldPlain},
    {"wIncarnationNumber", 349, 2, "QV_WORD", kFieldPlain},
    {"sPreviousHostSerialNumber1", 351, 16, "char []", kFieldPlain},
    {"sPreviousHostSerialNumber2", 367, 16, "char []", kFieldPlain},
    {"sPreviousHostSerialNumber3", 383, 16, "char []", kFieldPlain},
    {"sAccessID", 399, 16, "char []", kFieldSecret},
    {"bLastLockup", 415, 1, "QV_BYTE", kFieldPlain},
    {"bPCISlot", 416, 1, "QV_BYTE", kFieldPlain},
    {"dwSASPhySettings", 417, 32, "QV_DWORD []", kFieldPlain},
    {"bPhySettingsValid", 449, 1, "QV_BYTE", kFieldPlain},
    {"bPhyEnable", 450, 1, "QV_BYTE", kFieldPlain},
    {"bCLPFlags", 451, 1, "QV_BYTE", kFieldPlain},
    {"bWWIDNumber", 452, 8, "QV_BYTE []", kFieldPlain},
    {"dwConfigurationSignature2", 460, 128, "QV_DWORD []", kFieldPlain},
    {"reserved588", 588, 256, "QV_RESERVED []", kFieldPlain},
    {"reserved1", 844, 178, "QV_RESERVED []", kFieldPlain},
    {"wChecksum", 1022, 2, "QV_WORD", kFieldPlain},
};

// MIRTOK_LOCAL_NVRAM: 8192 bytes.
constexpr FieldRow kMirtokLocalNvram[] = {
    {"bReserved2", 0, 1, "QV_RESERVED", kFieldPlain},
    {"bGPIOFlag", 1, 1, "QV_BYTE", kFieldPlain},
    {"dwBoardID", 2, 4, "QV_DWORD", kFieldPlain},
    {"dwGlobalConfigurationSignature", 6, 4, "QV_DWORD", kFieldPlain},
    {"dwConfigurationSignature1", 10, 128, "QV_DWORD []", kFieldPlain},
    {"ErrorLog", 138, 192, "LOCAL_NVRAM_ERROR []", kFieldPlain},
    {"bMemoryState", 330, 1, "QV_BYTE", kFieldPlain},
    {"bBridgeRevision", 331, 1, "QV_BYTE", kFieldPlain},
    {"bNVRAMFlags", 332, 1, "QV_BYTE", kFieldPlain},
    {"sCurrentHostSerialNumber", 333, 16, "char []", kFieldPlain},
    {"wIncarnationNumber", 349, 2, "QV_WORD", kFieldPlain},
    {"sPreviousHostSerialNumber1", 351, 16, "char []", kFieldPlain},
    {"sPreviousHostSerialNumber2", 367, 16, "char []", kFieldPlain},
    {"sPreviousHostSerialNumber3", 383, 16, "char []", kFieldPlain},
    {"sAccessID", 399, 16, "char []", kFieldSecret},
    {"bLastLockup", 415, 1, "QV_BYTE", kFieldPlain},
    {"bPCISlot", 416, 1, "QV_BYTE", kFieldPlain},
    {"dwSASPhySettings", 417, 32, "QV_DWORD []", kFieldPlain},
    {"bPhySettingsValid", 449, 1, "QV_BYTE", kFieldPlain},
    {"bPhyEnable", 450, 1, "QV_BYTE", kFieldPlain},
    {"bCLPFlags", 451, 1, "QV_BYTE", kFieldPlain},
    {"bWWIDNumber", 452, 8, "QV_BYTE []", kFieldPlain},
    {"dwConfigurationSignature2", 460, 128, "QV_DWORD []", kFieldPlain},
    {"reserved588", 588, 256, "QV_RESERVED []", kFieldPlain},
    {"reserved2", 844, 178, "QV_RESERVED []", kFieldPlain},
    {"wChecksum1", 1022, 2, "QV_WORD", kFieldPlain},
    {"reserved1", 1024, 7166, "QV_RESERVED []", kFieldPlain},
    {"wChecksum2", 8190, 2, "QV_WORD", kFieldPlain},
};

// PERVAN_LOCAL_NVRAM: 4096 bytes.
constexpr FieldRow kPervanLocalNvram[] = {
    {"bRawNVRAM", 0, 4096, "QV_BYTE []", kFieldPlain},
};

// PMS_RECORD: 5464 bytes.
constexpr FieldRow kPmsRecord[] = {
    {"dwSampleInterval", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwStructureVersion", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwVolumeMask", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwPercentBusy", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwCommandListCount", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgCommandListLatency", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwPercentActive", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwLogicalRequestCount", 28, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxOutstandingCmdLists", 32, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgFreePhysicalRequests", 36, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgFreeLogicalRequests", 40, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgFreeTotalXbufSectors", 44, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgFreeLargestXbufSectors", 48, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgFreeProcessorRAM", 52, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgLockedStripes", 56, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgLockedStripesWaiting", 60, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxDMAXferQueueDepth", 64, 4, "QV_DWORD", kFieldPlain},
    {"dwPercentTimeWaitingForDMA", 68, 4, "QV_DWORD", kFieldPlain},
    {"dwTotalStructureLength", 72, 4, "QV_DWORD", kFieldPlain},
    {"wMaxLogicalDrivesSupported", 76, 2, "QV_WORD", kFieldPlain},
    {"wMaxPhysicalDrivesSupported", 78, 2, "QV_WORD", kFieldPlain},
    {"dwOffsetToVolumeData", 80, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToPhysicalData", 84, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedFieldsLength", 88, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgWriteCacheSectorsAvailable", 92, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgDirtyCacheLines", 96, 4, "QV_DWORD", kFieldPlain},
    {"wSizeOfStructureVolumeData", 100, 2, "QV_WORD", kFieldPlain},
    {"wSizeOfStructurePhysicalData", 102, 2, "QV_WORD", kFieldPlain},
    {"reserved1", 104, 5360, "QV_RESERVED []", kFieldPlain},
};

// PMS_VOLUME_DATA: 320 bytes.
constexpr FieldRow kPmsVolumeData[] = {
    {"dwLogicalWrites", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwLogicalReads", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgQueueDepth", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwCacheHits", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwCacheMisses", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwReadAheadSectorCount", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwSectorsRead", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwSectorsWritten", 28, 4, "QV_DWORD", kFieldPlain},
    {"dwUnalignedReads", 32, 4, "QV_DWORD", kFieldPlain},
    {"dwUnalignedWrites", 36, 4, "QV_DWORD", kFieldPlain},
    {"dwNonSeqReads", 40, 4, "QV_DWORD", kFieldPlain},
    {"dwNonSeqWrites", 44, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgReadLatency", 48, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgWriteLatency", 52, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxReadRequestLatency", 56, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxWriteRequestLatency", 60, 4, "QV_DWORD", kFieldPlain},
    {"dwPostedWrites", 64, 4, "QV_DWORD", kFieldPlain},
    {"dwFlushWriteRequests", 68, 4, "QV_DWORD", kFieldPlain},
    {"dwSectorsFlushed", 72, 4, "QV_DWORD", kFieldPlain},
    {"dwVolumeFlags", 76, 4, "QV_DWORD", kFieldPlain},
    {"dwFlushReadRequests", 80, 4, "QV_DWORD", kFieldPlain},
    {"dwCoalescedRequests", 84, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 88, 8, "QV_RESERVED []", kFieldPlain},
    {"dwReadRequestCountsBySize", 96, 48, "QV_DWORD []", kFieldPlain},
    {"dwWriteRequestCountsBySize", 144, 48, "QV_DWORD []", kFieldPlain},
    {"dwReadRequestCountsByLBAZone", 192, 64, "QV_DWORD []", kFieldPlain},
    {"dwWriteRequestCountsByLBAZone", 256, 64, "QV_DWORD []", kFieldPlain},
};

// PMS_PHYSICAL_DATA: 52 bytes.
constexpr FieldRow kPmsPhysicalData[] = {
    {"dwReadRequests", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwWriteRequests", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxQueueDepth", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwAvgRequestLatency", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxRequestLatency", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxWaitTimeBetweenCompletions", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwPhysicalFlags", 24, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 28, 24, "QV_RESERVED []", kFieldPlain},
};

// MANUFACTURING_DATA: 256 bytes.
constexpr FieldRow kManufacturingData[] = {
    {"bRawData", 0, 256, "QV_BYTE []", kFieldPlain},
};

constexpr StructureRow kEventLogRows[] = {
    {43, "NVME_LOG_PAGE", 1024, kNvmeLogPage, std::size(kNvmeLogPage)},
    {152, "NOTIFY_ON_EVENT", 512, kNotifyOnEvent, std::size(kNotifyOnEvent)},
    {153, "CONTROLLER_PERSISTENT_EVENT", 188, kControllerPersistentEvent,
     std::size(kControllerPersistentEvent)},
    {154, "LOCAL_NVRAM_ERROR", 12, kLocalNvramError, std::size(kLocalNvramError)},
    {155, "GANTREL_LOCAL_NVRAM", 1024, kGantrelLocalNvram, std::size(kGantrelLocalNvram)},
    {156, "MIRTOK_LOCAL_NVRAM", 8192, kMirtokLocalNvram, std::size(kMirtokLocalNvram)},
    {157, "PERVAN_LOCAL_NVRAM", 4096, kPervanLocalNvram, std::size(kPervanLocalNvram)},
    {158, "PMS_RECORD", 5464, kPmsRecord, std::size(kPmsRecord)},
    {159, "PMS_VOLUME_DATA", 320, kPmsVolumeData, std::size(kPmsVolumeData)},
    {160, "PMS_PHYSICAL_DATA", 52, kPmsPhysicalData, std::size(kPmsPhysicalData)},
    {161, "MANUFACTURING_DATA", 256, kManufacturingData, std::size(kManufacturingData)},
};

}  // namespace

const StructureGroup& EventLogStructures() {
    static const StructureGroup group{kEventLogRows, std::size(kEventLogRows)};
    return group;
}

}  // namespace StructureCatalogue
